// The test bench over the headless backend. A test resets the machine, sets it up (command
// line, screen, platform family, registry, system components, foreign windows, faults),
// schedules input at virtual times, runs WinMain on the virtual clock and then reads what
// happened: the calls made (TraceCalls in platform/trace.h; the strings drawn are the text
// arguments of DrawTextA and ExtTextOutA), message boxes, frames presented,
// components loaded and the live counts of the layer's objects.
//
// Trace entries name the call with its arguments: handles, styles and messages in hex, numbers
// in decimal, name arguments quoted (an atom as #n), e.g. "SetTimer(0x10010, 1, 70, NULL)",
// "PostMessageA(0x10010, 0x10, 0x0, 0x0)", "SystemParametersInfoA(97, 1, out, 0)".
//
// Times are absolute virtual milliseconds; the clock is 0 after a reset. Timers fire exactly on
// time, so a 70 ms window timer started at 0 delivers its nth tick at n * 70 ms; an input event
// scheduled at the same time as a tick arrives just before it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win32.h"
#include "testing/faults.h"

// A fresh machine: headless backend selected; no windows, classes, timers or queued messages;
// clock 0 with no events and no time limit; screen 640x480; cursor at 0,0 and shown; no
// foreground window; NT family with a working version query; command line "plivox"; empty
// registry; no system components; no injected faults; tracing on and cleared. The system's own
// state is not touched, and heap blocks it still holds stay live (and counted).
void HeadlessReset(void);

// Set-up.
void HeadlessSetCommandLine(const char* commandLine);  // the full line, program name first
void HeadlessSetScreenSize(int width, int height);
void HeadlessSetPlatform(DWORD platformId);  // VER_PLATFORM_WIN32_WINDOWS or VER_PLATFORM_WIN32_NT
void HeadlessSetVersionQueryFails(bool fails);

// Registry values under HKEY_CURRENT_USER\subKey (keys are made as needed). A string is stored
// as REG_SZ with its terminating NUL counted in its size.
void HeadlessSetRegistryKey(const char* subKey);
void HeadlessSetRegistryValue(const char* subKey, const char* name, DWORD type, const void* data, size_t size);
void HeadlessSetRegistryDword(const char* subKey, const char* name, DWORD value);
void HeadlessSetRegistryString(const char* subKey, const char* name, const char* value);
int HeadlessOpenRegistryKeyCount(void);

// System components. "password.cpl" exporting VerifyScreenSavePwd, whose answer the test's
// function gives; "mpr.dll" exporting PwdChangePasswordA, which records each call and returns 0.
// withEntryPoint false installs the component without its entry point.
void HeadlessInstallPasswordVerifier(std::function<BOOL(HWND)> verify, bool withEntryPoint = true);
void HeadlessInstallPasswordChanger(bool withEntryPoint = true);
std::vector<HWND> HeadlessVerifierCalls(void);  // the window of each VerifyScreenSavePwd call
struct HeadlessPasswordChange {
    std::string provider;
    HWND parent;
    DWORD reserved1;
    DWORD reserved2;
};
std::vector<HeadlessPasswordChange> HeadlessPasswordChanges(void);
// Pumps the thread's messages (timers and input of every window, as a modal loop does) for a
// virtual duration; for use inside the verifier. A quit request ends it early and stays queued.
void HeadlessPumpMessages(uint64_t durationMs);
// Load counts: of one component (0 when not loaded or not installed), of all components.
int HeadlessComponentLoadCount(const char* fileName);
int HeadlessLoadedComponentCount(void);

// Foreign windows: another program's (e.g. a preview parent, or a running full-screen saver of
// class "WindowsScreenSaverClass" titled "Screen Saver").
HWND HeadlessAddForeignWindow(const char* className, const char* title, RECT rect, HWND parent = nullptr);
HWND HeadlessAddRunningSaver(void);
// Destroys a window (ours or foreign) and its descendants from outside at a virtual time.
void HeadlessScheduleWindowDestroy(uint64_t atMs, HWND window);
// What the screen showed of a window is lost now, as when another window covered it (the screen
// shows 0xFF00FF there); the next present shows the whole window again.
void HeadlessExposeWindow(HWND window);
// Resizes a window now from outside, as a screen-saver daemon resizes the window it gave: its
// pixels are made anew (black), the layer's client size follows for a window of ours, and the
// next present shows the whole window. False for a window that is not alive or a bad size.
bool HeadlessResizeWindow(HWND window, int width, int height);
// Sets the foreground window now, without activation messages (set-up).
void HeadlessSetForeground(HWND window);
HWND HeadlessForegroundWindow(void);

