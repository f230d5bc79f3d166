// Archive member lookup over ZIP files and pack archives built by the tests, real and hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "test_support.h"

namespace {

// Bit 3 of the header's flags: when set, Build writes a data descriptor after the member's data,
// and the lookup has to step over it to reach the next header.
constexpr uint16_t kDescriptorFlag = 8;
// Zero as a descriptor signature means the descriptor is written bare, as CRC and two sizes only;
// it is also the member's default.
constexpr uint32_t kNoSignature = 0;

struct Member {
    std::string name;
    std::string data;
    // Tests overwrite this with kPackMemberSignature to build a pack archive in the same layout as
    // a ZIP.
    uint32_t signature = kZipMemberSignature;
    uint16_t flags = 0;
    int64_t sizeField = -1;  // the header's compressed size; -1 for the data's size
    uint32_t descriptorSignature = kNoSignature;  // written before a descriptor when set
};

// Little-endian, low byte first; only the low 16 bits of the value are kept, so 0x1234 becomes
// 0x34, 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Two halves, low half first, so 0x12345678 is written as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Each member is 30 fixed header bytes, its name, a 3-byte extra field, its data and, when
// flagged, a descriptor; for "a.png" with 10 data bytes the data ends at 30 + 5 + 3 + 10 = 48.
std::vector<uint8_t> Build(const std::vector<Member>& members)
{
    std::vector<uint8_t> out;
    for (const Member& m : members) {
        Put32(out, m.signature);
        Put16(out, 20);  // version needed
        Put16(out, m.flags);
        Put16(out, 0);  // stored
        Put32(out, 0);  // time and date
        Put32(out, 0x12345678);  // CRC-32, not checked
        // Only the compressed size can be made to lie; the uncompressed size on the next line is
        // always the data's true length.
        Put32(out, m.sizeField < 0 ? uint32_t(m.data.size()) : uint32_t(m.sizeField));
        Put32(out, uint32_t(m.data.size()));
        Put16(out, uint32_t(m.name.size()));
        // Extra field length, matching the "ext" written after the name, which the walk must skip
        // to find the data.
        Put16(out, 3);
        PutText(out, m.name);
        PutText(out, "ext");
        PutText(out, m.data);
        // The descriptor is 12 bytes, or 16 with a signature in front.
        if (m.flags & kDescriptorFlag) {
            if (m.descriptorSignature != kNoSignature)
                Put32(out, m.descriptorSignature);
            Put32(out, 0x12345678);
            Put32(out, uint32_t(m.data.size()));
            Put32(out, uint32_t(m.data.size()));
        }
    }
    return out;
}

// A central directory entry, which ends the walk of the local headers.
void PutCentralEntry(std::vector<uint8_t>& out, const std::string& name)
{
    Put32(out, 0x02014b50);
    // The 24 zeros leave every fixed field before the name length empty, and the 16 zeros after it
    // do the same for the fields up to the name.
    for (int i = 0; i < 24; ++i)
        out.push_back(0);
    Put16(out, uint32_t(name.size()));
    for (int i = 0; i < 16; ++i)
        out.push_back(0);
    PutText(out, name);
}

// Each test gets a fresh temporary directory; files written there are read back by path.
class ArchiveTest : public testing::Test {
protected:
    // Without a name every call rewrites "archive.bin", so a later Write replaces the earlier
    // file.
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "archive.bin")
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return path;
    }

    // Besides returning the lookup's result, it checks that ArchiveHasMember agrees: a result of
    // zero or more must mean the member is present.
    static int FindIn(const std::string& path, const char* name)
    {
        OxHolder<OxFile> file(new OxAnsiFile(std::fopen(path.c_str(), "rb")));
        const int result = FindArchiveMember(file.get(), name);
        EXPECT_EQ(result >= 0, ArchiveHasMember(path.c_str(), name)) << name;
        return result;
    }

    // Writes the bytes to the default file first, replacing whatever was there.
    int FindIn(const std::vector<uint8_t>& bytes, const char* name)
    {
        return FindIn(Write(bytes), name);
    }

    // The lookup's result with the log lines it wrote.
    static int FindLogged(const std::string& path, const char* name, std::string* log)
    {
        int result = -1;
        *log = StdoutOf([&] {
            // The file is opened and released inside the captured call, so anything written while
            // opening or closing it lands in the log too.
            OxHolder<OxFile> file(new OxAnsiFile(std::fopen(path.c_str(), "rb")));
            result = FindArchiveMember(file.get(), name);
        });
        return result;
    }

    TempDir dir;
};

