// The view: the wall built from the picture, where the picture lies in the window (placement,
// pan, fit), the title, and drawing the frame and snapshots.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "device/gl_error.h"
#include "foundation/log.h"
#include "foundation/surface.h"
#include "foundation/tell_user.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/glhelp.h"
#include "src/snapshot.h"
#include "src/wallpaper.h"
#include "src/platform/window_thread.h"

namespace {

const char* const kSource = "src/app";  // the application logs as one source

}  // namespace

void CLumaApp::UploadWall(const OxSurface* surface)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    wall.reset();
    if (surface)
        wall.reset(
            new CWall(surface->width, surface->height, surface->readPixels, reading.TilesIfAny()));
    CHECK_GL_ERROR(kSource);
}

void CLumaApp::UpdateTitle(WindowHandle window)
{
    char zoomText[32];
    ZoomTitleSuffix(ShownScale(), zoomText, sizeof(zoomText));
    char title[64];
    std::snprintf(title, sizeof(title), "R%d G%d B%d LEVEL=%d", int(g_weightR), int(g_weightG),
                  int(g_weightB), int(g_power));
    // The glow first, then the picture's name and place, its zoom, and the pause.
    SetWindowTitle(window,
                   (title + TitleTail() + zoomText + (g_paused ? " (paused)" : "")).c_str());
}

// ---- frame drawing and snapshots ----

void CLumaApp::DrawFrame()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    glFrontFace(GL_CW);
    // Drawn before the frame: the snapshot may need the back buffer on old drivers.
    // A snapshot asked for while a preview is shown waits for the picture itself.
    if (g_snapshotRequested && !shown.Path().empty() && !reading.Previewing()) {
        SaveSnapshot();
        g_snapshotRequested = false;
    }
    DrawScene();
}

void CLumaApp::SaveSnapshot()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    // The whole picture at one texel per pixel, however it is panned or fitted now.
    if (OxSurface* picture = RenderWholePicture(wall.get(), pictureWidth, pictureHeight))
        snapshots->Save(picture);
    else
        TellUser(UserLine::PROBLEM, "cannot save a snapshot: no memory or render target for %d x %d pixels",
                 pictureWidth, pictureHeight);
}

void CLumaApp::DrawScene()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    BeginPictureFrame();
    SetupView();
    if (wall)
        DrawWall(wall.get());
}

void CLumaApp::SetupView()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (g_hasShaders)
        LoadIdentity();
    else
        glLoadIdentity();
    glViewport(0, 0, viewWidth, viewHeight);
    // An empty view (a minimised window) has no box to map: glOrtho would
    // refuse it with an error, which ends the program.
    if (viewWidth <= 0 || viewHeight <= 0)
        return;
    Ortho(0.0f, float(viewWidth), 0.0f, float(viewHeight), -1000.0f, 1000.0f);
    const PicturePlacement place = Placement();
    Translate(float(place.left), float(place.bottom), 0.0f);
    // Reduced, texels are blended; at one texel per pixel and magnified they stay sharp.
    // A preview's texels are stretched over many pixels: smooth, whatever the scale.
    SetSmoothWall(place.scale < 1.0f || reading.Previewing());
    if (place.scale != 1.0f)
        Scale(place.scale, place.scale, 1.0f);
}

void CLumaApp::PanBy(int dx, int dy)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    view.Set(PannedBy(Sides(), view.State(), dx, dy));
    Invalidate();
}

void CLumaApp::ToggleFit()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    view.Set(FitToggled(Sides(), view.State()));
    Invalidate();
}

void CLumaApp::ZoomAt(int x, int y, int direction)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    const ViewState before = view.State();
    view.Set(ZoomedAt(Sides(), before, x, y, direction));
    if (view.State().zoom == before.zoom && view.State().fit == before.fit)
        return;
    UpdateTitle(hwnd);
    Invalidate();
}
