// The saver host's shared types: the run mode and the process-wide host state, and the entry
// routine's command-line reading.
#pragma once

#include "platform/win32.h"

enum SaverMode : int32_t {
    SAVER_MODE_NONE = 0,
    SAVER_MODE_CONFIGURE = 1,
    SAVER_MODE_CHANGE_PASSWORD = 2,
    SAVER_MODE_PREVIEW = 3,
    SAVER_MODE_FULLSCREEN = 4,
};

typedef BOOL(WINAPI* VerifyScreenSavePwdProc)(HWND window);

struct SaverHost {
    SaverMode mode;
    HMODULE passwordLibrary;
    HINSTANCE instance;
    POINT lastCursor;
    UINT autoPlayMessage;
    VerifyScreenSavePwdProc verifyPassword;
    int32_t passwordPromptActive;
    int32_t closeConfirmed;
    int32_t legacyPlatform;
};

extern SaverHost saverHost;

struct ParsedCommandLine {
    SaverMode mode;
    HWND parent;
};

// Reads the full command line (program name first, NUL-terminated) into a mode and a parent.
ParsedCommandLine ParseCommandLine(const char* commandLine);
