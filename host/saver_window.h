// The animated modes: the saver window, its class and message loop, and the system-wide
// screen-saver-running state.
#pragma once

#include "platform/win32.h"

void RunSaver(HWND parent);
void SetSaverRunning(BOOL running);
LRESULT CALLBACK SaverFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
