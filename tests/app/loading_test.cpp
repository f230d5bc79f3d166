// Loading a picture through the application: what a load keeps or replaces, F5, a failed
// drop, one open and one read of the file per load, and the one line that says why a load
// failed.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <sys/resource.h>
#include <unistd.h>
#define GLOWVIEW_LIMITS_ADDRESS_SPACE 1
#endif

#include "foundation/assets.h"
#include "foundation/picture.h"
#include "src/app.h"
#include "src/glhelp.h"
#include "src/globals.h"
#include "src/reading/picture_read.h"
#include "src/reading/workers.h"
#include "src/run.h"
#include "src/wallpaper.h"
#include "src/snapshot.h"
#include "app/app_fixture.h"
#include "app/picture_fixture.h"
#include "counting_file.h"
#include "picture_fixtures.h"
#include "test_support.h"
#include "webp_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The opens of a load, and the last file opened, held for the test after the load let it go.
struct OpenCount {
    // Reset to 0 before each row and raised by CountingOpen on every call, including calls whose
    // open fails. Each row expects exactly 1, so a load that opened the file again, or tried a
    // second opener, would show here.
    int opens = 0;
    // Wraps the most recent file that did open. Its own reference keeps the wrapper alive after
    // the load has released its reference, so the test can still read bytesRead and refCount. It
    // is cleared before each row and in TearDown.
    OxHolder<CountingFile> last;
};
// The opener is a plain function pointer with no context, so the counts it keeps must live at file
// scope where the test can reach them.
OpenCount s_count;

// Installed with SetPictureOpener in place of the default opener. It passes the name to
// OpenAssetFile and wraps what comes back. When that open fails, the call is still counted but no
// wrapper is kept, so the row's read count is taken as 0.
OxFile* CountingOpen(const char* name, OpenProblem* why)
{
    ++s_count.opens;
    OxFile* file = OpenAssetFile(name, why);
    if (file == nullptr)
        return nullptr;
    // Reset drops any earlier wrapper. The reference this holder keeps is the one the test expects
    // to find alone (refCount 1) after the load has given back the reference added on the next
    // line.
    s_count.last.Reset(new CountingFile(file));
    ++s_count.last->refCount;  // the load's reference
    return s_count.last.get();
}

#ifdef GLOWVIEW_LIMITS_ADDRESS_SPACE
// Keeps the process's address space within what it uses now and `more` bytes for its
// lifetime, so that a large allocation fails as it would on a machine without the memory.
class ScopedAddressSpaceLimit {
public:
    // Takes the process's size in pages from the first field of /proc/self/statm and allows that
    // many bytes plus `more`. For example, 50000 pages of 4096 bytes with 256 MiB more gives a
    // soft limit of 204800000 + 268435456 bytes. The limit is set only when the page count is
    // positive, getrlimit worked, and the new soft limit is below the old one (an unlimited old
    // value always qualifies).
    explicit ScopedAddressSpaceLimit(rlim_t more)
    {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        set_ = pages > 0 && getrlimit(RLIMIT_AS, &old_) == 0;
        rlimit limited = old_;
        limited.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + more;
        // Because of short-circuiting, setrlimit is tried only when every earlier check held.
        // Otherwise set_ stays false, Set() reports it, and the destructor leaves the limits
        // alone.
        set_ = set_ && limited.rlim_cur < old_.rlim_cur && setrlimit(RLIMIT_AS, &limited) == 0;
    }
    // Puts back both the soft and hard values saved in old_, and only when the constructor changed
    // them, so the rest of the test run has its former address space.
    ~ScopedAddressSpaceLimit()
    {
        if (set_)
            setrlimit(RLIMIT_AS, &old_);
    }
    // Copying is deleted so that only one object ever restores the saved limits.
    ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit&) = delete;
    ScopedAddressSpaceLimit& operator=(const ScopedAddressSpaceLimit&) = delete;

    // The memory test asserts this. Without the limit, the large allocation could simply succeed
    // and the refusal it checks would never happen.
    bool Set() const { return set_; }

private:
    // Holds the limits as they were before. Only rlim_cur is lowered in the copy, so the hard
    // limit restored here is the one that was in force.
    rlimit old_ = {};
    bool set_ = false;
};
#endif

// Adds teardown to the start-up fixture. The counting opener is removed and the last wrapper
// released before the base teardown, so later tests neither load through CountingOpen nor keep a
// file from this one.
class LoadingTest : public AppStartUpTest {
protected:
    void TearDown() override
    {
        SetPictureOpener(nullptr);
        s_count.last.Reset();
        AppStartUpTest::TearDown();
    }
};

}  // namespace

