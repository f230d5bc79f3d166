// glowview's entry point: the command line, then the program.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/arguments.h"
#include "foundation/log.h"
#include "foundation/picture.h"
#include "foundation/tell_user.h"
#include "src/keys.h"
#include "src/platform/end_now.h"
#include "src/run.h"
#ifdef _WIN32
#include "src/platform/register.h"
#include "src/platform/windows_console.h"
#endif

namespace {

// Set by the build from the project's version.
const char* const kVersion = GLOWVIEW_VERSION;

// Ends at the heading of the key lines, which Usage appends from the key table.
const char* const kUsage =
    "Usage: glowview [OPTION]... [FILE... | FOLDER]\n"
    "Shows a PNG, JPEG, WebP, GIF, HEIC or AVIF picture with a glow added to every pixel:\n"
    "(1 / (R*r^2 + G*g^2 + B*b^2 + 1))^LEVEL on its red, green and blue.\n"
    "One file shows the pictures of its folder, starting at it; a folder its pictures;\n"
    "several files those. Drop pictures or a folder on the window to show them.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "  -v, --verbose  write the full log (driver, tiles, library messages) on standard output\n"
    "      --register    add glowview to this user's Open with for PNG, JPEG, WebP (Windows)\n"
    "      --unregister  remove what --register added (Windows)\n"
    "\n"
    "Keys:\n";

// The usage, with the key lines of the key table.
std::string Usage()
{
    return kUsage + KeyHelp();
}

// Only Run goes on to the program; every other result ends main with its own exit status.
enum class Parse { Run, Help, Version, Register, Unregister, Error };

// badOption points into the arguments vector, which main keeps alive until it has reported the
// error.
struct CommandLine {
    RunOptions run;
    bool verbose = false;
    const char* badOption = nullptr;
};

// Index 0, the program's own name, is skipped. The first help, version, register or unregister
// option ends the scan at once, so "-v --help a.png" gives Help and leaves a.png unread.
Parse ParseCommandLine(const std::vector<std::string>& arguments, CommandLine* line)
{
    bool optionsEnd = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const char* arg = arguments[i].c_str();
        // A lone "-" is not an option, so it is taken as a file. After "--", every argument is a
        // file, so "-- -v" names a file called -v.
        if (!optionsEnd && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                optionsEnd = true;
            } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
                return Parse::Help;
            } else if (std::strcmp(arg, "--version") == 0) {
                return Parse::Version;
            } else if (std::strcmp(arg, "--register") == 0) {
                return Parse::Register;
            } else if (std::strcmp(arg, "--unregister") == 0) {
                return Parse::Unregister;
            } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--verbose") == 0) {
                line->verbose = true;
            } else {
                line->badOption = arg;
                return Parse::Error;
            }
            // Skips the push below, so an option never lands among the files.
            continue;
        }
        line->run.files.push_back(arg);
    }
    return Parse::Run;
}

// --register and --unregister: "Open with" is Explorer's; elsewhere the installed desktop
// entry offers the program.
int ChangeOpenWith(Parse action)
{
#ifdef _WIN32
    // The register or unregister call's status becomes the process's exit status.
    return action == Parse::Register ? RegisterOpenWith() : UnregisterOpenWith();
#else
    TellUser(UserLine::PROBLEM, "%s is for Windows only; here the installed desktop entry offers glowview",
             action == Parse::Register ? "--register" : "--unregister");
    // Status 1 reports that the option could not act on this platform.
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    AttachParentConsole();
#endif
    CommandLine line;
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    const Parse parse = ParseCommandLine(arguments, &line);
    // Every enumerator has a case; only Run breaks out to the code below.
    switch (parse) {
    case Parse::Help:
        // The help that was asked for goes to standard output with status 0. After an error, the
        // same text goes to standard error with status 2.
        std::fputs(Usage().c_str(), stdout);
        return 0;
    case Parse::Version:
        std::printf("glowview %s\n", kVersion);
        return 0;
    case Parse::Register:
    case Parse::Unregister:
        return ChangeOpenWith(parse);
    case Parse::Error:
        TellUser(UserLine::PROBLEM, "unknown option '%s'", line.badOption);
        std::fputs(Usage().c_str(), stderr);
        return 2;
    case Parse::Run:
        break;
    }
    // Without -v standard output stays for what the user asked for.
    SetLogThreshold(line.verbose ? LOG_VERBOSE : LOG_NONE);
    // The status is kept so that both ways of ending below give it.
    const int status = RunApplication(line.run);
    // A HEIC or AVIF decode that a quit stopped waiting for is not waited for now either.
    if (PictureDecodesApart() > 0)
        EndNow(status);
    // Reached only when no decode runs apart, so static destructors run as usual.
    return status;
}
