// The read in flight: its stages and what it put aside.
#include "src/reading/read_in_flight.h"

#include <utility>

#include "src/wallpaper.h"

CReadInFlight::CReadInFlight() = default;
CReadInFlight::~CReadInFlight() = default;

// A read that replaces another keeps before_ and kept_ untouched. Only the ticket, path, reload
// flag and header sides move to the new read.
void CReadInFlight::Requested(uint64_t ticket, const std::string& path, bool reload)
{
    ticket_ = ticket;
    path_ = path;
    reload_ = reload;
    // The sides belong to the old ticket's header. ServePreview ignores a preview while they are
    // 0.
    headerWidth_ = headerHeight_ = 0;
    // A read replaced after its header keeps the stage it reached: what it changed stays to
    // be put back when the newer read ends.
    if (stage_ == ReadStage::NONE)
        stage_ = ReadStage::REQUESTED;
}

CTileStock& CReadInFlight::Tiles()
{
    // The stock is made on first use. Finish does not reset it, so it lasts across reads.
    if (!tiles_)
        tiles_.reset(new CTileStock());
    return *tiles_;
}

void CReadInFlight::KeepView(const ViewState& view)
{
    // Only the first view since the last Finish is kept. Later headers or previews, including
    // those of replacing reads, see a view this read already changed.
    if (kept_)
        return;
    kept_ = true;
    before_.view = view;
}

void CReadInFlight::HeaderServed(int width, int height, const ViewState& view, int clientWidth,
                                 int clientHeight)
{
    headerWidth_ = width;
    headerHeight_ = height;
    KeepView(view);
    // The client size is likewise kept once. A 0 size (hidden window, or reload at the same size)
    // leaves it for a later header to fill.
    if (before_.clientWidth <= 0 || before_.clientHeight <= 0) {
        before_.clientWidth = clientWidth;
        before_.clientHeight = clientHeight;
    }
    // A header served during a preview leaves PREVIEWING in place, so ServeHeader keeps counting
    // tiles against the wall aside.
    if (stage_ != ReadStage::PREVIEWING)
        stage_ = ReadStage::HEADER_SIZED;
}

void CReadInFlight::PreviewShown(std::unique_ptr<CWall> shownWall, int pictureWidth,
                                 int pictureHeight, const ViewState& view)
{
    KeepView(view);
    // Only the first preview's wall is kept aside. A later shownWall is itself a preview and is
    // freed when this call returns.
    if (!before_.previewed) {
        before_.previewed = true;
        before_.wall = std::move(shownWall);
        before_.pictureWidth = pictureWidth;
        before_.pictureHeight = pictureHeight;
    }
    stage_ = ReadStage::PREVIEWING;
}

ShownBefore CReadInFlight::Finish()
{
    ShownBefore before = std::move(before_);
    // Reassigning after the move leaves before_ a plain default, with no wall and previewed false,
    // whatever the moved-from value held.
    before_ = ShownBefore();
    kept_ = false;
    stage_ = ReadStage::NONE;
    path_.clear();
    reload_ = false;
    headerWidth_ = headerHeight_ = 0;
    return before;
}
