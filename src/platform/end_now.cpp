// Ending the process at once, leaving a decode that runs apart to the system.
#include "src/platform/end_now.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define GLOWVIEW_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOWVIEW_LEAK_CHECK 1
#endif
#endif
#ifdef GLOWVIEW_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void EndNow(int status)
{
    std::fflush(nullptr);
#ifdef GLOWVIEW_LEAK_CHECK
    // What exit would have checked; a leak found ends the process with the sanitizer's status.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