// Drives one load per row of a table. Each row writes its bytes under its name, loads it through
// CountingOpen, and checks the result, a single open, the bytes read, that the load released its
// file, and the one line on standard error.
TEST_F(LoadingTest, EachLoadOpensTheFileOnceAndReadsItOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartUp());
    TempDir dir;
    const Bytes png = ReadWholeFile(TestdataPath("pngsuite/basn2c08.png"));
    const Bytes jpeg = ReadWholeFile(TestdataPath("jpeg/testorig.jpg"));
    const Bytes warned = WithBadTextChunk(png);
    const Bytes webp = EncodeWebp(PatternRgba(47, 33, true), 47, 33, false);
    // Two frames built into one WebP. Its row expects the load to succeed with a line saying only
    // the first frame is shown.
    const Bytes animation = AssembleAnimatedWebp(
        40, 30, {{PatternRgba(21, 13, true, 1), 21, 13, 4, 6},
                 {PatternRgba(40, 30, false, 2), 40, 30, 0, 0}});
    ASSERT_FALSE(webp.empty());
    ASSERT_FALSE(animation.empty());
#if defined(GLOWVIEW_HEIF) || defined(_WIN32)
    const Bytes heic = ReadWholeFile(std::string(GLOWVIEW_HEIF_FIXTURES) + "/photo.heic");
    const Bytes avif = ReadWholeFile(std::string(GLOWVIEW_HEIF_FIXTURES) + "/photo.avif");
    ASSERT_FALSE(heic.empty());
    ASSERT_FALSE(avif.empty());
#endif
    // One case of the table. A row with empty bytes is never written, so "missing.png" stays
    // absent, and "folder" is made as a directory before the loop.
    struct Row {
        const char* what;
        const char* name;
        Bytes bytes;
        bool loads;
        // For the 12-byte text file the row expects 8 bytes read before it is refused. Rows where
        // no file is kept expect 0.
        long bytesRead;   // -1: the whole file
        const char* said; // the line on standard error after "glowview: <path>: "
    };
    const Row rows[] = {
        {"a clean PNG", "clean.png", png, true, -1, ""},
        {"a clean JPEG", "clean.jpg", jpeg, true, -1, ""},
        {"a PNG with a libpng warning", "warned.png", warned, true, -1, ""},
        {"a WebP named .png: known by its content", "webp.png", webp, true, -1, ""},
        {"a PNG named .webp", "png.webp", png, true, -1, ""},
        {"an animated WebP", "anim.webp", animation, true, -1,
         "animated, only the first frame is shown"},
        {"a truncated WebP", "cut.webp", Head(webp, webp.size() / 2), false, -1, "truncated"},
#ifdef GLOWVIEW_HEIF
        {"a HEIC named .jpg: known by its content", "heic.jpg", heic, true, -1, ""},
        {"an AVIF", "photo.avif", avif, true, -1, ""},
        {"a truncated AVIF", "cut.avif", Head(avif, avif.size() / 2), false, -1, "truncated"},
#elif defined(_WIN32)
        // Windows reads them through codecs from its store, which Wine does not have.
        {"a HEIC without the system's codec", "heic.jpg", heic, false, -1,
         "HEIC pictures need the HEIF Image Extensions from the Microsoft Store"},
        {"an AVIF without the system's codec", "photo.avif", avif, false, -1,
         "AVIF pictures need the AV1 Video Extension from the Microsoft Store"},
#endif
        {"a truncated JPEG", "cut.jpg", Head(jpeg, jpeg.size() / 2), true,
         -1, "truncated, shown as far as it goes"},
        {"a JPEG whose colour profile is cut short", "profile.jpg",
         WithJpegSegments(jpeg, {JpegIccSegment(1, 2, {1, 2, 3})}), true, -1,
         "its colour profile is damaged or cannot be used, shown as stored"},
        {"a damaged PNG", "damaged.png", ReadWholeFile(TestdataPath("pngsuite/xhdn0g08.png")),
         false, -1, "damaged"},
        {"a text file", "notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
         false, 8, "not a PNG, JPEG, WebP, GIF, HEIC or AVIF picture"},
        {"a missing file", "missing.png", {}, false, 0, "no such file"},
        {"a directory", "folder", {}, false, 0, "is a directory"},
    };
    std::filesystem::create_directory(dir.File("folder"));
    SetPictureOpener(CountingOpen);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.File(row.name);
        if (!row.bytes.empty()) {
            ASSERT_TRUE(WriteWholeFile(path, row.bytes));
        }
        // Cleared per row so a count or wrapper from the previous row cannot satisfy this row's
        // checks.
        s_count.opens = 0;
        s_count.last.Reset();
        testing::internal::CaptureStderr();
        // StdoutOf takes the load's log off standard output, while standard error is captured
        // apart and should hold at most the one line giving the reason.
        StdoutOf([&] { EXPECT_EQ(g_app->LoadPicture(path.c_str()), row.loads); });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s_count.opens, 1);
        // With no wrapper kept (the open failed), the count reads as 0. This matches the rows
        // whose expected value is 0.
        const long bytesRead = s_count.last ? s_count.last->bytesRead : 0;
        // For example, "a clean PNG" has -1 and so expects the PNG's full size, while "a text
        // file" expects 8 of its 12 bytes.
        EXPECT_EQ(bytesRead, row.bytesRead < 0 ? long(row.bytes.size()) : row.bytesRead);
        if (s_count.last) {
            // The single reference left is the one s_count.last holds; a higher count means the
            // load kept its file.
            EXPECT_EQ(s_count.last->refCount, 1) << "the load let its file go";
        }
        // An empty `said` expects silence. Otherwise, for cut.webp in a folder /tmp/t, the
        // expected text is "glowview: /tmp/t/cut.webp: truncated\n".
        EXPECT_EQ(said, row.said[0] == '\0' ? "" : "glowview: " + path + ": " + row.said + "\n");
    }
}

