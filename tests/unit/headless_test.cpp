// The headless bench: scheduled input turned into messages, activation, the virtual clock and
// its listeners, modal pumping, foreign windows, and whole runs within a time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/headless.h"
#include "tests/support/scenario.h"

namespace {
// The tests drive a simulated desktop by scheduling input at virtual times and judge it by what a
// recording window procedure was sent. HeadlessTest registers that procedure, tests create windows
// of its class and pump, and Matching picks the messages of interest out of the shared list
// received. The last two tests use the Scenario fixture instead and run the whole program under a
// time limit. In all of them events have to be scheduled before the pump, clock step or run that
// is to deliver them.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    uint64_t atMs;
};

// In order of arrival. SetUp and Create both clear it, so a test sees only what came after its
// last window was made.
std::vector<Received> received;
// An optional hook that lets a test act from inside a window procedure. It may hold references to
// a test's locals, so it must not outlive that test.
std::function<void(HWND, UINT)> onMessage;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Painting messages are left out so that positions and counts in received do not depend on
    // when a window is redrawn.
    if (message != WM_PAINT && message != WM_ERASEBKGND) {
        received.push_back({window, message, wParam, lParam, HeadlessNowMs()});
    }
    // The message is recorded before the hook runs, so whatever a pump inside the hook dispatches
    // follows it in received.
    if (onMessage) onMessage(window, message);
    return DefWindowProcA(window, message, wParam, lParam);
}

class HeadlessTest : public ::testing::Test {
protected:
    // Also called by hand between the rows of a table, so it has to bring everything back to the
    // start. The reset comes before the registration because registering the same class name twice
    // would fail.
    void SetUp() override {
        HeadlessReset();
        received.clear();
        onMessage = nullptr;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "BenchClass";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    void TearDown() override { onMessage = nullptr; }

    HWND Create(int x, int y, int width, int height, HWND parent = nullptr, DWORD style = WS_POPUP | WS_VISIBLE) {
        HWND window = CreateWindowExA(0, "BenchClass", "", style, x, y, width, height, parent, nullptr, nullptr,
                                      nullptr);
        // Drops the messages sent while the window was made. A test that creates a second window
        // also loses what the first had recorded until then.
        received.clear();
        return window;
    }

    // Returns copies, earliest first, so the result stays valid when received grows or is cleared.
    std::vector<Received> Matching(UINT message) {
        std::vector<Received> found;
        for (const Received& entry : received) {
            if (entry.message == message) found.push_back(entry);
        }
        return found;
    }
};

TEST_F(HeadlessTest, ScheduledInputArrivesAsTheMessagesOfItsKind) {
    struct Case {
        const char* name;
        // Takes the virtual time at which the event is due; the test expects the message to be
        // stamped with that same time.
        std::function<void(uint64_t)> schedule;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;  // -1: not compared
    };
    // Button messages carry client coordinates and the wheel carries screen coordinates: with the
    // window at 10,20 and the cursor at 25,45, a button gives 15,25 and the wheel 25,45. In the
    // key rows 1 is the repeat count and bit 29 says that Alt is held.
    const Case cases[] = {
        {"key down", [](uint64_t t) { HeadlessScheduleKey(t, 'A', true); }, WM_KEYDOWN, 'A', 1},
        {"key up", [](uint64_t t) { HeadlessScheduleKey(t, 'A', false); }, WM_KEYUP, 'A', -1},
        {"alt key down", [](uint64_t t) { HeadlessScheduleKey(t, 'X', true, true); }, WM_SYSKEYDOWN, 'X',
         1 | (1 << 29)},
        {"alt key up", [](uint64_t t) { HeadlessScheduleKey(t, 'X', false, true); }, WM_SYSKEYUP, 'X', -1},
        {"character", [](uint64_t t) { HeadlessScheduleChar(t, 'z'); }, WM_CHAR, 'z', -1},
        {"left button", [](uint64_t t) { HeadlessScheduleButton(t, HEADLESS_BUTTON_LEFT, true); }, WM_LBUTTONDOWN,
         MK_LBUTTON, MAKELPARAM(15, 25)},
        {"right button up", [](uint64_t t) { HeadlessScheduleButton(t, HEADLESS_BUTTON_RIGHT, false); },
         WM_RBUTTONUP, 0, MAKELPARAM(15, 25)},
        {"middle button", [](uint64_t t) { HeadlessScheduleButton(t, HEADLESS_BUTTON_MIDDLE, true); },
         WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(15, 25)},
        {"wheel", [](uint64_t t) { HeadlessScheduleWheel(t, -WHEEL_DELTA); }, WM_MOUSEWHEEL,
         MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA), MAKELPARAM(25, 45)},
        {"power", [](uint64_t t) { HeadlessSchedulePower(t, PWR_CRITICALRESUME); }, WM_POWER, PWR_CRITICALRESUME, 0},
        {"power broadcast", [](uint64_t t) { HeadlessSchedulePowerBroadcast(t, 4); }, WM_POWERBROADCAST, 4, 0},
        {"registered message",
         [](uint64_t t) { HeadlessScheduleRegisteredMessage(t, "QueryCancelAutoPlay", 0, 0); },
         RegisterWindowMessageA("QueryCancelAutoPlay"), 0, 0},
        {"close request", [](uint64_t t) { HeadlessScheduleCloseRequest(t); }, WM_CLOSE, 0, 0},
    };
    for (const Case& entry : cases) {
        // Each row needs its own bench: after one row the clock stands at 1000, past the 300 at
        // which the next row's event is due.
        SetUp();
        HWND window = Create(10, 20, 100, 100);
        HeadlessSetCursorPos(25, 45);
        entry.schedule(300);
        HeadlessPumpMessages(1000);
        std::vector<Received> found = Matching(entry.message);
        ASSERT_EQ(found.size(), 1u) << entry.name;
        EXPECT_EQ(found[0].window, window) << entry.name;
        EXPECT_EQ(found[0].atMs, 300u) << entry.name;
        EXPECT_EQ(found[0].wParam, entry.wParam) << entry.name;
        if (entry.lParam != -1) {
            EXPECT_EQ(found[0].lParam, entry.lParam) << entry.name;
        }
    }
}

