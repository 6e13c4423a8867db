// Where the full screen is drawn, resolved once for the whole run: inside the window that a
// screen-saver daemon names (--window-id, or XSCREENSAVER_WINDOW for /s and --root), inside a
// window of its own (--window), or in a full-screen window of the backend's own.
#pragma once

#include <cstdint>

#include "platform/entry/process_arguments.h"

// Reads a window ID as daemons and tools write it: 0x and hexadecimal digits, or decimal digits,
// within 32 bits and with nothing around them; false for anything else.
bool ParseWindowId(const char* text, uint32_t* window);

// Turns the daemon's variable (XSCREENSAVER_WINDOW, null or empty when unset) into the display
// request of a full-screen run that named no window itself, and writes the note that the backend
// prints when the given window cannot be drawn into.
void ResolveDaemonWindow(ProcessArguments* parsed, const char* screenSaverWindow);
