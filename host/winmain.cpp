// The program's entry routine: the platform family, the command line, and the dispatch of the one
// mode this process runs, inside the fault guard.
#include "host/configure_dialog.h"
#include "host/fault_guard.h"
#include "host/password.h"
#include "host/saver_host.h"
#include "host/saver_window.h"

SaverHost saverHost;

namespace {
HINSTANCE entryInstance;

void RunMode(void) {
    saverHost.instance = entryInstance;
    ParsedCommandLine parsed = ParseCommandLine(GetCommandLineA());
    saverHost.mode = parsed.mode;
    switch (parsed.mode) {
    case SAVER_MODE_CONFIGURE:
        ShowConfigureDialog(parsed.parent);
        break;
    case SAVER_MODE_CHANGE_PASSWORD:
        ChangeSaverPassword(parsed.parent);
        break;
    case SAVER_MODE_PREVIEW:
        // A preview draws only inside its parent; without one there is nothing to show.
        if (parsed.parent) RunSaver(parsed.parent);
        break;
    case SAVER_MODE_FULLSCREEN:
        RunSaver(nullptr);
        break;
    case SAVER_MODE_NONE:
        break;
    }
}

void OnFault(void) { SetSaverRunning(FALSE); }
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    saverHost.legacyPlatform = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;

    entryInstance = instance;
    RunGuarded(RunMode, OnFault);
    return 0;
}
