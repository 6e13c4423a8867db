// The desktop backend choice. A preview is recognised by the mode letter of the platform's
// arguments; the daemons' switches and variable have already been read into the display request.
#include "platform/entry/desktop_backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/entry/daemon_window.h"

namespace {
bool IsSet(const char* value) { return value && *value; }

bool NeedsX(const std::string& arguments, const DisplayRequest& request) {
    char letter = ModeLetter(arguments);
    bool preview = letter == 'p' || letter == 'l';
    return preview || request.hostWindow == HOST_WINDOW_GIVEN;
}
}  // namespace

const char* ChooseDesktopBackend(const std::string& arguments, const DisplayRequest& request,
                                 const DesktopEnvironment& environment) {
    if (IsSet(environment.forcedBackend)) return environment.forcedBackend;
    // --display names the X display itself: DISPLAY is not needed.
    if (request.displayName) return "x11";
    if (NeedsX(arguments, request)) {
        return IsSet(environment.waylandDisplay) && !IsSet(environment.display) ? nullptr : "x11";
    }
    return IsSet(environment.waylandDisplay) ? "wayland" : "x11";
}

int OpenDesktopBackend(ProcessArguments* parsed) {
    ResolveDaemonWindow(parsed, getenv("XSCREENSAVER_WINDOW"));
    DesktopEnvironment environment = {getenv("PLIVOX_BACKEND"), getenv("WAYLAND_DISPLAY"), getenv("DISPLAY")};
    const char* backend = ChooseDesktopBackend(parsed->arguments, parsed->display, environment);
    if (!backend) {
        fputs("plivox: previews inside another program's window need X11 (DISPLAY is not set)\n", stderr);
        return 0;
    }
    if (!PlatformSelectDisplay(backend)) {
        fprintf(stderr, "plivox: unknown backend \"%s\" (PLIVOX_BACKEND takes x11 or wayland)\n", backend);
        return 1;
    }
    // The desktop's sound is ALSA's, whichever display shows the saver.
    PlatformSelectSound("alsa");
    PlatformRequestDisplay(&parsed->display);
    PlatformSetSoundOff(parsed->soundOff);
    // The display says in one line why it cannot be opened.
    return ActiveDisplay()->open() ? -1 : 1;
}
