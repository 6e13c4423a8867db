// Configuration mode: the dialog with OK and Cancel.
#pragma once

#include "platform/win32.h"

void ShowConfigureDialog(HWND parent);
BOOL RegisterConfigureClasses(HINSTANCE instance);
INT_PTR CALLBACK ConfigureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
