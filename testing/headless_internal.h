// What the parts of the headless backend share: the virtual clock with its schedule of events,
// and the virtual display's window records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"

// The virtual clock. Waiting jumps it to the earlier of the deadline and the next scheduled
// event, delivers the events that are due, in time order and then in order of scheduling.
uint64_t HeadlessClockNow(void);
void HeadlessClockSchedule(uint64_t atMs, std::function<void()> event);
bool HeadlessClockWait(uint64_t deadlineMs);
// A run's time limit: once the clock reaches it, the run is marked as timed out and every wait
// asks the message loop to end. UINT64_MAX: no limit.
void HeadlessClockSetLimit(uint64_t limitMs);
void HeadlessClockReset(void);

struct HeadlessWindow {
    uint32_t id;
    bool ours;
    bool alive;
    std::string className;
    std::string title;
    BackendWindowRole role;
    int x, y, width, height;  // screen position for top-level windows, parent client for children
    uint32_t parent;
    uint32_t owner;
    std::vector<uint32_t> pixels;  // what the layer draws into
    std::vector<uint32_t> shown;   // what the presents put on the screen
    uint32_t generation;           // of the pixels, as windowSurface reports it
    bool showWhole;                // the screen lost the picture: the next present sends it all
    std::vector<RECT> lastPresented;
    int presents;
};

// The record of a window, alive or gone, or null.
HeadlessWindow* HeadlessWindowRecord(uint32_t id);
uint32_t HeadlessAddWindow(const BackendWindowDesc& desc, bool ours);
// Removes a window and its descendants from the display; the layer then runs the destruction of
// the windows of ours among them.
void HeadlessRemoveWindowTree(uint32_t id);
// The window under a screen position, 0 for none.
uint32_t HeadlessWindowAt(int x, int y);
POINT HeadlessWindowOrigin(uint32_t id);
// Moves the foreground to the top-level window of id (0: none), with the activation messages.
bool HeadlessMoveForeground(uint32_t id);
// The window of ours that keyboard input goes to, 0 for none.
uint32_t HeadlessKeyboardTarget(void);
// Live windows of ours: top-level ones, and roots (whose parent is not ours).
std::vector<uint32_t> HeadlessOurTopLevelWindows(void);
std::vector<uint32_t> HeadlessOurRootWindows(void);
void HeadlessSetCursorPosition(int x, int y);
// Where the cursor is, also while reading it through the display fails.
POINT HeadlessCursorPosition(void);
void HeadlessDisplayReset(void);
void HeadlessResetInput(void);
// The full command line as the test set it.
const std::string& HeadlessCommandLine(void);
void HeadlessResetComponents(void);
void HeadlessDisplaySetScreen(int width, int height);