// One good load sets path, source, size and wall. Each failure after it must leave those same
// objects in place, and a later good load replaces them again.
TEST_F(PictureTest, LoadsKeepOrLeaveTheCurrentPicture)
{
    std::filesystem::create_directories(dir.File("paid/assets"));
    // The tile counts in these tests fit tiles of 64 pixels: 100 x 70 gives 2 x 2, 130 x 64 gives
    // 3 x 1, and 200 x 130 gives 4 x 3.
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("paid/assets/inner.png"), 100, 70));
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("other.png"), 65, 1));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    EXPECT_EQ(g_app->source.get(), nullptr) << "the empty path finds nothing";
    EXPECT_EQ(g_app->wall.get(), nullptr);

    // A bare name found below a search root is kept as given.
    g_app->LoadPicture("inner.png");
    EXPECT_STREQ(g_app->path, "inner.png");
    ASSERT_NE(g_app->source.get(), nullptr);
    EXPECT_EQ(g_app->source.get()->format, PF_RGBA);
    EXPECT_EQ(g_app->pictureWidth, 100);
    EXPECT_EQ(g_app->pictureHeight, 70);
    ASSERT_NE(g_app->wall.get(), nullptr);
    EXPECT_EQ(g_app->wall.get()->columns, 2);
    EXPECT_EQ(g_app->wall.get()->rows, 2);
    EXPECT_EQ(g_app->countdown, -1);
    // The pointers are kept so the failures below can be checked to leave the very same objects,
    // not merely equal ones.
    const OxSurface* source = g_app->source.get();
    const CWall* wall = g_app->wall.get();

    // Failed loads: nothing is read, or the path does not fit; all stays, and
    // one line on standard error says why.
    ASSERT_TRUE(WriteWholeFile(dir.File("notes.txt"), {'h', 'i'}));
    // An empty file is refused with the same reason as a text file.
    ASSERT_TRUE(WriteWholeFile(dir.File("empty.png"), {}));
    // 65536 is one past the 65535 the message names as the largest width.
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("past.png"), 65536, 1));
    // The header is rewritten to 65535 x 32768, which is within 65535 x 65535 but comes to about
    // 2147 megapixels, past the 536 the message names.
    ASSERT_TRUE(WriteWholeFile(dir.File("hold.png"),
                               WithPngSize(ReadWholeFile(dir.File("other.png")), 65535, 32768)));
    // 65535 x 65535 passes the general limit but exceeds the 65500 x 65500 the JPEG message names.
    ASSERT_TRUE(WriteWholeFile(
        dir.File("side.jpg"),
        WithJpegSize(ReadWholeFile(TestdataPath("jpeg/testorig.jpg")), 65535, 65535)));
    // A directory named like a picture must report "is a directory", not a format reason.
    std::filesystem::create_directory(dir.File("folder.png"));
    // Paths one past the longest the system takes (in bytes here, in UTF-16 units on Windows).
    const std::string longPath =
        dir.path() + "/" + std::string(size_t(kMaxPathUnits) - dir.path().size(), 'x');
    const std::string tooLong = "the path of " + std::to_string(kMaxPathUnits + 1) +
                                " characters is longer than " + std::to_string(kMaxPathUnits);
    const struct {
        std::string name;
        std::string reason;
    } failures[] = {
        {"notes.txt", "not a PNG, JPEG, WebP, GIF, HEIC or AVIF picture"},
        {"empty.png", "not a PNG, JPEG, WebP, GIF, HEIC or AVIF picture"},
        {"past.png", "65536 x 1 is larger than 65535 x 65535"},
        {"hold.png", "65535 x 32768 is too large to hold (more than 536 megapixels)"},
        {"side.jpg", "65535 x 65535 is larger than 65500 x 65500"},
        {"missing.png", "no such file"},
        {"folder.png", "is a directory"},
        {longPath, tooLong},
        {std::string(size_t(kMaxPathUnits) + 1, 'y'), tooLong},
    };
    for (const auto& failure : failures) {
        const std::string& bad = failure.name;
        testing::internal::CaptureStderr();
        // The log is kept so that the over-long cases can be checked for their one log line.
        const std::string log = StdoutOf([&] { EXPECT_FALSE(g_app->LoadPicture(bad.c_str())); });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "glowview: " + bad + ": " + failure.reason + "\n");
        // Streaming the path's size names the failing case in the message.
        EXPECT_STREQ(g_app->path, "inner.png") << bad.size();
        EXPECT_EQ(g_app->source.get(), source);
        EXPECT_EQ(g_app->wall.get(), wall);
        EXPECT_EQ(g_app->pictureWidth, 100);
        EXPECT_EQ(g_app->pictureHeight, 70);
        // Both over-long names are kMaxPathUnits + 1 long. Each must write exactly one log line,
        // and that line must start with "src/app[".
        if (bad.size() > size_t(kMaxPathUnits)) {
            EXPECT_EQ(CountOf(log, "\n"), 1) << log;
            EXPECT_EQ(log.rfind("src/app[", 0), 0u) << log;
        }
    }
    // A drop of a path the system does not take is refused the same way; the client area
    // stays.
    testing::internal::CaptureStderr();
    // A drop goes through the workers, so their posts are served before the check.
    g_window->OnDropFile(longPath.c_str());
    ServeLoadsUntilIdle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "glowview: " + longPath + ": " + tooLong + "\n");
    PumpMessages();
    // The window keeps its 640 x 480 client area instead of taking a size from the refused drop.
    EXPECT_TRUE(WaitForClientSize(handle, 640, 480));
    EXPECT_STREQ(g_app->path, "inner.png");
    EXPECT_EQ(g_app->shown.Path(), "inner.png");

    // After all the failures, a good load still replaces the picture.
    g_app->LoadPicture("other.png");
    EXPECT_STREQ(g_app->path, "other.png");
    EXPECT_EQ(g_app->pictureWidth, 65);
    EXPECT_EQ(g_app->pictureHeight, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A path longer than the designed `path` holds, within what the system takes, is shown by a
// drop and kept whole beside `path`, which stays empty: F5 reads it again by it, and S saves.
TEST_F(PictureTest, APathLongerThanThePathFieldIsShownReloadedAndSaved)
{
    // 257 characters: past the 255 `path` holds, within the 259 Windows takes.
    const std::string name = "/pic.png";
    std::string folder = dir.path();
    // Keeps the unsigned subtractions below from wrapping, which would happen once the folder
    // passed 249 characters.
    ASSERT_LT(folder.size(), 200u);
    // Adds "/" plus 60 d's while more than 61 characters are still needed. For example, a
    // 30-character folder grows to 91, 152 and 213, leaving 36 needed; then 35 e's after one "/"
    // give 249, and with "/pic.png" the total is 257.
    while (257 - name.size() - folder.size() > 61)
        folder += "/" + std::string(60, 'd');
    folder += "/" + std::string(257 - name.size() - folder.size() - 1, 'e');
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string picture = folder + name;
    ASSERT_EQ(picture.size(), 257u);
    ASSERT_TRUE(WriteCoordinatePicture(picture, 130, 64));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    g_window->OnDropFile(picture.c_str());
    ServeLoadsUntilIdle();
    EXPECT_EQ(g_app->shown.Path(), picture);
    EXPECT_STREQ(g_app->path, "") << "the designed field never holds a cut path";
    EXPECT_EQ(g_app->pictureWidth, 130);

    ASSERT_TRUE(WriteCoordinatePicture(picture, 90, 45));
    // The key is queued and Update handles it. The reread runs on the workers and is served by
    // ServeLoadsUntilIdle.
    g_app->QueueKey({VK_F5, 0, false});
    g_app->Update();
    ServeLoadsUntilIdle();
    EXPECT_EQ(g_app->pictureWidth, 90) << "F5 read the picture again by its whole path";
    EXPECT_TRUE(WaitForClientSize(handle, 90, 45));

    // Painting clears the flag when it saves the picture shown.
    g_snapshotRequested = true;
    g_window->OnPaint();
    EXPECT_FALSE(g_snapshotRequested) << "the picture shown is saved";
    g_app->snapshots->Finish();
    EXPECT_TRUE(std::filesystem::exists("snapshot0.png"));
}

TEST_F(PictureTest, ReloadRebuildsTheWallAndKeepsThePictureWhenTheFileIsGone)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("pic.png"), 130, 64));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    g_app->LoadPicture("pic.png");
    ASSERT_NE(g_app->wall.get(), nullptr);
    // The current program is remembered so the test can check that the reload deletes it and makes
    // a new one.
    const GLuint program = g_wallpaperProgram;

    const std::string log = StdoutOf([] {
        g_app->Reload(g_app->viewWidth, g_app->viewHeight);
        ServeLoadsUntilIdle();
    });
    // 130 x 64 makes 3 x 1 tiles, so three new textures.
    EXPECT_EQ(CountOf(log, "Create texture for wall: "), 3) << "a new wall of 3 x 1 tiles";
    EXPECT_STREQ(g_app->path, "pic.png") << "reloaded from its own path";
    ASSERT_NE(g_app->wall.get(), nullptr);
    EXPECT_FALSE(glIsProgram(program)) << "one program at a time";
    EXPECT_TRUE(glIsProgram(g_wallpaperProgram));
    EXPECT_EQ(g_reloadDepth, 0);

    // With the file gone, the reload fails. The wall, source, path and size it checks must stay as
    // they were.
    std::filesystem::remove(dir.File("pic.png"));
    const CWall* wall = g_app->wall.get();
    testing::internal::CaptureStderr();
    g_app->Reload(g_app->viewWidth, g_app->viewHeight);
    ServeLoadsUntilIdle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "glowview: pic.png: no such file\n");
    EXPECT_EQ(g_app->wall.get(), wall) << "the picture stays shown";
    EXPECT_NE(g_app->source.get(), nullptr);
    EXPECT_STREQ(g_app->path, "pic.png");
    EXPECT_EQ(g_app->pictureWidth, 130);

    // The frame shows more than the clear colour.
    LockGuard lock(g_appLock);
    g_app->DrawFrame();
    OxHolder<OxSurface> capture(CaptureWindow());
    ASSERT_TRUE(capture);
    // Scans each row's first width x 3 bytes. A byte of 76 or 77 counts as the clear grey and any
    // other as picture, and the picture must give more such bytes than its 130 x 64 pixels.
    int notGrey = 0;
    for (int y = 0; y < capture->height; ++y) {
        const uint8_t* row = capture->readPixels + size_t(y) * capture->pitch;
        for (int x = 0; x < capture->width * 3; ++x)
            notGrey += (row[x] < 76 || row[x] > 77) ? 1 : 0;
    }
    EXPECT_GT(notGrey, 130 * 64);
}

