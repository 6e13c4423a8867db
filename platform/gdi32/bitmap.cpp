// gdi32's bitmaps: compatible bitmaps in the format of a context, 32-bit bitmaps from pixels
// (for bitmaps loaded from resources), read access to a bitmap's pixels, and the deleted bitmap
// whose storage the next one may take over.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
// Larger requests fail as the platform fails when memory runs out.
constexpr int64_t MAX_BITMAP_PIXELS = int64_t(1) << 27;

// Storage of at least this size is asked to be backed by huge pages where the kernel offers them
// (transparent huge pages). A frame bitmap of a large screen is drawn a few columns of many rows
// at a time, each row in a page of its own: with huge pages those rows share a few translations.
constexpr size_t HUGE_PAGE = size_t(2) << 20;

// Reserves the storage for `count` pixels, the whole huge pages inside it advised as such before
// anything touches them. A kernel without them ignores the advice.
void ReserveStorage(std::vector<uint32_t>* storage, size_t count) {
    storage->reserve(count);
    const uintptr_t start = ((uintptr_t)storage->data() + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1);
    const uintptr_t end = (uintptr_t)(storage->data() + count) & ~(uintptr_t)(HUGE_PAGE - 1);
    if (end > start) madvise((void*)start, end - start, MADV_HUGEPAGE);
}

// The most recently deleted bitmap. A program that makes and deletes a frame bitmap of one size
// on every frame then draws into the same memory each time, over the frame before, and knows
// which of its pixels already hold what the next frame draws.
GdiBitmap spare;

// Gives a new bitmap its pixels: the spare's, with what is known of them, when it has the same
// size and format; otherwise black rows, in the spare's storage when it is large enough.
void TakeStorage(GdiBitmap* bitmap) {
    const size_t count = (size_t)bitmap->width * (size_t)bitmap->height;
    if (GdiTracking() && !spare.rows.empty() && spare.width == bitmap->width && spare.height == bitmap->height &&
        spare.bitsPerPixel == bitmap->bitsPerPixel) {
        bitmap->pixels = std::move(spare.pixels);
        bitmap->rows = std::move(spare.rows);
        bitmap->blankFrom = spare.blankFrom;
        spare = GdiBitmap{};
        return;
    }
    std::vector<uint32_t> storage;
    if (spare.pixels.capacity() >= count) {
        storage.swap(spare.pixels);
        spare = GdiBitmap{};
    } else {
        ReserveStorage(&storage, count);
    }
    storage.resize(count);
    bitmap->pixels = std::move(storage);
    bitmap->blankFrom = 0;
    GdiRow black{};
    GdiRowSetUniform(&black, GDI_BLACK);
    if (GdiTracking()) bitmap->rows.assign((size_t)bitmap->height, black);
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
    slot->bitmap.width = width;
    slot->bitmap.height = height;
    slot->bitmap.bitsPerPixel = bitsPerPixel;
    try {
        TakeStorage(&slot->bitmap);
    } catch (const std::bad_alloc&) {
        GdiRelease(slot, handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return handle;
}
}  // namespace

void GdiWriteBlankRows(GdiBitmap* bitmap, int upTo) {
    std::fill(bitmap->pixels.begin() + (ptrdiff_t)bitmap->blankFrom * bitmap->width,
              bitmap->pixels.begin() + (ptrdiff_t)upTo * bitmap->width, GDI_BLACK);
    bitmap->blankFrom = upTo;
}

void GdiRecycleStorage(GdiBitmap&& bitmap) { spare = std::move(bitmap); }

void GdiForgetSpareBitmap(void) { spare = GdiBitmap{}; }

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    TraceCall("CreateCompatibleBitmap(0x%x, %d, %d)", (unsigned)(uintptr_t)dc, width, height);
    const GdiContext* context = GdiLookupContext(dc);
    if (!context) return nullptr;
    // A memory context makes bitmaps like the one it holds (at first the 1x1 monochrome one);
    // window and screen contexts make bitmaps of the display format.
    int bitsPerPixel = 32;
    if (context->kind == GDI_MEMORY_DC) {
        bitsPerPixel = context->selected->bitsPerPixel;
    }
    if (width == 0 || height == 0) return MakeBitmap(1, 1, 1);
    return MakeBitmap(width, height, bitsPerPixel);
}

HBITMAP GdiCreateBitmap32(int width, int height, std::vector<uint32_t> pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != (size_t)width * (size_t)height) return nullptr;
    GdiSlot* slot = nullptr;
    HBITMAP handle = (HBITMAP)GdiAllocate(GDI_BITMAP, &slot);
    if (!slot) return nullptr;
    slot->bitmap = GdiBitmap{width, height, 32, std::move(pixels), height, nullptr, {}};
    try {
        if (GdiTracking()) slot->bitmap.rows.resize((size_t)height);  // nothing known of them
    } catch (const std::bad_alloc&) {
        GdiRelease(slot, handle);
        return nullptr;
    }
    return handle;
}

bool GdiBitmapPixels(HBITMAP handle, BackendSurface* surface) {
    GdiBitmap* bitmap = GdiLookupBitmap(handle);
    if (!bitmap) return false;
    *surface = BackendSurface{GdiBitmapRows(bitmap, bitmap->height), bitmap->width, bitmap->height, bitmap->width, 0};
    return true;
}
