// Gathering a call's damage into a few rectangles.
#include "platform/gdi32/damage.h"

#include <algorithm>

namespace {
// Runs this close to a rectangle, across or along the rows, join it.
constexpr int32_t JOIN_DISTANCE = 16;

int64_t Area(const RECT& rect) { return (int64_t)(rect.right - rect.left) * (rect.bottom - rect.top); }

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool Near(const RECT& rect, const RECT& run) {
    return run.top <= rect.bottom && run.bottom >= rect.top && run.left <= rect.right + JOIN_DISTANCE &&
           run.right + JOIN_DISTANCE >= rect.left;
}

void MergeCheapestPair(GdiDamage* damage) {
    int first = 0, second = 1;
    int64_t cheapest = INT64_MAX;
    for (int i = 0; i < damage->count; i++) {
        for (int j = i + 1; j < damage->count; j++) {
            const RECT& a = damage->rects[i];
            const RECT& b = damage->rects[j];
            int64_t added = Area(Union(a, b)) - Area(a) - Area(b);
            if (added < cheapest) {
                cheapest = added;
                first = i;
                second = j;
            }
        }
    }
    damage->rects[first] = Union(damage->rects[first], damage->rects[second]);
    damage->rects[second] = damage->rects[--damage->count];
}
}  // namespace

void GdiDamageAddRect(GdiDamage* damage, const RECT& rect) {
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    for (int i = damage->count - 1; i >= 0; i--) {
        if (Near(damage->rects[i], rect)) {
            damage->rects[i] = Union(damage->rects[i], rect);
            return;
        }
    }
    damage->rects[damage->count++] = rect;
    if (damage->count > GDI_DAMAGE_RECTS) MergeCheapestPair(damage);
}

void GdiDamageAddRun(GdiDamage* damage, int32_t row, int32_t left, int32_t right) {
    GdiDamageAddRect(damage, RECT{left, row, right, row + 1});
}
