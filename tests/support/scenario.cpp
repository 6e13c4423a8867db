// Scenario fixture: resets the bench and the system's process-wide state before each test.
#include "tests/support/scenario.h"

#include <cstdlib>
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

bool CreatedStyles(const char* className, int index, DWORD* style, DWORD* exStyle) {
    const std::string named = std::string(", \"") + className + "\", ";
    for (const std::string& call : CallsTo("CreateWindowExA(")) {
        size_t at = call.find(named);
        if (at == std::string::npos || index-- > 0) continue;
        // CreateWindowExA(exStyle, class, title, style, ...): the style follows the title.
        size_t styleAt = call.find(", 0x", at + named.size());
        if (styleAt == std::string::npos) return false;
        *exStyle = (DWORD)strtoul(call.c_str() + strlen("CreateWindowExA("), nullptr, 16);
        *style = (DWORD)strtoul(call.c_str() + styleAt + 2, nullptr, 16);
        return true;
    }
    return false;
}

HWND SaverWindow(void) {
    std::vector<HWND> windows = HeadlessCreatedWindows();
    return windows.empty() ? nullptr : windows.front();
}
