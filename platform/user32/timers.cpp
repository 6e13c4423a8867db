// Timers: SetTimer and KillTimer, and the timer messages that the queue makes from them. A timer
// message is made only when the queue has nothing else, at most one per timer at a time; the
// next one falls due a period after the previous was taken.
#include <algorithm>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/layer_hooks.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
constexpr UINT MINIMUM_PERIOD = 10;
constexpr UINT MAXIMUM_PERIOD = 0x7FFFFFFF;
constexpr UINT_PTR FIRST_THREAD_TIMER = 0x7FF0;

struct UserTimer {
    HWND window;
    UINT_PTR id;
    UINT period;
    TIMERPROC proc;
    uint64_t due;
};

std::vector<UserTimer> timers;
UINT_PTR nextThreadTimer = FIRST_THREAD_TIMER;

UserTimer* FindTimer(HWND window, UINT_PTR id) {
    for (UserTimer& timer : timers) {
        if (timer.window == window && timer.id == id) return &timer;
    }
    return nullptr;
}

UINT_PTR FreshThreadTimerId(void) {
    while (FindTimer(nullptr, nextThreadTimer) || nextThreadTimer == 0) nextThreadTimer++;
    return nextThreadTimer++;
}
}  // namespace

int UserLiveTimerCount(void) { return (int)timers.size(); }

void UserResetTimers(void) {
    timers.clear();
    nextThreadTimer = FIRST_THREAD_TIMER;
}

void UserKillWindowTimers(HWND window) {
    std::erase_if(timers, [window](const UserTimer& timer) { return timer.window == window; });
}

uint64_t UserNextTimerDue(HWND filter) {
    uint64_t due = UINT64_MAX;
    for (const UserTimer& timer : timers) {
        if (!filter || timer.window == filter) due = std::min(due, timer.due);
    }
    return due;
}

bool UserTakeDueTimer(HWND filter, bool remove, MSG* msg) {
    uint64_t now = ActiveDisplay()->nowMs();
    UserTimer* next = nullptr;
    for (UserTimer& timer : timers) {
        if (timer.due <= now && (!filter || timer.window == filter) && (!next || timer.due < next->due)) {
            next = &timer;
        }
    }
    if (!next) return false;
    *msg = MSG{next->window, WM_TIMER, next->id, (LPARAM)next->proc, (DWORD)now, {0, 0}};
    ActiveDisplay()->cursorPos(&msg->pt);
    if (remove) next->due = now + next->period;
    return true;
}

bool UserTimerProcMatches(HWND window, UINT_PTR id, TIMERPROC proc) {
    UserTimer* timer = FindTimer(window, id);
    return timer && proc && timer->proc == proc;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC proc) {
    TraceCall("SetTimer(0x%x, %lu, %u, %s)", NativeId(window), (unsigned long)id, period, proc ? "proc" : "NULL");
    if (window && !UserFindWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (LayerHookSaysFail(&LayerHooks::setTimerFails)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    period = std::clamp(period, MINIMUM_PERIOD, MAXIMUM_PERIOD);
    // A thread timer keeps its identifier only when it names one that exists.
    if (!window && !FindTimer(nullptr, id)) id = FreshThreadTimerId();
    uint64_t due = ActiveDisplay()->nowMs() + period;
    if (UserTimer* existing = FindTimer(window, id)) {
        *existing = UserTimer{window, id, period, proc, due};
    } else {
        timers.push_back(UserTimer{window, id, period, proc, due});
    }
    return window && id == 0 ? 1 : id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    TraceCall("KillTimer(0x%x, %lu)", NativeId(window), (unsigned long)id);
    if (window && !UserFindWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!FindTimer(window, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::erase_if(timers, [window, id](const UserTimer& timer) { return timer.window == window && timer.id == id; });
    return TRUE;
}