TEST_F(PictureTest, AFailedDropBringsTheWallBackAsItWas)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("pic.png"), 130, 70));
    ASSERT_TRUE(WriteBrokenPng(dir.File("broken.png")));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    ASSERT_TRUE(g_app->LoadPicture("pic.png"));
    ASSERT_TRUE(g_hasShaders);
    const OxSurface* picture = g_app->source.get();
    // Copies pitch x height bytes, the whole stored picture, for the byte-by-byte comparison after
    // the failed load.
    const std::vector<uint8_t> pixels(picture->readPixels,
                                      picture->readPixels + picture->pitch * picture->height);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g_app->LoadPicture("broken.png"));
    // WriteBrokenPng's file is refused as truncated, and that is the only line written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "glowview: broken.png: truncated\n");
    ASSERT_NE(g_app->source.get(), nullptr);
    EXPECT_EQ(g_app->source.get()->width, 130);
    EXPECT_EQ(g_app->source.get()->height, 70);
    EXPECT_EQ(g_app->source.get()->format, PF_RGBA);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), g_app->source.get()->readPixels))
        << "the picture is the same, pixel for pixel";
    ExpectWallShows(g_app->wall.get(), g_app->source.get());
}

// A picture within the limits whose memory cannot be had is refused with one line that
// names it and its size; the picture shown stays as it was.
TEST_F(PictureTest, APictureWithoutMemoryIsRefusedAndThePictureStays)
{
#ifndef GLOWVIEW_LIMITS_ADDRESS_SPACE
    GTEST_SKIP() << "the address space is limited with setrlimit, which Linux alone has and "
                    "which the sanitizers' shadow memory does not fit in";
#else
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("pic.png"), 130, 70));
    // A header that claims 23000 x 23000 pixels (within the limits), and bytes after the
    // image data enough for that much data: the read goes as far as the pixel store.
    Bytes claim = WithPngSize(ReadWholeFile(dir.File("pic.png")), 23000, 23000);
    // 2 << 20 appends 2 MiB of zeros.
    claim.resize(claim.size() + (2 << 20), 0);
    ASSERT_TRUE(WriteWholeFile(dir.File("huge.png"), claim));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    ASSERT_TRUE(g_app->LoadPicture("pic.png"));
    const OxSurface* picture = g_app->source.get();
    const std::vector<uint8_t> pixels(picture->readPixels,
                                      picture->readPixels + picture->pitch * picture->height);

    std::string said;
    {
        // 256 << 20 allows 268435456 bytes beyond current use. 23000 x 23000 is 529000000 pixels,
        // more than that even at one byte each.
        ScopedAddressSpaceLimit limit(256 << 20);
        ASSERT_TRUE(limit.Set());
        // The capture and the load stay inside the block, so the limit is lifted before any
        // expectation below runs.
        testing::internal::CaptureStderr();
        StdoutOf([] { EXPECT_FALSE(g_app->LoadPicture("huge.png")); });
        said = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(said, "glowview: huge.png: not enough memory for 23000 x 23000\n");
    EXPECT_STREQ(g_app->path, "pic.png");
    EXPECT_EQ(g_app->pictureWidth, 130);
    EXPECT_EQ(g_app->pictureHeight, 70);
    ASSERT_NE(g_app->source.get(), nullptr);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), g_app->source.get()->readPixels))
        << "the picture is the same, pixel for pixel";
    ExpectWallShows(g_app->wall.get(), g_app->source.get());
