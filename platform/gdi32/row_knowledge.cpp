// The bookkeeping of what is known of a row: spans added, removed and carried along by copies,
// and the intervals that a fill or a copy still has to look at.
#include "platform/gdi32/row_knowledge.h"

#include <algorithm>

namespace {
// Sorts by left edge and joins intervals that overlap or touch. The lists hold a few spans, mostly
// in order already: an insertion sort does best.
void Normalise(GdiSpan* spans, int* count) {
    for (int i = 1; i < *count; i++) {
        const GdiSpan moved = spans[i];
        int j = i;
        for (; j > 0 && spans[j - 1].left > moved.left; j--) spans[j] = spans[j - 1];
        spans[j] = moved;
    }
    int joined = 0;
    for (int i = 0; i < *count; i++) {
        if (spans[i].left >= spans[i].right) continue;
        if (joined > 0 && spans[i].left <= spans[joined - 1].right) {
            spans[joined - 1].right = std::max(spans[joined - 1].right, spans[i].right);
        } else {
            spans[joined++] = spans[i];
        }
    }
    *count = joined;
}

void Clip(GdiSpanList* list, int32_t left, int32_t right) {
    int kept = 0;
    for (int i = 0; i < list->count; i++) {
        GdiSpan span = {std::max(list->spans[i].left, left), std::min(list->spans[i].right, right)};
        if (span.left < span.right) list->spans[kept++] = span;
    }
    list->count = kept;
}

// Whether the sorted spans lie inside [left, right), so that cutting them to it changes nothing.
bool Inside(const GdiSpan* spans, int count, int32_t left, int32_t right) {
    return count == 0 || (spans[0].left >= left && spans[count - 1].right <= right);
}

GdiSpan Shifted(const GdiSpan& span, int64_t shift) {
    int64_t left = span.left + shift, right = span.right + shift;
    return GdiSpan{(int32_t)std::clamp<int64_t>(left, INT32_MIN, INT32_MAX),
                   (int32_t)std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)};
}
}  // namespace

void GdiRowAddSpan(GdiRow* row, int32_t left, int32_t right) {
    if (!row->uniform || left >= right) return;
    // A span already drawn over, as a sprite's second blit finds its first's.
    for (int i = 0; i < row->spanCount; i++) {
        if (row->spans[i].left <= left && right <= row->spans[i].right) return;
    }
    GdiSpan spans[GDI_ROW_SPANS + 1];
    int count = row->spanCount;
    std::copy(row->spans, row->spans + count, spans);
    spans[count++] = GdiSpan{left, right};
    Normalise(spans, &count);
    if (count > GDI_ROW_SPANS) {
        int closest = 0;
        for (int i = 1; i + 1 < count; i++) {
            if (spans[i + 1].left - spans[i].right < spans[closest + 1].left - spans[closest].right) closest = i;
        }
        spans[closest].right = spans[closest + 1].right;
        std::copy(spans + closest + 2, spans + count, spans + closest + 1);
        count--;
    }
    std::copy(spans, spans + count, row->spans);
    row->spanCount = (uint8_t)count;
}

void GdiRowRemoveSpan(GdiRow* row, int32_t left, int32_t right) {
    if (!row->uniform || left >= right) return;
    GdiSpan spans[GDI_ROW_SPANS];
    int count = 0;
    for (int i = 0; i < row->spanCount; i++) {
        const GdiSpan span = row->spans[i];
        const bool keepsLeft = span.left < left, keepsRight = span.right > right;
        if (span.right <= left || span.left >= right) {
            spans[count++] = span;
        } else if (keepsLeft && keepsRight) {
            // Splitting needs one more span than the row had; without room it stays whole.
            if (row->spanCount < GDI_ROW_SPANS) {
                spans[count++] = GdiSpan{span.left, left};
                spans[count++] = GdiSpan{right, span.right};
            } else {
                spans[count++] = span;
            }
        } else if (keepsLeft) {
            spans[count++] = GdiSpan{span.left, left};
        } else if (keepsRight) {
            spans[count++] = GdiSpan{right, span.right};
        }
    }
    std::copy(spans, spans + count, row->spans);
    row->spanCount = (uint8_t)count;
}

void GdiRowAfterCopy(GdiRow* row, const GdiRow* source, int64_t shift, int32_t left, int32_t right, int32_t width) {
    const bool sourceUniform = source && source->uniform;
    if (left <= 0 && right >= width && shift == 0 && source) {
        // A frame's copy: the row becomes what is known of its source row.
        *row = *source;
        return;
    }
    if (left <= 0 && right >= width) {
        if (!sourceUniform) {
            GdiRowSetUnknown(row);
            return;
        }
        GdiRowSetUniform(row, source->color);
        for (int i = 0; i < source->spanCount; i++) {
            GdiSpan span = Shifted(source->spans[i], shift);
            GdiRowAddSpan(row, std::max(span.left, 0), std::min(span.right, width));
        }
        return;
    }
    if (!row->uniform) return;
    if (!sourceUniform || source->color != row->color) {
        GdiRowAddSpan(row, left, right);
        return;
    }
    GdiRowRemoveSpan(row, left, right);
    for (int i = 0; i < source->spanCount; i++) {
        GdiSpan span = Shifted(source->spans[i], shift);
        GdiRowAddSpan(row, std::max(span.left, left), std::min(span.right, right));
    }
}

void GdiSpansOfRowToFill(const GdiRow* row, int32_t left, int32_t right, GdiSpanList* out) {
    // All the row's span entries at once, a copy of fixed size; only the first spanCount count.
    static_assert(sizeof out->spans >= sizeof row->spans);
    memcpy(out->spans, row->spans, sizeof row->spans);
    out->count = row->spanCount;
    if (!Inside(row->spans, row->spanCount, left, right)) Clip(out, left, right);
}

bool GdiSpansToCopy(const GdiRow* row, const GdiRow* source, int64_t shift, int32_t left, int32_t right,
                    GdiSpanList* out) {
    if (!row || !source || !row->uniform || !source->uniform || row->color != source->color) {
        out->count = 1;
        out->spans[0] = GdiSpan{left, right};
        return false;
    }
    out->count = row->spanCount + source->spanCount;
    if (out->count == 0) return true;
    // The row's span entries, then the source's, each copied whole: only the first spanCount of
    // each count, and the second copy writes over what the first copied beyond them.
    static_assert(sizeof out->spans >= 2 * sizeof row->spans);
    memcpy(out->spans, row->spans, sizeof row->spans);
    GdiSpan* fromSource = out->spans + row->spanCount;
    if (shift == 0) {
        memcpy(fromSource, source->spans, sizeof source->spans);
    } else {
        for (int i = 0; i < source->spanCount; i++) fromSource[i] = Shifted(source->spans[i], shift);
    }
    if (!Inside(row->spans, row->spanCount, left, right) || !Inside(fromSource, source->spanCount, left, right)) {
        Clip(out, left, right);
    }
    // Each list is in order already; only both together need sorting.
    if (row->spanCount > 0 && source->spanCount > 0) Normalise(out->spans, &out->count);
    return true;
}
