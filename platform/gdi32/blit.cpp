// gdi32's pixel work: BitBlt with SRCCOPY, SRCAND and SRCPAINT, and the rectangle fill behind
// user32's FillRect. Both clip to the surfaces and then work row by row. While tracking is on
// they write only the spans of a row that may differ from what it holds (what is known of each
// row says which), and into a window's pixels only the pixels that differ, which become the
// damage that the call presents. Tracking off, they write everything and present the rectangle.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/gdi32/damage.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
// The source of a row operation never overlaps the destination: it lies on another surface or
// was staged apart.
using RowOp = void (*)(uint32_t* __restrict dest, const uint32_t* __restrict source, size_t count);

void CopyRow(uint32_t* __restrict dest, const uint32_t* __restrict source, size_t count) {
    memcpy(dest, source, count * 4);
}

// dest[i] = combine(dest[i], source[i]), eight pixels at a time in a loop of fixed length that the
// compiler makes vector code of, then the rest one by one.
template <typename Combine>
void CombineRow(uint32_t* __restrict dest, const uint32_t* __restrict source, size_t count, Combine combine) {
    constexpr size_t STEP = 8;
    size_t i = 0;
    for (; i + STEP <= count; i += STEP) {
        for (size_t k = 0; k < STEP; k++) dest[i + k] = combine(dest[i + k], source[i + k]);
    }
    for (; i < count; i++) dest[i] = combine(dest[i], source[i]);
}

void AndRow(uint32_t* __restrict dest, const uint32_t* __restrict source, size_t count) {
    CombineRow(dest, source, count, [](uint32_t a, uint32_t b) { return a & b; });
}

void OrRow(uint32_t* __restrict dest, const uint32_t* __restrict source, size_t count) {
    CombineRow(dest, source, count, [](uint32_t a, uint32_t b) { return a | b; });
}

RowOp RowOpFor(DWORD rop) {
    switch (rop) {
    case SRCCOPY:
        return CopyRow;
    case SRCAND:
        return AndRow;
    case SRCPAINT:
        return OrRow;
    default:
        return nullptr;
    }
}

// One row of one pixel value. wmemset is the C library's vectorised fill of 32-bit units.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));
void FillRow(uint32_t* dest, uint32_t pixel, int64_t count) { wmemset((wchar_t*)dest, (wchar_t)pixel, (size_t)count); }

// Colour to monochrome: the background colour (white) becomes white, every other colour black.
void StageRow(uint32_t* stage, const uint32_t* source, int count, bool toMonochrome) {
    if (!toMonochrome) {
        memcpy(stage, source, (size_t)count * 4);
        return;
    }
    for (int i = 0; i < count; i++) stage[i] = source[i] == GDI_WHITE ? GDI_WHITE : GDI_BLACK;
}

// What a row receives, by destination column: a source row shifted by `shift` columns, or one
// pixel value.
struct CopySource {
    const uint32_t* row;  // column 0 of the source row
    int64_t shift;
    uint32_t At(int32_t x) const { return row[x - shift]; }
    void Write(uint32_t* dest, int32_t left, int32_t right) const {
        memcpy(dest + left, row + (left - shift), (size_t)(right - left) * 4);
    }
};

struct FillSource {
    uint32_t pixel;
    uint32_t At(int32_t) const { return pixel; }
    void Write(uint32_t* dest, int32_t left, int32_t right) const { FillRow(dest + left, pixel, right - left); }
};

constexpr int32_t BLOCK = 16;

// Whether the columns [left, right) of the row already hold what they receive.
template <typename Source>
bool Holds(const uint32_t* dest, const Source& source, int32_t left, int32_t right) {
    uint32_t differs = 0;
    if (right - left == BLOCK) {
        for (int32_t i = 0; i < BLOCK; i++) differs |= dest[left + i] ^ source.At(left + i);
    } else {
        for (int32_t x = left; x < right; x++) differs |= dest[x] ^ source.At(x);
    }
    return differs == 0;
}

