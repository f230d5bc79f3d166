// Helpers shared by the tests.
#include "test_support.h"

#include "foundation/file.h"
#include "foundation/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <utility>

#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

std::string TestdataPath(const std::string& relative)
{
    // GLOWVIEW_TESTDATA_DIR comes from the build.
    return std::string(GLOWVIEW_TESTDATA_DIR) + "/" + relative;
}

std::vector<uint8_t> Head(std::vector<uint8_t> bytes, size_t count)
{
    // A count beyond the size leaves the bytes unchanged.
    bytes.resize(std::min(count, bytes.size()));
    return bytes;
}

std::vector<uint8_t> WithBadTextChunk(const std::vector<uint8_t>& png)
{
    // A tEXt chunk of length 4 holding "a\0bc", whose checksum field is all zeros; like
    // WithPngChunk, it goes in right after IHDR.
    const std::vector<uint8_t> chunk = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0, 0, 0, 0};
    const size_t afterHeader = std::min<size_t>(33, png.size());
    std::vector<uint8_t> out(png.begin(), png.begin() + afterHeader);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + afterHeader, png.end());
    return out;
}

std::vector<uint8_t> WithPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    // The signature, then IHDR: length, type, width, height, ..., checksum at 29.
    if (png.size() < 33)
        return png;
    for (int i = 0; i < 4; ++i) {
        png[size_t(16 + i)] = uint8_t(width >> (24 - 8 * i));
        png[size_t(20 + i)] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers bytes 12 to 28: the IHDR type and its 13 data bytes, which include the new
    // width and height.
    const uint32_t sum = uint32_t(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[size_t(29 + i)] = uint8_t(sum >> (24 - 8 * i));
    return png;
}

std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, int width, int height)
{
    // Stops at the first SOF0 or SOF2 marker; the i + 9 bound keeps i + 8 in range. Height comes
    // at +5 and width at +7, after the two marker bytes, the two length bytes and the precision
    // byte. Without such a marker the bytes are returned unchanged.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    }
    return jpeg;
}

// Through the program's own open, so that names in UTF-8 are written and read on Windows too.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The deleter closes the stream on every return; a file that cannot be opened gives the same
    // empty result as an empty file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenFile(path.c_str(), "rb"), std::fclose);
    if (!in)
        return bytes;
    uint8_t buffer[65536];
    // Stops at the end of the file or at a read error, keeping whatever was read before it.
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in.get())) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* out = OpenFile(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    // An empty vector skips fwrite and counts as written.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The close is checked too, since buffered data can fail to reach the file at that point; the
    // file is closed even when the write fell short.
    return std::fclose(out) == 0 && written;
}

std::string StdoutOf(const std::function<void()>& call)
{
    testing::internal::CaptureStdout();
    call();
    return FinishCapture();
}

std::string FinishCapture()
{
    // The flush moves text still in stdio's buffer to the captured stream before it is collected.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" occurs 3 times in "aaaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string NativePath(std::string path)
{
#ifdef _WIN32
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
#endif
    return path;
}

#ifdef _WIN32
// Wine starts a Unix program for CreateProcess but keeps no exit status, so
// the shell writes it to a file; both files sit in /tmp, which Wine shows as
// Z:\tmp.
int RunHostCommand(const std::string& command, std::string* output)
{
    // The process id and the serial keep the names apart across processes and across calls.
    static int serial = 0;
    const std::string base = "/tmp/glowview-host-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(serial++);
    const std::string script = base + ".sh";
    const std::string status = base + ".status";
    if (!WriteWholeFile("Z:" + script, std::vector<uint8_t>(command.begin(), command.end())))
        return -1;
    const std::string out = base + ".out";
    // The status is written to a .part file and then renamed, so a poll never reads a half-written
    // number.
    std::string line = "/bin/sh -c \"/bin/sh " + script + " > " + out + "; echo $? > " + status +
                       ".part; mv " + status + ".part " + status + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessA needs a writable command line, hence &line[0].
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    // Both handles are closed at once; the wait is done by polling the status file.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    int result = -1;
    // 3000 polls of 20 ms make the minute; if the status never appears the result stays -1.
    for (int i = 0; i < 3000; ++i) {  // up to a minute
        const std::vector<uint8_t> text = ReadWholeFile("Z:" + status);
        if (!text.empty()) {
            result = std::atoi(std::string(text.begin(), text.end()).c_str());
            break;
        }
        Sleep(20);
    }
    if (output) {
        // Read after the status file has appeared, by which time the shell has finished writing
        // the output.
        const std::vector<uint8_t> text = ReadWholeFile("Z:" + out);
        output->assign(text.begin(), text.end());
    }
    std::error_code ignored;
    fs::remove("Z:" + script, ignored);
    fs::remove("Z:" + status, ignored);
    fs::remove("Z:" + out, ignored);
    return result;
}
#else
int RunHostCommand(const std::string& command, std::string* output)
{
    // Both branches return the raw status from system or pclose, and only stdout is captured.
    if (!output)
        return std::system(command.c_str());
    output->clear();
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output->append(buffer, n);
    return pclose(pipe);
}
#endif

#ifdef _WIN32
// Windows has no mkdtemp: a random name that create_directory makes anew is
// just as private.
TempDir::TempDir()
{
    std::random_device random;
    // create_directory fails on a name that already exists, so an existing directory is never
    // taken over; the process aborts after 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof(name), "glowview-test-%08x", unsigned(random()));
        const fs::path candidate = fs::temp_directory_path() / name;
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.u8string();
            return;
        }
    }
    std::abort();
}
#else
TempDir::TempDir()
{
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy; the
    // process aborts on failure.
    std::string pattern = (fs::temp_directory_path() / "glowview-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        std::abort();
    path_ = buffer.data();
}
#endif

TempDir::~TempDir()
{
    std::error_code ignored;
    // Removes the whole tree, ignoring errors.
    fs::remove_all(fs::u8path(path_), ignored);
}

HostDir::HostDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        // The Unix path kept in host_ is for commands on the host, and here_ is where this process
        // sees it (the Z: view under Windows); 40 chars fit the 31-character name.
        std::snprintf(name, sizeof(name), "/tmp/glowview-host-dir-%08x", unsigned(random()));
#ifdef _WIN32
        const std::string here = std::string("Z:") + name;
#else
        const std::string here = name;
#endif
        std::error_code error;
        if (fs::create_directory(fs::u8path(here), error)) {
            host_ = name;
            here_ = here;
            return;
        }
    }
    std::abort();
}