// Scheduled input. Keys and characters go to the foreground window when it is ours, to our
// first window when there is no foreground window, and nowhere while another program is in the
// foreground. Mouse buttons and moves go to the window under the cursor (client coordinates in
// lParam), the wheel to the keyboard's window.
uint64_t HeadlessTickTime(int tick, int periodMs = 70);
void HeadlessSetCursorPos(int x, int y);  // now, without a message (set-up)
void HeadlessScheduleKey(uint64_t atMs, BYTE virtualKey, bool down, bool alt = false);
void HeadlessScheduleChar(uint64_t atMs, char character);
enum HeadlessButton { HEADLESS_BUTTON_LEFT, HEADLESS_BUTTON_RIGHT, HEADLESS_BUTTON_MIDDLE };
void HeadlessScheduleButton(uint64_t atMs, HeadlessButton button, bool down);
void HeadlessScheduleWheel(uint64_t atMs, int delta);
void HeadlessScheduleCursorMove(uint64_t atMs, int screenX, int screenY);
// Activation moves to the given window (ours or another program's); WM_ACTIVATEAPP reaches our
// top-level windows when it moves between us and another program.
void HeadlessScheduleActivate(uint64_t atMs, HWND window);
void HeadlessSchedulePower(uint64_t atMs, WPARAM event);           // WM_POWER
void HeadlessSchedulePowerBroadcast(uint64_t atMs, WPARAM event);  // WM_POWERBROADCAST
// A registered message (e.g. "QueryCancelAutoPlay") to our root windows.
void HeadlessScheduleRegisteredMessage(uint64_t atMs, const char* name, WPARAM wParam = 0, LPARAM lParam = 0);
// A close request of the whole run, as SIGTERM gives under x11.
void HeadlessScheduleCloseRequest(uint64_t atMs);
// Any test code at a virtual time.
void HeadlessScheduleCall(uint64_t atMs, std::function<void()> call);

// Faults of the headless display (those of the layer's own calls are in testing/faults.h).
// Reading the cursor position fails (GetCursorPos returns FALSE); input still arrives.
void HeadlessFailCursorPos(bool fails);

// Runs WinMain(LayerExecutableModule(), NULL, the arguments of the command line, 1) to its end
// and returns its result. When the clock reaches timeLimitMs the run is marked as timed out and
// every message loop is asked to end (WM_QUIT), so a scenario that never ends still returns;
// the windows it left are then destroyed (their procedures run), as at the end of a process.
int HeadlessRunWinMain(uint64_t timeLimitMs);
bool HeadlessTimedOut(void);
uint64_t HeadlessNowMs(void);
// Advances the clock outside a run, delivering the events that fall due.
void HeadlessAdvanceClock(uint64_t toMs);
// Registers a listener that hears every advance of the clock (the headless sound uses it).
void HeadlessOnClockAdvance(void (*listener)(uint64_t nowMs));

// Message boxes: each is recorded as it shows, with its push buttons' texts, and answered with OK
// at once; with atOnce false they stay up and take the input the test schedules, like any dialog.
void HeadlessAnswerMessageBoxesAtOnce(bool atOnce);

// Results.
struct HeadlessMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    std::vector<std::string> buttons;
};
std::vector<HeadlessMessageBox> HeadlessMessageBoxes(void);
struct HeadlessWindowInfo {
    HWND handle;
    bool ours;
    bool alive;
    std::string className;
    std::string title;
    BackendWindowRole role;  // as user32 decided it (foreign windows: a dialog or a child)
    RECT rect;  // screen position for top-level windows, parent client for children
    HWND parent;
    HWND owner;
    int presents;
};
// Windows of ours in creation order, gone ones included (until the next reset).
std::vector<HWND> HeadlessCreatedWindows(void);
bool HeadlessGetWindowRecord(HWND window, HeadlessWindowInfo* info);
int HeadlessPresentCount(HWND window);
// The rectangles that the window's last present sent to the screen (clipped to the window): the
// damage the layer handed over, or the whole window after an exposure, a resize or its creation.
std::vector<RECT> HeadlessLastPresentedRects(HWND window);
// The window's pixels as last presented (0x00RRGGBB, rows top-down), also after it is gone.
bool HeadlessShownPixels(HWND window, std::vector<uint32_t>* pixels, int* width, int* height);
bool HeadlessCursorShown(void);
BOOL HeadlessScreenSaverRunning(void);  // the state of SPI_SETSCREENSAVERRUNNING
int HeadlessLiveWindowCount(void);
int HeadlessLiveTimerCount(void);
int HeadlessLiveHeapBlockCount(void);  // counted by the heap's allocator (test_allocator.cpp)
