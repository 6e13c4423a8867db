// Scenario fixture: resets the bench and the system's process-wide state before each test.
#include "tests/support/scenario.h"

#include <cstring>

#include "animation/balls.h"
#include "host/saver_host.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"
#include "sound/wave_slots.h"

void Scenario::SetUp() {
    HeadlessReset();
    saverHost = SaverHost{};
    animationState = AnimationState{0, nullptr, 0, 0, 1};
    for (Ball& ball : balls) ball = Ball{};
}

int Scenario::Run(const char* commandLine, uint64_t timeLimitMs) {
    HeadlessSetCommandLine(commandLine);
    int gdiObjectsBefore = GdiLiveObjectCount();
    int exitCode = HeadlessRunWinMain(timeLimitMs);
    endMs = HeadlessNowMs();
    gdiObjectsLeft = GdiLiveObjectCount() - gdiObjectsBefore;
    EXPECT_FALSE(HeadlessTimedOut()) << commandLine;
    return exitCode;
}

std::vector<std::string> CallsTo(const char* prefix) {
    std::vector<std::string> matching;
    for (const std::string& call : TraceCalls())
        if (call.rfind(prefix, 0) == 0) matching.push_back(call);
    return matching;
}

int CountCalls(const char* prefix) { return (int)CallsTo(prefix).size(); }

HWND SaverWindow(void) {
    std::vector<HWND> windows = HeadlessCreatedWindows();
    return windows.empty() ? nullptr : windows.front();
}
