// The daemon-window rules: --window-id wins over XSCREENSAVER_WINDOW, which only the full-screen
// mode reads; a value that is no window ID still asks for a window, so that the full screen ends
// with a note instead of covering the screen behind the daemon's back.
#include "platform/entry/daemon_window.h"

#include <string>

namespace {
constexpr size_t NOTE_VALUE_LIMIT = 64;

std::string unusableNote;

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A value as it may appear in a one-line note: printable ASCII only, and short.
std::string Printable(const char* text) {
    std::string shown;
    for (const char* c = text; *c && shown.size() < NOTE_VALUE_LIMIT; c++) shown += *c >= ' ' && *c <= '~' ? *c : '?';
    return shown;
}
}  // namespace

bool ParseWindowId(const char* text, uint32_t* window) {
    if (!text) return false;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (; *text; text++) {
        int digit = DigitValue(*text, base);
        if (digit < 0) return false;
        value = value * (uint64_t)base + (uint64_t)digit;
        if (value > 0xFFFFFFFFu) return false;
    }
    *window = (uint32_t)value;
    return true;
}

void ResolveDaemonWindow(ProcessArguments* parsed, const char* screenSaverWindow) {
    DisplayRequest& request = parsed->display;
    if (request.hostWindow == HOST_WINDOW_GIVEN) {
        unusableNote = "plivox: --window-id " + Printable(parsed->windowIdText) + " names no window to draw into\n";
    } else if (request.hostWindow == HOST_WINDOW_NONE && ModeLetter(parsed->arguments) == 's' && screenSaverWindow &&
               *screenSaverWindow) {
        request.hostWindow = HOST_WINDOW_GIVEN;
        request.givenWindow = 0;
        ParseWindowId(screenSaverWindow, &request.givenWindow);
        unusableNote =
            "plivox: XSCREENSAVER_WINDOW (\"" + Printable(screenSaverWindow) + "\") names no window to draw into\n";
    } else {
        return;
    }
    request.unusableNote = unusableNote.c_str();
}
