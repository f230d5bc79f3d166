// The application's state belongs to the window's thread: the workers beside it post, and
// never touch it. Debug builds check that where the state is entered.
#pragma once

#include <cassert>

// The calling thread is the window's from now on (the program's start-up).
void MarkWindowThread();
// True on the window's thread, and before any thread is marked.
bool OnWindowThread();

#define ASSERT_WINDOW_THREAD() assert(OnWindowThread())
