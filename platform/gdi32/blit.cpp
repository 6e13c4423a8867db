// gdi32's pixel work: BitBlt with SRCCOPY, SRCAND and SRCPAINT, and the rectangle fill behind
// user32's FillRect. Both clip to the surfaces and then run one loop per row, the row loop chosen
// once per call. A write into a window's pixels is presented for the rectangle written.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
using RowOp = void (*)(uint32_t* dest, const uint32_t* source, size_t count);

void CopyRow(uint32_t* dest, const uint32_t* source, size_t count) { memcpy(dest, source, count * 4); }

void AndRow(uint32_t* dest, const uint32_t* source, size_t count) {
    for (size_t i = 0; i < count; i++) dest[i] &= source[i];
}

void OrRow(uint32_t* dest, const uint32_t* source, size_t count) {
    for (size_t i = 0; i < count; i++) dest[i] |= source[i];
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

// The nearer of black and white, for a monochrome surface.
uint32_t MonochromePixel(uint32_t pixel) {
    unsigned sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 3 * 128 ? GDI_WHITE : GDI_BLACK;
}

void PresentWritten(const GdiContext* context, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (context->kind != GDI_WINDOW_DC) return;
    RECT written = {(LONG)left, (LONG)top, (LONG)right, (LONG)bottom};
    ActiveDisplay()->present(context->window, &written);
}
}  // namespace

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    TraceCall("BitBlt(0x%x, %d, %d, %d, %d, 0x%x, %d, %d, 0x%x)", (unsigned)(uintptr_t)dest, x, y, width, height,
              (unsigned)(uintptr_t)source, sourceX, sourceY, (unsigned)rop);
    const GdiContext* to = GdiLookupContext(dest);
    const GdiContext* from = GdiLookupContext(source);
    RowOp op = RowOpFor(rop);
    if (!to || !from || !op) return FALSE;
    BackendSurface destSurface, sourceSurface;
    int destBits, sourceBits;
    if (!GdiContextSurface(to, &destSurface, &destBits) || !GdiContextSurface(from, &sourceSurface, &sourceBits))
        return FALSE;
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
    const int64_t right = std::min({startX + columnsWanted, (int64_t)destSurface.width, shiftX + sourceSurface.width});
    const int64_t bottom = std::min({startY + rowsWanted, (int64_t)destSurface.height, shiftY + sourceSurface.height});
    if (left >= right || top >= bottom) return TRUE;
    const int columns = (int)(right - left), rows = (int)(bottom - top);

    uint32_t* destRow = destSurface.pixels + top * destSurface.stride + left;
    const uint32_t* sourceRow = sourceSurface.pixels + (top - shiftY) * sourceSurface.stride + (left - shiftX);
    const bool toMonochrome = destBits == 1 && sourceBits != 1;
    if (!toMonochrome && destSurface.pixels != sourceSurface.pixels) {
        if (columns == destSurface.stride && columns == sourceSurface.stride) {
            // Whole rows of both surfaces lie end to end: one run over all of them.
            op(destRow, sourceRow, (size_t)columns * (size_t)rows);
        } else {
            for (int row = 0; row < rows; row++)
                op(destRow + (ptrdiff_t)row * destSurface.stride, sourceRow + (ptrdiff_t)row * sourceSurface.stride,
                   columns);
        }
    } else {
        // Each source row goes through a copy first; on one surface the rows run in the order
        // that reads every source row before it is overwritten.
        std::vector<uint32_t> stage((size_t)columns);
        const bool upward = destSurface.pixels == sourceSurface.pixels && shiftY > 0;
        for (int step = 0; step < rows; step++) {
            int row = upward ? rows - 1 - step : step;
            StageRow(stage.data(), sourceRow + (ptrdiff_t)row * sourceSurface.stride, columns, toMonochrome);
            op(destRow + (ptrdiff_t)row * destSurface.stride, stage.data(), columns);
        }
    }
    PresentWritten(to, left, top, right, bottom);
    return TRUE;
}

bool GdiFillRect(HDC dc, const RECT* rect, HBRUSH brushHandle) {
    const GdiContext* context = GdiLookupContext(dc);
    const GdiBrush* brush = GdiLookupBrush(brushHandle);
    if (!context || !brush || !rect) return false;
    GdiBitmap* bitmap = GdiContextBitmap(context);
    BackendSurface surface;
    int bitsPerPixel;
    if (bitmap) {
        surface = BackendSurface{nullptr, bitmap->width, bitmap->height, bitmap->width};
        bitsPerPixel = bitmap->bitsPerPixel;
    } else if (!GdiContextSurface(context, &surface, &bitsPerPixel)) {
        return false;
    }
    if (brush->hollow) return true;
    const int64_t left = std::max((int64_t)rect->left, (int64_t)0);
    const int64_t top = std::max((int64_t)rect->top, (int64_t)0);
    const int64_t right = std::min((int64_t)rect->right, (int64_t)surface.width);
    const int64_t bottom = std::min((int64_t)rect->bottom, (int64_t)surface.height);
    if (left >= right || top >= bottom) return true;
    if (bitmap) {
        // Whole rows need only the blank rows above them written; anything else needs them all.
        bool wholeRows = left == 0 && right == surface.width;
        surface.pixels = GdiBitmapRows(bitmap, wholeRows ? (int)top : bitmap->height);
        if (wholeRows) bitmap->blankFrom = std::max(bitmap->blankFrom, (int)bottom);
    }
    const uint32_t pixel = bitsPerPixel == 1 ? MonochromePixel(brush->pixel) : brush->pixel;
    for (int64_t row = top; row < bottom; row++) FillRow(surface.pixels + row * surface.stride + left, pixel, right - left);
    PresentWritten(context, left, top, right, bottom);
    return true;
}
