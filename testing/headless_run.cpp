// HeadlessRunWinMain: one whole run of the program on the virtual clock, within a time limit.
// Kept apart so that tests which never run the program do not link the system.
#include <string>
#include <vector>

#include "platform/kernel32/kernel32_internal.h"
#include "platform/user32/user32_internal.h"
#include "testing/headless.h"
#include "testing/headless_internal.h"

namespace {
// What WinMain receives: the command line after the program name and the spaces behind it.
std::string ArgumentsOf(const std::string& line) {
    size_t at = 0;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        at = close == std::string::npos ? line.size() : close + 1;
    } else {
        at = line.find(' ');
        if (at == std::string::npos) at = line.size();
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
    return line.substr(at);
}
}  // namespace

int HeadlessRunWinMain(uint64_t timeLimitMs) {
    uint64_t now = HeadlessClockNow();
    HeadlessClockSetLimit(timeLimitMs > UINT64_MAX - now ? UINT64_MAX : now + timeLimitMs);
    std::string arguments = ArgumentsOf(HeadlessCommandLine());
    int result = WinMain(LayerExecutableModule(), nullptr, arguments.data(), 1);
    HeadlessClockSetLimit(UINT64_MAX);
    if (HeadlessTimedOut()) {
        // The run was cut short: its windows are destroyed as the platform does at the end of a
        // process, so that what they hold is released before the next test.
        std::vector<HWND> left;
        for (int i = 0; HWND window = UserWindowAt(i); i++) left.push_back(window);
        for (HWND window : left) {
            if (UserFindWindow(window)) DestroyWindow(window);
        }
        UserResetQueue();
    }
    return result;
}
