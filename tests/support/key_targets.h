// The windows that key presses reach, read from user32's queue on the active display.
#pragma once

#include <vector>

#include "platform/win32.h"

// The windows of the WM_KEYDOWN messages that arrive within timeoutMs, each message dispatched.
std::vector<HWND> KeyDownTargets(int timeoutMs);
