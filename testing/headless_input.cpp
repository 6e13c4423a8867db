// Input scheduled on the virtual clock: keys, characters, mouse buttons, wheel and moves,
// activation, power and registered messages, and the close request of the whole run, each
// turned into the messages the layer queues for our windows when its time comes.
#include "platform/user32/user32_internal.h"
#include "testing/headless.h"
#include "testing/headless_internal.h"

namespace {
constexpr LPARAM KEY_CONTEXT_ALT = 1 << 29;
constexpr LPARAM KEY_PREVIOUS_DOWN = 1 << 30;
// The cast makes the shift run in LPARAM, since bit 31 of a plain int is its sign bit.
constexpr LPARAM KEY_TRANSITION_UP = (LPARAM)1 << 31;

// The MK_ flags of the buttons held down, sent along with button, move and wheel messages. It
// changes when a button event runs, not when it is scheduled.
WPARAM buttonState = 0;

HWND Handle(uint32_t id) { return (HWND)(uintptr_t)id; }

// The target is chosen when the event runs, so a foreground change scheduled earlier counts.
// Without a target the message is dropped.
void QueueToKeyboardTarget(UINT message, WPARAM wParam, LPARAM lParam) {
    if (uint32_t target = HeadlessKeyboardTarget()) LayerQueueInput(Handle(target), message, wParam, lParam);
}

// Children of ours are left out; each root gets its own copy.
void QueueToRoots(UINT message, WPARAM wParam, LPARAM lParam) {
    for (uint32_t window : HeadlessOurRootWindows()) LayerQueueInput(Handle(window), message, wParam, lParam);
}

// A mouse message to the window under the cursor, with client coordinates.
void QueueMouse(UINT message) {
    POINT cursor = HeadlessCursorPosition();
    uint32_t window = HeadlessWindowAt(cursor.x, cursor.y);
    HeadlessWindow* record = HeadlessWindowRecord(window);
    // Window 0 has no record, so a cursor over nothing and one over a foreign window both end
    // here.
    if (!record || !record->ours) return;
    // With the cursor at (120, 80) and the window at (110, 70), the message carries (10, 10).
    POINT origin = HeadlessWindowOrigin(window);
    LayerQueueInput(Handle(window), message, buttonState, MAKELPARAM(cursor.x - origin.x, cursor.y - origin.y));
}
}  // namespace

// The factors are widened first, so the product cannot overflow an int: tick 3 at 55 ms gives 165.
uint64_t HeadlessTickTime(int tick, int periodMs) { return (uint64_t)tick * (uint64_t)periodMs; }

void HeadlessScheduleKey(uint64_t atMs, BYTE virtualKey, bool down, bool alt) {
    HeadlessClockSchedule(atMs, [=] {
        UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        // The 1 is the repeat count. A key going down never has the previous-down bit, so it reads
        // as a fresh press and not as auto-repeat; releasing with Alt sets bits 29, 30 and 31.
        LPARAM flags = 1 | (alt ? KEY_CONTEXT_ALT : 0) | (down ? 0 : KEY_PREVIOUS_DOWN | KEY_TRANSITION_UP);
        QueueToKeyboardTarget(message, virtualKey, flags);
    });
}

// Queues WM_CHAR alone, without key messages. The BYTE cast keeps a character such as 0xE4 from
// being sign-extended in wParam.
void HeadlessScheduleChar(uint64_t atMs, char character) {
    HeadlessClockSchedule(atMs, [=] { QueueToKeyboardTarget(WM_CHAR, (BYTE)character, 1); });
}

void HeadlessScheduleButton(uint64_t atMs, HeadlessButton button, bool down) {
    HeadlessClockSchedule(atMs, [=] {
        static const UINT downMessages[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT upMessages[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static const WPARAM flags[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
        // The value indexes the three tables, so it is checked first; their order must follow the
        // enum.
        if (button < HEADLESS_BUTTON_LEFT || button > HEADLESS_BUTTON_MIDDLE) return;
        // Updated before the message is queued: a left press carries MK_LBUTTON, and its release
        // no longer does. The state changes even when no window of ours is under the cursor.
        buttonState = down ? (buttonState | flags[button]) : (buttonState & ~flags[button]);
        QueueMouse(down ? downMessages[button] : upMessages[button]);
    });
}

// Goes to the keyboard target, not to the window under the cursor, and carries screen coordinates.
// A delta of -120 travels as 0xFF88 in the high word.
void HeadlessScheduleWheel(uint64_t atMs, int delta) {
    HeadlessClockSchedule(atMs, [=] {
        POINT cursor = HeadlessCursorPosition();
        QueueToKeyboardTarget(WM_MOUSEWHEEL, MAKEWPARAM(buttonState, (WORD)(short)delta),
                              MAKELPARAM(cursor.x, cursor.y));
    });
}

// The cursor moves even when no window of ours is there to get the message.
void HeadlessScheduleCursorMove(uint64_t atMs, int screenX, int screenY) {
    HeadlessClockSchedule(atMs, [=] {
        HeadlessSetCursorPosition(screenX, screenY);
        QueueMouse(WM_MOUSEMOVE);
    });
}

// Queues WM_ACTIVATEAPP where needed, unlike HeadlessSetForeground.
void HeadlessScheduleActivate(uint64_t atMs, HWND window) {
    uint32_t id = (uint32_t)(uintptr_t)window;
    HeadlessClockSchedule(atMs, [id] { HeadlessMoveForeground(id); });
}

void HeadlessSchedulePower(uint64_t atMs, WPARAM event) {
    HeadlessClockSchedule(atMs, [=] { QueueToRoots(WM_POWER, event, 0); });
}

void HeadlessSchedulePowerBroadcast(uint64_t atMs, WPARAM event) {
    HeadlessClockSchedule(atMs, [=] { QueueToRoots(WM_POWERBROADCAST, event, 0); });
}

void HeadlessScheduleRegisteredMessage(uint64_t atMs, const char* name, WPARAM wParam, LPARAM lParam) {
    // Copied now, because the caller's string may be gone when the event runs.
    std::string text = name ? name : "";
    HeadlessClockSchedule(atMs, [=] {
        // The name is registered only on delivery, and a result of 0 queues nothing.
        if (UINT message = UserRegisterMessageQuietly(text.c_str())) QueueToRoots(message, wParam, lParam);
    });
}

void HeadlessScheduleCloseRequest(uint64_t atMs) {
    HeadlessClockSchedule(atMs, [] { LayerRequestClose(); });
}

// Forgets held buttons without queueing releases; events still scheduled belong to the clock and
// are cleared by HeadlessClockReset.
void HeadlessResetInput(void) { buttonState = 0; }
