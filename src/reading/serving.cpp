// Reading beside the window, on the window's thread: asking the reader, and serving what the
// workers post (headers, previews, pictures and failures, listings, pictures read ahead).
#include <algorithm>
#include <memory>
#include <string>

#include "device/gl_error.h"
#include "foundation/log.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/glhelp.h"
#include "src/reading/mailbox.h"
#include "src/reading/picture_read.h"
#include "src/reading/workers.h"
#include "src/reading/reasons.h"
#include "src/wallpaper.h"
#include "src/platform/window_thread.h"

namespace {

const char* const kSource = "src/app";  // the application logs as one source

}  // namespace

void CLumaApp::RequestPicture(const std::string& picturePath, bool reload)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!PathFits(picturePath.c_str())) {
        // Refused as a read that failed: the list passes over it, a window waits no more.
        const int next = reload ? -1 : browser.AfterRead(picturePath, false);
        if (next >= 0)
            RequestBrowsed(next);
        else
            frame.ShowWindowSoon();
        return;
    }
    if (g_workers == nullptr) {
        LogMessage(__LINE__, kSource, LOG_ERROR, "No reader for %s", picturePath.c_str());
        return;
    }
    // With GLSL the picture shown goes once the new one's header is served, before the new
    // one's pixel store is taken (at most one picture is held at once): the read waits there.
    const bool makeRoom = g_hasShaders && source;
    reading.Requested(g_workers->reader.Request(picturePath, reload, makeRoom), picturePath,
                      reload);
}

void CLumaApp::ServeEvent(AppEvent& event)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    switch (event.source) {
    case AppEvent::LISTER:
        if (event.kind == AppEvent::LISTING)
            ServeListing(event);
        return;
    case AppEvent::AHEAD:
        ServeAhead(event);
        return;
    case AppEvent::COMPOSER:
        ServeFrame(event);
        return;
    case AppEvent::READER:
        break;
    }
    // The events of a read replaced by a newer one end here.
    if (!reading.Current(event.ticket))
        return;
    switch (event.kind) {
    case AppEvent::HEADER: ServeHeader(event); break;
    case AppEvent::PREVIEW: ServePreview(event); break;
    case AppEvent::PICTURE:
    case AppEvent::FAILURE:
        EndRead(event.path, event.picture.get(), event.report, event.opened, event.reload, nullptr,
                event.animation.Detach());
        break;
    case AppEvent::CANCELLED: {
        // Given up with nothing to show: what it changed goes back.
        ShownBefore before = reading.Finish();
        PutBackShown(before, false);
        break;
    }
    case AppEvent::LISTING:
    case AppEvent::FRAME: break;
    }
}

void CLumaApp::ServeHeader(const AppEvent& event)
{
    // With GLSL the old picture goes before the new one's store is taken (the wall keeps it
    // shown); the read waits for this. An animation stops at the frame shown.
    StopAnimation();
    if (g_hasShaders)
        source.Reset();
    g_workers->reader.HeaderServed(event.ticket);
    // The new wall takes the shown wall's textures first; only those it needs beyond them
    // are made here, while the picture decodes.
    const CWall* shownWall = reading.Previewing() ? reading.WallAside() : wall.get();
    const size_t have = shownWall ? shownWall->textures.size() : 0;
    const size_t need = WallTileCount(event.width, event.height);
    if (need > have)
        reading.Tiles().FillTo(need - have);
    // The first frame at a new size costs the driver its new buffers, about another frame:
    // made now, it is paid while the picture decodes. Meanwhile the picture shown stays, in
    // the window of the new size; a window not shown yet opens at the picture's size.
    const bool sameSize = event.width == pictureWidth && event.height == pictureHeight;
    int clientWidth = 0, clientHeight = 0;
    if (!frame.WindowHidden() && !(event.reload && sameSize))
        GetClientSize(hwnd, &clientWidth, &clientHeight);
    reading.HeaderServed(event.width, event.height, view.State(), clientWidth, clientHeight);
    if (frame.WindowHidden() || !(event.reload && sameSize))
        frame.RequestClientSize(event.width, event.height);
}

