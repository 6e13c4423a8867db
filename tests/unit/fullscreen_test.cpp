// The full-screen saver on the NT family, run whole: its window, the animation, and which input
// closes it.
#include <cstdio>
#include <functional>

#include "animation/balls.h"
#include "host/saver_host.h"
#include "tests/support/scenario.h"

namespace {
// Schedules timed input on the headless bench, runs the whole saver with /s, then checks when it
// ended and what it did. Input has to be scheduled before Run, which returns once the saver has
// closed; endMs then shows which event closed it. The animation ticks every 70 ms, so n * TICK + 5
// falls just after tick n. Most results are read after the run, while whatever needs the live
// window goes into a scheduled call.
constexpr uint64_t TICK = 70;
// A key late in the run ends every scenario that input alone does not end.
constexpr uint64_t LATE_KEY = 100 * TICK + 5;

class FullScreen : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        HeadlessSetScreenSize(800, 600);
        // The movement cases measure from this position, so their coordinates depend on it.
        HeadlessSetCursorPos(400, 300);
    }
    // Runs "/s" with the given input at tick 10 and a key at LATE_KEY; true when the saver
    // closed before the late key.
    bool ClosedBy(const std::function<void(uint64_t at)>& input) {
        input(10 * TICK + 5);
        HeadlessScheduleKey(LATE_KEY, 'Q', true);
        EXPECT_EQ(Run("plivox.scr /s"), 0);
        // The late key comes at 7005 ms. An earlier end can only be due to the input under test,
        // given at 705 ms.
        return endMs < LATE_KEY;
    }
};

TEST_F(FullScreen, CoversTheScreenAnimatesAndEndsAtAKey) {
    HeadlessScheduleKey(20 * TICK + 5, VK_SPACE, true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);

    HeadlessWindowInfo window;
    ASSERT_TRUE(HeadlessGetWindowRecord(SaverWindow(), &window));
    EXPECT_EQ(window.className, "WindowsScreenSaverClass");
    EXPECT_EQ(window.title, "Screen Saver");
    DWORD style = 0, exStyle = 0;
    ASSERT_TRUE(CreatedStyles("WindowsScreenSaverClass", 0, &style, &exStyle));
    EXPECT_EQ(style, 0x96000000u);
    EXPECT_EQ(exStyle, (DWORD)WS_EX_TOPMOST);
    EXPECT_EQ(window.role, BACKEND_ROLE_FULL_SCREEN);
    EXPECT_EQ(window.rect.left, 0);
    EXPECT_EQ(window.rect.top, 0);
    EXPECT_EQ(window.rect.right, 800);
    EXPECT_EQ(window.rect.bottom, 600);
    EXPECT_FALSE(window.alive);
    EXPECT_EQ(HeadlessCreatedWindows().size(), 1u);

    // The first erase, then one frame per tick until the key, whose close request ends the run.
    EXPECT_EQ(animationState.tickCount, 20);
    EXPECT_EQ(HeadlessPresentCount(SaverWindow()), 21);
    // The key comes at 1405 ms, after tick 20 at 1400, so the saver has to be gone before tick 21
    // at 1470.
    EXPECT_LT(endMs, 21 * TICK);
    EXPECT_EQ(CountCalls("SetForegroundWindow("), 1);
    // Equal counts mean that each SetCursor call passed a null cursor. They would also match with
    // no calls, so the next line checks the cursor itself.
    EXPECT_EQ(CountCalls("SetCursor(0x0)"), CountCalls("SetCursor("));
    EXPECT_FALSE(HeadlessCursorShown());

    // Nothing of the run is left behind, and the NT family never touches the running state.
    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
    EXPECT_EQ(HeadlessLiveTimerCount(), 0);
    EXPECT_EQ(gdiObjectsLeft, 5);
    EXPECT_EQ(HeadlessLiveHeapBlockCount(), 0);
    EXPECT_EQ(CountCalls("SystemParametersInfoA("), 0);
    EXPECT_EQ(CountCalls("LoadLibraryA("), 0);
    EXPECT_EQ(CountCalls("RegisterWindowMessageA("), 0);
    EXPECT_EQ(CountCalls("RegOpenKeyA("), 0);
}

