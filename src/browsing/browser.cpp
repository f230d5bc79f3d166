// The browser's list, its listings and the pictures read ahead.
#include "src/browsing/browser.h"

#include <algorithm>
#include <utility>

#include "src/wallpaper.h"

namespace {

// Walks back from the end to just past the last separator: "/a/b.png" gives "b.png", a path with
// no separator is returned whole, and one ending in a separator gives an empty name.
const char* NameOf(const std::string& path)
{
    const char* name = path.c_str() + path.size();
    while (name > path.c_str() && !IsPathSeparator(name[-1]))
        --name;
    return name;
}

}  // namespace

AheadPicture::AheadPicture() = default;
AheadPicture::AheadPicture(std::string path, OxHolder<OxSurface> picture,
                           const PictureReport& report, std::unique_ptr<CWall> wall)
    : path(std::move(path)), picture(std::move(picture)), report(report), wall(std::move(wall))
{
}
// The moves and the destructor are defined here, where wallpaper.h is included, because the
// unique_ptr<CWall> member needs the complete CWall type to be destroyed.
AheadPicture::AheadPicture(AheadPicture&&) noexcept = default;
AheadPicture& AheadPicture::operator=(AheadPicture&&) noexcept = default;
AheadPicture::~AheadPicture() = default;

CBrowser::CBrowser() = default;
CBrowser::~CBrowser() = default;

// Empty input leaves both lists as they were; otherwise any earlier newer list is replaced. A lone
// folder answers -1 because its first picture is only known once its listing arrives.
int CBrowser::Browse(const std::vector<std::string>& paths, bool firstRequested)
{
    if (paths.empty())
        return -1;
    std::unique_ptr<CPictureList> list(new CPictureList());
    const bool oneFolder = paths.size() == 1 && IsDirectoryPath(paths[0].c_str());
    if (oneFolder)
        list->SetFolder(paths[0]);
    else if (paths.size() == 1)
        list->SetFile(paths[0]);
    else
        list->SetFiles(paths);
    newer_ = std::move(list);
    return oneFolder || firstRequested ? -1 : newer_->Target();
}

int CBrowser::Step(int step, bool* relist)
{
    *relist = false;
    // A successful move drops any move left waiting for a listing. Past an end of a folder's list
    // the step is kept so TakeListing can replay it; a list of files named just stays put.
    const int index = Browsed().Step(step);
    if (index >= 0) {
        stepAfterListing_ = 0;
    } else if (!Browsed().Folder().empty()) {
        // Files added since are found: the move is made once the folder is listed again.
        stepAfterListing_ = step;
        *relist = true;
    }
    return index;
}

int CBrowser::Jump(int direction)
{
    // Clears the waiting step so that a listing arriving later does not move away from the
    // jumped-to picture.
    stepAfterListing_ = 0;
    return Browsed().Jump(direction);
}

ListingOutcome CBrowser::TakeListing(const std::string& folder,
                                     const std::vector<std::string>& names, ListProblem problem)
{
    ListingOutcome outcome;
    // The browsed list (the newer one when there is one) is tried first. A listing for a folder
    // neither list holds is dropped with a default outcome: not taken, index -1.
    CPictureList& list = Browsed().Folder() == folder ? Browsed() : pictures_;
    if (list.Folder() != folder)
        return outcome;
    const bool newer = &list == newer_.get();
    const int step = stepAfterListing_;
    // The waiting step is used up here even when the listing fails or goes to the list not being
    // browsed.
    stepAfterListing_ = 0;
    if (problem != LIST_FINE) {
        // Of a folder named alone the user hears; the folder of a file named only keeps the
        // list to that file.
        outcome.problem = problem;
        // Only an empty list is reported to the user; a list that still holds the file named keeps
        // showing it.
        outcome.tellUser = list.Count() == 0;
        if (outcome.tellUser) {
            outcome.nothingToShow = true;
            if (newer)
                newer_.reset();
        }
        return outcome;
    }
    const int first = list.TakeListing(names);
    outcome.taken = true;
    if (list.Count() == 0) {
        outcome.noPictures = true;
        outcome.nothingToShow = true;
        if (newer)
            newer_.reset();
    } else if (first >= 0) {
        // The list's own answer wins; only when it gives none is the waiting step replayed, and
        // only on the list being browsed.
        outcome.index = first;
    } else if (step != 0 && &list == &Browsed()) {
        outcome.index = list.Step(step);
    }
    return outcome;
}

