// gdi32's bitmaps: compatible bitmaps in the format of a context, 32-bit bitmaps from pixels
// (for bitmaps loaded from resources) and read access to a bitmap's pixels.
#include <algorithm>
#include <new>
#include <utility>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
// Larger requests fail as the platform fails when memory runs out.
constexpr int64_t MAX_BITMAP_PIXELS = int64_t(1) << 27;

// The storage of the largest recently deleted bitmap. A program that makes and deletes a frame
// bitmap on every frame then draws into the same memory each time.
std::vector<uint32_t> spareStorage;

std::vector<uint32_t> TakeStorage(size_t count) {
    std::vector<uint32_t> storage;
    if (spareStorage.capacity() >= count) storage.swap(spareStorage);
    storage.resize(count);
    return storage;
}

// A new black bitmap; NULL when the size is out of range or memory runs out.
HBITMAP MakeBitmap(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || (int64_t)width * height > MAX_BITMAP_PIXELS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiSlot* slot = nullptr;
    HBITMAP handle = (HBITMAP)GdiAllocate(GDI_BITMAP, &slot);
    if (!slot) return nullptr;
    try {
        slot->bitmap.pixels = TakeStorage((size_t)width * (size_t)height);
    } catch (const std::bad_alloc&) {
        GdiRelease(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    slot->bitmap.width = width;
    slot->bitmap.height = height;
    slot->bitmap.bitsPerPixel = bitsPerPixel;
    slot->bitmap.blankFrom = 0;
    return handle;
}
}  // namespace

uint32_t* GdiBitmapRows(GdiBitmap* bitmap, int upTo) {
    if (upTo > bitmap->blankFrom) {
        std::fill(bitmap->pixels.begin() + (ptrdiff_t)bitmap->blankFrom * bitmap->width,
                  bitmap->pixels.begin() + (ptrdiff_t)upTo * bitmap->width, GDI_BLACK);
        bitmap->blankFrom = upTo;
    }
    return bitmap->pixels.data();
}

void GdiRecycleStorage(std::vector<uint32_t>&& pixels) {
    if (pixels.capacity() > spareStorage.capacity()) spareStorage = std::move(pixels);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    TraceCall("CreateCompatibleBitmap(0x%x, %d, %d)", (unsigned)(uintptr_t)dc, width, height);
    const GdiContext* context = GdiLookupContext(dc);
    if (!context) return nullptr;
    // A memory context makes bitmaps like the one it holds (at first the 1x1 monochrome one);
    // window and screen contexts make bitmaps of the display format.
    int bitsPerPixel = 32;
    if (context->kind == GDI_MEMORY_DC) {
        const GdiBitmap* selected = GdiLookupBitmap(context->bitmap);
        bitsPerPixel = selected ? selected->bitsPerPixel : 1;
    }
    if (width == 0 || height == 0) return MakeBitmap(1, 1, 1);
    return MakeBitmap(width, height, bitsPerPixel);
}

HBITMAP GdiCreateBitmap32(int width, int height, std::vector<uint32_t> pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != (size_t)width * (size_t)height) return nullptr;
    GdiSlot* slot = nullptr;
    HBITMAP handle = (HBITMAP)GdiAllocate(GDI_BITMAP, &slot);
    if (slot) slot->bitmap = GdiBitmap{width, height, 32, std::move(pixels), height, nullptr};
    return handle;
}

bool GdiBitmapPixels(HBITMAP handle, BackendSurface* surface) {
    GdiBitmap* bitmap = GdiLookupBitmap(handle);
    if (!bitmap) return false;
    *surface = BackendSurface{GdiBitmapRows(bitmap, bitmap->height), bitmap->width, bitmap->height, bitmap->width};
    return true;
}