// A ZIP is told by its four-byte signature in little-endian order; three bytes, the reversed order
// and a central directory signature are all refused.
TEST_F(ArchiveTest, KindIsToldByTheFirstFourBytes)
{
    const struct {
        std::vector<uint8_t> bytes;
        bool zip;
        bool pack;
    } cases[] = {
        {{}, false, false},
        {{0x50, 0x4B, 0x03, 0x04}, true, false},
        {{0x26, 0x09, 0x81, 0x19, 0x00}, false, true},
        {{0x50, 0x4B, 0x03}, false, false},
        {{0x04, 0x03, 0x4B, 0x50}, false, false},  // big-endian order
        {{0x50, 0x4B, 0x01, 0x02}, false, false},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.bytes);
        EXPECT_EQ(c.zip, IsZipArchive(path.c_str())) << c.bytes.size();
        EXPECT_EQ(c.pack, IsPackArchive(path.c_str())) << c.bytes.size();
    }
    // A missing file and the test's own directory are neither kind and hold no members.
    for (const std::string& path : {dir.File("missing.zip"), dir.path()}) {
        EXPECT_FALSE(IsZipArchive(path.c_str()));
        EXPECT_FALSE(IsPackArchive(path.c_str()));
        EXPECT_FALSE(ArchiveHasMember(path.c_str(), "a"));
    }
    // A null path reads as not an archive and as holding nothing.
    EXPECT_FALSE(IsZipArchive(nullptr));
    EXPECT_FALSE(IsPackArchive(nullptr));
    EXPECT_FALSE(ArchiveHasMember(nullptr, "a"));
    EXPECT_TRUE(IsZipArchive(TestdataPath("zip/test.zip").c_str()));
}

TEST_F(ArchiveTest, NameTestsInOrder)
{
    // The same members and requests are checked once with ZIP signatures and once with pack
    // signatures.
    for (const uint32_t signature : {kZipMemberSignature, kPackMemberSignature}) {
        std::vector<Member> members = {
            {"first.txt", "1"},
            {"Pics\\Wall.png", "wall!!"},
            {"cbf43926", "crc"},  // CRC-32 of "123456789"
            {"dir/sub/Deep.png", "dd"},
            {" blank.png/", "blank"},
        };
        for (Member& m : members)
            m.signature = signature;
        const std::string path = Write(Build(members));

        // The expected value is the member's data size, so "wall!!" gives 6; -1 means not found,
        // and only a case-mismatched full path logs a warning.
        const struct {
            const char* request;
            int expected;
            bool warning;
        } cases[] = {
            {"Pics\\Wall.png", 6, false},  // exact
            {"pics\\wall.png", 6, true},   // case-insensitive, with a warning
            {"wall.png", 6, false},        // final component
            {"WALL.PNG", 6, false},
            {"Pics/Wall.png", -1, false},
            {"123456789", 3, false},       // hashed name
            {"deep.png", 2, false},
            {"dir/sub/Deep.png", 2, false},
            {"blank.png", 5, false},       // stored blanks and separator ignored
            {"first.txt", 1, false},
            {"other.png", -1, false},
        };
        // Every request must log nothing unless a warning is expected, and ArchiveHasMember must
        // agree with the result.
        for (const auto& c : cases) {
            std::string log;
            EXPECT_EQ(c.expected, FindLogged(path, c.request, &log)) << c.request;
            if (c.warning) {
                EXPECT_NE(std::string::npos, log.find("SAME_FILE_IN_DEFERENT_CASE")) << log;
            } else {
                EXPECT_EQ("", log) << c.request;
            }
            EXPECT_EQ(c.expected >= 0, ArchiveHasMember(path.c_str(), c.request)) << c.request;
        }
    }
    // A null file finds nothing.
    EXPECT_EQ(-1, FindArchiveMember(nullptr, "a"));
}