// Writes the columns [left, right) of the row where they differ from what they receive, a block
// of columns at a time: blocks that already hold it are passed over, each run of blocks that do
// not is written and, cut to its first and last changed pixel, goes into the damage.
template <typename Source>
void WriteChanged(uint32_t* dest, const Source& source, int32_t left, int32_t right, int32_t row, GdiDamage* damage) {
    int32_t x = left;
    while (x < right) {
        int32_t end = std::min(x + BLOCK, right);
        if (Holds(dest, source, x, end)) {
            x = end;
            continue;
        }
        int32_t start = x;
        for (int32_t next = std::min(end + BLOCK, right); end < right && !Holds(dest, source, end, next);
             next = std::min(end + BLOCK, right)) {
            end = next;
        }
        x = end;
        while (dest[start] == source.At(start)) start++;
        while (dest[end - 1] == source.At(end - 1)) end--;
        source.Write(dest, start, end);
        GdiDamageAddRun(damage, row, start, end);
    }
}

// Writes the spans of one row: into a window while tracking, only what differs (and that is the
// damage), unless `written` says the spans are known to hold the change: then each is written
// whole and is the damage as it stands, which spares reading the window's pixels. Elsewhere all of
// each span is written.
template <typename Source>
void WriteSpans(uint32_t* dest, const Source& source, const GdiSpanList& spans, int32_t row, GdiDamage* damage,
                bool written = false) {
    for (int i = 0; i < spans.count; i++) {
        const GdiSpan& span = spans.spans[i];
        if (damage && !written) {
            WriteChanged(dest, source, span.left, span.right, row, damage);
            continue;
        }
        source.Write(dest, span.left, span.right);
        if (damage) GdiDamageAddRun(damage, row, span.left, span.right);
    }
}

// The first row from `row` on, below `bottom`, whose copy from source row (row - shiftY) may
// change something. The rows passed over, most rows of a frame, hold one colour throughout in
// both, so nothing is written and nothing known changes.
int64_t NextRowToCopy(const GdiRow* rows, const GdiRow* sourceRows, int64_t shiftY, int64_t row, int64_t bottom) {
    for (; row < bottom; row++) {
        const uint64_t head = GdiRowHead(rows[row]);
        if (head != GdiRowHead(sourceRows[row - shiftY]) || !GdiRowHeadIsPlain(head)) break;
    }
    return row;
}

// A window's damage is gathered only while tracking; otherwise the call presents all it wrote.
bool GathersDamage(const GdiTarget& target) { return target.window != 0 && target.rows != nullptr; }

void PresentWritten(const GdiTarget& target, const GdiDamage& damage, int64_t left, int64_t top, int64_t right,
                    int64_t bottom) {
    if (!target.window) return;
    if (GathersDamage(target)) {
        ActiveDisplay()->present(target.window, damage.rects, damage.count);
        return;
    }
    RECT written = {(LONG)left, (LONG)top, (LONG)right, (LONG)bottom};
    ActiveDisplay()->present(target.window, &written, 1);
}

// The rows [top, bottom) of a fill with the columns [left, right), clipped: written where what is
// known of them leaves a doubt, their knowledge brought up to date, and a window's change
// presented. Rows from `written` down hold no pixels yet.
void FillRows(GdiTarget& to, uint32_t pixel, int64_t left, int64_t top, int64_t right, int64_t bottom,
              int64_t written, bool wholeRows) {
    const int32_t columnLeft = (int32_t)left, columnRight = (int32_t)right;
    GdiDamage damage;
    GdiDamage* gathered = GathersDamage(to) ? &damage : nullptr;
    for (int64_t row = top; row < bottom; row++) {
        GdiRow* known = to.rows ? &to.rows[row] : nullptr;
        // Most rows of a frame's gradient: the row holds the colour throughout already.
        if (known && row < written && GdiRowHead(*known) == GdiPlainRowHead(pixel)) continue;
        GdiSpanList spans;
        GdiSpansToFill(row < written ? known : nullptr, pixel, columnLeft, columnRight, &spans);
        WriteSpans(to.surface.pixels + row * to.surface.stride, FillSource{pixel}, spans, (int32_t)row, gathered);
        if (!known) continue;
        if (wholeRows) {
            GdiRowSetUniform(known, pixel);
        } else if (known->uniform && known->color == pixel) {
            GdiRowRemoveSpan(known, columnLeft, columnRight);
        } else {
            GdiRowAddSpan(known, columnLeft, columnRight);
        }
    }
    PresentWritten(to, damage, left, top, right, bottom);
}

