// The workers beside the window: the newest request wins, a read no longer wanted is stopped
// between rows, every request ends in an event (a given-up one too), what a read gives comes
// in its order, a read waits at its header until the window's thread has served it, and the
// reader's end does not wait for a HEIF decode that cannot be interrupted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/picture.h"
#include "foundation/surface.h"
#include "src/reading/folder_lister.h"
#include "src/reading/mailbox.h"
#include "src/reading/picture_read.h"
#include "src/reading/picture_reader.h"
#include "test_support.h"
#ifdef GLOWVIEW_HEIF
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>
#endif

namespace {

// A read that the test steers: it gives its header, waits at its "rows" until let go or
// stopped, then gives a preview (when wanted) and a 2 x 1 picture; "missing" has no file.
struct FakeReads {
    std::atomic<bool> letGo{false};
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> pastHeader{0};
    std::atomic<int> wakes{0};
};
FakeReads* s_reads = nullptr;

PictureRead FakeRead(const char* path, const PictureHeaderHook* hook, OpenProblem* opened)
{
    ++s_reads->started;
    if (std::string(path) == "missing") {
        *opened = OPEN_NO_SUCH_FILE;
        return PictureRead{nullptr, {PICTURE_UNREADABLE, 0, 0}};
    }
    if (hook->accepted != nullptr)
        hook->accepted(hook->context, 2, 1);
    ++s_reads->pastHeader;
    while (!s_reads->letGo) {
        if (hook->cancelled != nullptr && hook->cancelled(hook->context)) {
            ++s_reads->stopped;
            return PictureRead{nullptr, {PICTURE_CANCELLED, 0, 0}};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (hook->preview != nullptr)
        hook->preview(hook->context, CreateSurface(4, 1, 1, PF_RGBA, 4));  // handed over
    return PictureRead{CreateSurface(8, 2, 1, PF_RGBA, 8), {PICTURE_FINE, 0, 0}};
}

void CountWake()
{
    ++s_reads->wakes;
}

const char* KindName(AppEvent::Kind kind)
{
    switch (kind) {
    case AppEvent::HEADER: return "header";
    case AppEvent::PREVIEW: return "preview";
    case AppEvent::PICTURE: return "picture";
    case AppEvent::FAILURE: return "failure";
    case AppEvent::LISTING: return "listing";
    case AppEvent::CANCELLED: return "cancelled";
    case AppEvent::FRAME: return "frame";
    }
    return "?";
}

template <typename Worker>
void WaitUntilIdle(Worker& worker, CMailbox& mailbox)
{
    while (worker.Busy())
        mailbox.WaitForEvent(0.01);
}

// The events waiting, as kinds and paths.
std::vector<std::string> Drain(CMailbox& mailbox)
{
    std::vector<std::string> taken;
    AppEvent event;
    while (mailbox.Take(&event)) {
        const bool empty = event.kind == AppEvent::PICTURE && !event.picture;
        taken.push_back(KindName(event.kind) + (" " + event.path) + (empty ? " (none)" : ""));
    }
    return taken;
}

// Every event until the worker rests.
template <typename Worker>
std::vector<std::string> TakeAll(Worker& worker, CMailbox& mailbox)
{
    WaitUntilIdle(worker, mailbox);
    return Drain(mailbox);
}

void WaitFor(const std::atomic<int>& count, int atLeast)
{
    while (count < atLeast)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class PictureReaderTest : public ::testing::Test {
protected:
    void SetUp() override { s_reads = &reads; }
    void TearDown() override { s_reads = nullptr; }
    FakeReads reads;
    CMailbox mailbox{CountWake};
};

}  // namespace

TEST_F(PictureReaderTest, TheNewestRequestWinsAndEveryOlderOneEndsCancelled)
{
    CPictureReader reader(&mailbox, FakeRead, CPictureReader::Options());
    reader.Request("first.png");
    WaitFor(reads.pastHeader, 1);  // its header posted: a read given up before says nothing
    // Asked for while first.png reads: waiting, then given up for third.png before it ran.
    reader.Request("second.png");
    reader.Request("third.png");
    WaitFor(reads.stopped, 1);
    reads.letGo = true;
    EXPECT_EQ(TakeAll(reader, mailbox),
              (std::vector<std::string>{"header first.png", "cancelled second.png",
                                        "cancelled first.png", "header third.png",
                                        "picture third.png"}));
    EXPECT_EQ(reads.started, 2) << "second.png was never read";
    EXPECT_GT(reads.wakes, 0) << "the window's loop is woken for what waits";
}

TEST_F(PictureReaderTest, EventsComeInTheirOrderAndAFailureSaysWhy)
{
    reads.letGo = true;
    CPictureReader::Options options;
    options.previewPixels = 1;
    CPictureReader reader(&mailbox, FakeRead, options);
    reader.Request("photo.jpg");
    EXPECT_EQ(TakeAll(reader, mailbox),
              (std::vector<std::string>{"header photo.jpg", "preview photo.jpg",
                                        "picture photo.jpg"}));
    reader.Request("missing");
    WaitUntilIdle(reader, mailbox);
    AppEvent event;
    ASSERT_TRUE(mailbox.Take(&event));
    EXPECT_EQ(event.kind, AppEvent::FAILURE);
    EXPECT_EQ(event.opened, OPEN_NO_SUCH_FILE);
    EXPECT_FALSE(mailbox.Take(&event));
}

TEST_F(PictureReaderTest, CancellingOrEndingStopsTheReadInProgress)
{
    {
        CPictureReader reader(&mailbox, FakeRead, CPictureReader::Options());
        reader.Request("big.jpg");
        WaitFor(reads.pastHeader, 1);
        reader.CancelAll();
        EXPECT_EQ(TakeAll(reader, mailbox),
                  (std::vector<std::string>{"header big.jpg", "cancelled big.jpg"}));
        EXPECT_EQ(reads.stopped, 1);
        reader.Request("big.jpg");
        WaitFor(reads.pastHeader, 2);
    }  // the read never let go: the reader's end stops it, or this never returns
    EXPECT_EQ(reads.stopped, 2);
    EXPECT_EQ(Drain(mailbox), (std::vector<std::string>{"header big.jpg", "cancelled big.jpg"}))
        << "its end is posted too";
}

TEST_F(PictureReaderTest, AReadWaitsAtItsHeaderUntilServedOrReplaced)
{
    reads.letGo = true;
    CPictureReader reader(&mailbox, FakeRead, CPictureReader::Options());
    const uint64_t first = reader.Request("shown.png", false, true);
    WaitFor(reads.started, 1);
    mailbox.WaitForEvent(5.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reads.pastHeader, 0) << "the read waits for its header to be served";
    reader.HeaderServed(first);
    WaitUntilIdle(reader, mailbox);
    EXPECT_EQ(reads.pastHeader, 1);
    EXPECT_EQ(Drain(mailbox), (std::vector<std::string>{"header shown.png", "picture shown.png"}));
    // A read waiting at its header that is replaced goes on to its end at once.
    reader.Request("old.png", false, true);
    WaitFor(reads.started, 2);
    mailbox.WaitForEvent(5.0);
    reader.Request("new.png");
    EXPECT_EQ(TakeAll(reader, mailbox),
              (std::vector<std::string>{"header old.png", "cancelled old.png", "header new.png",
                                        "picture new.png"}));
}

TEST_F(PictureReaderTest, TheListerPostsTheNewestListingAndEndsAnOlderOne)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("b10.png"), {}));
    ASSERT_TRUE(WriteWholeFile(dir.File("b2.jpg"), {}));
    ASSERT_TRUE(WriteWholeFile(dir.File("notes.txt"), {}));
    CFolderLister lister(&mailbox);
    lister.Request(dir.File("gone"));
    lister.Request(dir.path());
    WaitUntilIdle(lister, mailbox);
    std::vector<AppEvent> events;
    for (AppEvent event; mailbox.Take(&event); event = AppEvent())
        events.push_back(std::move(event));
    // Each request ends in one event, the older first. The older one is given up, unless the
    // worker took it and finished it before the newer came (the thread may run at once): it
    // then says that the folder could not be listed.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].path, dir.File("gone"));
    if (events[0].kind == AppEvent::LISTING)
        EXPECT_NE(events[0].listed, LIST_FINE);
    else
        EXPECT_EQ(events[0].kind, AppEvent::CANCELLED);
    EXPECT_TRUE(events[0].names.empty());
    EXPECT_EQ(events[1].kind, AppEvent::LISTING);
    EXPECT_EQ(events[1].path, dir.path());
    EXPECT_EQ(events[1].listed, LIST_FINE);
    EXPECT_EQ(events[1].names, (std::vector<std::string>{"b2.jpg", "b10.png"}));
}

