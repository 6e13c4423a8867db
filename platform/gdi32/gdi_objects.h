// The records behind gdi32's handles, shared by the files of platform/gdi32. A handle is a 32-bit
// value: kind in bits 24-31, a generation in bits 16-23 and a table index in bits 0-15, so a
// handle of the wrong kind, a stale handle and a made-up value are all told apart from a live one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win32.h"

enum GdiKind : uint8_t { GDI_FREE = 0, GDI_DC = 1, GDI_BITMAP = 2, GDI_BRUSH = 3 };

// Pixels are 0x00RRGGBB for every format; a monochrome bitmap holds only black and white.
// A new bitmap is black. Its storage may be reused from a deleted bitmap, so the rows from
// blankFrom down are black without having been written yet: GdiBitmapRows writes them before
// anything reads or partly covers them.
struct GdiBitmap {
    int width;
    int height;
    int bitsPerPixel;  // 1 or 32
    std::vector<uint32_t> pixels;
    int blankFrom;
    HDC selectedInto;  // the memory context that holds it, or NULL
};

struct GdiBrush {
    COLORREF color;
    uint32_t pixel;  // the colour as 0x00RRGGBB
    bool hollow;     // NULL_BRUSH: paints nothing
    int selections;  // contexts that hold it
};

enum GdiContextKind : uint8_t { GDI_MEMORY_DC, GDI_WINDOW_DC, GDI_SCREEN_DC };

struct GdiContext {
    GdiContextKind kind;
    uint32_t window;  // window contexts
    HBITMAP bitmap;   // memory contexts: the selected bitmap
    HBRUSH brush;
};

struct GdiSlot {
    GdiKind kind;
    uint8_t generation;
    bool stock;
    GdiBitmap bitmap;
    GdiBrush brush;
    GdiContext context;
};

// The live record of a handle of that kind, or null for anything else.
GdiSlot* GdiLookup(const void* handle, GdiKind kind);
GdiBitmap* GdiLookupBitmap(const void* handle);
GdiBrush* GdiLookupBrush(const void* handle);
GdiContext* GdiLookupContext(const void* handle);
// Takes a free slot for a new object; NULL handle when the table is full.
void* GdiAllocate(GdiKind kind, GdiSlot** slot);
void GdiRelease(const void* handle);

// The stock 1x1 monochrome bitmap that a new memory context holds, and the stock white brush.
HBITMAP GdiDefaultBitmap(void);
HBRUSH GdiDefaultBrush(void);

// The bitmap's pixels with rows [0, upTo) written (black where still blank).
uint32_t* GdiBitmapRows(GdiBitmap* bitmap, int upTo);
// Keeps the storage of a deleted bitmap for the next bitmap that fits in it.
void GdiRecycleStorage(std::vector<uint32_t>&& pixels);

// The pixels a context draws on: the selected bitmap of a memory context, the window's pixels of
// a window context; false when there are none (the screen, a window that is gone).
bool GdiContextSurface(const GdiContext* context, BackendSurface* surface, int* bitsPerPixel);
// The bitmap of a memory context, null for other contexts.
GdiBitmap* GdiContextBitmap(const GdiContext* context);

// Colours as a monochrome surface holds them.
constexpr uint32_t GDI_BLACK = 0x000000;
constexpr uint32_t GDI_WHITE = 0xFFFFFF;
inline uint32_t GdiPixelFromColor(COLORREF color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
