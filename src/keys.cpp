// The key table and the window's own key actions: quit, full screen, pause and resume.
#include "src/keys.h"

#include <algorithm>

#include "src/app.h"
#include "src/globals.h"

namespace {

float Toggled(float weight)
{
    return weight == 0.0f ? 1.0f : 0.0f;
}

// Escape leaves full screen first; when not full screen it quits.
void LeaveFullScreenOrQuit(CLumaApp& app, const KeyPress&)
{
    if (IsFullScreen(app.hwnd))
        SetFullScreen(app.hwnd, false);
    else
        RequestClose(app.hwnd);
}

void Quit(CLumaApp& app, const KeyPress&)
{
    RequestClose(app.hwnd);
}

void ToggleFullScreen(CLumaApp& app, const KeyPress&)
{
    SetFullScreen(app.hwnd, !IsFullScreen(app.hwnd));
}

// While paused every press and repeat is one step; otherwise the first press pauses.
void PauseOrStep(CLumaApp& app, const KeyPress& press)
{
    if (g_paused) {
        app.Update();
        app.StepAnimation();
        return;
    }
    if (press.repeat)
        return;
    app.ApplyKeys();  // the keys pressed before the pause still act
    g_paused = true;
    app.FollowPause();
    app.UpdateTitle(app.hwnd);
}

void Resume(CLumaApp& app, const KeyPress&)
{
    if (!g_paused)
        return;
    g_paused = false;
    app.FollowPause();
    app.UpdateTitle(app.hwnd);
}

constexpr bool kRepeats = true;
constexpr bool kOnce = false;
constexpr KeyIntake kWindow = KeyIntake::Window;
constexpr KeyIntake kUpdate = KeyIntake::Update;
constexpr KeyIntake kForeground = KeyIntake::Foreground;
constexpr KeyIntake kPointer = KeyIntake::Pointer;

// The glow keys come first, in the order the update step has always checked them: F5, Left,
// Right, 1, 2, 3, S. The order of the rows is also the order of the --help lines.
const KeyRow kKeys[] = {
    {"F5", {VK_F5}, nullptr, kForeground, kOnce,
     [](CLumaApp& app, const KeyPress&) { app.ReloadPicture(); }, "read the picture again"},
    // Left weakens the glow, Right strengthens it.
    {"Left", {VK_LEFT}, nullptr, kForeground, kRepeats,
     [](CLumaApp&, const KeyPress&) { g_power = std::min(g_power + 1.0f, 100.0f); },
     "raise or lower LEVEL (1 to 100); they repeat while held"},
    {"Right", {VK_RIGHT}, nullptr, kForeground, kRepeats,
     [](CLumaApp&, const KeyPress&) { g_power = std::max(g_power - 1.0f, 1.0f); }, nullptr},
    {"1", {VK_KEY_1}, nullptr, kForeground, kOnce,
     [](CLumaApp&, const KeyPress&) { g_weightR = Toggled(g_weightR); },
     "switch the red, green, blue weight between 0 and 1"},
    {"2", {VK_KEY_2}, nullptr, kForeground, kOnce,
     [](CLumaApp&, const KeyPress&) { g_weightG = Toggled(g_weightG); }, nullptr},
    {"3", {VK_KEY_3}, nullptr, kForeground, kOnce,
     [](CLumaApp&, const KeyPress&) { g_weightB = Toggled(g_weightB); }, nullptr},
    {"S", {VK_KEY_S}, nullptr, kForeground, kOnce,
     [](CLumaApp&, const KeyPress&) { g_snapshotRequested = true; },
     "save the whole picture as the next free snapshotN.png"},
    {"F", {VK_KEY_F}, nullptr, kUpdate, kOnce,
     [](CLumaApp& app, const KeyPress&) { app.ToggleFit(); },
     "fit the picture to the window, or one texel per pixel"},
    // A held Page key moves at the key-repeat pace; a picture not read in time is skipped.
    {"Page Down", {VK_NEXT}, nullptr, kUpdate, kRepeats,
     [](CLumaApp& app, const KeyPress&) { app.BrowseStep(+1); },
     "the next and the previous picture; they repeat while held"},
    {"Page Up", {VK_PRIOR}, nullptr, kUpdate, kRepeats,
     [](CLumaApp& app, const KeyPress&) { app.BrowseStep(-1); }, nullptr},
    {"Home", {VK_HOME}, nullptr, kUpdate, kOnce,
     [](CLumaApp& app, const KeyPress&) { app.BrowseJump(+1); }, "the first and the last picture"},
    {"End", {VK_END}, nullptr, kUpdate, kOnce,
     [](CLumaApp& app, const KeyPress&) { app.BrowseJump(-1); }, nullptr},
    // VK_OEM_PLUS is the key that types + or = on the layout in use.
    {"+", {VK_OEM_PLUS, VK_ADD}, "=, keypad +", kUpdate, kRepeats,
     [](CLumaApp& app, const KeyPress&) { app.ZoomBy(1); }, "zoom in or out a step"},
    {"-", {VK_OEM_MINUS, VK_SUBTRACT}, "keypad -", kUpdate, kRepeats,
     [](CLumaApp& app, const KeyPress&) { app.ZoomBy(-1); }, nullptr},
    {"Ctrl+wheel", {}, nullptr, kPointer, kOnce, nullptr, "zoom around the point under the pointer"},
    {"mouse drag", {}, nullptr, kPointer, kOnce, nullptr, "move a picture larger than the window"},
    {"wheel (Shift: sideways)", {}, nullptr, kPointer, kOnce, nullptr, nullptr},
    {"F11", {VK_F11}, nullptr, kWindow, kOnce, ToggleFullScreen,
     "full screen, or back to the window (Escape leaves it too)"},
    // Held while paused, Space steps at the key-repeat pace.
    {"Space", {VK_SPACE}, nullptr, kWindow, kRepeats, PauseOrStep, "pause; while paused, one step"},
    {"Enter", {VK_RETURN}, nullptr, kWindow, kOnce, Resume, "resume"},
    {"Escape", {VK_ESCAPE}, nullptr, kWindow, kOnce, LeaveFullScreenOrQuit, "quit"},
    {"Q", {VK_KEY_Q}, "Ctrl+Q", kWindow, kOnce, Quit, nullptr},
};

}  // namespace

