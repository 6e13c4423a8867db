// The input and close policy at the end of the saver window's message chain.
#pragma once

#include "platform/win32.h"

constexpr int32_t MOUSE_MOVE_TOLERANCE = 4;

LRESULT SaverDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