TEST_F(HeadlessTest, CursorMovesReachTheWindowUnderTheCursorAfterSetCursor) {
    HeadlessAddForeignWindow("Host", "", RECT{0, 0, 640, 480});
    HWND outer = Create(100, 100, 200, 200);
    HWND inner = Create(50, 60, 40, 40, outer, WS_CHILD | WS_VISIBLE);
    received.clear();
    HeadlessScheduleCursorMove(10, 160, 170);  // inside inner
    HeadlessScheduleCursorMove(20, 120, 110);  // outer only
    HeadlessScheduleCursorMove(30, 5, 5);      // the foreign host: nothing for us
    HeadlessPumpMessages(100);
    std::vector<std::pair<HWND, UINT>> order;
    for (const Received& entry : received) order.emplace_back(entry.window, entry.message);
    // The child's WM_SETCURSOR goes on to its parent first, as DefWindowProcA passes it.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{inner, WM_SETCURSOR},
                                                          {outer, WM_SETCURSOR},
                                                          {inner, WM_MOUSEMOVE},
                                                          {outer, WM_SETCURSOR},
                                                          {outer, WM_MOUSEMOVE}}));
    // Each position is relative to the window that gets the move. The child's screen origin is 100
    // + 50, 100 + 60, that is 150,160, so 160,170 becomes 10,10; in outer, at 100,100, the point
    // 120,110 becomes 20,10.
    EXPECT_EQ(Matching(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(10, 10));
    EXPECT_EQ(Matching(WM_MOUSEMOVE)[1].lParam, MAKELPARAM(20, 10));
    // The cursor itself follows the last move too, although no window of ours heard of it.
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 5);
    EXPECT_EQ(cursor.y, 5);
}