bool CBrowser::Asked(const std::string& path) const
{
    const CPictureList& list = Browsed();
    return list.Target() >= 0 && list.PathAt(list.Target()) == path;
}

int CBrowser::AfterRead(const std::string& path, bool loaded)
{
    // Reads of anything but the current target are ignored.
    if (!Asked(path))
        return -1;
    CPictureList& list = Browsed();
    if (loaded) {
        list.MarkShown();
        if (newer_) {
            // The newer list becomes the list shown only once one of its pictures has loaded.
            pictures_ = std::move(*newer_);
            newer_.reset();
        }
        readAheadDue_ = true;
        return -1;
    }
    // On failure the list passes over the picture and names the next one to try.
    const int next = list.PassOver();
    // A newer list none of whose pictures could be shown goes; the one shown stays.
    if (next < 0 && newer_ && newer_->Shown() < 0)
        newer_.reset();
    return next;
}

std::string CBrowser::TitleTail() const
{
    const int shown = pictures_.Shown();
    if (shown < 0)
        return std::string();
    // For example, index 2 of 17 with path "/a/b.png" gives " - b.png (3/17)".
    return " - " + std::string(NameOf(pictures_.PathAt(shown))) + " (" +
           std::to_string(shown + 1) + "/" + std::to_string(pictures_.Count()) + ")";
}

bool CBrowser::TakeReadAheadDue()
{
    const bool due = readAheadDue_;
    readAheadDue_ = false;
    return due;
}

std::string CBrowser::NextToReadAhead(bool memoryLow)
{
    const int shown = pictures_.Shown();
    std::vector<std::string> wanted;
    // Only while the user stays: a list still to come or a picture asked for has the reads.
    if (!newer_ && shown >= 0 && pictures_.Target() < 0 && !memoryLow) {
        // The next neighbour is tried before the previous one; with shown 0 in a list of 5, only
        // index 1 is wanted. When the conditions above fail, nothing is wanted and every kept
        // picture is erased below.
        for (const int neighbour : {shown + 1, shown - 1}) {
            if (neighbour >= 0 && neighbour < pictures_.Count())
                wanted.push_back(pictures_.PathAt(neighbour));
        }
    }
    const auto isWanted = [&wanted](const std::string& path) {
        return std::find(wanted.begin(), wanted.end(), path) != wanted.end();
    };
    // Pictures of the places moved away from go at once.
    ahead_.erase(std::remove_if(ahead_.begin(), ahead_.end(),
                                [&](const AheadPicture& kept) { return !isWanted(kept.path); }),
                 ahead_.end());
    for (const std::string& next : wanted) {
        const bool have = std::any_of(ahead_.begin(), ahead_.end(),
                                      [&next](const AheadPicture& kept) { return kept.path == next; });
        if (!have)
            return next;
    }
    return std::string();
}

bool CBrowser::KeepAhead(AheadPicture picture)
{
    // Only the read that was asked for is kept, and clearing aheadAsked_ lets the next neighbour
    // be asked for.
    if (aheadAsked_.empty() || picture.path != aheadAsked_)
        return false;
    aheadAsked_.clear();
    ahead_.push_back(std::move(picture));
    return true;
}

void CBrowser::KeepWallShown(AheadPicture picture)
{
    // Any entry for the same path is replaced, so each path has at most one entry from this call.
    ahead_.erase(std::remove_if(ahead_.begin(), ahead_.end(),
                                [&](const AheadPicture& old) { return old.path == picture.path; }),
                 ahead_.end());
    ahead_.push_back(std::move(picture));
}

bool CBrowser::TakeAhead(const std::string& path, AheadPicture* taken)
{
    // Entries that are not Readable are skipped and left in place.
    const auto found = std::find_if(ahead_.begin(), ahead_.end(), [&](const AheadPicture& kept) {
        return kept.path == path && kept.Readable();
    });
    if (found == ahead_.end())
        return false;
    *taken = std::move(*found);
    ahead_.erase(found);
    return true;
}

void CBrowser::ForgetAhead()
{
    ahead_.clear();
    // With aheadAsked_ cleared, a read ahead that ends afterwards is refused by KeepAhead.
    aheadAsked_.clear();
}
