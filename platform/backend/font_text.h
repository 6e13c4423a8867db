// Dialog text drawn by FreeType in the face that fontconfig chooses for "sans", sized as the
// platform sizes a point size at 96 dots per inch: the text entries of a backend that has no
// font renderer of its own (wayland).
#pragma once

#include "platform/backend/backend.h"

// The dialog base units at the point size (see DisplayBackend::textMetrics).
bool FontTextMetrics(int pointSize, int* averageWidth, int* height);
// The width of one line of Latin-1 text at the point size, in pixels; 0 without a font.
int FontTextWidth(const char* text, int pointSize);
// The height of a line at the point size; 0 without a font.
int FontLineHeight(int pointSize);
// One line of Latin-1 text centred in the rectangle, blended over the surface's pixels.
void FontDrawText(const BackendSurface& surface, const RECT* rect, const char* text, int pointSize, COLORREF color);