#ifdef GLOWVIEW_HEIF
namespace {

// An HEVC and AV1 decoder put before libheif's own while armed: its decode waits until let go
// and then fails, so that a HEIF read is held in the one step libheif cannot interrupt.
struct HeldDecoder {
    std::atomic<bool> armed{false};
    std::atomic<bool> letGo{false};
    std::atomic<int> entered{0};
};
HeldDecoder s_held;

int HeldSupports(heif_compression_format format)
{
    return s_held.armed && (format == heif_compression_HEVC || format == heif_compression_AV1)
               ? 1000
               : 0;
}

heif_error HeldNew(void** decoder)
{
    *decoder = &s_held;
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

heif_error HeldPush(void*, const void*, size_t)
{
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

heif_error HeldDecode(void*, heif_image**)
{
    ++s_held.entered;
    while (!s_held.letGo)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "let go"};
}

const heif_decoder_plugin* HeldPlugin()
{
    static heif_decoder_plugin plugin = [] {
        heif_decoder_plugin p{};
        p.plugin_api_version = 3;
        p.get_plugin_name = [] { return "held"; };
        p.does_support_format = HeldSupports;
        p.new_decoder = HeldNew;
        p.free_decoder = [](void*) {};
        p.push_data = HeldPush;
        p.decode_image = HeldDecode;
        p.set_strict_decoding = [](void*, int) {};
        p.id_name = "held";
        return p;
    }();
    return &plugin;
}

}  // namespace

// Holds every HEIF decode from now until the object goes, then lets them go and waits for the
// decodes left running apart to end.
class HoldHeifDecodes {
public:
    HoldHeifDecodes()
    {
        static const bool registered =
            heif_register_decoder_plugin(HeldPlugin()).code == heif_error_Ok;
        EXPECT_TRUE(registered);
        s_held.entered = 0;
        s_held.letGo = false;
        s_held.armed = true;
    }
    ~HoldHeifDecodes() { LetGo(); }
    // Let go, each decode fails on its own thread and frees the file it was given.
    void LetGo()
    {
        s_held.armed = false;
        s_held.letGo = true;
        EXPECT_TRUE(WaitForPictureDecodesApart(60.0));
        EXPECT_EQ(PictureDecodesApart(), 0);
    }
};

TEST_F(PictureReaderTest, EndingDoesNotWaitForAHeifDecode)
{
    HoldHeifDecodes hold;
    {
        CPictureReader reader(&mailbox, ReadPictureAt, CPictureReader::Options());
        reader.Request(std::string(GLOWVIEW_HEIF_FIXTURES) + "/grid.heic");
        while (s_held.entered == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }  // the decode is held: the reader's end returns without it, or this never returns
    EXPECT_EQ(s_held.entered > 0 && !s_held.letGo, true);
    EXPECT_GE(PictureDecodesApart(), 1);
    AppEvent event;
    std::vector<AppEvent::Kind> kinds;
    while (mailbox.Take(&event))
        kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector<AppEvent::Kind>{AppEvent::HEADER, AppEvent::CANCELLED}));
    hold.LetGo();
}

TEST_F(PictureReaderTest, PagingPastHeifPicturesLeavesAtMostThreeDecodesRunning)
{
    HoldHeifDecodes hold;
    const std::string avif = std::string(GLOWVIEW_HEIF_FIXTURES) + "/photo.avif";
    CPictureReader reader(&mailbox, ReadPictureAt, CPictureReader::Options());
    for (int read = 1; read <= 3; ++read) {
        reader.Request(avif);  // the one before is stopped and leaves its decode running
        while (s_held.entered < read)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.Request(avif);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(s_held.entered, 3) << "the fourth decode waits for a place";
    EXPECT_EQ(PictureDecodesApart(), 3);
    reader.CancelAll();
    WaitUntilIdle(reader, mailbox);
    EXPECT_EQ(s_held.entered, 3) << "stopped while it waited: never decoded";
    hold.LetGo();
    EXPECT_EQ(s_held.entered, 3);
}
#endif
