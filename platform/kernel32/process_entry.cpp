// The Linux process entry: --help and --version as Linux programs answer them; every other
// command line becomes one command line as the platform would pass it (the program name first,
// quoted when it holds a space, the arguments joined by single spaces). The desktop backend is
// selected and its display opened, and WinMain's result becomes the exit code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend/backend.h"
#include "platform/kernel32/kernel32_internal.h"

namespace {
const char HELP_TEXT[] =
    "Usage: plivox [/s | /p WINDOW | /c [WINDOW] | /a WINDOW]\n"
    "Four balls bounce over a colour gradient, with a sound at every bounce.\n"
    "\n"
    "  /s          run full screen until a key, a mouse button or a mouse move ends it\n"
    "  /p WINDOW   run as a preview inside the X window WINDOW (decimal ID) until that\n"
    "              window is destroyed; /l is the same\n"
    "  /c [WINDOW] show the configuration dialog, owned by WINDOW if given\n"
    "  /a WINDOW   change the screen-saver password (does nothing on this system)\n"
    "  (none)      the same as /c\n"
    "  --help      show this help and exit\n"
    "  --version   show the name and version and exit\n"
    "\n"
    "A switch may start with / or -, in either case; a colon or spaces may stand before\n"
    "the number. When XSCREENSAVER_WINDOW names a window, /s draws into that window.\n"
    "SIGTERM and SIGINT end any mode as a close would. The exit code is 0, or 1 when\n"
    "the display cannot be opened.\n";

std::string QuotedProgramName(const char* name) {
    std::string text = name ? name : "plivox";
    return text.find(' ') != std::string::npos ? "\"" + text + "\"" : text;
}

std::string JoinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; i++) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

bool IsOnlyArgument(int argc, char** argv, const char* option) { return argc == 2 && strcmp(argv[1], option) == 0; }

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
    if (IsOnlyArgument(argc, argv, "--help")) {
        fputs(HELP_TEXT, stdout);
        return 0;
    }
    if (IsOnlyArgument(argc, argv, "--version")) {
        printf("%s %s\n", VersionString("FileDescription").c_str(), VersionString("FileVersion").c_str());
        return 0;
    }
    const char* backend = getenv("PLIVOX_BACKEND");
    if (!PlatformSelectBackend(backend && *backend ? backend : "x11")) {
        fprintf(stderr, "plivox: unknown backend \"%s\"\n", backend);
        return 1;
    }
    if (!ActiveDisplay()->open()) return 1;
    std::string arguments = JoinArguments(argc, argv);
    std::string line = QuotedProgramName(argc > 0 ? argv[0] : nullptr);
    if (argc > 1) line += ' ' + arguments;
    KernelSetCommandLine(line.c_str());
    int exitCode = WinMain(LayerExecutableModule(), nullptr, arguments.data(), 1);
    ActiveDisplay()->close();
    return exitCode;
}
