// A decode that cannot be interrupted (libheif's), run on a thread of its own so that the read
// waiting for it can stop at once and leave it behind.
#pragma once

#include <functional>

// Runs work on a thread of its own and waits for it, asking stop every few milliseconds.
// True once the work has ended; false when stop said so first: the work then ends on its own
// and frees what it captured, so it must own everything it touches. With no thread to be had
// the work runs here. At most three run apart at once; a fourth waits for a place (asking stop
// meanwhile: false, and the work never runs).
bool RunApart(std::function<void()> work, const std::function<bool()>& stop);
