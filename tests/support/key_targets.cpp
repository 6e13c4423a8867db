// Reading the key presses from user32's queue, waiting on the active display.
#include "tests/support/key_targets.h"

#include "platform/backend/backend.h"

std::vector<HWND> KeyDownTargets(int timeoutMs) {
    std::vector<HWND> targets;
    uint64_t deadline = ActiveDisplay()->nowMs() + timeoutMs;
    for (;;) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_KEYDOWN) targets.push_back(msg.hwnd);
            DispatchMessageA(&msg);
            continue;
        }
        if (ActiveDisplay()->nowMs() >= deadline) return targets;
        ActiveDisplay()->wait(deadline);
    }
}
