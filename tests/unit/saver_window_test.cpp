// The saver window's life around its animation: a single full-screen instance, a refused
// creation without a timer, and the fault guard of the entry routine on the main thread and on
// another.
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "animation/balls.h"
#include "host/fault_guard.h"
#include "host/saver_host.h"
#include "tests/support/scenario.h"

namespace {
constexpr uint64_t TICK = 70;

class SaverWindowTest : public Scenario {};

TEST_F(SaverWindowTest, AFullScreenStartBringsARunningSaverForwardAndEnds) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    HWND running = HeadlessAddRunningSaver();
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    EXPECT_EQ(HeadlessForegroundWindow(), running);
    EXPECT_TRUE(HeadlessCreatedWindows().empty());
    EXPECT_EQ(CountCalls("RegisterClassA("), 0);
    EXPECT_EQ(CountCalls("SystemParametersInfoA("), 0);
    EXPECT_EQ(CountCalls("LoadLibraryA("), 0);
    EXPECT_EQ(endMs, 0u);
}

TEST_F(SaverWindowTest, APreviewRunsWhileAFullScreenSaverRuns) {
    HeadlessAddRunningSaver();
    HWND parent = HeadlessAddForeignWindow("Parent", "Parent", RECT{0, 0, 100, 80});
    HeadlessScheduleWindowDestroy(5 * TICK + 1, parent);
    char line[64];
    snprintf(line, sizeof line, "plivox.scr /p %u", (unsigned)(uintptr_t)parent);
    EXPECT_EQ(Run(line), 0);
    EXPECT_EQ(HeadlessCreatedWindows().size(), 1u);
    EXPECT_EQ(animationState.tickCount, 5);
    EXPECT_EQ(CountCalls("FindWindowA("), 0);
}

TEST_F(SaverWindowTest, WithoutATimerTheCreationIsRefusedWithAMessageBox) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    FailSetTimer(true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);

    std::vector<HeadlessMessageBox> boxes = HeadlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No available timer!");
    EXPECT_EQ(boxes[0].caption, "plivox");
    EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
    EXPECT_NE(boxes[0].owner, nullptr);

    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
    EXPECT_EQ(CountCalls("GetMessageA("), 0);
    EXPECT_EQ(CountCalls("LoadBitmapA("), 0);
    EXPECT_EQ(CountCalls("FindResourceA("), 0);
    std::vector<std::string> running = CallsTo("SystemParametersInfoA(");
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0], "SystemParametersInfoA(97, 1, out, 0)");
    EXPECT_EQ(running[1], "SystemParametersInfoA(97, 0, out, 0)");
    EXPECT_FALSE(HeadlessScreenSaverRunning());
    // The refused window's destruction posts the quit message; nothing else is left.
    EXPECT_EQ(HeadlessLiveTimerCount(), 0);
    EXPECT_EQ(gdiObjectsLeft, 0);
}

// The message box is a dialog that stays up until it is answered: centred, top-most over the
// full-screen window that owns it, with the text and an OK button drawn on the face. Meanwhile
// the saver window, still inside its creation, is disabled and takes none of the keys and moves
// that would close it; each way of answering the box gives OK and ends the run there.
TEST_F(SaverWindowTest, TheTimerMessageBoxWaitsForItsAnswerWhileTheSaverTakesNoInput) {
    struct Answer {
        const char* name;
        std::function<void()> schedule;
        int closesPosted;  // to the saver: only the close request of the whole run posts one
    };
    const Answer answers[] = {
        {"Enter", [] { HeadlessScheduleKey(1000, VK_RETURN, true); }, 0},
        {"Space", [] { HeadlessScheduleKey(995, VK_SPACE, true), HeadlessScheduleKey(1000, VK_SPACE, false); }, 0},
        {"Esc", [] { HeadlessScheduleKey(1000, VK_ESCAPE, true); }, 0},
        {"a close request of the run", [] { HeadlessScheduleCloseRequest(1000); }, 1},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        SetUp();
        FailSetTimer(true);
        HeadlessAnswerMessageBoxesAtOnce(false);
        HWND box = nullptr, saver = nullptr;
        std::vector<uint32_t> shown;
        int width = 0, height = 0;
        HeadlessScheduleCall(500, [&] {
            for (HWND window : HeadlessCreatedWindows()) {
                HeadlessWindowInfo info;
                HeadlessGetWindowRecord(window, &info);
                if (info.className == "#32770") box = window;
                if (info.className == "WindowsScreenSaverClass") saver = window;
            }
            HeadlessShownPixels(box, &shown, &width, &height);
            EXPECT_FALSE(IsWindowEnabled(saver));
        });
        // Keys and a long move that would each close the saver.
        HeadlessScheduleKey(600, 'Q', true);
        HeadlessScheduleCursorMove(700, 300, 300);
        answer.schedule();
        EXPECT_EQ(Run("plivox.scr /s"), 0);
        EXPECT_EQ(endMs, 1000u);
        ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
        EXPECT_EQ(HeadlessMessageBoxes()[0].buttons, std::vector<std::string>{"OK"});
        HeadlessWindowInfo info;
        ASSERT_TRUE(HeadlessGetWindowRecord(box, &info));
        EXPECT_EQ(info.owner, saver);
        EXPECT_EQ(info.role, BACKEND_ROLE_POPUP);
        EXPECT_NEAR((info.rect.left + info.rect.right) / 2, 320, 1);
        EXPECT_NEAR((info.rect.top + info.rect.bottom) / 2, 240, 1);
        int face = 0;
        for (uint32_t pixel : shown) face += pixel == 0xD4D0C8;
        EXPECT_GT(face, width * height / 2) << "the face drawn";
        char close[64];
        snprintf(close, sizeof close, "PostMessageA(0x%x, 0x10,", (unsigned)(uintptr_t)saver);
        EXPECT_EQ(CountCalls(close), answer.closesPosted) << "the saver asked to close";
        std::vector<std::string> drawn = CallsTo("DrawTextA(");
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string& call) {
            return call.find("\"No available timer!\"") != std::string::npos;
        }));
        EXPECT_EQ(HeadlessLiveWindowCount(), 0);
    }
}