TEST_F(FullScreen, TheFirstTickMovesEveryBallOneStepFromTheCornerAfterItsSpeedStep) {
    HeadlessScheduleKey(TICK + 5, 'Q', true);
    Run("plivox.scr /s");
    // Asserted first because the comparisons below hold for one step only; after a second tick x
    // would no longer equal dx.
    ASSERT_EQ(animationState.tickCount, 1);
    for (const Ball& ball : balls) {
        // Started at (0, 0) with dx = dy = speed; the speed stepped (tick count 0), then it moved.
        EXPECT_EQ(ball.x, ball.dx);
        EXPECT_EQ(ball.y, ball.dy);
        // dx still holds the starting speed. A start of 7 gives x = y = 7 and speed 8, while a
        // start of 15 or 16 brings the speed back to 1.
        EXPECT_EQ(ball.speed, ball.dx == 15 || ball.dx == 16 ? 1 : ball.dx + 1);
    }
}

struct InputCase {
    const char* what;
    std::function<void(uint64_t)> input;
    bool closes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in InputCase's namespace.
// Without it a parameter would be printed as raw bytes.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.what; }

// The movement cases bracket the limit, which is the sum of both axes' distances from (400, 300):
// 2 + 2 and 3 + 1 keep the saver running, 3 + 2 and 0 + 5 close it.
const InputCase inputCases[] = {
    {"key down", [](uint64_t at) { HeadlessScheduleKey(at, 'A', true); }, true},
    {"key with Alt", [](uint64_t at) { HeadlessScheduleKey(at, VK_MENU, true, true); }, true},
    {"left button", [](uint64_t at) { HeadlessScheduleButton(at, HEADLESS_BUTTON_LEFT, true); }, true},
    {"right button", [](uint64_t at) { HeadlessScheduleButton(at, HEADLESS_BUTTON_RIGHT, true); }, true},
    {"middle button", [](uint64_t at) { HeadlessScheduleButton(at, HEADLESS_BUTTON_MIDDLE, true); }, true},
    {"another program activated", [](uint64_t at) {
         // The other window is made when the input is scheduled, before the saver starts; only the
         // activation waits until the given time.
         HeadlessScheduleActivate(at, HeadlessAddForeignWindow("Other", "Other", RECT{0, 0, 10, 10}));
     }, true},
    {"critical resume", [](uint64_t at) { HeadlessSchedulePower(at, PWR_CRITICALRESUME); }, true},
    {"power broadcast 0", [](uint64_t at) { HeadlessSchedulePowerBroadcast(at, 0); }, true},
    {"power broadcast 7", [](uint64_t at) { HeadlessSchedulePowerBroadcast(at, 7); }, true},
    {"power broadcast 0x8013", [](uint64_t at) { HeadlessSchedulePowerBroadcast(at, 0x8013); }, true},
    {"4 pixels in all", [](uint64_t at) { HeadlessScheduleCursorMove(at, 402, 302); }, false},
    {"4 pixels up and left", [](uint64_t at) { HeadlessScheduleCursorMove(at, 397, 299); }, false},
    {"5 pixels in all", [](uint64_t at) { HeadlessScheduleCursorMove(at, 403, 302); }, true},
    {"5 pixels on one axis", [](uint64_t at) { HeadlessScheduleCursorMove(at, 400, 295); }, true},
    {"five 1-pixel moves", [](uint64_t at) {
         // No single move exceeds one pixel, so closing shows that the distance counts from the
         // start and not from the previous position.
         for (int i = 1; i <= 5; i++) HeadlessScheduleCursorMove(at + i, 400 + i, 300);
     }, true},
    {"key release", [](uint64_t at) { HeadlessScheduleKey(at, 'A', false); }, false},
    {"character", [](uint64_t at) { HeadlessScheduleChar(at, 'a'); }, false},
    {"wheel", [](uint64_t at) { HeadlessScheduleWheel(at, -120); }, false},
    {"button release", [](uint64_t at) { HeadlessScheduleButton(at, HEADLESS_BUTTON_LEFT, false); }, false},
    {"our own activation", [](uint64_t at) { HeadlessScheduleCall(at, [] { SendMessageA(SaverWindow(), WM_ACTIVATEAPP, 1, 0); }); }, false},
    {"power suspend request", [](uint64_t at) { HeadlessSchedulePower(at, PWR_SUSPENDREQUEST); }, false},
    {"power suspend resume", [](uint64_t at) { HeadlessSchedulePower(at, PWR_SUSPENDRESUME); }, false},
};

class FullScreenInput : public FullScreen, public ::testing::WithParamInterface<InputCase> {};

TEST_P(FullScreenInput, ClosesOrNot) {
    // A case that should not close still ends, through the late key, and ClosedBy then returns
    // false.
    EXPECT_EQ(ClosedBy(GetParam().input), GetParam().closes) << GetParam().what;
    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
}

// By default the tests are named by their index in the array, so a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Events, FullScreenInput, ::testing::ValuesIn(inputCases));

TEST_F(FullScreen, SmallMovesAddUpFromTheStartPosition) {
    // Four 1-pixel moves leave it running; the fifth, 5 pixels from the start, closes it.
    for (int i = 1; i <= 5; i++) HeadlessScheduleCursorMove(i * 10 * TICK, 400 + i, 300);
    HeadlessScheduleKey(LATE_KEY, 'Q', true);
    Run("plivox.scr /s");
    // The fifth move comes at 50 * 70 = 3500 ms, so the end must lie between that and the next
    // tick at 3570, long before the late key.
    EXPECT_GE(endMs, 50 * TICK);
    EXPECT_LT(endMs, 51 * TICK);
}

TEST_F(FullScreen, TheCursorIsHiddenAtEveryCursorRequest) {
    HeadlessScheduleCursorMove(5 * TICK, 401, 300);
    // Sent from inside the run because the window must be alive to answer. The move before it is
    // one pixel, too little to close the saver.
    HeadlessScheduleCall(6 * TICK, [] { EXPECT_EQ(SendMessageA(SaverWindow(), WM_SETCURSOR, 0, 0), -1); });
    HeadlessScheduleKey(10 * TICK, 'Q', true);
    Run("plivox.scr /s");
    EXPECT_FALSE(HeadlessCursorShown());
    EXPECT_EQ(CountCalls("LoadCursorA("), 0);
}

TEST_F(FullScreen, AnyTimerIdentifierIsATickAndPaintingIsLeftToTheDefault) {
    // At 35 ms the saver's own timer has not fired yet, and the key follows 1 ms later. The single
    // tick counted below can therefore only come from the message with identifier 42.
    HeadlessScheduleCall(TICK / 2, [] {
        SendMessageA(SaverWindow(), WM_TIMER, 42, 0);
        SendMessageA(SaverWindow(), WM_PAINT, 0, 0);
    });
    HeadlessScheduleKey(TICK / 2 + 1, 'Q', true);
    Run("plivox.scr /s");
    EXPECT_EQ(animationState.tickCount, 1);
    char expected[64];
    // Built after the run, when the saver's window handle is known. The identifier must be 1, the
    // saver's own timer, and not the 42 sent above.
    snprintf(expected, sizeof expected, "KillTimer(0x%x, 1)", (unsigned)(uintptr_t)SaverWindow());
    ASSERT_EQ(CountCalls("KillTimer("), 1);
    EXPECT_EQ(CallsTo("KillTimer(").front(), expected);
    EXPECT_EQ(HeadlessLiveTimerCount(), 0);
}

TEST_F(FullScreen, TheTickCounterWrapsAfterFourMillion) {
    animationState.tickCount = 0;
    // Set during the run, before the first tick at 70 ms. The key at 215 ms lets three ticks pass:
    // 3,999,999 becomes 4,000,000, then 0, then 1, so 4,000,000 itself is still a value in use.
    HeadlessScheduleCall(TICK / 2, [] { animationState.tickCount = 4000000 - 1; });
    HeadlessScheduleKey(3 * TICK + 5, 'Q', true);
    Run("plivox.scr /s");
    // Ticks 1 and 2 saw 3,999,999 and 4,000,000; tick 3 saw 0 again.
    EXPECT_EQ(animationState.tickCount, 1);
}
}  // namespace
