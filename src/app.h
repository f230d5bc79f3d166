// The application object CLumaApp: the picture, the view it is shown in and the glow countdown,
// and the parts of ours it owns beside them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/assets.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "src/animation/playing.h"
#include "src/browsing/browser.h"
#include "src/reading/read_in_flight.h"
#include "src/view/placement.h"
#include "window/window.h"

class OxSurface;
class CWall;
class CSnapshotWriter;
struct AppEvent;

// The picture shown, as our roads know it beyond the designed fields: its path whole (the
// designed `path` holds it only where it fits), what its read reported, and whether the
// wall shows the processor's glow instead of the picture's own texels.
class CShownPicture {
public:
    const std::string& Path() const { return path_; }
    const PictureReport& Report() const { return report_; }
    bool WallShowsGlow() const { return wallShowsGlow_; }
    // Pictures made the picture shown so far (reloads included).
    uint64_t Count() const { return count_; }

    void Shown(const std::string& path, const PictureReport& report)
    {
        path_ = path;
        report_ = report;
        wallShowsGlow_ = false;
        ++count_;
    }
    void GlowPassed(bool glowing) { wallShowsGlow_ = glowing; }

private:
    std::string path_;
    PictureReport report_ = {PICTURE_FINE, 0, 0};
    bool wallShowsGlow_ = false;
    uint64_t count_ = 0;
};

// The view beyond the designed sizes: fit, zoom and pan, and a drag of the mouse that pans.
class CViewPart {
public:
    const ViewState& State() const { return state_; }
    void Set(const ViewState& state) { state_ = state; }
    bool Dragging() const { return dragging_; }
    // The mouse moved to (x, y) while dragging: how far since the last position.
    void DragTo(int x, int y, int* dx, int* dy)
    {
        *dx = x - dragX_;
        *dy = y - dragY_;
        dragX_ = x;
        dragY_ = y;
    }
    void StartDrag(int x, int y)
    {
        dragging_ = true;
        dragX_ = x;
        dragY_ = y;
    }
    void EndDrag() { dragging_ = false; }

private:
    ViewState state_;
    bool dragging_ = false;
    int32_t dragX_ = 0;
    int32_t dragY_ = 0;
};

// What the loop is to do for the application: draw, and show a window kept hidden until its
// first picture; and the keys waiting for the update step.
class CFrameState {
public:
    bool RedrawDue() const { return redraw_; }
    void Invalidate() { redraw_ = true; }
    void Drawn() { redraw_ = false; }
    // The window stays hidden until its first picture (or the read's failure) is there.
    bool WindowHidden() const { return hidden_; }
    void HideWindowUntilShown() { hidden_ = true; }
    // The loop is to draw the first frame and show the window.
    bool ShowWindowDue() const { return hidden_ && showDue_; }
    void ShowWindowSoon() { showDue_ = hidden_; }
    void WindowShown() { hidden_ = showDue_ = false; }
    // The window is to take this client size once the events of the turn are served.
    void RequestClientSize(int width, int height)
    {
        sizeDue_ = true;
        width_ = width;
        height_ = height;
    }
    bool TakeClientSize(int* width, int* height)
    {
        if (!sizeDue_)
            return false;
        sizeDue_ = false;
        *width = width_;
        *height = height_;
        return true;
    }
    std::deque<KeyPress>& Keys() { return keys_; }
    const std::deque<KeyPress>& Keys() const { return keys_; }

private:
    bool sizeDue_ = false;
    int width_ = 0;
    int height_ = 0;
    bool redraw_ = true;
    bool hidden_ = false;
    bool showDue_ = false;
    std::deque<KeyPress> keys_;
};

// The one application object: the picture and the view it is shown in.
class CLumaApp {
public:
    explicit CLumaApp(WindowHandle hwnd);
    virtual ~CLumaApp();
    CLumaApp(const CLumaApp&) = delete;
    CLumaApp& operator=(const CLumaApp&) = delete;

    // Reads a PNG, JPEG, WebP, GIF, HEIC or AVIF and makes it the picture; true when it did. A
    // failure, or a path longer than `path` holds, leaves the picture, path, sizes and
    // countdown as they were and says why on standard error.
    bool LoadPicture(const char* path);
    // Sets the view, rebuilds the device state and the renderer, reads the
    // picture again; the picture shown stays when the read fails.
    void Reload(int width, int height);
    // Replaces the wall with one built from the PF_RGBA surface.
    void UploadWall(const OxSurface* surface);
    void UpdateTitle(WindowHandle hwnd);
    // Once per update: the queued keys, the countdown and the processor-side pass.
    void Update();
    // Serves a pending snapshot request, then clears and draws the wall.
    void DrawFrame();
    // Replaces the wall with a copy of source that has the glow applied.
    void RunGlowPass();

    // ---- reading beside the window ----
    // Asks the reader for the picture at path (reload: F5's read again); what it gives
    // comes as events, which ServeEvent shows.
    void RequestPicture(const std::string& path, bool reload = false);
    // The reader was asked for the picture at path before the application was made (the
    // command line's file, read while the window and OpenGL start): its read is in flight.
    void AdoptRequest(uint64_t ticket, const std::string& path) { reading.Requested(ticket, path, false); }
    // Serves one event of the workers, on the window's thread.
    void ServeEvent(AppEvent& event);
    // The reads ahead and the window's first showing that serving left due.
    void AfterEvents();