void CLumaApp::ServePreview(AppEvent& event)
{
    const int width = reading.HeaderWidth(), height = reading.HeaderHeight();
    if (!event.picture || width <= 0 || height <= 0)
        return;
    std::unique_ptr<CWall> preview(new CWall(event.picture->width, event.picture->height,
                                             event.picture->readPixels));
    preview->unitsPerTexelX = float(width) / float(event.picture->width);
    preview->unitsPerTexelY = float(height) / float(event.picture->height);
    event.picture.Reset();
    // The wall shown stays aside: it comes back if the picture cannot be read.
    StopAnimation();
    reading.PreviewShown(std::move(wall), pictureWidth, pictureHeight, view.State());
    wall = std::move(preview);
    if (shown.Path() != event.path)
        StartView(width, height);
    pictureWidth = width;
    pictureHeight = height;
    if (frame.WindowHidden())
        frame.RequestClientSize(pictureWidth, pictureHeight);
    frame.ShowWindowSoon();
    Invalidate();
}

void CLumaApp::PutBackPreviewed(ShownBefore& before)
{
    if (!before.previewed)
        return;
    wall = std::move(before.wall);
    pictureWidth = before.pictureWidth;
    pictureHeight = before.pictureHeight;
    view.Set(before.view);
    before.previewed = false;
    Invalidate();
}

void CLumaApp::PutBackShown(ShownBefore& before, bool loaded)
{
    PutBackPreviewed(before);
    if (loaded)
        return;
    // A read that failed leaves the window and the view as they were before it.
    view.Set(before.view);
    if (before.clientWidth > 0 && before.clientHeight > 0)
        frame.RequestClientSize(before.clientWidth, before.clientHeight);
    RestorePicture();
    Invalidate();
}

void CLumaApp::EndRead(const std::string& picturePath, OxSurface* picture,
                       const PictureReport& report, OpenProblem opened, bool reload,
                       std::unique_ptr<CWall> prepared, OxAnimation* animation)
{
    ShownBefore before = reading.Finish();
    // The preview's wall goes first: the wall and the sides shown before it come back.
    PutBackPreviewed(before);
    const std::string failure =
        picture || prepared ? std::string() : LoadFailureReason(opened, report);
    const int widthBefore = pictureWidth, heightBefore = pictureHeight;
    const bool loaded =
        ShowPicture(picturePath, picture, report, failure, true, std::move(prepared), animation);
    // A dropped picture gets a window of its size; a reloaded one only when its size changed.
    const bool resized = pictureWidth != widthBefore || pictureHeight != heightBefore;
    if (frame.WindowHidden() || (loaded && (!reload || resized)))
        frame.RequestClientSize(pictureWidth, pictureHeight);
    else if (!loaded)
        PutBackShown(before, false);
    // A picture of the list that cannot be read is passed over.
    const int next = reload ? -1 : browser.AfterRead(picturePath, loaded);
    if (loaded && !reload)
        UpdateTitle(hwnd);
    if (next >= 0) {
        RequestBrowsed(next);
        return;
    }
    frame.ShowWindowSoon();
}

std::unique_ptr<CWall> CLumaApp::MakeWallAhead(OxSurface* picture)
{
    bool noMemory = false;
    OxHolder<OxSurface> rgba(picture ? CreateRgbaCopy(picture, &noMemory) : nullptr);
    if (!rgba)
        return nullptr;
    std::unique_ptr<CWall> made(new CWall(rgba->width, rgba->height, rgba->readPixels));
    if (made->textures.empty() ||
        std::find(made->textures.begin(), made->textures.end(), 0u) != made->textures.end())
        return nullptr;
    CHECK_GL_ERROR(kSource);
    return made;
}

void CLumaApp::AfterEvents()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    // Reads ahead start once the frame that shows the picture is drawn: a read started at
    // once would slow that frame down.
    if (!frame.RedrawDue() && browser.TakeReadAheadDue())
        UpdateReadsAhead();
    // An animation's frames too.
    if (!frame.RedrawDue() && playing.Playing() && !playing.ComposeAsked())
        StartComposing();
}
