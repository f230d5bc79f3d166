// Reading pictures beside the window: the newest picture asked for is read on a worker of its
// own, and what the read gives (header, preview, picture or failure, or that it was given
// up) is posted to the mailbox.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/assets.h"
#include "foundation/picture.h"
#include "src/reading/latest_worker.h"
#include "src/reading/mailbox.h"

// How a worker reads one picture: opens the path and reads it with the hook; why an open
// failed goes to *opened.
using PictureReader = PictureRead (*)(const char* path, const PictureHeaderHook* hook,
                                      OpenProblem* opened);

class CPictureReader {
public:
    struct Options {
        AppEvent::Source source = AppEvent::READER;
        // See PictureHeaderHook; 0: no previews.
        int64_t previewPixels = 0;
        // An animation is handed over with its first frame, to be played.
        bool animations = false;
    };
    CPictureReader(CMailbox* mailbox, PictureReader reader, const Options& options);
    CPictureReader(const CPictureReader&) = delete;
    CPictureReader& operator=(const CPictureReader&) = delete;

    // Asks for the picture at path; an older request is given up (a read in progress stops
    // at its next row). The request's ticket; `reload` comes back in its events.
    // waitAtHeader: after posting the header the read waits until the window's thread has
    // served it (HeaderServed), so that room made for the picture there is made before its
    // pixel store is taken.
    uint64_t Request(const std::string& path, bool reload = false, bool waitAtHeader = false);
    // Gives up every request.
    void CancelAll();
    // A request waits or runs.
    bool Busy();
    // The window's thread has served the header of the request: its read goes on.
    void HeaderServed(uint64_t ticket);

private:
    struct Job {
        std::string path;
        bool reload;
        bool waitAtHeader;
    };
    void Read(const Job& job, uint64_t ticket);
    void GiveUp(const Job& job, uint64_t ticket);
    AppEvent EventFor(const Job& job, uint64_t ticket, AppEvent::Kind kind) const;

    CMailbox* mailbox_;
    PictureReader reader_;
    Options options_;
    CLatestWorker<Job> worker_;  // last: its thread starts once the rest is set
};
