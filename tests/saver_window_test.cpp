// The saver window's life around its animation: a single full-screen instance, a refused
// creation without a timer, and the fault guard of the entry routine on the main thread and on
// another.
#include <unistd.h>

#include <csignal>
#include <cstdio>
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
    HeadlessFailSetTimer(true);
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

TEST_F(SaverWindowTest, AFailedClassRegistrationSwitchesNothingOn) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    HeadlessFailRegisterClass(true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    EXPECT_EQ(CountCalls("SystemParametersInfoA("), 0);
    EXPECT_EQ(CountCalls("CreateWindowExA("), 0);
}

TEST_F(SaverWindowTest, AFailedWindowCreationStillSwitchesTheRunningStateOff) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    HeadlessFailCreateWindow(true);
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