#endif
}

TEST_F(PictureTest, F5SizesTheWindowToAPictureThatChangedSize)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("pic.png"), 130, 64));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    // The drop first sizes the window to 130 x 64. F5 must then follow the file to its new 90 x
    // 45.
    g_window->OnDropFile("pic.png");
    ServeLoadsUntilIdle();
    ASSERT_TRUE(WaitForClientSize(handle, 130, 64));
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("pic.png"), 90, 45));
    g_app->QueueKey({VK_F5, 0, false});
    g_app->Update();
    ServeLoadsUntilIdle();
    EXPECT_EQ(g_app->pictureWidth, 90);
    EXPECT_TRUE(WaitForClientSize(handle, 90, 45));
}

// ServeLoadsUntilIdle pumps no window events, so the view size and the device's drawable size must
// already be set when the drop is served.
TEST_F(PictureTest, ADropSizesTheViewAndTheDeviceBeforeTheNextFrame)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("odd.png"), 301, 199));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    g_window->OnDropFile(dir.File("odd.png").c_str());
    ServeLoadsUntilIdle();  // no window events pumped since
    EXPECT_EQ(g_app->viewWidth, 301);
    EXPECT_EQ(g_app->viewHeight, 199);
    int size[2] = {0, 0};
    {
        // The device lock is held only for reading the drawable size.
        LockGuard lock(g_deviceLock);
        g_device->GetValue(VALUE_DRAWABLE_SIZE, nullptr, size);
    }
    EXPECT_EQ(size[0], 301);
    EXPECT_EQ(size[1], 199);
}

