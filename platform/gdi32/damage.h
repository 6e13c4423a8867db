// The damage of one call into a window's surface: the rectangles of pixels that it changed,
// gathered from the runs it wrote row by row, in any order of rows. Runs of neighbouring rows
// that lie close to each other join one rectangle; beyond GDI_DAMAGE_RECTS rectangles the pair
// whose union adds the fewest pixels merges, so the list stays short whatever was written.
#pragma once

#include <cstdint>

#include "platform/win32.h"

constexpr int GDI_DAMAGE_RECTS = 16;

// Starts empty; the rectangles are written only as they are added.
struct GdiDamage {
    int count = 0;
    int recent = 0;  // the rectangle joined or added last, tried first: the next row's run of a
                     // sprite most often joins the rectangle of its row before
    RECT rects[GDI_DAMAGE_RECTS + 1];
};

void GdiDamageAddRect(GdiDamage* damage, const RECT& rect);
inline void GdiDamageAddRun(GdiDamage* damage, int32_t row, int32_t left, int32_t right) {
    GdiDamageAddRect(damage, RECT{left, row, right, row + 1});
}
