// Lines for the user.
#include "foundation/tell_user.h"

#include <cstdarg>
#include <cstdio>

void TellUser(UserLine kind, const char* format, ...)
{
    std::FILE* stream = kind == UserLine::PROBLEM ? stderr : stdout;
    // What standard output holds so far comes first, as the lines were made.
    std::fflush(stdout);
    std::fputs("glowview: ", stream);
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    std::fputc('\n', stream);
    std::fflush(stream);
}
