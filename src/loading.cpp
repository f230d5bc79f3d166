// Loading: reading the picture and making it current, making room for it, restoring it after a
// failed read, and the reload.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "device/gl_error.h"
#include "foundation/log.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/tell_user.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/glhelp.h"
#include "src/platform/heap.h"
#include "src/reading/picture_read.h"
#include "src/reading/workers.h"
#include "src/reading/reasons.h"
#include "src/wallpaper.h"
#include "src/platform/window_thread.h"

namespace {

const char* const kSource = "src/app";  // the application logs as one source

// The lines a picture shown in part, one frame of many not played, or one whose colour
// profile was passed over, gets.
void TellAboutPicture(const char* picturePath, const PictureReport& report, bool plays)
{
    if (report.problem == PICTURE_TRUNCATED)
        TellUser(UserLine::PROBLEM, "%s: truncated, shown as far as it goes", picturePath);
    if (report.firstFrameOnly && !plays)
        TellUser(UserLine::PROBLEM, "%s: animated, only the first frame is shown", picturePath);
    if (report.colourProfileIgnored)
        TellUser(UserLine::PROBLEM,
                 "%s: its colour profile is damaged or cannot be used, shown as stored",
                 picturePath);
}

}  // namespace

bool CLumaApp::LoadPicture(const char* picturePath)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    CHECK_GL_ERROR(kSource);
    if (!picturePath)
        picturePath = "";
    if (!PathFits(picturePath)) {
        UpdateTitle(hwnd);
        return false;
    }
    PictureReport report = {PICTURE_FINE, 0, 0};
    std::string failure;
    OxHolder<OxSurface> picture{ReadPictureMakingRoom(picturePath, &report, &failure)};
    return ShowPicture(picturePath, picture.get(), report, failure);
}

bool CLumaApp::ShowPicture(const std::string& picturePath, OxSurface* picture,
                           const PictureReport& report, const std::string& failure,
                           bool reuseTiles, std::unique_ptr<CWall> prepared,
                           OxAnimation* animation)
{
    OxHolder<OxAnimation> frames(animation);
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    CHECK_GL_ERROR(kSource);
    bool loaded = false;
    CTileStock* tiles = reading.TilesIfAny();
    // The new wall is up: the picture's sides, view, path and report follow it.
    const auto takeOn = [&](int width, int height) {
        StopAnimation();
        TellAboutPicture(picturePath.c_str(), report, static_cast<bool>(frames));
        if (shown.Path() != picturePath)
            StartView(width, height);
        // The designed field holds the path where it fits; the whole path is the shown
        // picture's, which F5 and paging use. Reload passes path itself: copy with care.
        if (picturePath.size() < sizeof(path))
            std::memmove(path, picturePath.c_str(), picturePath.size() + 1);
        else
            path[0] = '\0';
        pictureWidth = width;
        pictureHeight = height;
        shown.Shown(picturePath, report);
        loaded = true;
    };
    if (prepared != nullptr) {
        // The wall shown goes among the pictures read ahead, as a neighbour to come back to;
        // an animation's would come back as a still frame, and is read again instead.
        if (!shown.WallShowsGlow() && wall && !shown.Path().empty() &&
            shown.Path() != picturePath && !shown.Report().firstFrameOnly)
            KeepWallAhead(std::move(wall));
        source.Reset();
        wall = std::move(prepared);
        takeOn(wall->width, wall->height);
    } else if (picture != nullptr) {
        OxHolder<OxSurface> held(OxRetain(picture));
        bool noMemory = false;
        if (OxSurface* rgba = CreateRgbaCopy(picture, &noMemory)) {
            source.Reset();
            held.Reset();
            source.Reset(rgba);
            if (reuseTiles && tiles && wall)
                tiles->Adopt(wall->textures);
            UploadWall(source.get());
            takeOn(source->width, source->height);
            CHECK_GL_ERROR(kSource);
        } else {
            if (noMemory)
                TellUser(UserLine::PROBLEM, "%s: not enough memory for %d x %d", picturePath.c_str(),
                         picture->width, picture->height);
            else
                TellUser(UserLine::PROBLEM, "%s: a picture of %d x %d cannot be shown", picturePath.c_str(),
                         picture->width, picture->height);
            held.Reset();
            RestorePicture();
        }
    } else {
        if (!picturePath.empty())
            TellUser(UserLine::PROBLEM, "%s: %s", picturePath.c_str(), failure.c_str());
        RestorePicture();
    }
    // Tiles made ahead that the wall did not take go.
    if (tiles)
        tiles->Release();
    UpdateTitle(hwnd);
    // A failed load changes nothing, a pending pass included.
    if (loaded) {
        countdown = g_hasShaders ? -1 : 0;
        Invalidate();
        if (frames)
            StartAnimation(frames.Detach());
    }
    CHECK_GL_ERROR(kSource);
    return loaded;
}