// Whether a fill into a memory context's bitmap covers only written rows that are known to hold
// the brush's colour throughout, so that it has nothing to do: most fills of a frame's gradient.
// Answered before anything is set up for writing.
bool BitmapHoldsFill(const GdiContext* context, const GdiBrush& brush, const RECT& rect) {
    if (context->kind != GDI_MEMORY_DC || brush.hollow) return false;
    const GdiBitmap* bitmap = context->selected;
    // Written rows only, which lie inside the bitmap: blankFrom never passes its height. A
    // rectangle that reaches above the bitmap is left to the fill, which clips it.
    if (rect.top < 0 || rect.top >= rect.bottom || rect.bottom > bitmap->blankFrom || bitmap->rows.empty()) {
        return false;
    }
    const uint64_t plain =
        GdiPlainRowHead(bitmap->bitsPerPixel == 1 ? GdiMonochromePixel(brush.pixel) : brush.pixel);
    const GdiRow* const rows = bitmap->rows.data();
    for (const GdiRow* row = rows + rect.top; row != rows + rect.bottom; row++) {
        if (GdiRowHead(*row) != plain) return false;
    }
    return true;
}

// A fill that may have something to write: clipped, the blank rows it needs written, and then
// its rows. Apart from GdiFillRect, whose calls mostly find nothing to do and so stay short.
[[gnu::noinline]] bool FillRectWriting(const GdiContext* context, const GdiBrush* brush, const RECT* rect) {
    GdiTarget to;
    if (!GdiContextTargetUnwritten(context, &to)) return false;
    if (brush->hollow) return true;
    const int64_t left = std::max((int64_t)rect->left, (int64_t)0);
    const int64_t top = std::max((int64_t)rect->top, (int64_t)0);
    const int64_t right = std::min((int64_t)rect->right, (int64_t)to.surface.width);
    const int64_t bottom = std::min((int64_t)rect->bottom, (int64_t)to.surface.height);
    if (left >= right || top >= bottom) return true;
    const bool wholeRows = left == 0 && right == to.surface.width;
    // Rows from `written` down hold no pixels yet, whatever is known of them.
    int64_t written = bottom;
    if (to.bitmap) {
        // Whole rows need only the blank rows above them written; anything else needs them all.
        to.surface.pixels = GdiBitmapRows(to.bitmap, wholeRows ? (int)top : to.bitmap->height);
        written = to.bitmap->blankFrom;
        if (wholeRows) to.bitmap->blankFrom = std::max(to.bitmap->blankFrom, (int)bottom);
    }
    const uint32_t pixel = to.bitsPerPixel == 1 ? GdiMonochromePixel(brush->pixel) : brush->pixel;
    FillRows(to, pixel, left, top, right, bottom, written, wholeRows);
    return true;
}
}  // namespace

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    TraceCall("BitBlt(0x%x, %d, %d, %d, %d, 0x%x, %d, %d, 0x%x)", (unsigned)(uintptr_t)dest, x, y, width, height,
              (unsigned)(uintptr_t)source, sourceX, sourceY, (unsigned)rop);
    const GdiContext* toContext = GdiLookupContext(dest);
    const GdiContext* fromContext = GdiLookupContext(source);
    RowOp op = RowOpFor(rop);
    if (!toContext || !fromContext || !op) return FALSE;
    GdiTarget to, from;
    if (!GdiContextTarget(toContext, &to) || !GdiContextTarget(fromContext, &from)) return FALSE;
    // A negative extent runs from the given corner towards lower coordinates, that corner's own
    // pixel included, as the platform draws it: the same blit as the positive extent from one
    // past the far corner.
    int64_t startX = x, startY = y;
    if (width < 0) startX += (int64_t)width + 1;
    if (height < 0) startY += (int64_t)height + 1;
    const int64_t columnsWanted = width < 0 ? -(int64_t)width : width;
    const int64_t rowsWanted = height < 0 ? -(int64_t)height : height;
    if (columnsWanted == 0 || rowsWanted == 0) return TRUE;

    // The destination rectangle, cut to the destination surface and to where the source surface
    // lies in destination coordinates.
    const int64_t shiftX = (int64_t)x - sourceX, shiftY = (int64_t)y - sourceY;
    const int64_t left = std::max({startX, (int64_t)0, shiftX});
    const int64_t top = std::max({startY, (int64_t)0, shiftY});
    const int64_t right = std::min({startX + columnsWanted, (int64_t)to.surface.width, shiftX + from.surface.width});
    const int64_t bottom = std::min({startY + rowsWanted, (int64_t)to.surface.height, shiftY + from.surface.height});
    if (left >= right || top >= bottom) return TRUE;
    const int32_t columnLeft = (int32_t)left, columnRight = (int32_t)right;
    const int columns = (int)(right - left), rows = (int)(bottom - top);

    GdiDamage damage;
    GdiDamage* gathered = GathersDamage(to) ? &damage : nullptr;
    const bool toMonochrome = to.bitsPerPixel == 1 && from.bitsPerPixel != 1;
    const bool sameSurface = to.surface.pixels == from.surface.pixels;
    if (rop == SRCCOPY && !toMonochrome && !sameSurface) {
        // A plain copy: only the spans where the two rows may differ.
        for (int64_t row = top; row < bottom; row++) {
            if (to.rows && from.rows) {
                row = NextRowToCopy(to.rows, from.rows, shiftY, row, bottom);
                if (row == bottom) break;
            }
            uint32_t* destRow = to.surface.pixels + row * to.surface.stride;
            const int64_t sourceRow = row - shiftY;
            GdiRow* known = to.rows ? &to.rows[row] : nullptr;
            const GdiRow* sourceKnown = from.rows ? &from.rows[sourceRow] : nullptr;
            GdiSpanList spans;
            // Spans from what is known of both rows are where a frame's sprites were and are.
            const bool fromKnowledge = GdiSpansToCopy(known, sourceKnown, shiftX, columnLeft, columnRight, &spans);
            WriteSpans(destRow, CopySource{from.surface.pixels + sourceRow * from.surface.stride, shiftX}, spans,
                       (int32_t)row, gathered, fromKnowledge);
            if (known) GdiRowAfterCopy(known, sourceKnown, shiftX, columnLeft, columnRight, to.surface.width);
        }
    } else {
        // A source row on the destination's own surface, or one that becomes monochrome, goes
        // through a copy first; on one surface the rows run in the order that reads every source
        // row before it is overwritten. Into a window, the new row is made aside and then written
        // where it differs.
        const bool staged = sameSurface || toMonochrome;
        std::vector<uint32_t> stage(staged ? (size_t)columns : 0), made(gathered ? (size_t)columns : 0);
        const bool upward = sameSurface && shiftY > 0;
        const GdiSpanList whole = {1, {GdiSpan{columnLeft, columnRight}}};
        for (int step = 0; step < rows; step++) {
            const int64_t row = upward ? bottom - 1 - step : top + step;
            uint32_t* destRow = to.surface.pixels + row * to.surface.stride;
            const uint32_t* sourceRow = from.surface.pixels + (row - shiftY) * from.surface.stride + (left - shiftX);
            if (staged) {
                StageRow(stage.data(), sourceRow, columns, toMonochrome);
                sourceRow = stage.data();
            }
            if (gathered) {
                memcpy(made.data(), destRow + left, (size_t)columns * 4);
                op(made.data(), sourceRow, columns);
                WriteSpans(destRow, CopySource{made.data(), left}, whole, (int32_t)row, gathered);
            } else {
                op(destRow + left, sourceRow, columns);
            }
            if (to.rows) GdiRowAddSpan(&to.rows[row], columnLeft, columnRight);
        }
    }
    PresentWritten(to, damage, left, top, right, bottom);
    return TRUE;
}

bool GdiFillRect(HDC dc, const RECT* rect, HBRUSH brushHandle) {
    const GdiContext* context = GdiLookupContext(dc);
    const GdiBrush* brush = GdiLookupBrush(brushHandle);
    if (!context || !brush || !rect) return false;
    return BitmapHoldsFill(context, *brush, *rect) || FillRectWriting(context, brush, rect);
}