const KeyRow* FindKey(int virtualKey)
{
    if (virtualKey == 0)
        return nullptr;
    for (const KeyRow& row : kKeys) {
        if (row.codes[0] == virtualKey || row.codes[1] == virtualKey)
            return &row;
    }
    return nullptr;
}

bool TakesPress(const KeyRow& row, const KeyPress& press, bool foreground)
{
    if (press.repeat && !row.repeats)
        return false;
    return row.intake != KeyIntake::Foreground || foreground;
}

// One line of --help: the names padded to a column, the text, the other names.
static std::string HelpLine(const std::string& names, const char* text, const std::string& also)
{
    const size_t column = 13;
    std::string line = "  " + names;
    line.append(names.size() < column ? column - names.size() : 0, ' ');
    line += std::string("  ") + text;
    if (!also.empty())
        line += " (also " + also + ")";
    return line + "\n";
}

std::string KeyHelp()
{
    std::string help;
    const size_t count = sizeof(kKeys) / sizeof(kKeys[0]);
    for (size_t first = 0; first < count;) {
        std::string names = kKeys[first].name;
        std::string also = kKeys[first].also ? kKeys[first].also : "";
        size_t next = first + 1;
        for (; next < count && kKeys[next].help == nullptr; ++next) {
            names += std::string(", ") + kKeys[next].name;
            if (kKeys[next].also)
                also += (also.empty() ? "" : ", ") + std::string(kKeys[next].also);
        }
        help += HelpLine(names, kKeys[first].help, also);
        first = next;
    }
    return help;
}
