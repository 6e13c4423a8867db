// What gdi32 knows of each row of a surface, so that a fill or a copy can skip the pixels that
// already hold what it would write: a row either holds one colour everywhere outside a few spans
// that were drawn over since, or nothing is known of it. Knowledge only ever claims less than the
// pixels hold: a span may cover pixels of the row's colour, never the other way round.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int GDI_ROW_SPANS = 4;

struct GdiSpan {
    int32_t left, right;  // columns [left, right)
};

struct GdiRow {
    bool uniform;  // every pixel outside the spans holds color
    uint8_t spanCount;
    uint16_t zero;  // always 0, so that the first eight bytes tell a plain row at once
    uint32_t color;
    GdiSpan spans[GDI_ROW_SPANS];  // sorted, apart from each other
};

// A row's first eight bytes, which a frame compares for every row of its surfaces: a row that
// holds one colour throughout, with no spans, has GdiPlainRowHead(colour).
static_assert(std::endian::native == std::endian::little && offsetof(GdiRow, color) == 4);
inline uint64_t GdiRowHead(const GdiRow& row) {
    uint64_t head;
    memcpy(&head, &row, sizeof head);
    return head;
}
inline uint64_t GdiPlainRowHead(uint32_t color) { return 1 | (uint64_t)color << 32; }
inline bool GdiRowHeadIsPlain(uint64_t head) { return (uint32_t)head == 1; }

// Intervals of a row that a call has to look at: at most the spans of two rows together.
struct GdiSpanList {
    int count;
    GdiSpan spans[2 * GDI_ROW_SPANS];
};

inline void GdiRowSetUniform(GdiRow* row, uint32_t color) {
    row->uniform = true;
    row->spanCount = 0;
    row->color = color;
}

inline void GdiRowSetUnknown(GdiRow* row) {
    row->uniform = false;
    row->spanCount = 0;
}

// The columns [left, right) now hold pixels of any colour. Beyond GDI_ROW_SPANS spans the two
// closest merge, which only widens what is claimed unknown.
void GdiRowAddSpan(GdiRow* row, int32_t left, int32_t right);
// The columns [left, right) now hold the row's colour. A span that would have to split when the
// row has no room for another stays whole.
void GdiRowRemoveSpan(GdiRow* row, int32_t left, int32_t right);
// The columns [left, right) of a row `width` wide now hold the pixels of `source` (null: a row
// of which nothing is known) from column x - shift.
void GdiRowAfterCopy(GdiRow* row, const GdiRow* source, int64_t shift, int32_t left, int32_t right, int32_t width);

// The columns of [left, right) that may differ after writing the single colour `pixel` into a
// row known as `row` (null: unknown). Inline: most rows of a frame's fills need nothing or all.
// GdiSpansOfRowToFill takes a uniform row of the colour with at least one span.
void GdiSpansOfRowToFill(const GdiRow* row, int32_t left, int32_t right, GdiSpanList* out);
inline void GdiSpansToFill(const GdiRow* row, uint32_t pixel, int32_t left, int32_t right, GdiSpanList* out) {
    if (!row || !row->uniform || row->color != pixel) {
        out->count = 1;
        out->spans[0] = GdiSpan{left, right};
    } else if (row->spanCount == 0) {
        out->count = 0;
    } else {
        GdiSpansOfRowToFill(row, left, right, out);
    }
}
// The columns of [left, right) that may differ between the row and the source row it receives
// (source column = column - shift); either may be null (unknown). True when the spans come from
// what is known of both rows, false when they are all of [left, right) for want of it.
bool GdiSpansToCopy(const GdiRow* row, const GdiRow* source, int64_t shift, int32_t left, int32_t right,
                    GdiSpanList* out);
