// The Linux entry's switches. --root, --window-id and --window choose the full-screen mode (the
// platform's /s) and where it is drawn; --display and --no-sound shape the machine; --help and
// --version answer at once. Each may be written with one dash or two. An unknown word that starts
// with two dashes is a usage error; any other argument is the platform's own switch grammar.
#include "platform/entry/process_arguments.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/entry/daemon_window.h"

namespace {
// The switch name without its one or two leading dashes; null for an argument without a dash.
const char* SwitchName(const char* argument) {
    if (argument[0] != '-') return nullptr;
    return argument[1] == '-' ? argument + 2 : argument + 1;
}

ProcessArguments UsageError(ProcessArguments result, const std::string& message) {
    result.action = PROCESS_USAGE_ERROR;
    result.error = "plivox: " + message;
    return result;
}
}  // namespace

ProcessArguments ReadProcessArguments(int argc, char** argv) {
    ProcessArguments result = {PROCESS_RUN, "", {nullptr, HOST_WINDOW_NONE, 0, nullptr}, nullptr, false, ""};
    bool fullScreen = false;
    bool hostChosen = false;
    std::vector<const char*> platformArguments;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        const char* name = SwitchName(argument);
        if (!name) {
            platformArguments.push_back(argument);
        } else if (strcmp(name, "help") == 0) {
            result.action = PROCESS_SHOW_HELP;
            return result;
        } else if (strcmp(name, "version") == 0) {
            result.action = PROCESS_SHOW_VERSION;
            return result;
        } else if (strcmp(name, "root") == 0) {
            fullScreen = true;
        } else if (strcmp(name, "window") == 0 || strcmp(name, "window-id") == 0) {
            if (hostChosen) return UsageError(result, "only one of --window and --window-id may be given");
            hostChosen = true;
            fullScreen = true;
            if (strcmp(name, "window") == 0) {
                result.display.hostWindow = HOST_WINDOW_OWN;
                continue;
            }
            if (i + 1 >= argc) return UsageError(result, "option '" + std::string(argument) + "' needs a window ID");
            const char* id = argv[++i];
            if (!ParseWindowId(id, &result.display.givenWindow)) {
                return UsageError(result, "invalid window ID '" + std::string(id) +
                                              "' (0x and hexadecimal digits, or decimal digits)");
            }
            result.display.hostWindow = HOST_WINDOW_GIVEN;
            result.windowIdText = id;
        } else if (strcmp(name, "display") == 0) {
            if (i + 1 >= argc) return UsageError(result, "option '" + std::string(argument) + "' needs a display name");
            result.display.displayName = argv[++i];
        } else if (strcmp(name, "no-sound") == 0) {
            result.soundOff = true;
        } else if (argument[1] == '-') {
            return UsageError(result, "unknown option '" + std::string(argument) + "'");
        } else {
            platformArguments.push_back(argument);  // a single-letter switch such as -s or -p
        }
    }
    if (fullScreen) {
        if (!platformArguments.empty()) {
            // Appended piece by piece: g++ 12 at -O3 takes a one-character literal joined to a
            // std::string by operator+ for an overlapping copy (-Wrestrict), although it is none.
            std::string message = "'";
            message += platformArguments[0];
            message += "' does not go with --root, --window or --window-id";
            return UsageError(result, message);
        }
        result.arguments = "/s";
        return result;
    }
    // Joined by single spaces, as the platform passes a command line.
    for (size_t i = 0; i < platformArguments.size(); i++) {
        if (i > 0) result.arguments += ' ';
        result.arguments += platformArguments[i];
    }
    return result;
}

char ModeLetter(const std::string& arguments) {
    size_t at = arguments.find_first_not_of(' ');
    if (at == std::string::npos) return '\0';
    if (arguments[at] == '-' || arguments[at] == '/') at++;
    return at < arguments.size() ? (char)tolower((unsigned char)arguments[at]) : '\0';
}
