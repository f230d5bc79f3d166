// Ending the program while a decode it no longer waits for still runs on a thread of its own.
#pragma once

// Ends the process with `status` at once: standard output and error flushed, the leak check
// of a sanitizer build run first (the decode's memory is still reachable from its thread),
// and no static destructor run, since the decode may still use its library's statics.
[[noreturn]] void EndNow(int status);