namespace {

// Opens as a load does, but holds the read of "slow.png" at its open until let go.
std::atomic<bool> s_slowOpened{false};
// Written by the test thread and read by the reader's thread while it waits in HoldingOpen, hence
// atomic.
std::atomic<bool> s_letSlowGo{false};

// Runs on the reader's thread. For any name containing "slow.png" it raises s_slowOpened, then
// waits in 1 ms steps until s_letSlowGo. Other names go straight to OpenAssetFile.
OxFile* HoldingOpen(const char* name, OpenProblem* why)
{
    if (std::string(name).find("slow.png") != std::string::npos) {
        s_slowOpened = true;
        while (!s_letSlowGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return OpenAssetFile(name, why);
}

// Holds the reader's thread in its wake call after its s_holdAt-th event (2: the preview),
// until let go: the test sees the window between that event and the next.
std::atomic<int> s_wakes{0};
// -1 never matches, because the count starts at 1, so no wake is held.
std::atomic<int> s_holdAt{2};
std::atomic<bool> s_letPictureGo{false};

// Passed to the workers as their wake call. The pre-increment makes the first call see 1, so
// s_holdAt 1 holds at the first event and 2 at the second.
void HoldAfterPreview()
{
    if (++s_wakes == s_holdAt) {
        while (!s_letPictureGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// TearDown releases both holds first, so a worker waiting in HoldingOpen or HoldAfterPreview can
// finish before the base fixture tears down.
class LoaderTest : public PictureTest {
protected:
    void TearDown() override
    {
        s_letSlowGo = true;
        s_letPictureGo = true;
        SetPictureOpener(nullptr);
        PictureTest::TearDown();
    }
    // The workers again, their posts held by HoldAfterPreview; previewPixels as the hook's.
    static void StartHeldWorkers(int64_t previewPixels)
    {
        // The running workers are stopped first, so the new ones take the held wake call and the
        // given preview setting.
        StopWorkers();
        StartWorkers(WorkerSettings{HoldAfterPreview, previewPixels});
    }
};

}  // namespace

TEST_F(LoaderTest, DropsAreReadBesideTheWindowAndANewerOneReplacesTheOneInProgress)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("slow.png"), 30, 20));
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("quick.png"), 50, 40));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    SetPictureOpener(HoldingOpen);
    s_slowOpened = false;
    s_letSlowGo = false;
    g_window->OnDropFile(dir.File("slow.png").c_str());
    // Waits until the reader's thread is held inside the open of slow.png.
    while (!s_slowOpened)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The window goes on while the read waits: a frame is drawn, the old (empty) view kept.
    ServeWorkers(g_window);
    g_window->OnPaint();
    EXPECT_STREQ(g_app->path, "");
    // The second drop arrives while the first is still held. Only after that is the first let go,
    // and quick.png must be what ends up shown.
    g_window->OnDropFile(dir.File("quick.png").c_str());
    s_letSlowGo = true;
    ServeLoadsUntilIdle();
    EXPECT_EQ(g_app->path, dir.File("quick.png"));
    EXPECT_EQ(g_app->pictureWidth, 50);
    EXPECT_EQ(g_app->pictureHeight, 40);
    ASSERT_TRUE(WaitForClientSize(handle, 50, 40)) << "the window takes the picture's size";
}

