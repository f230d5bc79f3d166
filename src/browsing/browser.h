// Paging through pictures: the list being paged through, a newer list waiting for its first
// picture, the move waiting for a listing, and the pictures read ahead. It answers with the
// picture or folder to ask for; its owner asks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "src/browsing/picture_list.h"

class CWall;

// A picture read ahead: with the GLSL program its wall, made while the user looks (a key then
// only shows it), otherwise the picture; never one that could not be read.
struct AheadPicture {
    AheadPicture();
    AheadPicture(std::string path, OxHolder<OxSurface> picture, const PictureReport& report,
                 std::unique_ptr<CWall> wall);
    AheadPicture(AheadPicture&&) noexcept;
    AheadPicture& operator=(AheadPicture&&) noexcept;
    ~AheadPicture();

    std::string path;
    OxHolder<OxSurface> picture;
    PictureReport report = {PICTURE_FINE, 0, 0};
    std::unique_ptr<CWall> wall;
    bool Readable() const { return picture || wall; }
};

// What a listing asks of the owner.
struct ListingOutcome {
    bool taken = false;  // the list took the listing's names
    int index = -1;      // the picture of the list to ask for, -1 when none
    // The listing failed: the user hears of a folder named alone (tellUser); of the folder
    // of a file named, which keeps the list to that file, only the log.
    ListProblem problem = LIST_FINE;
    bool tellUser = false;
    // The folder named has no pictures: the user hears of it.
    bool noPictures = false;
    // The list named has no picture to show: a window waiting for one may open.
    bool nothingToShow = false;
};

class CBrowser {
public:
    CBrowser();
    ~CBrowser();
    CBrowser(const CBrowser&) = delete;
    CBrowser& operator=(const CBrowser&) = delete;

    // The files named (a drop, the command line) become the newer list: one file gives its
    // folder's pictures starting at it, one folder its pictures, several files those. The
    // index to ask for now, -1 when none (a folder's first picture comes with its listing,
    // and firstRequested: the first was asked for already).
    int Browse(const std::vector<std::string>& paths, bool firstRequested);
    // Page Down / Page Up: the index `step` places on, -1 at either end, where the move
    // waits for the folder's listing when there is a folder (*relist).
    int Step(int step, bool* relist);
    // Home (+1), End (-1): the first or the last picture; -1 when none.
    int Jump(int direction);
    // The folder of the list being paged through; "" when it is the files named.
    const std::string& Folder() const { return Browsed().Folder(); }
    // The listing of a folder replaces its list's pictures.
    ListingOutcome TakeListing(const std::string& folder, const std::vector<std::string>& names,
                               ListProblem problem);
    const std::string& PathAt(int index) const { return Browsed().PathAt(index); }
    // The picture asked for of the list being paged through is this one.
    bool Asked(const std::string& path) const;
    // A read of the picture asked for ended: the list takes it as shown (and a newer list
    // replaces the one shown) or passes over it. The index to ask for next, -1 when none.
    int AfterRead(const std::string& path, bool loaded);
    // " - name (3/17)" for the title, "" when the picture shown is not from the list.
    std::string TitleTail() const;
    const CPictureList& Pictures() const { return pictures_; }

    // Reading ahead: the neighbours of the picture shown while the user stays.
    void ReadAheadDue() { readAheadDue_ = true; }
    bool TakeReadAheadDue();
    // The neighbours wanted now (none while memory runs low); those read ahead that are not
    // go. The one to read next, "" when every one is there.
    std::string NextToReadAhead(bool memoryLow);
    // The neighbour being read ahead; "" when none.
    const std::string& AheadAsked() const { return aheadAsked_; }
    void SetAheadAsked(const std::string& path) { aheadAsked_ = path; }
    // A read ahead ended: the picture (or its wall) is kept when it was the one asked for.
    bool KeepAhead(AheadPicture picture);
    // The wall of the picture shown, kept as a neighbour when a wall read ahead replaces it.
    void KeepWallShown(AheadPicture picture);
    // Takes the picture read ahead for the path; false when there is none.
    bool TakeAhead(const std::string& path, AheadPicture* taken);
    // Every picture read ahead goes (F5: they may have changed).
    void ForgetAhead();
    const std::vector<AheadPicture>& Ahead() const { return ahead_; }

private:
    const CPictureList& Browsed() const { return newer_ ? *newer_ : pictures_; }
    CPictureList& Browsed() { return newer_ ? *newer_ : pictures_; }

    CPictureList pictures_;
    // A newer list (a drop, the command line) whose first picture is still to come: it
    // replaces the list once that picture is shown, and goes if none of its pictures can be.
    std::unique_ptr<CPictureList> newer_;
    // A move past an end listed the folder again: the move made once the listing comes.
    int stepAfterListing_ = 0;
    std::vector<AheadPicture> ahead_;
    std::string aheadAsked_;
    bool readAheadDue_ = false;
};