HostDir::~HostDir()
{
    std::error_code ignored;
    fs::remove_all(fs::u8path(here_), ignored);
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& path)
    : previous_(fs::current_path().u8string())
{
    fs::current_path(fs::u8path(path));
}

ScopedCurrentDir::~ScopedCurrentDir()
{
    std::error_code ignored;
    fs::current_path(fs::u8path(previous_), ignored);
}

MemoryFile::MemoryFile(std::vector<uint8_t> bytes, long size)
    : bytes_(std::move(bytes)), size_(size >= 0 ? size : long(bytes_.size()))
{
}

int MemoryFile::Read(void* buffer, int byteCount)
{
    // A position past the end or a negative byteCount reads nothing; the position advances by the
    // bytes copied.
    const long left = std::max(0L, long(bytes_.size()) - position_);
    const long count = std::min(left, long(std::max(byteCount, 0)));
    if (count > 0)
        std::memcpy(buffer, bytes_.data() + position_, size_t(count));
    position_ += count;
    return int(count);
}

int MemoryFile::Seek(int offset, int origin)
{
    // Any origin other than SEEK_SET or SEEK_CUR counts from size_. Seeking past the end is
    // allowed, and reads there return 0.
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? position_ : size_;
    if (base + offset < 0)
        return -1;
    position_ = base + offset;
    return 0;
}

int MemoryFile::Tell()
{
    // Returns -1 when the position does not fit in an int.
    return position_ > INT_MAX ? -1 : int(position_);
}

OxFile* OpenTestdataFile(const std::string& relative)
{
    // Plain fopen, not OpenFile; the caller owns the returned file. ADD_FAILURE marks the test
    // failed but lets it carry on with nullptr.
    std::FILE* stream = std::fopen(TestdataPath(relative).c_str(), "rb");
    if (stream == nullptr) {
        ADD_FAILURE() << "cannot open " << relative;
        return nullptr;
    }
    return new OxAnsiFile(stream);
}

bool WriteTestPng(const std::string& file, int width, int height,
                  const std::function<void(int x, int y, uint8_t* rgb)>& pixel)
{
    // A zeroed buffer whose row-major three-byte pixels the callback fills in; the stream is
    // closed whatever WritePng returns, and only 0 counts as success.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixel(x, y, &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]);
    }
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    if (!stream)
        return false;
    const int result = WritePng(width, height, rgb.data(), stream);
    std::fclose(stream);
    return result == 0;
}

uint64_t Fnv1a(const uint8_t* bytes, size_t count)
{
    // The 64-bit FNV-1a offset basis and prime; an empty input returns the basis.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

bool FixedFunctionDriver()
{
    const char* version = std::getenv("MESA_GL_VERSION_OVERRIDE");
    // True only when the variable is exactly "1.5".
    return version && std::strcmp(version, "1.5") == 0;
}
