// Paging through pictures on the window's thread: the browser answers with what to ask for,
// and the application asks the reader, the lister and the reader ahead, and shows what the
// reads ahead gave.
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/memory.h"
#include "foundation/tell_user.h"
#include "src/app.h"
#include "src/globals.h"
#include "src/glhelp.h"
#include "src/reading/mailbox.h"
#include "src/reading/workers.h"
#include "src/reading/reasons.h"
#include "src/wallpaper.h"
#include "src/platform/window_thread.h"

namespace {

const char* const kSource = "src/app";  // the application logs as one source

// Below this much memory (beside a reserve of four times the picture shown) nothing is read
// ahead: two more pictures would push the system to swap.
constexpr int64_t kAheadReserveBytes = 512LL << 20;

bool MemoryRunsLow(int width, int height)
{
    const int64_t available = AvailableMemoryBytes();
    return available >= 0 && available < kAheadReserveBytes + 4 * int64_t(width) * height * 4;
}

}  // namespace

void CLumaApp::BrowseFiles(const std::vector<std::string>& paths, bool firstRequested)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    const int index = browser.Browse(paths, firstRequested);
    if (index >= 0)
        RequestBrowsed(index);
    RelistFolder();
}

void CLumaApp::BrowseStep(int step)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    bool relist = false;
    const int index = browser.Step(step, &relist);
    if (index >= 0)
        RequestBrowsed(index);
    else if (relist)
        RelistFolder();
}

void CLumaApp::BrowseJump(int direction)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    const int index = browser.Jump(direction);
    if (index >= 0)
        RequestBrowsed(index);
}

void CLumaApp::RelistFolder()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (!browser.Folder().empty() && g_workers != nullptr)
        g_workers->lister.Request(browser.Folder());
}

void CLumaApp::ServeListing(const AppEvent& event)
{
    const ListingOutcome outcome = browser.TakeListing(event.path, event.names, event.listed);
    const char* folder = event.path.c_str();
    if (outcome.problem != LIST_FINE && outcome.tellUser)
        TellUser(UserLine::PROBLEM, "%s: %s", folder, ListFailureReason(outcome.problem));
    else if (outcome.problem != LIST_FINE)
        LogMessage(__LINE__, kSource, LOG_ERROR, "Folder %s cannot be listed: %s", folder,
                   ListFailureReason(outcome.problem));
    if (outcome.noPictures)
        TellUser(UserLine::PROBLEM, "%s: no PNG, JPEG, WebP, GIF, HEIC or AVIF pictures", folder);
    if (outcome.nothingToShow)
        frame.ShowWindowSoon();
    if (outcome.index >= 0)
        RequestBrowsed(outcome.index);
    if (outcome.taken) {
        UpdateTitle(hwnd);
        browser.ReadAheadDue();
    }
}

void CLumaApp::RequestBrowsed(int index)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    const std::string picturePath = browser.PathAt(index);
    if (!ShowAhead(picturePath))
        RequestPicture(picturePath);
}

void CLumaApp::UpdateReadsAhead()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (g_workers == nullptr)
        return;
    const std::string next = browser.NextToReadAhead(MemoryRunsLow(pictureWidth, pictureHeight));
    if (!next.empty()) {
        if (browser.AheadAsked() != next) {
            browser.SetAheadAsked(next);
            g_workers->ahead.Request(next);
        }
    } else if (!browser.AheadAsked().empty()) {
        browser.SetAheadAsked(std::string());
        g_workers->ahead.CancelAll();
    }
}

void CLumaApp::ServeAhead(AppEvent& event)
{
    if (!event.Final() || event.kind == AppEvent::CANCELLED || event.path != browser.AheadAsked())
        return;
    // With the GLSL program the wall holds the picture exactly: it is made now, while the
    // user looks, and the key that moves onto the picture only shows it.
    std::unique_ptr<CWall> wallAhead;
    if (g_hasShaders && event.picture) {
        wallAhead = MakeWallAhead(event.picture.get());
        if (wallAhead)
            event.picture.Reset();
    }
    const std::string picturePath = event.path;
    browser.KeepAhead(AheadPicture(event.path, std::move(event.picture), event.report,
                                   std::move(wallAhead)));
    // The user may have moved onto it while it was read.
    if (browser.Asked(picturePath) && ShowAhead(picturePath))
        return;
    UpdateReadsAhead();
}

bool CLumaApp::ShowAhead(const std::string& picturePath)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    AheadPicture taken;
    // An animation is read again by the reader, which hands its frames over to be played.
    if (!browser.TakeAhead(picturePath, &taken) || taken.report.firstFrameOnly)
        return false;
    // The read of the same picture, if one was asked for, is not needed any more.
    if (g_workers != nullptr)
        g_workers->reader.CancelAll();
    EndRead(picturePath, taken.picture.get(), taken.report, OPEN_FINE, false,
            std::move(taken.wall));
    return true;
}

void CLumaApp::KeepWallAhead(std::unique_ptr<CWall> kept)
{
    if (!g_hasShaders)
        return;
    browser.KeepWallShown(
        AheadPicture(shown.Path(), OxHolder<OxSurface>(), shown.Report(), std::move(kept)));
}
