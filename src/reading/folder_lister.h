// Listing folders beside the window: the newest folder asked for is listed on a worker of its
// own and its pictures put in order; the listing (or that it was given up) is posted to the
// mailbox.
#pragma once

#include <cstdint>
#include <string>

#include "src/reading/latest_worker.h"
#include "src/reading/mailbox.h"

class CFolderLister {
public:
    explicit CFolderLister(CMailbox* mailbox);
    CFolderLister(const CFolderLister&) = delete;
    CFolderLister& operator=(const CFolderLister&) = delete;

    // Asks for the folder's listing; an older request is given up (one being listed is not
    // stopped halfway, but its listing is not posted). The request's ticket.
    uint64_t Request(const std::string& folder);
    // Gives up every request.
    void CancelAll();
    // A request waits or runs.
    bool Busy();

private:
    void List(const std::string& folder, uint64_t ticket);
    void GiveUp(const std::string& folder, uint64_t ticket);

    CMailbox* mailbox_;
    CLatestWorker<std::string> worker_;  // last: its thread starts once the rest is set
};
