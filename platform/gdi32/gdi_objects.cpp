// gdi32's handle table and the calls on objects of every kind: stock objects, solid brushes,
// fonts' records, DeleteObject, GetObjectA, the count of live objects and the tracking switch.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
constexpr size_t MAX_SLOTS = GDI_INDEX_MASK + 1;
// The stock objects hold fixed slots from the start: the brushes in GetStockObject's order from
// index 1, then the default bitmap and the default font.
constexpr uint32_t FIRST_STOCK_BRUSH_INDEX = 1;
constexpr uint32_t DEFAULT_BITMAP_INDEX = FIRST_STOCK_BRUSH_INDEX + NULL_BRUSH + 1;
constexpr uint32_t DEFAULT_FONT_INDEX = DEFAULT_BITMAP_INDEX + 1;

void* MakeHandle(GdiKind kind, uint8_t generation, uint32_t index) {
    return (void*)(uintptr_t)(((uint32_t)kind << 24) | ((uint32_t)generation << 16) | index);
}

GdiSlotTable TableWithStockObjects(void) {
    GdiSlotTable table;
    table.emplace_back();  // index 0 is never handed out
    const COLORREF brushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64),    RGB(0, 0, 0),       RGB(0, 0, 0)};
    for (int object = WHITE_BRUSH; object <= NULL_BRUSH; object++) {
        GdiSlot& slot = table.emplace_back();
        slot.kind = GDI_BRUSH;
        slot.handle = (uint32_t)(uintptr_t)MakeHandle(GDI_BRUSH, 0, (uint32_t)table.size() - 1);
        slot.stock = true;
        slot.brush = GdiBrush{brushColors[object], GdiPixelFromColor(brushColors[object]), object == NULL_BRUSH, 0};
    }
    GdiSlot& bitmap = table.emplace_back();
    bitmap.kind = GDI_BITMAP;
    bitmap.handle = (uint32_t)(uintptr_t)MakeHandle(GDI_BITMAP, 0, DEFAULT_BITMAP_INDEX);
    bitmap.stock = true;
    bitmap.bitmap = GdiBitmap{1, 1, 1, std::vector<uint32_t>(1, GDI_BLACK), 1, nullptr, {}};
    GdiSlot& font = table.emplace_back();
    font.kind = GDI_FONT;
    font.handle = (uint32_t)(uintptr_t)MakeHandle(GDI_FONT, 0, DEFAULT_FONT_INDEX);
    font.stock = true;
    font.font = GdiFont{0, 0};
    return table;
}

// The most recently freed slot, the head of the free slots chained through nextFree; 0 for none.
uint32_t firstFree = 0;
bool tracking = true;

uint32_t HandleValue(const void* handle) {
    uintptr_t value = (uintptr_t)handle;
    return value > UINT32_MAX ? 0 : (uint32_t)value;
}

// A slot added to the table, when there is room; 0 when it is full. Apart from GdiAllocate, which
// mostly takes a freed slot.
[[gnu::noinline]] uint32_t NewSlotIndex(void) {
    if (gdiSlots.size() >= MAX_SLOTS) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    gdiSlots.emplace_back();
    return (uint32_t)gdiSlots.size() - 1;
}

// Apart from GdiRelease, which brushes go through thousands of times a frame.
[[gnu::noinline]] void ReleaseBitmapStorage(GdiSlot* slot) {
    GdiRecycleStorage(std::move(slot->bitmap));
    slot->bitmap = GdiBitmap{};
}

// Puts the slot of a live object that holds no storage at the head of the free slots.
void FreeSlot(GdiSlot* slot, const void* handle) {
    slot->kind = GDI_FREE;
    slot->handle = 0;
    slot->generation++;
    slot->nextFree = firstFree;
    firstFree = HandleValue(handle) & GDI_INDEX_MASK;
}

HGDIOBJ StockBrush(int object) {
    if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
    return MakeHandle(GDI_BRUSH, 0, FIRST_STOCK_BRUSH_INDEX + (uint32_t)object);
}

int DescribeBitmap(const GdiBitmap* bitmap, int size, LPVOID buffer) {
    if (!buffer) return (int)sizeof(BITMAP);
    if (size < (int)sizeof(BITMAP)) return 0;
    BITMAP description = {};
    description.bmType = 0;
    description.bmWidth = bitmap->width;
    description.bmHeight = bitmap->height;
    // Rows are padded to whole 16-bit words.
    description.bmWidthBytes = (LONG)((((int64_t)bitmap->width * bitmap->bitsPerPixel + 15) / 16) * 2);
    description.bmPlanes = 1;
    description.bmBitsPixel = (WORD)bitmap->bitsPerPixel;
    description.bmBits = nullptr;
    memcpy(buffer, &description, sizeof description);
    return (int)sizeof description;
}

int DescribeBrush(const GdiBrush* brush, int size, LPVOID buffer) {
    if (!buffer) return (int)sizeof(LOGBRUSH);
    if (size <= 0) return 0;
    // A shorter buffer takes the first bytes of the description.
    LOGBRUSH description = {};
    description.lbStyle = brush->hollow ? BS_NULL : BS_SOLID;
    description.lbColor = brush->hollow ? 0 : brush->color;
    const int stored = std::min(size, (int)sizeof description);
    memcpy(buffer, &description, (size_t)stored);
    return stored;
}
}  // namespace

