// The preview, run whole: a child that fills the given window, that no input closes, and that
// ends when its parent goes; and the preview switch without a window, which shows nothing.
#include <cstdio>
#include <string>

#include "animation/balls.h"
#include "host/saver_host.h"
#include "tests/support/scenario.h"

namespace {
// Milliseconds from one animation tick to the next; the expected tick counts below rest on it.
constexpr uint64_t TICK = 70;

// The handle goes into the line as a decimal number cut to 32 bits, since the switch grammar reads
// a hexadecimal ID as 0.
std::string Switch(const char* letter, HWND window) {
    char text[64];
    snprintf(text, sizeof text, "plivox.scr /%s %u", letter, (unsigned)(uintptr_t)window);
    return text;
}

class Preview : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        // The parent measures 252 - 100 = 152 by 162 - 50 = 112 pixels, the size the preview child
        // must take. The cursor starts inside it, at (150, 100).
        parent = HeadlessAddForeignWindow("SSDemoParent", "Display Properties", RECT{100, 50, 252, 162});
        HeadlessSetCursorPos(150, 100);
    }
    HWND parent = nullptr;
};

TEST_F(Preview, FillsItsParentSurvivesInputAndEndsWithIt) {
    // 353 ms, between tick 5 at 350 and tick 6 at 420. The five events fall at 353 to 357, so a
    // run that any of them closed would end long before the parent goes.
    const uint64_t at = 5 * TICK + 3;
    HeadlessScheduleKey(at, 'A', true);
    HeadlessScheduleButton(at + 1, HEADLESS_BUTTON_LEFT, true);
    HeadlessScheduleCursorMove(at + 2, 240, 150);
    HeadlessSchedulePowerBroadcast(at + 3, 4);
    HeadlessScheduleActivate(at + 4, parent);
    // 2110 ms is 10 ms after tick 30 at 2100, so the expected count does not hang on which of two
    // events at the same instant comes first.
    HeadlessScheduleWindowDestroy(30 * TICK + 10, parent);

    EXPECT_EQ(Run(Switch("p", parent).c_str()), 0);

    HeadlessWindowInfo window;
    // The record is read after the run, when no window is live any more.
    ASSERT_TRUE(HeadlessGetWindowRecord(SaverWindow(), &window));
    EXPECT_EQ(window.parent, parent);
    EXPECT_EQ(window.title, "Preview");
    EXPECT_EQ(window.className, "WindowsScreenSaverClass");
    DWORD style = 0, exStyle = 0;
    ASSERT_TRUE(CreatedStyles("WindowsScreenSaverClass", 0, &style, &exStyle));
    EXPECT_EQ(style, 0x52000000u);
    EXPECT_EQ(exStyle, 0u);
    EXPECT_EQ(window.role, BACKEND_ROLE_CHILD);
    // The child's rectangle is relative to its parent, so it starts at 0, 0 and not at the
    // parent's place on the screen.
    EXPECT_EQ(window.rect.left, 0);
    EXPECT_EQ(window.rect.top, 0);
    EXPECT_EQ(window.rect.right, 152);
    EXPECT_EQ(window.rect.bottom, 112);

    EXPECT_EQ(endMs, 30 * TICK + 10);
    EXPECT_EQ(animationState.tickCount, 30);
    EXPECT_EQ(CountCalls("SetForegroundWindow("), 0);
    EXPECT_EQ(CountCalls("FindWindowA("), 0);
    EXPECT_EQ(CountCalls("SetCursor("), 0);
    EXPECT_TRUE(HeadlessCursorShown());
    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
    EXPECT_EQ(HeadlessLiveTimerCount(), 0);
    EXPECT_EQ(gdiObjectsLeft, 5);
}

TEST_F(Preview, TheLetterLWorksTheSameAndACursorRequestGoesToTheDefault) {
    // The window is looked up inside the call, because it does not exist yet when the call is
    // scheduled.
    HeadlessScheduleCall(2 * TICK, [] { EXPECT_NE(SendMessageA(SaverWindow(), WM_SETCURSOR, 0, 0), -1); });
    HeadlessScheduleWindowDestroy(4 * TICK, parent);
    EXPECT_EQ(Run(Switch("l", parent).c_str()), 0);
    HeadlessWindowInfo window;
    ASSERT_TRUE(HeadlessGetWindowRecord(SaverWindow(), &window));
    EXPECT_EQ(window.parent, parent);
}

TEST_F(Preview, HelpAndContextMenuGoToTheParentAndAreAnswered1) {
    HeadlessScheduleCall(TICK, [] {
        EXPECT_EQ(SendMessageA(SaverWindow(), WM_HELP, 7, 0x1234), 1);
        EXPECT_EQ(SendMessageA(SaverWindow(), WM_CONTEXTMENU, 8, 0x5678), 1);
    });
    HeadlessScheduleWindowDestroy(2 * TICK, parent);
    Run(Switch("p", parent).c_str());
    char help[80], menu[80];
    // The parent's handle stands where the sent message had 7 or 8, while the second parameter
    // arrives unchanged. The differing values keep the two posts apart.
    snprintf(help, sizeof help, "PostMessageA(0x%x, 0x53, 0x%x, 0x1234)", (unsigned)(uintptr_t)parent,
             (unsigned)(uintptr_t)parent);
    snprintf(menu, sizeof menu, "PostMessageA(0x%x, 0x7b, 0x%x, 0x5678)", (unsigned)(uintptr_t)parent,
             (unsigned)(uintptr_t)parent);
    EXPECT_EQ(CountCalls(help), 1);
    EXPECT_EQ(CountCalls(menu), 1);
}

TEST_F(Preview, APreviewParentThatIsNoWindowEndsAtOnce) {
    EXPECT_EQ(Run("plivox.scr /p 987654"), 0);
    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
    EXPECT_EQ(animationState.tickCount, 0);
}

// A preview switch without a usable parent (no number, 0, no digits, or a hexadecimal ID that
// the grammar reads as 0) shows nothing: no window, no class, no running state, no search for a
// running saver; the exit code is 0.
TEST_F(Preview, WithoutAParentWindowItShowsNothingAndEndsWith0) {
    for (const char* line : {"plivox.scr /p", "plivox.scr /p 0", "plivox.scr /p abc", "plivox.scr /p 0x1e00003",
                             "plivox.scr /l", "plivox.scr /P: :"}) {
        SCOPED_TRACE(line);
        // SetUp runs once for the whole test, so each line needs its own reset and settings, or
        // calls logged for one line would count against the next.
        HeadlessReset();
        HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
        HeadlessSetRegistryDword("Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
        HeadlessInstallPasswordVerifier([](HWND) { return TRUE; });
        // Ends a run that wrongly starts the saver at 700 ms, which the check for an end time of 0
        // then reports.
        HeadlessScheduleCloseRequest(10 * TICK);
        EXPECT_EQ(Run(line), 0);
        EXPECT_EQ(endMs, 0u);
        EXPECT_TRUE(HeadlessCreatedWindows().empty());
        EXPECT_EQ(CountCalls("RegisterClassA("), 0);
        EXPECT_EQ(CountCalls("FindWindowA("), 0);
        EXPECT_EQ(CountCalls("SystemParametersInfoA("), 0);
        EXPECT_EQ(CountCalls("LoadLibraryA("), 0);
    }
}

}  // namespace
