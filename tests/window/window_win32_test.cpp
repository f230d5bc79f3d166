// Tests of the window layer's Win32 pieces; elsewhere there are none.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <vector>

#include "test_window.h"
#include "window/window.h"

#include <windows.h>

namespace {

class WindowWin32Test : public WindowTestBase {
protected:
    void SetUp() override { OpenWindow(); }
};

}  // namespace

// GLFW frees XInput when the window system ends; a thread of Wine's XInput can still be inside
// it then, and the process would fault on its way out. It stays loaded.
TEST_F(WindowWin32Test, TheInputLibraryStaysLoadedAfterTheWindowSystemEnds)
{
    const wchar_t* const names[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"};
    std::vector<const wchar_t*> loaded;
    for (const wchar_t* name : names) {
        if (GetModuleHandleW(name) != nullptr)
            loaded.push_back(name);
    }
    ASSERT_FALSE(loaded.empty()) << "the window system loads XInput for its joysticks";
    CloseTestWindow(window);
    window = nullptr;
    TerminateWindowSystem();
    for (const wchar_t* name : loaded)
        EXPECT_NE(GetModuleHandleW(name), nullptr) << "unloaded at the window system's end";
}

#endif  // _WIN32
