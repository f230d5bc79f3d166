// The keys of the update step: each press acts once, in its order, and only a new glow
// restarts the countdown.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "src/app.h"
#include "src/glhelp.h"
#include "src/globals.h"
#include "src/glow.h"
#include "src/snapshot.h"
#include "src/wallpaper.h"
#include "test_support.h"
#include "app/app_fixture.h"
#include "app/key_press.h"
#include "app/picture_fixture.h"

// Without GLSL, so that a key that changes the glow restarts the countdown.
TEST_F(PictureFixedFunctionTest, EachPressActsOnceInItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartUp());
    const KeyPress left{VK_LEFT, 0, false}, right{VK_RIGHT, 0, false}, one{VK_KEY_1, 0, false};
    const KeyPress f5{VK_F5, 0, false};
    struct Case {
        const char* what;
        std::vector<KeyPress> presses;
        float power, wantPower, wantR;
        bool restarts, reloads;
    };
    const Case cases[] = {
        {"Left raises LEVEL", {left}, 10, 11, 1, true, false},
        {"Left at 100: the glow stays", {left}, 100, 100, 1, false, false},
        {"Right lowers LEVEL", {right}, 10, 9, 1, true, false},
        {"Right at 1: the glow stays", {right}, 1, 1, 1, false, false},
        {"Left held: every repeat acts", {left, {VK_LEFT, 0, true}, {VK_LEFT, 0, true}}, 10, 13, 1, true, false},
        {"1 held: the repeats do not", {one, {VK_KEY_1, 0, true}, {VK_KEY_1, 0, true}}, 10, 10, 0, true, false},
        {"1 twice: the glow is as it was", {one, one}, 10, 10, 1, false, false},
        {"F5 then 1: the reload first", {f5, one}, 10, 10, 0, true, true},
        {"F fits: the glow stays", {{VK_KEY_F, 0, false}, {VK_KEY_F, 0, false}}, 10, 10, 1, false, false},
        {"a key that does nothing", {{VK_TAB, 0, false}}, 10, 10, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_weightR = 1;
        g_power = c.power;
        g_app->countdown = -1;
        for (const KeyPress& press : c.presses)
            g_app->QueueKey(press);
        const std::string log = StdoutOf([] { g_app->Update(); });
        EXPECT_EQ(g_power, c.wantPower);
        EXPECT_EQ(g_weightR, c.wantR);
        EXPECT_EQ(g_app->countdown, c.restarts ? 19 : -1)
            << "set to 20 by a key that changes the glow, lowered in the same update";
        EXPECT_EQ(log.find("GL_VENDOR: ") != std::string::npos, c.reloads) << log;
        EXPECT_TRUE(g_app->frame.Keys().empty());
    }
    // S before any picture: the request is set and waits.
    g_snapshotRequested = false;
    g_app->countdown = -1;
    g_app->QueueKey({VK_KEY_S, 0, false});
    g_app->Update();
    EXPECT_TRUE(g_snapshotRequested);
    EXPECT_EQ(g_app->countdown, -1) << "a snapshot does not run the pass again";
    g_snapshotRequested = false;
    g_weightR = 1;
    g_power = 10;
}

namespace {

// What the keys change, read back after a frame.
struct KeyEffects {
    float r, g, b, power;
    bool fit;
    float zoom;
    int shown;      // the picture of the list shown
    int snapshots;  // files written
    int reloads;    // the driver read again in the frame
    bool fullScreen, paused, closing;
};

std::string Describe(const KeyEffects& e)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "R%g G%g B%g LEVEL=%g fit=%d zoom=%g shown=%d snapshots=%d reloads=%d "
                  "fullScreen=%d paused=%d closing=%d",
                  e.r, e.g, e.b, e.power, e.fit, e.zoom, e.shown, e.snapshots, e.reloads,
                  e.fullScreen, e.paused, e.closing);
    return text;
}

int SnapshotFiles(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string().rfind("snapshot", 0) == 0;
    return count;
}

// Serves what the workers read, as the frame loop would, until they rest.
void ServeReads()
{
    ServeLoadsUntilIdle();
}

