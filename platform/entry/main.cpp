// The Linux process entry: the switches of the field (process_arguments.cpp), --help and
// --version as Linux programs answer them, usage errors with exit code 2; then one command line
// as the platform would pass it (the program name first, quoted when it holds a space, the
// platform's arguments after it). The desktop backend is selected and its display opened, and
// WinMain's result becomes the exit code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/termination_signals.h"
#include "platform/entry/desktop_backend.h"
#include "platform/kernel32/kernel32_internal.h"
#include "platform/entry/process_arguments.h"

namespace {
const char HELP_TEXT[] =
    "Usage: plivox [OPTION]... [/s | /p WINDOW | /c [WINDOW] | /a WINDOW]\n"
    "Four balls bounce over a colour gradient, with a sound at every bounce.\n"
    "\n"
    "  /s          run full screen until a key, a mouse button or a mouse move ends it\n"
    "  /p WINDOW   run as a preview inside the X window WINDOW (decimal ID) until that\n"
    "              window is destroyed; /l is the same; without a window, do nothing\n"
    "  /c [WINDOW] show the configuration dialog, owned by WINDOW if given\n"
    "  /a WINDOW   change the screen-saver password (does nothing on this system)\n"
    "  (none)      the same as /c\n"
    "\n"
    "Options, as screen-saver daemons pass them (with one dash or two):\n"
    "  --root            the same as /s\n"
    "  --window-id ID    run as /s does inside the X window ID (0x and hexadecimal\n"
    "                    digits, or decimal), filling it and following its size;\n"
    "                    the window's owner keeps the input and ends the run\n"
    "  --window          run in a window of its own, titled Plivox, that can be\n"
    "                    resized; closing it or a key in it ends the run\n"
    "  --display NAME    the X display to use instead of DISPLAY\n"
    "  --no-sound        run silent\n"
    "  --help            show this help and exit\n"
    "  --version         show the name and version and exit\n"
    "\n"
    "A switch letter may follow / or -, in either case; a colon or spaces may stand\n"
    "before the number. When XSCREENSAVER_WINDOW is set, /s and --root draw into the\n"
    "window it names as --window-id does, and end at once with a note when it names\n"
    "no window; --window-id wins over it. With WAYLAND_DISPLAY set it runs on that\n"
    "Wayland compositor (over every output), except for what needs X: /p, --window-id,\n"
    "--display; PLIVOX_BACKEND=x11 or wayland chooses. SIGTERM and SIGINT end any mode\n"
    "as a close would. The exit code is 0; 1 when the display cannot be opened; 2 when\n"
    "the command line is wrong.\n";

std::string QuotedProgramName(const char* name) {
    std::string text = name ? name : "plivox";
    return text.find(' ') != std::string::npos ? "\"" + text + "\"" : text;
}

// One string of the executable's version block: each entry is a 16-bit length, a 16-bit value
// length, a 16-bit type, the key in UTF-16 with its NUL, padding to 32 bits, then the value in
// UTF-16. Characters outside ASCII become '?'.
std::string VersionString(const char* key) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), RT_VERSION);
    const BYTE* block = resource ? static_cast<const BYTE*>(LockResource(LoadResource(module, resource))) : nullptr;
    size_t size = resource ? SizeofResource(module, resource) : 0;
    if (!block) return "";
    size_t keyLength = strlen(key);
    for (size_t at = 6; at + 2 * (keyLength + 1) <= size; at += 2) {
        bool matches = true;
        for (size_t i = 0; i <= keyLength && matches; i++)
            matches = block[at + 2 * i] == (BYTE)key[i] && block[at + 2 * i + 1] == 0;
        if (!matches) continue;
        size_t valueLength = block[at - 4] | block[at - 3] << 8;
        size_t value = (at + 2 * (keyLength + 1) + 3) & ~(size_t)3;
        std::string text;
        for (size_t i = 0; i < valueLength && value + 2 * i + 1 < size; i++) {
            unsigned c = block[value + 2 * i] | block[value + 2 * i + 1] << 8;
            if (c == 0) break;
            text += c < 0x80 ? (char)c : '?';
        }
        return text;
    }
    return "";
}
}  // namespace

int main(int argc, char** argv) {
    // SIGTERM and SIGINT become a close request before anything that can take time (the display's
    // connection): one that arrives early ends the run as a close would, not by the signal.
    TerminationSignalPipe();
    ProcessArguments parsed = ReadProcessArguments(argc, argv);
    switch (parsed.action) {
    case PROCESS_SHOW_HELP:
        fputs(HELP_TEXT, stdout);
        return 0;
    case PROCESS_SHOW_VERSION:
        printf("%s %s\n", VersionString("FileDescription").c_str(), VersionString("FileVersion").c_str());
        return 0;
    case PROCESS_USAGE_ERROR:
        fprintf(stderr, "%s\nTry 'plivox --help' for more information.\n", parsed.error.c_str());
        return 2;
    case PROCESS_RUN:
        break;
    }
    int failure = OpenDesktopBackend(&parsed);
    if (failure >= 0) return failure;
    std::string line = QuotedProgramName(argc > 0 ? argv[0] : nullptr);
    if (!parsed.arguments.empty()) line += ' ' + parsed.arguments;
    KernelSetCommandLine(line.c_str());
    int exitCode = WinMain(LayerExecutableModule(), nullptr, parsed.arguments.data(), 1);
    ActiveDisplay()->close();
    return exitCode;
}
