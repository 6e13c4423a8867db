// The x11 display's text entries (see DisplayBackend): fontconfig's sans face through Xft.
#pragma once

#include <cstdint>

#include "platform/win32.h"

void X11DrawText(uint32_t window, const RECT* rect, const char* text, int pointSize, COLORREF color);
bool X11TextMetrics(int pointSize, int* averageWidth, int* height);
