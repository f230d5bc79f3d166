// The workers' record.
#include "src/reading/workers.h"

#include "src/reading/picture_read.h"
#include "window/window.h"

namespace {

// A JPEG this costly to decode (pixels, progressive ones counted twice) takes about a
// quarter of a second: it is shown reduced first.
constexpr int64_t kPreviewPixels = 24'000'000;

CPictureReader::Options ReaderOptions(int64_t previewPixels)
{
    CPictureReader::Options options;
    options.source = AppEvent::READER;
    options.previewPixels = previewPixels;
    options.animations = true;
    return options;
}

CPictureReader::Options AheadOptions()
{
    CPictureReader::Options options;
    options.source = AppEvent::AHEAD;
    return options;
}

}  // namespace

AppWorkers* g_workers = nullptr;

WorkerSettings ProgramWorkerSettings()
{
    return WorkerSettings{WakeMessageWait, kPreviewPixels};
}

AppWorkers::AppWorkers(const WorkerSettings& settings)
    : mailbox(settings.wake),
      reader(&mailbox, ReadPictureAt, ReaderOptions(settings.previewPixels)),
      ahead(&mailbox, ReadPictureAt, AheadOptions()),
      lister(&mailbox),
      composer(&mailbox)
{
}

bool AppWorkers::Idle()
{
    // Busy is read first: a worker posts a request's end before it is idle.
    const bool busy = reader.Busy() || ahead.Busy() || lister.Busy() || composer.Busy();
    return !busy && mailbox.Empty();
}
