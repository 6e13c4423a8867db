// One frame: the vertical gradient and the masked balls, composed off screen and copied once.
#pragma once

#include "platform/win32.h"

constexpr COLORREF GRADIENT_START_COLOR = RGB(5, 35, 145);
constexpr COLORREF GRADIENT_END_COLOR = RGB(167, 167, 76);

void DrawFrame(HDC windowDC, const RECT* client);
