// Rectangle arithmetic and the joining of rectangle lists.
#include "platform/backend/rectangles.h"

#include <algorithm>

namespace {
// The pair to join next and the pixels its union adds; count is at least 2.
int64_t CheapestPair(const RECT* rects, int count, int* first, int* second) {
    int64_t cheapest = INT64_MAX;
    for (int i = 0; i < count; i++) {
        for (int j = i + 1; j < count; j++) {
            int64_t added = RectArea(RectUnion(rects[i], rects[j])) - RectArea(rects[i]) - RectArea(rects[j]);
            if (added < cheapest) {
                cheapest = added;
                *first = i;
                *second = j;
            }
        }
    }
    return cheapest;
}

void Join(RECT* rects, int* count, int first, int second) {
    rects[first] = RectUnion(rects[first], rects[second]);
    rects[second] = rects[--*count];
}
}  // namespace

int ClampWindowSide(int side) { return std::clamp(side, 0, LARGEST_WINDOW_SIDE); }

int64_t RectArea(const RECT& rect) { return (int64_t)(rect.right - rect.left) * (rect.bottom - rect.top); }

bool RectContains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool RectClip(const RECT& rect, int width, int height, RECT* clipped) {
    *clipped = RECT{(LONG)std::clamp<int64_t>(rect.left, 0, width), (LONG)std::clamp<int64_t>(rect.top, 0, height),
                    (LONG)std::clamp<int64_t>(rect.right, 0, width),
                    (LONG)std::clamp<int64_t>(rect.bottom, 0, height)};
    return clipped->left < clipped->right && clipped->top < clipped->bottom;
}

void RectsKeepAtMost(RECT* rects, int* count, int most) {
    int first = 0, second = 1;
    while (*count > most && *count > 1) {
        CheapestPair(rects, *count, &first, &second);
        Join(rects, count, first, second);
    }
}

void RectsJoinWhereCheap(RECT* rects, int* count, int64_t cost) {
    int first = 0, second = 1;
    while (*count > 1 && CheapestPair(rects, *count, &first, &second) <= cost) Join(rects, count, first, second);
}