TEST_F(ArchiveTest, HashedNameIsExactLowercase)
{
    // A stored hash name only matches in lowercase hex.
    EXPECT_EQ(-1, FindIn(Build({{"CBF43926", "crc"}}), "123456789"));
    EXPECT_EQ(3, FindIn(Build({{"cbf43926", "crc"}}), "123456789"));
    // The hash runs over the name as passed, blanks and capitals included.
    EXPECT_EQ(-1, FindIn(Build({{"cbf43926", "crc"}}), " 123456789"));
}

// Finding "after.png" with size 5 shows the walk stepped over the descriptor whether it had a ZIP
// signature, a pack signature or none.
TEST_F(ArchiveTest, DataDescriptorsWithEitherSignatureOrNone)
{
    for (const uint32_t descriptor : {kZipDescriptorSignature, kPackDescriptorSignature, kNoSignature}) {
        for (const uint32_t signature : {kZipMemberSignature, kPackMemberSignature}) {
            Member streamed{"streamed.bin", "abcd", signature, kDescriptorFlag};
            streamed.descriptorSignature = descriptor;
            const auto bytes = Build({streamed, {"after.png", "after"}});
            EXPECT_EQ(5, FindIn(bytes, "after.png")) << std::hex << descriptor << " " << signature;
            EXPECT_EQ(4, FindIn(bytes, "streamed.bin"));
        }
    }
}

// The header's compressed size is 0 here: the member itself is found with that size, but the walk
// cannot step past it to the next header.
TEST_F(ArchiveTest, ZeroSizeBeforeADescriptorStopsTheWalk)
{
    Member streamed{"streamed.bin", "abcd", kZipMemberSignature, kDescriptorFlag, 0,
                    kZipDescriptorSignature};
    const auto bytes = Build({streamed, {"after.png", "after"}});
    EXPECT_EQ(0, FindIn(bytes, "streamed.bin"));
    EXPECT_EQ(-1, FindIn(bytes, "after.png"));
}

// A local header placed after a central directory entry is never reached, even though the entry
// carries the same name.
TEST_F(ArchiveTest, CentralDirectoryEndsTheWalk)
{
    auto bytes = Build({{"a.png", "aa"}});
    PutCentralEntry(bytes, "b.png");
    const auto after = Build({{"b.png", "bb"}});
    bytes.insert(bytes.end(), after.begin(), after.end());
    EXPECT_EQ(2, FindIn(bytes, "a.png"));
    EXPECT_EQ(-1, FindIn(bytes, "b.png"));
}

// Sizes come from the test data archives; a directory entry and the archive's comment are not
// members.
TEST_F(ArchiveTest, RealArchives)
{
    const struct {
        const char* file;
        const char* request;
        int expected;
    } cases[] = {
        {"test.zip", "test.txt", 25},
        {"test.zip", "gophercolor16x16.png", 785},
        {"test.zip", "This is a zipfile comment.", -1},
        {"unix.zip", "hello", 8},
        {"unix.zip", "dir/bar", 6},
        {"unix.zip", "bar", 6},
        {"unix.zip", "dir/empty", 0},
        {"unix.zip", "readonly", 12},
        {"unix.zip", "dir", -1},
        {"go-with-datadesc-sig.zip", "foo.txt", 0},
        {"go-with-datadesc-sig.zip", "bar.txt", -1},  // sizes only in the descriptor
    };
    for (const auto& c : cases) {
        const std::string path = TestdataPath(std::string("zip/") + c.file);
        ASSERT_TRUE(IsZipArchive(path.c_str())) << path;
        EXPECT_FALSE(IsPackArchive(path.c_str()));
        EXPECT_EQ(c.expected, FindIn(path, c.request)) << c.file << " " << c.request;
    }
}

