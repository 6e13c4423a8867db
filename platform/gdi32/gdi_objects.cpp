// gdi32's handle table and the calls on objects of every kind: stock objects, solid brushes,
// DeleteObject, GetObjectA and the count of live objects.
#include <cstring>
#include <deque>
#include <utility>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
constexpr uint32_t INDEX_MASK = 0xFFFF;
constexpr size_t MAX_SLOTS = INDEX_MASK + 1;

// Index 0 is never handed out. A deque keeps records in place while the table grows.
std::deque<GdiSlot> slots(1);
std::vector<uint32_t> freeIndices;
int liveObjects = 0;

uint32_t HandleValue(const void* handle) {
    uintptr_t value = (uintptr_t)handle;
    return value > UINT32_MAX ? 0 : (uint32_t)value;
}

void* MakeHandle(GdiKind kind, uint8_t generation, uint32_t index) {
    return (void*)(uintptr_t)(((uint32_t)kind << 24) | ((uint32_t)generation << 16) | index);
}

HGDIOBJ MakeStockBrush(COLORREF color, bool hollow) {
    GdiSlot* slot = nullptr;
    HGDIOBJ handle = GdiAllocate(GDI_BRUSH, &slot);
    slot->stock = true;
    liveObjects--;
    slot->brush = GdiBrush{color, GdiPixelFromColor(color), hollow, 0};
    return handle;
}
}  // namespace

GdiSlot* GdiLookup(const void* handle, GdiKind kind) {
    uint32_t value = HandleValue(handle);
    uint32_t index = value & INDEX_MASK;
    if ((value >> 24) != kind || index == 0 || index >= slots.size()) return nullptr;
    GdiSlot& slot = slots[index];
    if (slot.kind != kind || slot.generation != ((value >> 16) & 0xFF)) return nullptr;
    return &slot;
}

GdiBitmap* GdiLookupBitmap(const void* handle) {
    GdiSlot* slot = GdiLookup(handle, GDI_BITMAP);
    return slot ? &slot->bitmap : nullptr;
}

GdiBrush* GdiLookupBrush(const void* handle) {
    GdiSlot* slot = GdiLookup(handle, GDI_BRUSH);
    return slot ? &slot->brush : nullptr;
}

GdiContext* GdiLookupContext(const void* handle) {
    GdiSlot* slot = GdiLookup(handle, GDI_DC);
    return slot ? &slot->context : nullptr;
}

void* GdiAllocate(GdiKind kind, GdiSlot** slot) {
    uint32_t index;
    if (!freeIndices.empty()) {
        index = freeIndices.back();
        freeIndices.pop_back();
    } else if (slots.size() < MAX_SLOTS) {
        index = (uint32_t)slots.size();
        slots.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        *slot = nullptr;
        return nullptr;
    }
    GdiSlot& taken = slots[index];
    uint8_t generation = taken.generation;
    taken = GdiSlot{};
    taken.kind = kind;
    taken.generation = generation;
    liveObjects++;
    *slot = &taken;
    return MakeHandle(kind, generation, index);
}

void GdiRelease(const void* handle) {
    uint32_t index = HandleValue(handle) & INDEX_MASK;
    GdiSlot& slot = slots[index];
    uint8_t generation = (uint8_t)(slot.generation + 1);
    if (slot.kind == GDI_BITMAP) GdiRecycleStorage(std::move(slot.bitmap.pixels));
    slot = GdiSlot{};
    slot.generation = generation;
    freeIndices.push_back(index);
    liveObjects--;
}

HBITMAP GdiDefaultBitmap(void) {
    static const HBITMAP stock = [] {
        GdiSlot* slot = nullptr;
        HBITMAP handle = (HBITMAP)GdiAllocate(GDI_BITMAP, &slot);
        slot->stock = true;
        liveObjects--;
        slot->bitmap.width = 1;
        slot->bitmap.height = 1;
        slot->bitmap.bitsPerPixel = 1;
        slot->bitmap.pixels.assign(1, GDI_BLACK);
        slot->bitmap.blankFrom = 1;
        return handle;
    }();
    return stock;
}

namespace {
HGDIOBJ StockBrush(int object) {
    static const HGDIOBJ brushes[] = {
        MakeStockBrush(RGB(255, 255, 255), false), MakeStockBrush(RGB(192, 192, 192), false),
        MakeStockBrush(RGB(128, 128, 128), false), MakeStockBrush(RGB(64, 64, 64), false),
        MakeStockBrush(RGB(0, 0, 0), false),       MakeStockBrush(RGB(0, 0, 0), true),
    };
    if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
    return brushes[object];
}
}  // namespace

HBRUSH GdiDefaultBrush(void) { return (HBRUSH)StockBrush(WHITE_BRUSH); }

int GdiLiveObjectCount(void) { return liveObjects; }

HGDIOBJ WINAPI GetStockObject(int object) {
    TraceCall("GetStockObject(%d)", object);
    return StockBrush(object);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    TraceCall("CreateSolidBrush(0x%x)", (unsigned)color);
    GdiSlot* slot = nullptr;
    HBRUSH handle = (HBRUSH)GdiAllocate(GDI_BRUSH, &slot);
    if (slot) slot->brush = GdiBrush{color, GdiPixelFromColor(color), false, 0};
    return handle;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    TraceCall("DeleteObject(0x%x)", HandleValue(object));
    GdiSlot* slot = GdiLookup(object, GDI_BITMAP);
    if (!slot) slot = GdiLookup(object, GDI_BRUSH);
    if (!slot) return FALSE;
    if (slot->stock) return TRUE;
    // An object that a context still holds stays alive.
    if (slot->kind == GDI_BITMAP && slot->bitmap.selectedInto) return FALSE;
    if (slot->kind == GDI_BRUSH && slot->brush.selections > 0) return FALSE;
    GdiRelease(object);
    return TRUE;
}

namespace {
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
    if (size < (int)sizeof(LOGBRUSH)) return 0;
    LOGBRUSH description = {};
    description.lbStyle = brush->hollow ? BS_NULL : BS_SOLID;
    description.lbColor = brush->hollow ? 0 : brush->color;
    memcpy(buffer, &description, sizeof description);
    return (int)sizeof description;
}
}  // namespace

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    TraceCall("GetObjectA(0x%x, %d)", HandleValue(object), size);
    if (const GdiBitmap* bitmap = GdiLookupBitmap(object)) return DescribeBitmap(bitmap, size, buffer);
    if (const GdiBrush* brush = GdiLookupBrush(object)) return DescribeBrush(brush, size, buffer);
    return 0;
}