// One frame, as the loop draws it when keys wait; the reads it asked for are served.
KeyEffects FrameEffects(WindowHandle handle, const std::string& folder)
{
    const std::string log = StdoutOf([] { g_window->OnPaint(); });
    ServeReads();
    g_app->snapshots->Finish();
    return KeyEffects{g_weightR, g_weightG, g_weightB, g_power,
                      g_app->view.State().fit, g_app->view.State().zoom, g_app->browser.Pictures().Shown(),
                      SnapshotFiles(folder), CountOf(log, "GL_VENDOR: "),
                      IsFullScreen(handle), g_paused, PumpMessages()};
}

}  // namespace

// The keys typed or held on the window of the started program.
class KeyTableTest : public PictureTest {
protected:
    // Holds the key (xdotool's name) until the window has queued its press and two repeats,
    // then lets it go; false when it could not.
    bool HoldPastTheRepeatDelay(const char* name, int virtualKey)
    {
        if (!HoldFocused(name, {virtualKey}))
            return false;
        for (int i = 0; i < 300 && QueuedKeyPresses(handle) < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PumpMessages();
        }
        return ReleaseKeys(handle, name, {virtualKey}) && QueuedKeyPresses(handle) >= 3;
    }
};

// Each key typed on the window acts once, through the window's intake and the update step,
// and changes nothing but its own effect.
TEST_F(KeyTableTest, EachKeyTypedOnTheWindowActsOnce)
{
    for (const char* name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(WriteCoordinatePicture(dir.File(name), 40, 30));
    ASSERT_NO_FATAL_FAILURE(StartUp());
    g_app->BrowseFiles({"a.png", "b.png", "c.png"});
    ServeReads();
    ASSERT_EQ(g_app->browser.Pictures().Shown(), 0);
    struct Case {
        const char* keys;  // xdotool names
        int presses;       // the modifiers xdotool presses with the key count too
        void (*expect)(KeyEffects& e);
    };
    // In order: each row starts where the row above left off.
    const Case cases[] = {
        {"F5", 1, [](KeyEffects& e) { e.reloads = 1; }},
        {"Left", 1, [](KeyEffects& e) { e.power += 1; }},
        {"Right", 1, [](KeyEffects& e) { e.power -= 1; }},
        {"1", 1, [](KeyEffects& e) { e.r = 0; }},
        {"2", 1, [](KeyEffects& e) { e.g = 0; }},
        {"3", 1, [](KeyEffects& e) { e.b = 1; }},
        {"s", 1, [](KeyEffects& e) { e.snapshots += 1; }},
        {"f", 1, [](KeyEffects& e) { e.fit = true; }},
        {"f", 1, [](KeyEffects& e) { e.fit = false; }},
        {"plus", 2, [](KeyEffects& e) { e.zoom = 1.5f; }},
        {"KP_Subtract", 1, [](KeyEffects& e) { e.zoom = 1.0f; }},
        {"equal", 1, [](KeyEffects& e) { e.zoom = 1.5f; }},
        {"minus", 1, [](KeyEffects& e) { e.zoom = 1.0f; }},
        {"KP_Add", 1, [](KeyEffects& e) { e.zoom = 1.5f; }},
        {"minus", 1, [](KeyEffects& e) { e.zoom = 1.0f; }},
        {"End", 1, [](KeyEffects& e) { e.shown = 2; }},
        {"Prior", 1, [](KeyEffects& e) { e.shown = 1; }},
        {"Home", 1, [](KeyEffects& e) { e.shown = 0; }},
        {"Next", 1, [](KeyEffects& e) { e.shown = 1; }},
        {"F11", 1, [](KeyEffects& e) { e.fullScreen = true; }},
        {"Escape", 1, [](KeyEffects& e) { e.fullScreen = false; }},
        {"space", 1, [](KeyEffects& e) { e.paused = true; }},
        {"Return", 1, [](KeyEffects& e) { e.paused = false; }},
    };
    g_weightR = 1;
    g_weightG = 1;
    g_weightB = 0;
    g_power = 10;
    KeyEffects want = FrameEffects(handle, dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        want.reloads = 0;
        c.expect(want);
        ASSERT_TRUE(TypeKeys(handle, c.keys, c.presses));
        EXPECT_EQ(Describe(FrameEffects(handle, dir.path())), Describe(want));
    }
}

// Q, Ctrl+Q, and Escape when not full screen ask the window to close; a held Escape in
// full screen only leaves it.
TEST_F(KeyTableTest, QuitKeysCloseTheWindowAndAHeldEscapeOnlyLeavesFullScreen)
{
    const struct {
        const char* keys;
        int presses;
    } quits[] = {{"Escape", 1}, {"q", 1}, {"ctrl+q", 2}};
    for (const auto& quit : quits) {
        SCOPED_TRACE(quit.keys);
        ASSERT_NO_FATAL_FAILURE(StartUp());
        EXPECT_FALSE(PumpMessages());
        ASSERT_TRUE(TypeKeys(handle, quit.keys, quit.presses));
        g_window->OnPaint();
        EXPECT_TRUE(PumpMessages());
        StopApplication(handle);
        ResetAppGlobals();
        CloseTestWindow(handle);
        handle = nullptr;
    }

#ifndef _WIN32
    // NOTE: under Wine a full-screen window does not keep the focus while xdotool holds a
    // key on it, so the held Escape is checked on X11 alone (a typed one leaving full screen
    // is checked with full screen itself, in the application tests).
    ASSERT_NO_FATAL_FAILURE(StartUp());
    ASSERT_TRUE(TypeKeys(handle, "F11", 1));
    g_window->OnPaint();
    ASSERT_TRUE(IsFullScreen(handle));
    ASSERT_TRUE(HoldPastTheRepeatDelay("Escape", VK_ESCAPE));
    g_window->OnPaint();
    EXPECT_FALSE(IsFullScreen(handle));
    EXPECT_FALSE(PumpMessages()) << "the repeats of the Escape that left full screen quit";
#endif
}

// A key held past the key-repeat delay: the update step gets the press and every repeat of
// a key that repeats, the press alone of one that acts once (the README's keys table).
TEST_F(KeyTableTest, HeldKeysRepeatWhereTheReadmeSays)
{
    ASSERT_NO_FATAL_FAILURE(StartUp());
    const struct {
        const char* name;  // xdotool's
        int virtualKey;
        bool repeats;
    } keys[] = {
        {"F5", VK_F5, false},       {"Left", VK_LEFT, true},     {"Right", VK_RIGHT, true},
        {"1", VK_KEY_1, false},     {"2", VK_KEY_2, false},      {"3", VK_KEY_3, false},
        {"s", VK_KEY_S, false},     {"f", VK_KEY_F, false},      {"Next", VK_NEXT, true},
        {"Prior", VK_PRIOR, true},  {"Home", VK_HOME, false},    {"End", VK_END, false},
        {"equal", VK_OEM_PLUS, true}, {"minus", VK_OEM_MINUS, true},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        ASSERT_TRUE(HoldPastTheRepeatDelay(key.name, key.virtualKey));
        const int presses = QueuedKeyPresses(handle);
        // Paused, the frame queues what the update step would act on, and acts on nothing.
        g_paused = true;
        g_window->OnPaint();
        EXPECT_EQ(int(g_app->frame.Keys().size()), key.repeats ? presses : 1);
        g_app->frame.Keys().clear();
        g_paused = false;
    }
}

// Keys the window takes while another window has the focus: the glow keys do nothing, the
// others act.
TEST_F(KeyTableTest, GlowKeysTakenInTheBackgroundDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartUp());
    g_weightR = 1;
    g_power = 10;
    ASSERT_TRUE(TypeKeys(handle, "F5 Left Right 1 2 3 s f space", 9));
    WindowHandle other = CreateAppWindow();
    ASSERT_NE(other, nullptr);
    ShowAppWindow(other);
    RunCommand("timeout 2 xdotool windowfocus --sync " + std::to_string(NativeWindowId(other)));
    for (int i = 0; i < 200 && IsForeground(handle); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PumpMessages();
    }
    const bool background = !IsForeground(handle);
    const std::string log = StdoutOf([] { g_window->OnPaint(); });
    CloseTestWindow(other);
    ASSERT_TRUE(background) << "the other window did not take the focus";
    EXPECT_EQ(CountOf(log, "GL_VENDOR: "), 0) << "F5 read the picture again";
    EXPECT_EQ(g_power, 10);
    EXPECT_EQ(g_weightR, 1);
    EXPECT_EQ(g_weightG, 1);
    EXPECT_EQ(g_weightB, 0);
    EXPECT_FALSE(g_snapshotRequested);
    EXPECT_TRUE(g_app->view.State().fit) << "F acts in the background";
    EXPECT_TRUE(g_paused) << "Space acts in the background";
}
