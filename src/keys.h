// The key table: every key the program answers, who takes its presses, whether it repeats,
// what it does and its line in --help.
#pragma once

#include <string>

#include "window/window.h"

class CLumaApp;

// Who takes a press of a key, and when.
enum class KeyIntake {
    Window,      // the window, as it takes the press, paused or not
    Update,      // the update step, from its queue; the queue waits while paused
    Foreground,  // as Update, but only presses the window takes while in the foreground
    Pointer,     // no key: the mouse, which the window's mouse handlers serve (help only)
};

// What a key does with one press or repeat.
typedef void (*KeyAction)(CLumaApp& app, const KeyPress& press);

struct KeyRow {
    const char* name;   // as --help, the manual page and the README name it
    int codes[2];       // its virtual-key codes, 0 where it has fewer
    const char* also;   // the same codes' other names, for --help; null when none
    KeyIntake intake;
    bool repeats;       // a held key acts again at the system's key-repeat pace
    KeyAction act;      // null on Pointer rows
    const char* help;   // its --help line; null: the line of the row above holds it too
};

// The row of the key with that virtual-key code; null for a key that does nothing.
const KeyRow* FindKey(int virtualKey);

// The press goes on to the row's action: a repeat only where the key repeats, a
// foreground-only key only while the window is in the foreground.
bool TakesPress(const KeyRow& row, const KeyPress& press, bool foreground);

// The key lines of --help, in the table's order, each ending in a newline.
std::string KeyHelp();
