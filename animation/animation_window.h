// The animation window procedure: timer, sound slot and ball set over the window's life.
#pragma once

#include "platform/win32.h"

constexpr UINT_PTR ANIMATION_TIMER_ID = 1;
constexpr UINT ANIMATION_TIMER_MS = 70;
constexpr int32_t TICK_COUNT_LIMIT = 4000000;

LRESULT AnimationWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
