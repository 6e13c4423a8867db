// gdi32's device contexts: memory contexts with their selected bitmap and brush, the contexts
// over a window's pixels or the screen that GetDC hands out, selection and the clip box.
#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
unsigned TraceHandle(const void* handle) { return (unsigned)(uintptr_t)handle; }

HDC MakeContext(GdiContextKind kind, uint32_t window) {
    GdiSlot* slot = nullptr;
    HDC dc = (HDC)GdiAllocate(GDI_DC, &slot);
    if (!slot) return nullptr;
    HBRUSH brush = GdiDefaultBrush();
    GdiLookupBrush(brush)->selections++;
    slot->context = GdiContext{kind, window, kind == GDI_MEMORY_DC ? GdiDefaultBitmap() : nullptr, brush};
    return dc;
}

void DropSelections(const GdiContext* context) {
    if (GdiBitmap* bitmap = GdiLookupBitmap(context->bitmap)) bitmap->selectedInto = nullptr;
    if (GdiBrush* brush = GdiLookupBrush(context->brush)) brush->selections--;
}

HGDIOBJ SelectBitmap(HDC dc, GdiContext* context, HBITMAP bitmapHandle) {
    GdiSlot* slot = GdiLookup(bitmapHandle, GDI_BITMAP);
    if (context->kind != GDI_MEMORY_DC) return nullptr;
    HBITMAP previous = context->bitmap;
    if (bitmapHandle == previous) return previous;
    // A bitmap lives in one memory context at a time; the stock bitmap is shared.
    if (!slot->stock && slot->bitmap.selectedInto) return nullptr;
    if (GdiBitmap* old = GdiLookupBitmap(previous)) old->selectedInto = nullptr;
    if (!slot->stock) slot->bitmap.selectedInto = dc;
    context->bitmap = bitmapHandle;
    return previous;
}

HGDIOBJ SelectBrush(GdiContext* context, HBRUSH brushHandle) {
    HBRUSH previous = context->brush;
    if (GdiBrush* old = GdiLookupBrush(previous)) old->selections--;
    GdiLookupBrush(brushHandle)->selections++;
    context->brush = brushHandle;
    return previous;
}
}  // namespace

bool GdiContextSurface(const GdiContext* context, BackendSurface* surface, int* bitsPerPixel) {
    switch (context->kind) {
    case GDI_MEMORY_DC: {
        GdiBitmap* bitmap = GdiLookupBitmap(context->bitmap);
        if (!bitmap) return false;
        *surface = BackendSurface{GdiBitmapRows(bitmap, bitmap->height), bitmap->width, bitmap->height, bitmap->width};
        *bitsPerPixel = bitmap->bitsPerPixel;
        return true;
    }
    case GDI_WINDOW_DC:
        *bitsPerPixel = 32;
        return ActiveDisplay()->windowSurface(context->window, surface);
    case GDI_SCREEN_DC:
        break;
    }
    return false;
}

GdiBitmap* GdiContextBitmap(const GdiContext* context) {
    return context->kind == GDI_MEMORY_DC ? GdiLookupBitmap(context->bitmap) : nullptr;
}

HDC GdiOpenWindowDC(uint32_t window) {
    if (window == 0) return MakeContext(GDI_SCREEN_DC, 0);
    if (!ActiveDisplay()->isWindow(window)) return nullptr;
    return MakeContext(GDI_WINDOW_DC, window);
}

bool GdiReleaseWindowDC(uint32_t window, HDC dc) {
    GdiContext* context = GdiLookupContext(dc);
    if (!context || context->kind == GDI_MEMORY_DC || context->window != window) return false;
    DropSelections(context);
    GdiRelease(dc);
    return true;
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
    TraceCall("CreateCompatibleDC(0x%x)", TraceHandle(dc));
    if (dc && !GdiLookupContext(dc)) return nullptr;
    return MakeContext(GDI_MEMORY_DC, 0);
}

BOOL WINAPI DeleteDC(HDC dc) {
    TraceCall("DeleteDC(0x%x)", TraceHandle(dc));
    GdiContext* context = GdiLookupContext(dc);
    // A context from GetDC goes back through ReleaseDC.
    if (!context || context->kind != GDI_MEMORY_DC) return FALSE;
    DropSelections(context);
    GdiRelease(dc);
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    TraceCall("SelectObject(0x%x, 0x%x)", TraceHandle(dc), TraceHandle(object));
    GdiContext* context = GdiLookupContext(dc);
    if (!context) return nullptr;
    if (GdiLookupBitmap(object)) return SelectBitmap(dc, context, (HBITMAP)object);
    if (GdiLookupBrush(object)) return SelectBrush(context, (HBRUSH)object);
    return nullptr;
}

int WINAPI GetClipBox(HDC dc, LPRECT rect) {
    TraceCall("GetClipBox(0x%x)", TraceHandle(dc));
    GdiContext* context = GdiLookupContext(dc);
    if (!context || !rect) return ERROR;
    *rect = RECT{0, 0, 0, 0};
    if (context->kind == GDI_SCREEN_DC) {
        ActiveDisplay()->screenRect(rect);
    } else {
        BackendSurface surface;
        int bitsPerPixel;
        if (GdiContextSurface(context, &surface, &bitsPerPixel)) *rect = RECT{0, 0, surface.width, surface.height};
    }
    return rect->right > rect->left && rect->bottom > rect->top ? SIMPLEREGION : NULLREGION;
}
