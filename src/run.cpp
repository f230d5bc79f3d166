// The program: start-up, the frame loop and tear-down.
#include "src/run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/file.h"
#include "foundation/tell_user.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/platform/heap.h"
#include "src/glhelp.h"
#include "src/reading/mailbox.h"
#include "src/reading/workers.h"
#include "src/platform/stop_signals.h"
#include "src/window_handlers.h"
#include "src/platform/window_thread.h"

namespace {

// Frames while the countdown runs come at most this often.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

double SecondsOf(std::chrono::steady_clock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

int CreateDevice(WindowHandle handle)
{
    KeepFreedMemoryWhileDrawing();
    LockGuard deviceLock(g_deviceLock);
    g_device = new zorOpenGL();
    const int result = g_device->Initialize(handle, 0, 0);
    if (result != 0) {
        delete static_cast<zorOpenGL*>(g_device);
        g_device = nullptr;
    }
    return result;
}

namespace {

// Runs frames until the window is closed or a stop signal comes: a frame when
// something changed, one every kFrameInterval while the countdown runs, and
// otherwise a wait for events that takes no processor time.
void RunFrameLoop(CWin* window)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastFrame = Clock::now();
    bool drewSinceRest = false;
    for (;;) {
        double waitSeconds = -1.0;
        {
            LockGuard lock(g_appLock);
            // A window kept hidden for its first picture waits for it (or its preview, or
            // the read's failure) without drawing.
            ServeWorkers(window);
            // An animation's next frame wakes the loop when it is due.
            const double frameDue = g_app->AnimationWait(SecondsOf(Clock::now()));
            if (g_app->frame.WindowHidden()) {
                waitSeconds = -1.0;
            } else if (g_app->frame.RedrawDue() || QueuedKeyPresses(window->handle) > 0) {
                waitSeconds = 0.0;
            } else if (g_app->NeedsFrame()) {
                const auto left = kFrameInterval - (Clock::now() - lastFrame);
                waitSeconds = std::max(0.0, std::chrono::duration<double>(left).count());
                if (frameDue >= 0.0)
                    waitSeconds = std::min(waitSeconds, frameDue);
            } else if (frameDue >= 0.0) {
                waitSeconds = frameDue;
            } else if (drewSinceRest) {
                g_app->Rest();
                drewSinceRest = false;
            }
        }
        if (WaitMessages(waitSeconds) || StopRequested())
            return;
        LockGuard lock(g_appLock);
        const bool due = g_app->frame.RedrawDue() || QueuedKeyPresses(window->handle) > 0 ||
                         (g_app->NeedsFrame() && Clock::now() - lastFrame >= kFrameInterval);
        if (due) {
            window->OnPaint();
            lastFrame = Clock::now();
            g_app->FrameDrawn(SecondsOf(lastFrame));
            drewSinceRest = true;
        }
    }
}

}  // namespace

void StartWorkers()
{
    StartWorkers(ProgramWorkerSettings());
}

void StartWorkers(const WorkerSettings& settings)
{
    if (g_workers == nullptr)
        g_workers = new AppWorkers(settings);
}

void StopWorkers()
{
    // Not under g_appLock: a worker's last post may wait for nothing of the window's thread.
    delete g_workers;
    g_workers = nullptr;
}

namespace {

// A window kept hidden until its first picture is shown, its first frame drawn while it is
// still hidden and shown again the moment the window is: it is never seen empty, however
// long a large picture takes.
void ShowWindowNow(CWin* window)
{
    // NOTE: Mesa makes a resized window's buffers anew only at the frame after the one that
    // saw the new size; the frame is drawn twice so that the one shown has the window's size.
    for (int frame = 0; frame < 2; ++frame) {
        g_app->Invalidate();
        window->OnPaint();
    }
    ShowAppWindow(window->handle);
    g_app->frame.WindowShown();
    LockGuard deviceLock(g_deviceLock);
    if (g_device != nullptr)
        g_device->EndFrame();
}

}  // namespace

bool ServeWorkers(CWin* window)
{
    LockGuard lock(g_appLock);
    if (g_workers == nullptr || g_app == nullptr)
        return false;
    bool served = false;
    AppEvent event;
    while (g_workers->mailbox.Take(&event)) {
        served = true;
        g_app->ServeEvent(event);
        event = AppEvent();
        int width = 0, height = 0;
        if (g_app->frame.TakeClientSize(&width, &height) && window != nullptr)
            SizeClientArea(window, width, height);
    }
    if (window != nullptr && g_app->frame.ShowWindowDue())
        ShowWindowNow(window);
    g_app->AfterEvents();
    // An animation's frame whose time has come becomes the picture.
    g_app->ServeAnimation(SecondsOf(std::chrono::steady_clock::now()));
    return served;
}

void ServeWorkersUntilIdle(CWin* window)
{
    while (g_workers != nullptr) {
        const uint64_t nudges = g_workers->mailbox.Nudges();
        if (g_workers->Idle())
            break;
        g_workers->mailbox.WaitForEvent(1.0, nudges);
        ServeWorkers(window);
    }
    ServeWorkers(window);
}

bool StartApplication(WindowHandle handle, bool serveStopSignals, bool showLater)
{
    MarkWindowThread();
    g_window = new CWin(handle);
    AttachWindowObject(handle, g_window);
    if (!showLater)
        ShowAppWindow(handle);
    if (CreateDevice(handle) != 0) {
        TellUser(UserLine::PROBLEM, "cannot make an OpenGL context for the window");
        AttachWindowObject(handle, nullptr);
        delete g_window;
        g_window = nullptr;
        return false;
    }
    // From here on a stop signal is served by the loop, however long the start takes.
    if (serveStopSignals)
        InstallStopSignals();
    g_app = new CLumaApp(handle);
    if (showLater)
        g_app->frame.HideWindowUntilShown();
    g_app->Reload(640, 480);
    g_ready = true;
    SizeClientArea(g_window, 640, 480);
    return true;
}

void StopApplication(WindowHandle handle)
{
    StopWorkers();
    // GL objects go while their context lives: the application (whose wall deletes
    // its textures), the renderer's program and the device first, the window object after them.
    delete g_app;
    g_app = nullptr;
    ResetRenderer();
    {
        LockGuard deviceLock(g_deviceLock);
        if (g_device) {
            g_device->Shutdown();
            delete static_cast<zorOpenGL*>(g_device);
            g_device = nullptr;
        }
    }
    AttachWindowObject(handle, nullptr);
    delete g_window;
    g_window = nullptr;
}

int RunApplication(const RunOptions& options)
{
    // The first picture is read beside the window's and OpenGL's start-up.
    StartWorkers();
    // A file named is read at once; the pictures of a folder once it is listed. A path the
    // system does not take is asked for by the list, which refuses it with its line.
    const bool startFolder =
        options.files.size() == 1 && IsDirectoryPath(options.files[0].c_str());
    const bool readAtOnce =
        !options.files.empty() && !startFolder && PathFitsSystem(options.files[0].c_str());
    uint64_t firstTicket = 0;
    if (readAtOnce)
        firstTicket = g_workers->reader.Request(options.files[0]);
    WindowHandle handle = CreateAppWindow();
    if (!handle) {
        std::string reason = LastWindowError();
        while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
            reason.pop_back();
        TellUser(UserLine::PROBLEM, "cannot open a window: %s", reason.c_str());
        StopWorkers();
        TerminateWindowSystem();
        return 1;
    }
    if (!StartApplication(handle, true, !options.files.empty())) {
        StopWorkers();
        DestroyAppWindow(handle);
        TerminateWindowSystem();
        return 1;
    }
    if (!options.files.empty()) {
        LockGuard lock(g_appLock);
        if (readAtOnce)
            g_app->AdoptRequest(firstTicket, options.files[0]);
        g_app->BrowseFiles(options.files, readAtOnce);
    }

    RunFrameLoop(g_window);
    RemoveStopSignals();

    StopApplication(handle);
    DestroyAppWindow(handle);
    TerminateWindowSystem();
    return 0;
}

void ResetAppGlobals()
{
    ResetGlobals();
    ResetRenderer();
}