TEST_F(ArchiveTest, TruncatedAtEveryLength)
{
    Member first{"a.png", "aaaaaaaaaa", kZipMemberSignature, kDescriptorFlag};
    first.descriptorSignature = kZipDescriptorSignature;
    const auto whole = Build({first, {"b.png", "bbbbbbbbbb"}});
    // 30 fixed bytes, 5 name bytes, 3 extra bytes and 10 data bytes: "a.png" is found once its
    // data is whole, even if its descriptor is cut short.
    const size_t firstDataEnd = 30 + 5 + 3 + 10;
    // Every prefix is tried, from an empty file to the whole archive; "b.png" is found only in the
    // complete file.
    for (size_t length = 0; length <= whole.size(); ++length) {
        const std::string path =
            Write(std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
        EXPECT_EQ(length >= firstDataEnd ? 10 : -1, FindIn(path, "a.png")) << length;
        EXPECT_EQ(length == whole.size() ? 10 : -1, FindIn(path, "b.png")) << length;
    }
}

TEST_F(ArchiveTest, SizesThatRunPastTheEndOrBackwards)
{
    // Read as signed numbers, -38 seeks back to the member's own header and -81
    // to the member before it: a walk that trusted them would never end.
    for (const int64_t size : {int64_t(0xFFFFFFFF), int64_t(0x80000000), int64_t(0x7FFFFFFF),
                               int64_t(uint32_t(-38)), int64_t(uint32_t(-81)),
                               int64_t(uint32_t(-30))}) {
        // The middle member's compressed size is replaced; the member before it must still be
        // found and nothing from it onward.
        Member hostile{"x.png", "xxxxx"};
        hostile.sizeField = size;
        const auto bytes = Build({{"a.png", "aaaaa"}, hostile, {"c.png", "ccccc"}});
        const std::string path = Write(bytes);
        EXPECT_EQ(5, FindIn(path, "a.png")) << size;
        EXPECT_EQ(-1, FindIn(path, "x.png")) << size;
        EXPECT_EQ(-1, FindIn(path, "c.png")) << size;
        EXPECT_EQ(-1, FindIn(path, "missing")) << size;
    }
}

TEST_F(ArchiveTest, LongNamesAreSkippedNotCut)
{
    // Stored names are read into a buffer of 1024 bytes, or the longest path's if larger.
    const size_t nameBuffer = size_t(std::max(1024, kMaxPath));
    // Cut to the name buffer the name would end in "/a.png".
    const std::string pastNameBuffer = std::string(nameBuffer - 7, 'd') + "/a.png" + "/rest";
    // Cut to the longest path and trimmed it would read "a.png".
    const std::string pastPathBuffer =
        "a.png" + std::string(size_t(kMaxPathUnits) - 5, ' ') + std::string(41, 'z');
    // Its length is one below the name buffer, so it fits, and its last component "b.png" is
    // found.
    const std::string fitsNameBuffer = std::string(nameBuffer - 7, 'd') + "/b.png";
    // Exactly the longest path, which is still found by its full name.
    const std::string fitsPathBuffer(size_t(kMaxPathUnits), 'p');
    // Data sizes run 1 to 7, so the result tells which member matched; the third name carries an
    // embedded zero byte within its 12 stored bytes.
    const auto bytes = Build({{pastNameBuffer, "1"},
                              {pastPathBuffer, "22"},
                              {std::string("a.png\0hidden", 12), "333"},
                              {std::string(nameBuffer + 1000, 'n'), "4444"},
                              {fitsNameBuffer, "55555"},
                              {fitsPathBuffer, "666666"},
                              {"last.png", "7777777"}});
    const std::string path = Write(bytes);
    // None of the three names that would read "a.png" if cut or stopped at the zero byte is
    // matched.
    EXPECT_EQ(-1, FindIn(path, "a.png"));
    // The name longer than the buffer is skipped whole, not found as its first units.
    EXPECT_EQ(-1, FindIn(path, std::string(size_t(kMaxPathUnits), 'n').c_str()));
    EXPECT_EQ(5, FindIn(path, "b.png"));
    EXPECT_EQ(6, FindIn(path, fitsPathBuffer.c_str()));
    EXPECT_EQ(7, FindIn(path, "last.png"));
    // A request that does not fit its buffer finds nothing either.
    EXPECT_EQ(-1, FindIn(path, (fitsPathBuffer + "p").c_str()));
}

// A copy is written for every flipped bit, and each lookup must return -1 or a value no larger
// than the file.
TEST_F(ArchiveTest, EveryBitFlipEndsCleanly)
{
    Member streamed{"s.png", "ssss", kPackMemberSignature, kDescriptorFlag};
    streamed.descriptorSignature = kPackDescriptorSignature;
    const auto whole = Build({{"a.png", "aaaa"}, streamed, {"b.png", "bbbb"}});
    for (size_t byte = 0; byte < whole.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            auto bytes = whole;
            bytes[byte] ^= uint8_t(1u << bit);
            const std::string path = Write(bytes);
            for (const char* name : {"b.png", "zzz"}) {
                const int result = FindIn(path, name);
                EXPECT_GE(result, -1);
                EXPECT_LE(result, int(bytes.size()));
            }
        }
    }
}

