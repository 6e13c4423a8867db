// Configuration mode: the saver has no settings, so its dialog carries only the caption and the
// buttons OK and Cancel; every way out ends it with 0 and changes nothing.
#include "host/configure_dialog.h"

#include "host/saver_host.h"
#include "resources/resource_ids.h"

void ShowConfigureDialog(HWND parent) {
    if (!RegisterConfigureClasses(saverHost.instance)) return;
    DialogBoxParamA(saverHost.instance, MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), parent, ConfigureDialogProc, 0);
}

BOOL RegisterConfigureClasses(HINSTANCE) { return TRUE; }

INT_PTR CALLBACK ConfigureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, 0);
        return 1;
    }
    return 0;
}
