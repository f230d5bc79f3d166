// The window object CWin: frames, keys, drops, size changes and the mouse.
#include "src/window_handlers.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/platform/window_thread.h"
#include "src/keys.h"

// Gives the window a client area of width x height and handles the new size at once.
// NOTE: X11 reports a resize later, in an event, where Windows sends WM_SIZE from
// inside SetWindowPos; without this the next frame, and a snapshot taken in it,
// would still use the old size while the drawable already has the new one.
void SizeClientArea(CWin* window, int width, int height)
{
    // A full-screen window keeps the monitor's size: a new picture is placed in it.
    if (IsFullScreen(window->handle)) {
        SizeRecord record = {0, 0, 0, 0};
        GetClientSize(window->handle, &record.width, &record.height);
        if (record.width > 0 && record.height > 0)
            window->OnSize(&record);
        return;
    }
    // Never larger than the work area: a larger picture is panned or fitted in it.
    int largestWidth = 0, largestHeight = 0;
    GetWorkAreaClientSize(window->handle, &largestWidth, &largestHeight);
    if (largestWidth > 0 && largestHeight > 0) {
        width = std::min(width, largestWidth);
        height = std::min(height, largestHeight);
    }
    SetClientSize(window->handle, width, height);
    MoveIntoWorkArea(window->handle);
    SizeRecord record = {0, 0, 0, 0};
    GetClientSize(window->handle, &record.width, &record.height);
    if (record.width > 0 && record.height > 0)
        window->OnSize(&record);
}

CWin::CWin(WindowHandle handle) : OxWindow(handle)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    AddSearchRoot("./");
    AddSearchRoot("./paid/assets");
    AcceptDroppedFiles(handle, true);
}

void CWin::TakeKeys()
{
    KeyPress press;
    while (TakeKeyPress(handle, &press)) {
        const KeyRow* row = FindKey(press.virtualKey);
        if (!row || !TakesPress(*row, press, IsForeground(handle)))
            continue;
        if (row->intake == KeyIntake::Window)
            row->act(*g_app, press);
        else
            g_app->QueueKey(press);
    }
}

void CWin::OnPaint()
{
    if (g_reloadDepth != 0)
        return;
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!g_ready)
        return;
    // While paused the update step waits, and the keys for it wait in its queue.
    TakeKeys();
    if (!g_paused)
        g_app->Update();
    g_app->frame.Drawn();
    {
        LockGuard deviceLock(g_deviceLock);
        g_device->BeginFrame();
    }
    g_app->DrawFrame();
    {
        LockGuard deviceLock(g_deviceLock);
        g_device->EndFrame();
    }
}

void CWin::OnDropFile(const char* path)
{
    if (g_reloadDepth != 0)
        return;
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!g_ready)
        return;
    OnDropFiles(&path, 1);
}

void CWin::OnDropFiles(const char* const* paths, int count)
{
    if (g_reloadDepth != 0 || count < 1)
        return;
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!g_ready)
        return;
    // The picture comes later, from the reader, and the window takes its size then.
    g_app->BrowseFiles(std::vector<std::string>(paths, paths + count));
}

void CWin::OnSize(SizeRecord* record)
{
    if (g_reloadDepth != 0)
        return;
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!g_ready)
        return;
    g_app->viewWidth = record->width;
    g_app->viewHeight = record->height;
    g_app->Invalidate();
    // A fitted picture's scale follows the view, and the title shows it.
    if (g_app->view.State().fit)
        g_app->UpdateTitle(handle);
    LockGuard deviceLock(g_deviceLock);
    g_device->SetDisplayMode(record->width, record->height, 0);
}

void CWin::OnSizing(SizeRecord* record)
{
    OnSize(record);
}

void CWin::OnButtonDown(MouseRecord* record)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (g_reloadDepth != 0 || !g_ready || !(record->buttons & MK_LBUTTON))
        return;
    g_app->view.StartDrag(record->x, record->y);
}

void CWin::OnButtonUp(MouseRecord* record)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (g_ready && !(record->buttons & MK_LBUTTON))
        g_app->view.EndDrag();
}

void CWin::OnMouseMove(MouseRecord* record)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (g_reloadDepth != 0 || !g_ready || !g_app->view.Dragging())
        return;
    // A release outside the window may never have been reported.
    if (!(record->buttons & MK_LBUTTON)) {
        g_app->view.EndDrag();
        return;
    }
    int dx = 0, dy = 0;
    g_app->view.DragTo(record->x, record->y, &dx, &dy);
    g_app->PanBy(dx, dy);
}

void CWin::OnMouseWheel(MouseRecord* record)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (g_reloadDepth != 0 || !g_ready || record->wheel == 0)
        return;
    // Ctrl+wheel zooms a step a notch around the point under the pointer.
    if (record->buttons & MK_CONTROL) {
        const int direction = record->wheel > 0 ? 1 : -1;
        for (int notch = 0; notch < std::abs(record->wheel); ++notch)
            g_app->ZoomAt(record->x, record->y, direction);
        return;
    }
    // An eighth of the view per notch; wheel up shows more of the top (or, with Shift, the left).
    if (record->buttons & MK_SHIFT)
        g_app->PanBy(record->wheel * std::max(16, g_app->viewWidth / 8), 0);
    else
        g_app->PanBy(0, record->wheel * std::max(16, g_app->viewHeight / 8));
}

