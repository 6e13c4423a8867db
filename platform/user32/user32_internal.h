// What the layer's user32 shares with the rest of the layer and with the headless bench: window
// records, the paint bookkeeping that BeginPaint/EndPaint use, the message wait that modal loops
// use, live counts, injected faults and the reset between tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

// One window of ours. Its handle is the backend's native window ID.
struct UserWindow {
    HWND handle;
    ATOM classAtom;
    std::string className;
    WNDPROC proc;
    UINT classStyle;
    HBRUSH classBrush;
    HCURSOR classCursor;
    HINSTANCE instance;
    std::string title;
    DWORD style;
    DWORD exStyle;
    HWND parent;  // the parent of a child window, else NULL
    HWND owner;   // the owner of a top-level window, else NULL
    HMENU menu;   // a child's identifier
    int x, y, width, height;  // screen position for top-level windows, parent client for children
    bool needsPaint;
    bool needsErase;
    bool destroying;
};

// The window record of a live window of ours (also while its destruction runs), else null.
// The pointer is valid until the next call that may run a window procedure.
UserWindow* UserFindWindow(HWND window);

// The live windows of ours in creation order: the index-th, NULL past the end.
HWND UserWindowAt(int index);

// Calls the window's procedure; 0 when the window is not ours.
LRESULT UserCallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The innermost window whose procedure is running, else NULL.
HWND UserCurrentWindow(void);

// Paint bookkeeping. BeginPaint calls UserTakeErase (true: it sends WM_ERASEBKGND with its DC)
// and UserValidateWindow, which ends the pending WM_PAINT.
bool UserTakeErase(HWND window);
void UserValidateWindow(HWND window);

// The wait under GetMessageA, for modal loops: retrieves and removes the next message for the
// filter, waiting on the backend no later than deadlineMs.
enum UserWaitResult { USER_WAIT_MESSAGE, USER_WAIT_DEADLINE, USER_WAIT_DISPLAY_GONE };
UserWaitResult UserGetMessageBefore(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, uint64_t deadlineMs);

// PostQuitMessage without a trace entry, for the bench's time limit.
void UserPostQuit(int exitCode);

// The number that RegisterWindowMessageA gives a name, without a trace entry; 0 for no name.
UINT UserRegisterMessageQuietly(const char* name);

// The state of SPI_SETSCREENSAVERRUNNING.
BOOL UserScreenSaverRunning(void);

int UserLiveWindowCount(void);
int UserLiveTimerCount(void);

// Faults that a test injects: each call of the function fails while its flag is set.
struct UserFaults {
    bool setTimerFails;
    bool registerClassFails;
    bool createWindowFails;
};
void UserSetFaults(const UserFaults& faults);
const UserFaults& UserCurrentFaults(void);

// The bench's view of message boxes (null in the program): called with each box's dialog once
// its controls exist, before it shows; the box ends at once if the watcher ends it (EndDialog).
void UserWatchMessageBoxes(void (*shown)(HWND box, const char* text, const char* caption, UINT type));

// Forgets every window, class, timer, queued message, registered name and cursor state without
// calling any window procedure or backend.
void UserReset(void);

// Per-subject parts of UserReset and of window destruction.
void UserResetClasses(void);
void UserResetAtoms(void);
void UserResetTimers(void);
void UserResetQueue(void);
void UserResetCursor(void);
void UserResetSystemParameters(void);
void UserKillWindowTimers(HWND window);
void UserPurgeWindowMessages(HWND window);
uint64_t UserNextTimerDue(HWND filter);
bool UserTakeDueTimer(HWND filter, bool remove, MSG* msg);
bool UserTimerProcMatches(HWND window, UINT_PTR id, TIMERPROC proc);

// Class lookup for CreateWindowExA: by name (without regard to case) or atom.
struct UserClass {
    ATOM atom;
    std::string name;
    HINSTANCE instance;
    WNDPROC proc;
    UINT style;
    HBRUSH brush;
    HCURSOR cursor;
    HICON icon;
};
const UserClass* UserFindClass(LPCSTR className, HINSTANCE instance);

// The atom table that class names and registered messages share: 0xC000..0xFFFF, 0 on failure.
ATOM UserAddAtom(const char* name);

// The arrow cursor's handle, as LoadCursorA(NULL, IDC_ARROW) returns it.
constexpr uintptr_t USER_ARROW_CURSOR = 0x00017F00;