GdiSlotTable gdiSlots = TableWithStockObjects();

void* GdiAllocate(GdiKind kind, GdiSlot** slot) {
    uint32_t index = firstFree;
    if (index != 0) {
        firstFree = gdiSlots[index].nextFree;
    } else {
        index = NewSlotIndex();
        if (index == 0) {
            *slot = nullptr;
            return nullptr;
        }
    }
    // A free slot holds no storage (GdiRelease leaves none), and the records of other kinds are
    // never read through this slot's handle: clearing the one record is all a new object needs, so
    // a brush made and deleted for every row of a frame costs little more than a pop and a push.
    GdiSlot& taken = gdiSlots[index];
    taken.kind = kind;
    taken.stock = false;
    switch (kind) {
    case GDI_BITMAP:
        taken.bitmap.width = taken.bitmap.height = taken.bitmap.bitsPerPixel = taken.bitmap.blankFrom = 0;
        taken.bitmap.selectedInto = nullptr;
        break;
    case GDI_BRUSH:
        taken.brush = GdiBrush{};
        break;
    case GDI_FONT:
        taken.font = GdiFont{};
        break;
    case GDI_DC:
        taken.context = GdiContext{};
        break;
    case GDI_FREE:
        break;
    }
    *slot = &taken;
    void* handle = MakeHandle(kind, taken.generation, index);
    taken.handle = (uint32_t)(uintptr_t)handle;
    return handle;
}

void GdiRelease(GdiSlot* slot, const void* handle) {
    if (slot->kind == GDI_BITMAP) ReleaseBitmapStorage(slot);
    FreeSlot(slot, handle);
}

HBITMAP GdiDefaultBitmap(void) { return (HBITMAP)MakeHandle(GDI_BITMAP, 0, DEFAULT_BITMAP_INDEX); }

HBRUSH GdiDefaultBrush(void) { return (HBRUSH)StockBrush(WHITE_BRUSH); }

HFONT GdiDefaultFont(void) { return (HFONT)MakeHandle(GDI_FONT, 0, DEFAULT_FONT_INDEX); }

bool GdiTracking(void) { return tracking; }

void GdiSetTracking(bool on) {
    tracking = on;
    for (size_t index = 0; index < gdiSlots.size(); index++) {
        if (gdiSlots[index].kind == GDI_BITMAP) gdiSlots[index].bitmap.rows.clear();
    }
    GdiForgetWindowRows();
    GdiForgetSpareBitmap();
}

int GdiLiveObjectCount(void) {
    int live = 0;
    for (size_t index = 0; index < gdiSlots.size(); index++) live += gdiSlots[index].kind != GDI_FREE && !gdiSlots[index].stock;
    return live;
}

HGDIOBJ WINAPI GetStockObject(int object) {
    TraceCall("GetStockObject(%d)", object);
    return StockBrush(object);
}

// Flattened: a frame makes a brush for each of its rows.
[[gnu::flatten]] HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    TraceCall("CreateSolidBrush(0x%x)", (unsigned)color);
    GdiSlot* slot = nullptr;
    HBRUSH handle = (HBRUSH)GdiAllocate(GDI_BRUSH, &slot);
    if (slot) slot->brush = GdiBrush{color, GdiPixelFromColor(color), false, 0};
    return handle;
}

namespace {
// DeleteObject of anything but a brush of its own that no context holds.
[[gnu::noinline]] BOOL DeleteOtherObject(HGDIOBJ object) {
    GdiSlot* slot = GdiLookupAny(object);
    if (!slot) return FALSE;
    if (slot->stock) return TRUE;  // the stock brushes, bitmap and font stay
    // An object that a context still holds stays alive.
    switch (slot->kind) {
    case GDI_BRUSH:
        if (slot->brush.selections > 0) return FALSE;
        break;
    case GDI_BITMAP:
        if (slot->bitmap.selectedInto) return FALSE;
        break;
    case GDI_FONT:
        if (slot->font.selections > 0) return FALSE;
        break;
    case GDI_DC:
    case GDI_FREE:
        return FALSE;
    }
    GdiRelease(slot, object);
    return TRUE;
}
}  // namespace

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    TraceCall("DeleteObject(0x%x)", HandleValue(object));
    // A frame makes and deletes a brush for each of its rows: that case goes first, on its own.
    GdiSlot* slot = GdiLookup(object, GDI_BRUSH);
    if (slot && !slot->stock && slot->brush.selections == 0) {
        FreeSlot(slot, object);
        return TRUE;
    }
    return DeleteOtherObject(object);
}

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    TraceCall("GetObjectA(0x%x, %d)", HandleValue(object), size);
    if (const GdiBitmap* bitmap = GdiLookupBitmap(object)) return DescribeBitmap(bitmap, size, buffer);
    if (const GdiBrush* brush = GdiLookupBrush(object)) return DescribeBrush(brush, size, buffer);
    return 0;
}
