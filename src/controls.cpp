// The update step: its key queue (CLumaApp::QueueKey, ApplyKeys) and F5's reload (ReloadPicture).
#include "src/app.h"
#include "src/globals.h"
#include "src/glhelp.h"
#include "src/keys.h"
#include "src/platform/window_thread.h"
#include "src/wallpaper.h"
#include "src/window_handlers.h"

namespace {

// The settings the glow is made from.
struct GlowSettings {
    float r, g, b, power;
    bool operator==(const GlowSettings& other) const
    {
        return r == other.r && g == other.g && b == other.b && power == other.power;
    }
};

GlowSettings CurrentGlow()
{
    return GlowSettings{g_weightR, g_weightG, g_weightB, g_power};
}

}  // namespace

void CLumaApp::ReloadPicture()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    Reload(viewWidth, viewHeight);
    // The neighbours read ahead may have changed as well, and the folder with them.
    browser.ForgetAhead();
    browser.ReadAheadDue();
    RelistFolder();
}

void CLumaApp::QueueKey(const KeyPress& press)
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    // The window keeps a foreground-only key out as it takes the press (CWin::TakeKeys).
    const KeyRow* row = FindKey(press.virtualKey);
    if (!row || row->intake == KeyIntake::Window || !TakesPress(*row, press, true))
        return;
    frame.Keys().push_back(press);
}

bool CLumaApp::ApplyKeys()
{
    LockGuard lock(g_appLock);
    ASSERT_WINDOW_THREAD();
    if (frame.Keys().empty())
        return false;
    const GlowSettings before = CurrentGlow();
    while (!frame.Keys().empty()) {
        const KeyPress press = frame.Keys().front();
        frame.Keys().pop_front();
        if (const KeyRow* row = FindKey(press.virtualKey))
            row->act(*this, press);
    }
    // Only a new glow needs the processor-side pass again; fit, snapshot and a reload
    // (which sets the countdown itself) leave it as it is.
    if (!g_hasShaders && !(CurrentGlow() == before))
        countdown = 20;
    UpdateTitle(hwnd);
    Invalidate();
    return true;
}