TEST_F(LoaderTest, ASlowJpegIsShownReducedFirstAndASnapshotWaitsForThePicture)
{
    const std::string photo = dir.File("photo.jpg");
    ASSERT_TRUE(WriteWholeFile(photo, ReadWholeFile(TestdataPath("jpeg/testorig.jpg"))));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    s_wakes = 0;
    s_holdAt = 2;
    s_letPictureGo = false;
    // Every JPEG is slow enough for a preview here.
    StartHeldWorkers(1);
    // Asked for as a drop asks (a drop would also list the folder, whose post counts).
    g_app->RequestPicture(photo);
    // The reader is now held inside its second wake call, after the preview has been posted.
    while (s_wakes < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ServeWorkers(g_window);
    ASSERT_TRUE(g_app->reading.Previewing());
    ASSERT_NE(g_app->wall, nullptr);
    // The preview is 8 times smaller, rounded up: (227 + 7) / 8 = 29 texels wide.
    EXPECT_EQ(g_app->wall->width, (227 + 7) / 8);
    // 29 texels times about 7.83 units each stretch back to 227.
    EXPECT_FLOAT_EQ(g_app->wall->unitsPerTexelX * g_app->wall->width, 227.0f)
        << "the preview is stretched to the picture's size";
    EXPECT_EQ(g_app->pictureWidth, 227);
    EXPECT_EQ(g_app->pictureHeight, 149);
    EXPECT_TRUE(WaitForClientSize(handle, 227, 149)) << "the window has the picture's size";
    g_snapshotRequested = true;
    g_window->OnPaint();
    // The flag staying set shows the paint did not save while only a preview was shown.
    EXPECT_TRUE(g_snapshotRequested) << "no snapshot of a preview";

    s_letPictureGo = true;
    ServeLoadsUntilIdle();
    EXPECT_FALSE(g_app->reading.Previewing());
    EXPECT_EQ(g_app->reading.WallAside(), nullptr);
    EXPECT_EQ(g_app->wall->width, 227);
    // The full picture takes one unit per texel.
    EXPECT_EQ(g_app->wall->unitsPerTexelX, 1.0f);
    g_window->OnPaint();
    EXPECT_FALSE(g_snapshotRequested) << "the picture itself is saved";
    g_app->snapshots.reset();
    EXPECT_TRUE(std::filesystem::exists("snapshot0.png"));
}

TEST_F(LoaderTest, TheWindowTakesTheSizeOfAHeaderAndGetsItsOwnBackWhenTheReadFails)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("shown.png"), 50, 40));
    // A good header, then pixel data that fails its check.
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("bad.png"), 300, 200));
    std::vector<unsigned char> bad = ReadWholeFile(dir.File("bad.png"));
    const char kData[] = "IDAT";
    // Finds the chunk name "IDAT" and flips the byte 10 past its start. That byte is past the
    // 4-byte name and inside the chunk's data, so the pixel data no longer passes its check.
    const auto data = std::search(bad.begin(), bad.end(), kData, kData + 4);
    ASSERT_NE(data, bad.end());
    data[10] ^= 0x5a;
    ASSERT_TRUE(WriteWholeFile(dir.File("bad.png"), bad));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    s_wakes = 0;
    // With s_holdAt -1 and a preview setting of 0, the first drop runs through without being held.
    s_holdAt = -1;
    StartHeldWorkers(0);
    g_window->OnDropFile(dir.File("shown.png").c_str());
    ServeLoadsUntilIdle();
    ASSERT_TRUE(WaitForClientSize(handle, 50, 40));

    s_wakes = 0;
    // This time the reader is held at its first event, the header, so the window can be seen sized
    // from it.
    s_holdAt = 1;
    s_letPictureGo = false;
    g_app->RequestPicture(dir.File("bad.png"));
    while (s_wakes < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ServeWorkers(g_window);
    EXPECT_TRUE(WaitForClientSize(handle, 300, 200))
        << "the window is sized from the header while the pixels decode";
    s_letPictureGo = true;
    testing::internal::CaptureStderr();
    ServeLoadsUntilIdle();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("bad.png: "), std::string::npos) << errors;
    // After the failure, the earlier picture's path and size come back.
    EXPECT_EQ(g_app->path, dir.File("shown.png"));
    EXPECT_TRUE(WaitForClientSize(handle, 50, 40)) << "the size from before the read";
}

