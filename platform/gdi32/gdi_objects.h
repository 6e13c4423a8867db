// The records behind gdi32's handles, shared by the files of platform/gdi32. A handle is a 32-bit
// value: kind in bits 24-31, a generation in bits 16-23 and a table index in bits 0-15, so a
// handle of the wrong kind, a stale handle and a made-up value are all told apart from a live one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi32/row_knowledge.h"
#include "platform/win32.h"

enum GdiKind : uint8_t { GDI_FREE = 0, GDI_DC = 1, GDI_BITMAP = 2, GDI_BRUSH = 3, GDI_FONT = 4 };
constexpr uint32_t GDI_INDEX_MASK = 0xFFFF;

// Pixels are 0x00RRGGBB for every format; a monochrome bitmap holds only black and white.
// A new bitmap is black, except one made with the size and format of the bitmap deleted just
// before it, which takes over that one's pixels and what is known of them (the platform leaves a
// new bitmap's contents undefined). Storage may be reused from a deleted bitmap, so the rows from
// blankFrom down are black without having been written yet: GdiBitmapRows writes them before
// anything reads or partly covers them.
struct GdiBitmap {
    int width;
    int height;
    int bitsPerPixel;  // 1 or 32
    std::vector<uint32_t> pixels;
    int blankFrom;
    HDC selectedInto;  // the memory context that holds it, or NULL
    // One entry a row while tracking is on, empty otherwise. Rows from blankFrom down are known
    // as black.
    std::vector<GdiRow> rows;
};

struct GdiBrush {
    COLORREF color;
    uint32_t pixel;  // the colour as 0x00RRGGBB
    bool hollow;     // NULL_BRUSH: paints nothing
    int selections;  // contexts that hold it
};

// A font is the one sans face at a height, as CreateFontA takes it: negative, the character
// height (the em) in pixels; positive, the cell height; 0, the default size.
struct GdiFont {
    int height;
    int selections;  // contexts that hold it
};

enum GdiContextKind : uint8_t { GDI_MEMORY_DC, GDI_WINDOW_DC, GDI_SCREEN_DC };

struct GdiContext {
    GdiContextKind kind;
    uint32_t window;  // window contexts
    HBITMAP bitmap;   // memory contexts: the selected bitmap
    // Its record, which stays in place and alive while selected (DeleteObject refuses it): a fill
    // or a copy finds it without a lookup.
    GdiBitmap* selected;
    HBRUSH brush;
    HFONT font;
    COLORREF textColor;
};

struct GdiSlot {
    GdiKind kind;
    uint8_t generation;
    uint32_t handle;  // the live object's handle value, 0 while free: one comparison checks a handle
    uint32_t nextFree;  // while free: the index of the next free slot, 0 for none
    bool stock;
    GdiBitmap bitmap;
    GdiBrush brush;
    GdiFont font;
    GdiContext context;
};

// The records, in chunks that never move: records stay in place while the table grows, and any
// 16-bit index finds a record with a shift and a mask. Indices beyond the table find free records
// of a shared chunk that is never written, whose handle 0 matches no handle.
class GdiSlotTable {
public:
    GdiSlotTable() {
        for (GdiSlot*& chunk : chunks_) chunk = unused_;
    }
    size_t size() const { return count_; }
    GdiSlot& operator[](size_t index) { return chunks_[(index >> CHUNK_BITS) & (CHUNKS - 1)][index & (CHUNK - 1)]; }
    GdiSlot& emplace_back() {
        if ((count_ & (CHUNK - 1)) == 0) {
            owned_.push_back(std::make_unique<GdiSlot[]>(CHUNK));
            chunks_[count_ >> CHUNK_BITS] = owned_.back().get();
        }
        return (*this)[count_++];
    }

private:
    static constexpr size_t CHUNK_BITS = 8;
    static constexpr size_t CHUNK = size_t(1) << CHUNK_BITS;
    static constexpr size_t CHUNKS = (GDI_INDEX_MASK + 1) / CHUNK;
    static inline GdiSlot unused_[CHUNK];
    GdiSlot* chunks_[CHUNKS];
    std::vector<std::unique_ptr<GdiSlot[]>> owned_;
    size_t count_ = 0;
};
extern GdiSlotTable gdiSlots;

