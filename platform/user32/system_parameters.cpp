// SystemParametersInfoA: the screen-saver-running state, the one system parameter in use.
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
BOOL screenSaverRunning = FALSE;
}

BOOL UserScreenSaverRunning(void) { return screenSaverRunning; }

void UserResetSystemParameters(void) { screenSaverRunning = FALSE; }

BOOL WINAPI SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) {
    TraceCall("SystemParametersInfoA(%u, %u, %s, %u)", action, uiParam, pvParam ? "out" : "NULL", winIni);
    if (action != SPI_SETSCREENSAVERRUNNING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pvParam) *(BOOL*)pvParam = screenSaverRunning;
    screenSaverRunning = uiParam ? TRUE : FALSE;
    return TRUE;
}