TEST_F(LoaderTest, AtStartTheWindowWaitsHiddenForItsPictureAndOpensAtItsSize)
{
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("start.png"), 300, 200));
    handle = CreateAppWindow();
    ASSERT_NE(handle, nullptr);
    // As the program starts: the file named is asked for before the window is made.
    StartWorkers();
    // The ticket from this early request is handed to AdoptRequest once the application exists, so
    // the application takes up the read that is already running.
    const uint64_t ticket = g_workers->reader.Request(dir.File("start.png"));
    StdoutOf([&] { ASSERT_TRUE(StartApplication(handle, false, true)); });
    g_app->AdoptRequest(ticket, dir.File("start.png"));
    // The window stays hidden until the adopted read has been served.
    EXPECT_TRUE(g_app->frame.WindowHidden());
    ServeLoadsUntilIdle();
    EXPECT_FALSE(g_app->frame.WindowHidden());
    EXPECT_EQ(g_app->path, dir.File("start.png"));
    ASSERT_TRUE(WaitForClientSize(handle, 300, 200));
}

TEST_F(LoaderTest, ANewPictureFillsTheTexturesOfTheWallItReplaces)
{
    // Each in a folder of its own: no neighbour is read ahead, every wall comes from a drop.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("a")));
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("b")));
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("a/small.png"), 130, 64));   // 3 x 1 tiles
    ASSERT_TRUE(WriteCoordinatePicture(dir.File("b/large.png"), 200, 130));  // 4 x 3 tiles
    ASSERT_NO_FATAL_FAILURE(StartUp());
    const auto drop = [&](const char* name) {
        return StdoutOf([&] {
            g_window->OnDropFile(dir.File(name).c_str());
            ServeLoadsUntilIdle();
        });
    };
    std::string log = drop("a/small.png");
    EXPECT_EQ(CountOf(log, "Create texture for wall: "), 3);
    ExpectWallShows(g_app->wall.get(), g_app->source.get());
    // The small wall's texture names are kept to count which of them the large wall takes up.
    const std::vector<uint32_t> smallTiles = g_app->wall->textures;

    log = drop("b/large.png");
    // 4 x 3 is 12 tiles. Three are taken from the small wall, so only 9 are created.
    EXPECT_EQ(CountOf(log, "Create texture for wall: "), 9) << "only the tiles beyond the 3";
    ExpectWallShows(g_app->wall.get(), g_app->source.get());
    int reused = 0;
    for (uint32_t name : g_app->wall->textures)
        reused += std::count(smallTiles.begin(), smallTiles.end(), name) > 0 ? 1 : 0;
    EXPECT_EQ(reused, 3);
    const std::vector<uint32_t> largeTiles = g_app->wall->textures;

    // Going back to 130 x 64 needs 3 tiles, all taken from the large wall, so none are created.
    // The other 9 of its 12 must be deleted, leaving 3 names that are still textures.
    log = drop("a/small.png");
    EXPECT_EQ(CountOf(log, "Create texture for wall: "), 0);
    ExpectWallShows(g_app->wall.get(), g_app->source.get());
    int left = 0;
    for (uint32_t name : largeTiles)
        left += glIsTexture(name) ? 1 : 0;
    EXPECT_EQ(left, 3) << "the tiles the small wall did not take are deleted";
}
