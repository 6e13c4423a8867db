// The thread's message queue: posted messages, the quit request, input from the backend, paint
// and timer messages, retrieved in that order; GetMessageA and PeekMessageA over it, dispatch,
// sending, and the backend's entries into the queue.
#include <algorithm>
#include <deque>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
// The platform's limit of posted messages per queue; input beyond it is dropped.
constexpr size_t QUEUE_LIMIT = 10000;

std::deque<MSG> posted;
std::deque<MSG> input;
bool quitPending = false;
int quitCode = 0;

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{window, message, wParam, lParam, (DWORD)ActiveDisplay()->nowMs(), {0, 0}};
    ActiveDisplay()->cursorPos(&msg.pt);
    return msg;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool Matches(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax) {
    return (!filter || msg.hwnd == filter) && InRange(msg.message, filterMin, filterMax);
}

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

// A disabled window, and every window inside it, takes no keys and no mouse input.
bool IsRefusedInput(const MSG& msg) {
    bool pointerOrKey = (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL) ||
                        (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSCHAR);
    if (!pointerOrKey) return false;
    for (const UserWindow* record = UserFindWindow(msg.hwnd); record; record = UserFindWindow(record->parent)) {
        if (record->style & WS_DISABLED) return true;
    }
    return false;
}

bool TakeFrom(std::deque<MSG>& queue, HWND filter, UINT filterMin, UINT filterMax, bool remove, MSG* out) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, filter, filterMin, filterMax)) continue;
        *out = *it;
        if (remove) queue.erase(it);
        return true;
    }
    return false;
}

bool TakePaint(HWND filter, UINT filterMin, UINT filterMax, MSG* out) {
    if (!InRange(WM_PAINT, filterMin, filterMax)) return false;
    for (int i = 0;; i++) {
        HWND candidate = UserWindowAt(i);
        if (!candidate) return false;
        UserWindow* record = UserFindWindow(candidate);
        if (record->needsPaint && !record->destroying && (record->style & WS_VISIBLE) &&
            (!filter || candidate == filter)) {
            *out = MakeMessage(candidate, WM_PAINT, 0, 0);
            return true;
        }
    }
}

bool Retrieve(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    if (TakeFrom(posted, filter, filterMin, filterMax, remove, msg)) return true;
    if (quitPending) {
        *msg = MakeMessage(nullptr, WM_QUIT, (WPARAM)quitCode, 0);
        if (remove) quitPending = false;
        return true;
    }
    // Input for windows that have gone since it arrived, or that take none now, is dropped.
    std::erase_if(input, [](const MSG& entry) { return !UserFindWindow(entry.hwnd) || IsRefusedInput(entry); });
    if (TakeFrom(input, filter, filterMin, filterMax, remove, msg)) {
        if (remove && IsMouseMessage(msg->message)) {
            SendMessageA(msg->hwnd, WM_SETCURSOR, (WPARAM)msg->hwnd, MAKELPARAM(HTCLIENT, msg->message));
        }
        return true;
    }
    if (TakePaint(filter, filterMin, filterMax, msg)) return true;
    return InRange(WM_TIMER, filterMin, filterMax) && UserTakeDueTimer(filter, remove, msg);
}

bool CheckFilter(LPMSG msg, HWND window) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (window && !UserFindWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// Keys that give a character without a keyboard layout: letters (unshifted), digits and the
// control keys that have one.
int CharacterOfKey(WPARAM key) {
    if (key >= 'A' && key <= 'Z') return (int)(key - 'A' + 'a');
    if (key >= '0' && key <= '9') return (int)key;
    switch (key) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
    }
}

// Our windows whose parent is not ours (top-level ones, and those inside another program's
// window), not being destroyed.
std::vector<HWND> RootWindows(void) {
    std::vector<HWND> roots;
    for (int i = 0;; i++) {
        HWND window = UserWindowAt(i);
        if (!window) break;
        UserWindow* record = UserFindWindow(window);
        if (!record->destroying && (!record->parent || !UserFindWindow(record->parent))) roots.push_back(window);
    }
    return roots;
}
}  // namespace

void UserPostQuit(int exitCode) {
    quitPending = true;
    quitCode = exitCode;
}

void UserPurgeWindowMessages(HWND window) {
    std::erase_if(posted, [window](const MSG& msg) { return msg.hwnd == window; });
    std::erase_if(input, [window](const MSG& msg) { return msg.hwnd == window; });
}

void UserResetQueue(void) {
    posted.clear();
    input.clear();
    quitPending = false;
    quitCode = 0;
}

UserWaitResult UserGetMessageBefore(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, uint64_t deadlineMs) {
    for (;;) {
        if (Retrieve(msg, filter, filterMin, filterMax, true)) return USER_WAIT_MESSAGE;
        if (ActiveDisplay()->nowMs() >= deadlineMs) return USER_WAIT_DEADLINE;
        uint64_t wake = deadlineMs;
        if (InRange(WM_TIMER, filterMin, filterMax)) wake = std::min(wake, UserNextTimerDue(filter));
        if (!ActiveDisplay()->wait(wake)) return USER_WAIT_DISPLAY_GONE;
    }
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!CheckFilter(msg, window)) return -1;
    if (UserGetMessageBefore(msg, window, filterMin, filterMax, UINT64_MAX) != USER_WAIT_MESSAGE) {
        // The display is gone for good: nothing can arrive any more, so the loop ends.
        *msg = MakeMessage(nullptr, WM_QUIT, 0, 0);
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!CheckFilter(msg, window)) return FALSE;
    return Retrieve(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    bool system = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP;
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && !system) return FALSE;
    bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    int character = CharacterOfKey(msg->wParam);
    if (down && character && UserFindWindow(msg->hwnd) && posted.size() < QUEUE_LIMIT) {
        posted.push_back(
            MakeMessage(msg->hwnd, system ? WM_SYSCHAR : WM_CHAR, (WPARAM)character, msg->lParam));
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure that SetTimer registered for this timer is ever called.
        TIMERPROC proc = (TIMERPROC)msg->lParam;
        if (UserTimerProcMatches(msg->hwnd, msg->wParam, proc)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, (DWORD)ActiveDisplay()->nowMs());
        }
        return 0;
    }
    if (!msg->hwnd) return 0;
    if (!UserFindWindow(msg->hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return UserCallWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TraceCall("PostMessageA(0x%x, 0x%x, 0x%lx, 0x%lx)", NativeId(window), message, (unsigned long)wParam,
              (unsigned long)lParam);
    if (window && !UserFindWindow(window)) {
        // Another program's window: its queue is not ours to fill.
        SetLastError(ActiveDisplay()->isWindow(NativeId(window)) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (posted.size() >= QUEUE_LIMIT) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    posted.push_back(MakeMessage(window, message, wParam, lParam));
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!UserFindWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return UserCallWindowProc(window, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    TraceCall("PostQuitMessage(%d)", exitCode);
    UserPostQuit(exitCode);
}

void LayerQueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!UserFindWindow(window) || input.size() >= QUEUE_LIMIT) return;
    input.push_back(MakeMessage(window, message, wParam, lParam));
}

void LayerBroadcastInput(UINT message, WPARAM wParam, LPARAM lParam) {
    for (HWND window : RootWindows()) LayerQueueInput(window, message, wParam, lParam);
}

void LayerRequestClose(void) {
    for (HWND window : RootWindows()) PostMessageA(window, WM_CLOSE, 0, 0);
}
