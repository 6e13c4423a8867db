// Rectangles as the layer and the display drivers handle them: area, union, containment, cutting
// to a surface, short lists of them that join where fewer, larger rectangles cost less, and the
// largest side of a window.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/win32.h"

// X's limit, which every display keeps to.
constexpr int LARGEST_WINDOW_SIDE = 32767;
// A side cut to 0..LARGEST_WINDOW_SIDE.
int ClampWindowSide(int side);

int64_t RectArea(const RECT& rect);
// Inline: gdi32 joins each row's runs of a drawing into its damage.
inline RECT RectUnion(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
bool RectContains(const RECT& outer, const RECT& inner);
// The part of rect that lies in (0, 0)-(width, height), clamped in 64 bits so that extreme
// coordinates cannot overflow; false when nothing of it is left.
bool RectClip(const RECT& rect, int width, int height, RECT* clipped);

// Lists of *count rectangles. Each join puts the pair whose union adds the fewest pixels (beyond
// what the two cover on their own) in the place of its union.
// Joins until at most `most` rectangles are left.
void RectsKeepAtMost(RECT* rects, int* count, int most);
// Joins while the next union adds no more than `cost` pixels.
void RectsJoinWhereCheap(RECT* rects, int* count, int64_t cost);
