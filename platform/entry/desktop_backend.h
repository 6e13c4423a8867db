// The Linux entry's choice of desktop backend, and opening its display.
#pragma once

#include <string>

#include "platform/backend/backend.h"
#include "platform/entry/process_arguments.h"

struct DesktopEnvironment {
    const char* forcedBackend;      // PLIVOX_BACKEND
    const char* waylandDisplay;     // WAYLAND_DISPLAY
    const char* display;            // DISPLAY
};

// The backend that the platform's arguments and the display request run on: PLIVOX_BACKEND when
// set; x11 for --display, which names an X display, and for what needs X (a preview inside
// another program's window, or the full screen inside a daemon's window); otherwise wayland when
// WAYLAND_DISPLAY is set, else x11. Null when it needs X but only Wayland is there.
const char* ChooseDesktopBackend(const std::string& arguments, const DisplayRequest& request,
                                 const DesktopEnvironment& environment);

// Resolves the daemon's window, selects the backend for the process's arguments and environment,
// hands it the display request and the sound choice, and opens its display. Returns -1 when the
// display is open, else the exit code, after one line on stderr.
int OpenDesktopBackend(ProcessArguments* parsed);