TEST_F(HeadlessTest, ActivationBetweenProgramsSendsActivateApp) {
    HWND other = HeadlessAddForeignWindow("Other", "Another program", RECT{0, 0, 50, 50});
    HWND window = Create(0, 0, 100, 100);
    HWND child = Create(0, 0, 10, 10, window, WS_CHILD | WS_VISIBLE);
    // The first of the three expected activations, at time 0, comes from here, since Create has
    // cleared what came before. Activating the child activates its top-level window, which is the
    // one that gets the message.
    ASSERT_TRUE(SetForegroundWindow(child));
    EXPECT_EQ(GetForegroundWindow(), window) << "the foreground is a top-level window";
    HeadlessScheduleActivate(100, other);
    HeadlessScheduleKey(150, 'K', true);  // another program has the keyboard
    HeadlessScheduleActivate(200, window);
    HeadlessScheduleActivate(300, child);  // within us: no message
    HeadlessPumpMessages(1000);
    std::vector<Received> activations = Matching(WM_ACTIVATEAPP);
    ASSERT_EQ(activations.size(), 3u);
    EXPECT_EQ(activations[0].wParam, 1u);
    EXPECT_EQ(activations[0].atMs, 0u);
    EXPECT_EQ(activations[1].wParam, 0u);
    EXPECT_EQ(activations[1].atMs, 100u);
    EXPECT_EQ(activations[2].wParam, 1u);
    for (const Received& entry : activations) EXPECT_EQ(entry.window, window);
    // The key pressed at 150 is dropped, not kept until our window is active again at 200.
    EXPECT_TRUE(Matching(WM_KEYDOWN).empty());
}

// HearClock is a plain function without state of its own, so the times it hears go here; the test
// clears the list before it registers.
std::vector<uint64_t> heard;
void HearClock(uint64_t nowMs) { heard.push_back(nowMs); }

TEST_F(HeadlessTest, TimersFireOnTheVirtualClockAsFastAsTheWorkAllows) {
    heard.clear();
    HeadlessOnClockAdvance(HearClock);
    HeadlessOnClockAdvance(HearClock);  // registered once
    HWND window = Create(0, 0, 10, 10);
    ASSERT_EQ(SetTimer(window, 1, 70, nullptr), 1u);
    HeadlessScheduleKey(HeadlessTickTime(3), 'A', true);
    HeadlessPumpMessages(HeadlessTickTime(1000));
    std::vector<Received> ticks = Matching(WM_TIMER);
    ASSERT_EQ(ticks.size(), 1000u);
    for (size_t i = 0; i < ticks.size(); i++) ASSERT_EQ(ticks[i].atMs, HeadlessTickTime((int)i + 1));
    // An event at a tick's time arrives just before that tick (and the character the pump's
    // TranslateMessage makes of it, too).
    ASSERT_GE(received.size(), 5u);
    // Entries 0 and 1 are the first two ticks, so the key set for the time of tick 3 takes entries
    // 2 and 3 and the tick itself comes fourth in the list, at 4.
    EXPECT_EQ(received[2].message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(received[3].message, (UINT)WM_CHAR);
    EXPECT_EQ(received[4].message, (UINT)WM_TIMER);
    EXPECT_EQ(received[4].atMs, HeadlessTickTime(3));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), HeadlessTickTime(1000));
    // A single entry for tick 5 shows that the second registration of HearClock was ignored; two
    // listeners would have left two.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), HeadlessTickTime(5)), 1);
}

