// The lister's worker: one listing at a time, the newest request first.
#include "src/reading/folder_lister.h"

#include <utility>

#include "foundation/file.h"
#include "src/browsing/picture_list.h"

// The worker is the last member built, so its thread starts once mailbox_ is set; the idle
// callback nudges the mailbox so the window's wait ends when listing stops.
CFolderLister::CFolderLister(CMailbox* mailbox)
    : mailbox_(mailbox),
      worker_([this](const std::string& folder, uint64_t ticket) { List(folder, ticket); },
              [this](const std::string& folder, uint64_t ticket) { GiveUp(folder, ticket); },
              [this] { mailbox_->Nudge(); })
{
}

uint64_t CFolderLister::Request(const std::string& folder)
{
    return worker_.Request(folder);
}

void CFolderLister::CancelAll()
{
    worker_.CancelAll();
}

bool CFolderLister::Busy()
{
    return worker_.Busy();
}

// Runs on the thread that superseded or cancelled the request; posting CANCELLED gives every
// ticket one final event.
void CFolderLister::GiveUp(const std::string& folder, uint64_t ticket)
{
    AppEvent event;
    event.source = AppEvent::LISTER;
    event.kind = AppEvent::CANCELLED;
    event.ticket = ticket;
    event.path = folder;
    mailbox_->Post(std::move(event));
}

void CFolderLister::List(const std::string& folder, uint64_t ticket)
{
    AppEvent event;
    event.source = AppEvent::LISTER;
    event.ticket = ticket;
    event.path = folder;
    event.listed = ListFolderFiles(folder.c_str(), &event.names);
    SortPictureNames(&event.names);
    // Stale is checked only after the slow listing and sorting: a superseded request still posts,
    // but as CANCELLED with its names cleared.
    if (worker_.Stale(ticket)) {
        event.kind = AppEvent::CANCELLED;
        event.names.clear();
    } else {
        event.kind = AppEvent::LISTING;
    }
    mailbox_->Post(std::move(event));
}
