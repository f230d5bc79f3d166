// The one outlet for the lines of ours the user reads, each "glowview: " and the message:
// what went wrong on standard error, what was done on standard output. The log lines of the
// design leave through LogMessage instead.
#pragma once

#include "foundation/log.h"

enum class UserLine {
    PROBLEM,  // standard error
    DONE,     // standard output
};

void TellUser(UserLine kind, const char* format, ...) OX_PRINTF_FORMAT(2, 3);