TEST_F(SaverWindowTest, AFailedClassRegistrationSwitchesNothingOn) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    FailRegisterClass(true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    EXPECT_EQ(CountCalls("SystemParametersInfoA("), 0);
    EXPECT_EQ(CountCalls("CreateWindowExA("), 0);
}

TEST_F(SaverWindowTest, AFailedWindowCreationStillSwitchesTheRunningStateOff) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    FailCreateWindow(true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    EXPECT_EQ(CallsTo("SystemParametersInfoA(").size(), 2u);
    EXPECT_FALSE(HeadlessScreenSaverRunning());
    EXPECT_EQ(CountCalls("GetMessageA("), 0);
}

TEST_F(SaverWindowTest, UnknownSwitchesRunNothing) {
    for (const char* line : {"plivox.scr /x", "plivox.scr //s", "plivox.scr -"}) {
        HeadlessReset();
        EXPECT_EQ(Run(line), 0) << line;
        EXPECT_TRUE(HeadlessCreatedWindows().empty()) << line;
        EXPECT_EQ(CountCalls("RegisterClassA("), 0) << line;
    }
}

// A fault inside the dispatched mode (here inside the password prompt, deep in the message loop)
// says so in one line and runs the guard's handler, which switches the running state off, and the
// program ends with 0.
TEST(FaultGuard, AFaultInsideTheModeSwitchesTheRunningStateOffAndExitsWith0) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HeadlessReset();
            HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
            HeadlessSetRegistryDword("Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
            HeadlessInstallPasswordVerifier([](HWND) -> BOOL {
                raise(SIGSEGV);
                return TRUE;
            });
            HeadlessScheduleKey(3 * TICK, 'A', true);
            HeadlessSetCommandLine("plivox.scr /s");
            int exitCode = HeadlessRunWinMain(60000);
            for (const std::string& call : CallsTo("SystemParametersInfoA(")) fprintf(stderr, "%s\n", call.c_str());
            fflush(stderr);
            _exit(exitCode);
        },
        ::testing::ExitedWithCode(0),
        "plivox: a fault on the main thread ended the run\n"
        "SystemParametersInfoA\\(97, 1, out, 0\\)\nSystemParametersInfoA\\(97, 0, out, 0\\)");
}

// A fault on another thread cannot jump back to the guarded thread's stack: the fault action
// runs on the faulting thread, one line goes to standard error, and the process ends with 0
// before the body or the guard could go on.
TEST(FaultGuard, AFaultOnAnotherThreadRunsTheActionAndEndsTheProcessWith0) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunGuarded(
                [] {
                    std::thread([] { raise(SIGSEGV); }).join();
                    fputs("the body went on\n", stderr);
                },
                [] {
                    const char note[] = "fault action\n";
                    ssize_t written = write(STDERR_FILENO, note, sizeof note - 1);
                    (void)written;
                });
            fputs("the guard returned\n", stderr);
            fflush(stderr);
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "^fault action\nplivox: a fault on a thread other than the main one ended the run\n$");
}
}  // namespace
