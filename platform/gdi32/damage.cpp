// Gathering a call's damage into a few rectangles.
#include "platform/gdi32/damage.h"

#include "platform/backend/rectangles.h"

namespace {
// Runs this close to a rectangle, across or along the rows, join it.
constexpr int32_t JOIN_DISTANCE = 16;

bool Near(const RECT& rect, const RECT& run) {
    return run.top <= rect.bottom && run.bottom >= rect.top && run.left <= rect.right + JOIN_DISTANCE &&
           run.right + JOIN_DISTANCE >= rect.left;
}
}  // namespace

void GdiDamageAddRect(GdiDamage* damage, const RECT& rect) {
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    if (damage->recent < damage->count && Near(damage->rects[damage->recent], rect)) {
        damage->rects[damage->recent] = RectUnion(damage->rects[damage->recent], rect);
        return;
    }
    for (int i = damage->count - 1; i >= 0; i--) {
        if (i != damage->recent && Near(damage->rects[i], rect)) {
            damage->rects[i] = RectUnion(damage->rects[i], rect);
            damage->recent = i;
            return;
        }
    }
    damage->rects[damage->count++] = rect;
    RectsKeepAtMost(damage->rects, &damage->count, GDI_DAMAGE_RECTS);
    damage->recent = damage->count - 1;
}