OxSurface* CLumaApp::ReadPictureMakingRoom(const char* picturePath, PictureReport* report,
                                           std::string* failure)
{
    OpenProblem opened = OPEN_FINE;
    // The old picture and its wall are each as large as the new picture: one of them
    // goes once the new picture's header is accepted, before its pixels are decoded, and
    // comes back if the read fails. With GLSL the wall holds the picture's colours
    // exactly, so the picture goes and the wall stays shown; without, the picture is
    // kept for the processor-side pass and the wall goes. A missing file, or one that
    // is no picture at all, fails without either.
    const PictureHeaderHook makeRoom = {
        [](void* app, int, int) { static_cast<CLumaApp*>(app)->MakeRoom(); }, this};
    const PictureRead read = ReadPictureAt(picturePath, &makeRoom, &opened);
    *report = read.report;
    if (!read.picture)
        *failure = LoadFailureReason(opened, read.report);
    return read.picture;
}

void CLumaApp::MakeRoom()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (g_hasShaders)
        source.Reset();
    else
        ReleaseWall();
}

void CLumaApp::ReleaseWall()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!wall)
        return;
    // The driver frees a texture once the frames that use it are drawn, and its memory goes
    // back to the system only when handed back.
    glFinish();
    UploadWall(nullptr);
    HandBackFreedMemory();
}

void CLumaApp::RestorePicture()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!source && wall && !shown.WallShowsGlow()) {
        source.Reset(CreateSurfaceFromWall(wall.get()));
        if (!source)
            LogMessage(__LINE__, kSource, LOG_ERROR, "No memory for a %d x %d picture",
                       wall->width, wall->height);
    }
    if (wall || !source)
        return;
    // The processor-side pass gives the glowing wall again; its settings are those of the
    // last pass unless a newer pass is pending, which is then only shown sooner.
    if (shown.WallShowsGlow())
        RunGlowPass();
    if (!wall) {
        UploadWall(source.get());
        shown.GlowPassed(false);
    }
    Invalidate();
}

void CLumaApp::StartView(int width, int height)
{
    // A picture larger than the largest window the work area allows opens whole.
    int largestWidth = 0, largestHeight = 0;
    GetWorkAreaClientSize(hwnd, &largestWidth, &largestHeight);
    view.Set(StartingView(width, height, largestWidth, largestHeight));
}

void CLumaApp::Reload(int width, int height)
{
    ++g_reloadDepth;
    {
        LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
        viewWidth = width;
        viewHeight = height;
        // The wall stays until a new one is made: a read that fails keeps the picture shown.
        Invalidate();
        {
            LockGuard deviceLock(g_deviceLock);
            if (g_device)
                g_device->ResetState();
        }
        InitRenderer();
        // The picture shown is read again beside the window, by its whole path.
        if (!shown.Path().empty() && g_workers != nullptr)
            RequestPicture(shown.Path(), true);
        else
            LoadPicture(path);
        CHECK_GL_ERROR(kSource);
        --g_reloadDepth;
    }
}
