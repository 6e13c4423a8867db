// Text on the headless display: fixed dialog base units instead of a font, and a record of every
// string drawn, for tests to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// The display table's text entries (see DisplayBackend).
void HeadlessDrawText(uint32_t window, const RECT* rect, const char* text, int pointSize, COLORREF color);
bool HeadlessTextMetrics(int pointSize, int* averageWidth, int* height);

struct HeadlessDrawnText {
    HWND window;
    RECT rect;
    std::string text;
    int pointSize;
    COLORREF color;
};
// Every string drawn since the last clear, in drawing order.
std::vector<HeadlessDrawnText> HeadlessDrawnTexts(void);
void HeadlessClearDrawnTexts(void);