    // ---- animations ----
    // Plays the animation (its only reference, handed over) whose first frame was just made
    // the picture.
    void StartAnimation(OxAnimation* animation);
    // The animation stops where it is: the frame shown stays the picture.
    void StopAnimation();
    // A frame composed (or the end of the frames), on the window's thread.
    void ServeFrame(AppEvent& event);
    // Shows the frame waiting when it is due (`now`: seconds on the steady clock), and follows
    // the updates' pause.
    void ServeAnimation(double now);
    // Seconds until the frame waiting is due, or -1 when none is to be shown without an event.
    double AnimationWait(double now) const;
    // The loop drew a frame (ended at `now`): how long an animation's frame takes to be drawn
    // once shown.
    void FrameDrawn(double now);
    // A step while paused: the animation's next frame too.
    void StepAnimation();
    // The updates were paused or resumed: the animation's clock stops or goes on from now.
    void FollowPause();

    // ---- the keys ----
    // Holds a key press for the next update; presses of keys that do nothing,
    // and repeats of keys that do not repeat, are dropped.
    void QueueKey(const KeyPress& press);
    // Acts on the queued key presses in the order they came; true when any acted.
    bool ApplyKeys();
    // F5: the picture read again, and its neighbours and folder with it.
    void ReloadPicture();

    // ---- what the loop asks ----
    void Invalidate() { frame.Invalidate(); }
    // The countdown still runs, so updates (and frames) must go on.
    bool CountdownRunning() const;
    // Something is to be drawn or updated: the loop must not wait for events.
    bool NeedsFrame() const;
    // Nothing is left to draw until the next event: the memory the frames used and freed
    // is handed back to the system.
    void Rest();

    // ---- the view ----
    void DrawScene();
    // One unit per pixel, the origin at the view's lower left corner, then the
    // picture placed by PlacePicture (one unit per picture pixel from there).
    void SetupView();
    // Draws the whole picture off screen and queues it for writing as the next snapshot.
    void SaveSnapshot();
    // Moves the picture right by dx and down by dy view pixels, within its edges.
    void PanBy(int dx, int dy);
    // Switches between the whole picture fitted to the view and one texel per pixel.
    void ToggleFit();
    // Zooms one step in (direction > 0) or out, keeping the picture point under the view
    // point (x, y), counted from the view's top left corner, where it is.
    void ZoomAt(int x, int y, int direction);
    // Zooms one step around the middle of the view.
    void ZoomBy(int direction) { ZoomAt(viewWidth / 2, viewHeight / 2, direction); }
    // The sides the view is placed with.
    ViewSides Sides() const { return ViewSides{viewWidth, viewHeight, pictureWidth, pictureHeight}; }
    // Where the picture lies in the view now.
    PicturePlacement Placement() const { return PlacePicture(Sides(), view.State()); }
    // View pixels a picture pixel now, fitted or zoomed.
    float ShownScale() const { return ::ShownScale(Sides(), view.State()); }
    // What the title shows after the glow settings: " - " and the name of the picture shown
    // and its place in the list, "" when it is not from the list.
    std::string TitleTail() const { return browser.TitleTail(); }

    // ---- paging ----
    // The files named (a drop, the command line): one file gives its folder's pictures
    // starting at it, one folder its pictures, several files those. firstRequested: the first
    // picture was asked for already.
    void BrowseFiles(const std::vector<std::string>& paths, bool firstRequested = false);
    // Page Down / Page Up: `step` places on; at either end nothing moves and the folder is
    // listed again for the next time.
    void BrowseStep(int step);
    // Home (+1) and End (-1): the first or the last picture.
    void BrowseJump(int direction);
    // Lists the folder of the list again (F5).
    void RelistFolder();

    // The design's fields, in their order.
    char path[256] = {};
    std::unique_ptr<CWall> wall;
    OxHolder<OxSurface> source;
    WindowHandle hwnd;
    int32_t countdown = -1;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t pictureWidth = 256;
    int32_t pictureHeight = 256;

    // The parts of ours; each writes only its own fields.
    CShownPicture shown;
    CViewPart view;
    CReadInFlight reading;
    CBrowser browser;
    CFrameState frame;
    CPlayingAnimation playing;
    // Encodes and writes snapshots beside the frames; done with them when destroyed.
    std::unique_ptr<CSnapshotWriter> snapshots;

private:
    // Loading (loading.cpp).
    OxSurface* ReadPictureMakingRoom(const char* path, PictureReport* report,
                                     std::string* failure);
    // An animation given (its only reference) plays once the picture, its first frame, is
    // shown.
    bool ShowPicture(const std::string& path, OxSurface* picture, const PictureReport& report,
                     const std::string& failure, bool reuseTiles = false,
                     std::unique_ptr<CWall> prepared = nullptr, OxAnimation* animation = nullptr);
    void MakeRoom();
    void ReleaseWall();
    void RestorePicture();
    void StartView(int width, int height);
    // Reading beside the window (reading/serving.cpp).
    void ServeHeader(const AppEvent& event);
    void ServePreview(AppEvent& event);
    void EndRead(const std::string& path, OxSurface* picture, const PictureReport& report,
                 OpenProblem opened, bool reload, std::unique_ptr<CWall> prepared = nullptr,
                 OxAnimation* animation = nullptr);
    void PutBackShown(ShownBefore& before, bool loaded);
    // The wall and the sides shown before a preview come back in its place.
    void PutBackPreviewed(ShownBefore& before);
    std::unique_ptr<CWall> MakeWallAhead(OxSurface* picture);
    // Paging (browsing/paging.cpp).
    void ServeListing(const AppEvent& event);
    void ServeAhead(AppEvent& event);
    void RequestBrowsed(int index);
    void UpdateReadsAhead();
    bool ShowAhead(const std::string& path);
    void KeepWallAhead(std::unique_ptr<CWall> kept);
    // Animations (animation/playing.cpp).
    void StartComposing();
    void AskNextFrame();
    void ShowFrame(OxSurface* frame);
    void RefillWall(const OxSurface* picture);
};
