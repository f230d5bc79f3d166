// The read of the picture asked for, on the window's thread: its ticket, its stage, and
// what of ours it changed before it ended, kept as one value to put back whole if it fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "src/view/placement.h"

class CWall;
class CTileStock;

enum class ReadStage {
    NONE,          // no read in flight
    REQUESTED,     // asked for; nothing shown changed yet
    HEADER_SIZED,  // its header was served: the window may have taken its size
    PREVIEWING,    // a reduced picture stands on the wall in place of the picture shown
};

// What a read in flight changed of ours: the state before its first change.
struct ShownBefore {
    ViewState view;
    // The client size the window had before a header sized it; 0 x 0 when none did.
    int clientWidth = 0;
    int clientHeight = 0;
    // The wall and the picture sides a preview put aside.
    bool previewed = false;
    std::unique_ptr<CWall> wall;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

class CReadInFlight {
public:
    CReadInFlight();
    ~CReadInFlight();
    CReadInFlight(const CReadInFlight&) = delete;
    CReadInFlight& operator=(const CReadInFlight&) = delete;

    // A read was asked for; it replaces one in flight, whose changes stay to be put back.
    void Requested(uint64_t ticket, const std::string& path, bool reload);
    // The event belongs to the read in flight.
    bool Current(uint64_t ticket) const { return stage_ != ReadStage::NONE && ticket == ticket_; }
    ReadStage Stage() const { return stage_; }
    const std::string& Path() const { return path_; }
    bool Reload() const { return reload_; }
    bool Previewing() const { return stage_ == ReadStage::PREVIEWING; }
    int HeaderWidth() const { return headerWidth_; }
    int HeaderHeight() const { return headerHeight_; }
    // The wall shown under the read: the one a preview put aside, or none.
    const CWall* WallAside() const { return before_.wall.get(); }
    // Tile textures made while the picture decodes, for its wall; made on first use.
    CTileStock& Tiles();
    CTileStock* TilesIfAny() const { return tiles_.get(); }

    // The header was served. `before` is what is shown now, kept unless an earlier change
    // of this read (or of one it replaced) kept its own.
    void HeaderServed(int width, int height, const ViewState& view, int clientWidth,
                      int clientHeight);
    // A preview now stands on the wall: the wall shown and its sides are put aside, once.
    void PreviewShown(std::unique_ptr<CWall> shownWall, int pictureWidth, int pictureHeight,
                      const ViewState& view);
    // The read ended (or was replaced by a picture shown otherwise): what it changed, to put
    // back; no read is in flight afterwards.
    ShownBefore Finish();

private:
    void KeepView(const ViewState& view);

    ReadStage stage_ = ReadStage::NONE;
    uint64_t ticket_ = 0;
    std::string path_;
    bool reload_ = false;
    int headerWidth_ = 0;
    int headerHeight_ = 0;
    bool kept_ = false;  // before_ holds the state before the first change
    ShownBefore before_;
    std::unique_ptr<CTileStock> tiles_;
};
