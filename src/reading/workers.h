// The workers beside the window and the mailbox they post to: one record, made by the run
// loop before the window (the first picture is read while the window and OpenGL start) and
// ended after the application.
#pragma once

#include "src/reading/folder_lister.h"
#include "src/reading/frame_composer.h"
#include "src/reading/mailbox.h"
#include "src/reading/picture_reader.h"

// How the workers are made: the program's settings unless a test steers them.
struct WorkerSettings {
    // Called from a worker whenever it posts (wakes the window's loop).
    void (*wake)();
    // A JPEG at least this costly to decode (its pixels, progressive ones counted twice) is
    // first shown reduced; see PictureHeaderHook.
    int64_t previewPixels;
};
WorkerSettings ProgramWorkerSettings();

struct AppWorkers {
    explicit AppWorkers(const WorkerSettings& settings);

    CMailbox mailbox;       // first: the workers post to it until they end
    CPictureReader reader;  // the picture asked for, with previews of slow JPEGs
    CPictureReader ahead;   // the neighbours of the picture shown, read ahead
    CFolderLister lister;   // the folder of the list being paged through
    CFrameComposer composer;  // the frames of the animation playing, one at a time

    // No request waits or runs, and no event is left to take.
    bool Idle();
};

// The run loop's workers; null before StartWorkers and after StopWorkers.
extern AppWorkers* g_workers;
