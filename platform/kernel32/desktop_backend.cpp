// The desktop backend choice. A preview or the full screen is recognised by the system's own
// grammar of the platform's arguments (spaces, an optional '-' or '/', then the mode letter in
// either case); the daemons' switches have already been read into the display request.
#include "platform/kernel32/desktop_backend.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool IsSet(const char* value) { return value && *value; }

char ModeLetter(const std::string& arguments) {
    size_t at = arguments.find_first_not_of(' ');
    if (at == std::string::npos) return '\0';
    if (arguments[at] == '-' || arguments[at] == '/') at++;
    return at < arguments.size() ? arguments[at] : '\0';
}

bool NeedsX(const std::string& arguments, const DisplayRequest& request, const DesktopEnvironment& environment) {
    char letter = ModeLetter(arguments);
    bool preview = letter == 'p' || letter == 'P' || letter == 'l' || letter == 'L';
    bool fullScreen = letter == 's' || letter == 'S';
    bool inDaemonWindow = fullScreen && request.hostWindow == HOST_WINDOW_FROM_ENVIRONMENT &&
                          IsSet(environment.screenSaverWindow);
    return preview || request.hostWindow == HOST_WINDOW_GIVEN || inDaemonWindow;
}
}  // namespace

const char* ChooseDesktopBackend(const std::string& arguments, const DisplayRequest& request,
                                 const DesktopEnvironment& environment) {
    if (IsSet(environment.forcedBackend)) return environment.forcedBackend;
    // --display names the X display itself: DISPLAY is not needed.
    if (request.displayName) return "x11";
    if (NeedsX(arguments, request, environment)) {
        return IsSet(environment.waylandDisplay) && !IsSet(environment.display) ? nullptr : "x11";
    }
    return IsSet(environment.waylandDisplay) ? "wayland" : "x11";
}

int OpenDesktopBackend(const ProcessArguments& parsed) {
    DesktopEnvironment environment = {getenv("PLIVOX_BACKEND"), getenv("WAYLAND_DISPLAY"), getenv("DISPLAY"),
                                      getenv("XSCREENSAVER_WINDOW")};
    const char* backend = ChooseDesktopBackend(parsed.arguments, parsed.display, environment);
    if (!backend) {
        fputs("plivox: previews inside another program's window need X11 (DISPLAY is not set)\n", stderr);
        return 0;
    }
    if (!PlatformSelectBackend(backend)) {
        fprintf(stderr, "plivox: unknown backend \"%s\"\n", backend);
        return 1;
    }
    PlatformRequestDisplay(&parsed.display);
    PlatformSetSoundOff(parsed.soundOff);
    // The display says in one line why it cannot be opened.
    return ActiveDisplay()->open() ? -1 : 1;
}