TEST_F(HeadlessTest, AModalPumpInsideAMessageDispatchesEveryWindowsTimersAndInput) {
    HWND window = Create(0, 0, 10, 10);
    HWND second = Create(20, 0, 10, 10);
    SetTimer(window, 1, 100, nullptr);
    SetTimer(second, 7, 100, nullptr);
    int nested = 0;
    onMessage = [&nested](HWND, UINT message) {
        // The counter lets only the first WM_USER start a pump. This one runs inside the dispatch
        // of the outer pump, as a modal dialog's loop does.
        if (message == WM_USER && nested++ == 0) HeadlessPumpMessages(1000);
    };
    HeadlessScheduleKey(450, 'B', true);
    PostMessageA(window, WM_USER, 0, 0);
    HeadlessPumpMessages(10);
    // The outer pump was asked for 10 ms only, but the nested one has moved the shared clock on to
    // 1000. In that time two timers of 100 ms give 10 ticks each, hence the 20 below.
    EXPECT_EQ(HeadlessNowMs(), 1000u);
    EXPECT_EQ(Matching(WM_TIMER).size(), 20u);
    EXPECT_EQ(Matching(WM_KEYDOWN).size(), 1u);

    // A quit request ends the pump and stays for the loop around it.
    PostQuitMessage(4);
    HeadlessPumpMessages(1000);
    EXPECT_EQ(HeadlessNowMs(), 1000u);
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and gives the code of PostQuitMessage in wParam.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(HeadlessTest, PresentedPixelsAndMessageBoxesAreRecorded) {
    HWND window = Create(0, 0, 4, 3);
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT rect{1, 1, 3, 2};
    FillRect(dc, &rect, brush);
    ReleaseDC(window, dc);
    DeleteObject(brush);
    EXPECT_GE(HeadlessPresentCount(window), 1);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(HeadlessShownPixels(window, &pixels, &width, &height));
    ASSERT_EQ(width * height, 12);
    // Rows are 4 pixels wide, so 1 * 4 + 1 is column 1 of row 1. FillRect leaves out the right and
    // bottom edges, so {1, 1, 3, 2} covers columns 1 and 2 of that row alone. Shown pixels are
    // 0xRRGGBB, whereas a COLORREF has red in its low byte: the brush's value is 0x563412.
    EXPECT_EQ(pixels[1 * 4 + 1], 0x123456u);
    EXPECT_EQ(pixels[1 * 4 + 2], 0x123456u);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(MessageBoxA(window, "No available timer!", "plivox", MB_OK), IDOK);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].owner, window);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, "No available timer!");
    EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "plivox");
    DestroyWindow(window);
    // The size pointers may be null when only the pixels are wanted.
    EXPECT_TRUE(HeadlessShownPixels(window, &pixels, nullptr, nullptr)) << "kept after the window is gone";
}

TEST_F(HeadlessTest, ScreenSizeAndForeignSaverAreVisibleToTheLayer) {
    HeadlessSetScreenSize(1920, 1080);
    RECT screen;
    // The context of no window is that of the whole screen, so its clip box gives the screen's
    // size.
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetClipBox(dc, &screen), SIMPLEREGION);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(screen.right, 1920);
    EXPECT_EQ(screen.bottom, 1080);
    HWND saver = HeadlessAddRunningSaver();
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", "Screen Saver"), saver);
    HeadlessScheduleWindowDestroy(5, saver);
    // Moving the clock is enough to carry out the scheduled destruction; no message pump is
    // needed.
    HeadlessAdvanceClock(5);
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", "Screen Saver"), nullptr);
}

class HeadlessRunTest : public Scenario {};

TEST_F(HeadlessRunTest, TheTimeLimitEndsARunThatNeverEnds) {
    // A preview of a window that never goes.
    HWND host = HeadlessAddForeignWindow("Host", "", RECT{0, 0, 152, 112});
    HeadlessSetCommandLine(("plivox.scr /p " + std::to_string((uintptr_t)host)).c_str());
    EXPECT_EQ(HeadlessRunWinMain(5000), 0);
    EXPECT_TRUE(HeadlessTimedOut());
    EXPECT_EQ(HeadlessNowMs(), 5000u);
    // At 70 ms a tick, 5000 ms hold 71 ticks, so the preview has to present on nearly every one.
    EXPECT_GE(HeadlessPresentCount(SaverWindow()), 70);
}

TEST_F(HeadlessRunTest, CountsAreBackToZeroAfterARunThatEnds) {
    // The password path of this family is taken on purpose: it opens a registry key, loads a
    // component and pumps messages inside a call, so the counts below have something to bring back
    // to zero.
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    HeadlessSetRegistryDword("Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
    HeadlessInstallPasswordVerifier([](HWND) {
        HeadlessPumpMessages(500);
        return TRUE;
    });
    HeadlessScheduleKey(HeadlessTickTime(20), VK_SPACE, true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    // Checked apart from the result, because a run cut off by the time limit also returns 0, as
    // the test above shows.
    EXPECT_FALSE(HeadlessTimedOut());
    EXPECT_EQ(HeadlessVerifierCalls().size(), 1u);
    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
    EXPECT_EQ(HeadlessLiveTimerCount(), 0);
    EXPECT_EQ(HeadlessLoadedComponentCount(), 0);
    EXPECT_EQ(HeadlessOpenRegistryKeyCount(), 0);
    EXPECT_FALSE(HeadlessScreenSaverRunning());
}
}  // namespace