// The live record of a handle of that kind, or null for anything else. Inline: a frame looks up
// thousands of handles.
inline GdiSlot* GdiLookup(const void* handle, GdiKind kind) {
    const uintptr_t value = (uintptr_t)handle;
    const size_t index = value & GDI_INDEX_MASK;
    // A value beyond 32 bits has more than a kind above bit 24.
    if ((value >> 24) != kind) return nullptr;
    GdiSlot& slot = gdiSlots[index];
    return slot.handle == value ? &slot : nullptr;
}
// The live record of a handle of any kind, or null.
inline GdiSlot* GdiLookupAny(const void* handle) {
    const GdiKind kind = (GdiKind)(((uintptr_t)handle >> 24) & 0xFF);
    return kind == GDI_FREE ? nullptr : GdiLookup(handle, kind);
}
inline GdiBitmap* GdiLookupBitmap(const void* handle) {
    GdiSlot* slot = GdiLookup(handle, GDI_BITMAP);
    return slot ? &slot->bitmap : nullptr;
}
inline GdiBrush* GdiLookupBrush(const void* handle) {
    GdiSlot* slot = GdiLookup(handle, GDI_BRUSH);
    return slot ? &slot->brush : nullptr;
}
inline GdiContext* GdiLookupContext(const void* handle) {
    GdiSlot* slot = GdiLookup(handle, GDI_DC);
    return slot ? &slot->context : nullptr;
}
inline GdiFont* GdiLookupFont(const void* handle) {
    GdiSlot* slot = GdiLookup(handle, GDI_FONT);
    return slot ? &slot->font : nullptr;
}
// Takes a free slot for a new object, the most recently freed first; NULL handle when the table
// is full. Only the record of the new object's kind is cleared.
void* GdiAllocate(GdiKind kind, GdiSlot** slot);
// Frees the live record of the handle.
void GdiRelease(GdiSlot* slot, const void* handle);

// The stock 1x1 monochrome bitmap that a new memory context holds, the stock white brush and the
// stock font that every new context holds (the sans face at its default size).
HBITMAP GdiDefaultBitmap(void);
HBRUSH GdiDefaultBrush(void);
HFONT GdiDefaultFont(void);

// The bitmap's pixels with rows [0, upTo) written (black where still blank).
void GdiWriteBlankRows(GdiBitmap* bitmap, int upTo);
inline uint32_t* GdiBitmapRows(GdiBitmap* bitmap, int upTo) {
    if (upTo > bitmap->blankFrom) GdiWriteBlankRows(bitmap, upTo);
    return bitmap->pixels.data();
}
// Keeps a deleted bitmap's storage, and what is known of its pixels, for the next bitmap.
void GdiRecycleStorage(GdiBitmap&& bitmap);

// Whether fills and copies keep and use what is known of each row (GdiSetTracking).
bool GdiTracking(void);

// What a drawing call works on.
struct GdiTarget {
    BackendSurface surface;
    int bitsPerPixel;
    GdiRow* rows;      // what is known of each row; null while tracking is off
    uint32_t window;   // a window context's window, whose writes are presented; else 0
    GdiBitmap* bitmap; // a memory context's bitmap, else null
};

// The pixels a context draws on: the selected bitmap of a memory context (every row written),
// the window's pixels of a window context; false when there are none (the screen, a window that
// is gone).
bool GdiContextTarget(const GdiContext* context, GdiTarget* target);
// The same without writing a bitmap's blank rows: surface.pixels is then null. Inline for the
// bitmaps that a frame draws into thousands of times.
bool GdiDisplayContextTarget(const GdiContext* context, GdiTarget* target);
inline bool GdiContextTargetUnwritten(const GdiContext* context, GdiTarget* target) {
    if (context->kind != GDI_MEMORY_DC) return GdiDisplayContextTarget(context, target);
    GdiBitmap* bitmap = context->selected;
    *target = GdiTarget{BackendSurface{nullptr, bitmap->width, bitmap->height, bitmap->width, 0}, bitmap->bitsPerPixel,
                        bitmap->rows.empty() ? nullptr : bitmap->rows.data(), 0, bitmap};
    return true;
}
// What is known of a window surface's rows, made anew (nothing known) when the surface is not
// the one it was kept for; null while tracking is off.
GdiRow* GdiWindowRows(uint32_t window, const BackendSurface& surface);
// Forget what is known of window surfaces, and the deleted bitmap kept for the next one.
void GdiForgetWindowRows(void);
void GdiForgetSpareBitmap(void);

// Colours as a monochrome surface holds them.
constexpr uint32_t GDI_BLACK = 0x000000;
constexpr uint32_t GDI_WHITE = 0xFFFFFF;
// 0x??BBGGRR to 0x00RRGGBB: the byte swap is 0xRRGGBB??, whose low byte the shift drops.
inline uint32_t GdiPixelFromColor(COLORREF color) { return __builtin_bswap32((uint32_t)color) >> 8; }
// The nearer of black and white, for a monochrome surface.
inline uint32_t GdiMonochromePixel(uint32_t pixel) {
    unsigned sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 3 * 128 ? GDI_WHITE : GDI_BLACK;
}
