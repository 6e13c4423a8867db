// The Linux entry's reading of its arguments: the switches of the field (one dash or two) that
// screen-saver daemons and terminals pass, turned into the platform's switch for the system and
// into what the display and the sound are asked for; everything else goes to the system's own
// command line unchanged.
#pragma once

#include <string>

#include "platform/backend/backend.h"

enum ProcessAction { PROCESS_RUN, PROCESS_SHOW_HELP, PROCESS_SHOW_VERSION, PROCESS_USAGE_ERROR };

struct ProcessArguments {
    ProcessAction action;
    std::string arguments;  // the platform's arguments, after the program name ("/s", "/p 123")
    DisplayRequest display;
    const char* windowIdText;  // --window-id's value as it was written, for notes
    bool soundOff;
    std::string error;  // a usage error's message, one line without its newline
};

// argv[0] is the program; strings of argv are referred to, not copied.
ProcessArguments ReadProcessArguments(int argc, char** argv);

// The mode letter of the platform's arguments in lower case ('s', 'p', 'l', 'c', 'a'), or '\0'
// for none, read as the system's own grammar reads it: spaces, an optional '-' or '/', then the
// letter in either case. The backend and the daemon's window must be chosen before any display is
// open, and the system's parser runs only inside WinMain, so the entry takes this one look itself.
char ModeLetter(const std::string& arguments);