TEST_F(ArchiveTest, ArchiveRootsResolveToMembersThatDoNotOpen)
{
    ScopedSearchRoots roots;
    // Relative roots are resolved against the temporary directory.
    ScopedCurrentDir cwd(dir.path());
    // With "./pics.zip@@" in front, one name fills the longest path and the other is past it.
    const std::string fills(size_t(kMaxPathUnits) - std::strlen("./pics.zip@@"), 'm');
    const std::string past = fills + "m";
    const std::string fillsResolved = "./pics.zip@@" + fills;
    // The ZIP holds one name that exactly fills the longest resolved path and one that is a unit
    // past it.
    Write(Build({{"wall.png", "w"}, {"both.png", "b"}, {fills, "f"}, {past, "p"}}), "pics.zip");
    Write(Build({{"sky.png", "s", kPackMemberSignature}, {"both.png", "b", kPackMemberSignature}}),
          "pack.dat");
    // A plain file is added as a root as well; it is no archive, and no case resolves into it.
    Write({'n', 'o', 't', 'e', 's'}, "notes.txt");
    // Order matters: "both.png" is in both archives and the earlier root must win.
    for (const char* root : {"./", "./notes.txt", "./pics.zip", "./pack.dat"})
        ASSERT_EQ(0, AddSearchRoot(root));

    const struct {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"wall.png", "./pics.zip@@wall.png"},
        {"sky.png", "./pack.dat@@sky.png"},
        {"both.png", "./pics.zip@@both.png"},  // first archive root wins
        {" sky.png", "./pack.dat@@ sky.png"},  // the name is kept as given
        {"missing.png", ""},
        {fills.c_str(), fillsResolved.c_str()},
        {past.c_str(), ""},
    };
    for (const auto& c : cases) {
        // The buffer starts with junk, so a failed lookup has to leave it empty for EXPECT_STREQ
        // to pass.
        char resolved[kMaxPath] = "garbage";
        EXPECT_FALSE(FindInDirectories(c.name, resolved)) << c.name;
        EXPECT_EQ(c.resolved[0] != '\0', FindInArchives(c.name, resolved)) << c.name;
        EXPECT_STREQ(c.resolved, resolved);
        // Even names that resolve into an archive give no open file here.
        OxFile* file = OpenAssetFile(c.name);
        EXPECT_EQ(nullptr, file) << c.name;
        OxRelease(file);
    }
}

}  // namespace
