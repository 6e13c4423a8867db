// gdi32's device contexts: memory contexts with their selected bitmap, brush and font, the contexts
// over a window's pixels or the screen that GetDC hands out, selection, the clip box, the
// device's resolution, and what is known of the rows of the window surfaces drawn into.
#include <algorithm>
#include <vector>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
// What is known of the surfaces of the windows drawn into most recently, most recent first.
struct WindowRows {
    uint32_t window;
    uint32_t generation;
    int width, height;
    std::vector<GdiRow> rows;
};
constexpr size_t KNOWN_WINDOWS = 8;
std::vector<WindowRows> windowRows;

unsigned TraceHandle(const void* handle) { return (unsigned)(uintptr_t)handle; }

HDC MakeContext(GdiContextKind kind, uint32_t window) {
    GdiSlot* slot = nullptr;
    HDC dc = (HDC)GdiAllocate(GDI_DC, &slot);
    if (!slot) return nullptr;
    HBRUSH brush = GdiDefaultBrush();
    GdiLookupBrush(brush)->selections++;
    HFONT font = GdiDefaultFont();
    GdiLookupFont(font)->selections++;
    HBITMAP bitmap = kind == GDI_MEMORY_DC ? GdiDefaultBitmap() : nullptr;
    slot->context = GdiContext{kind, window, bitmap, GdiLookupBitmap(bitmap), brush, font, RGB(0, 0, 0)};
    return dc;
}

void DropSelections(const GdiContext* context) {
    if (context->selected) context->selected->selectedInto = nullptr;
    if (GdiBrush* brush = GdiLookupBrush(context->brush)) brush->selections--;
    if (GdiFont* font = GdiLookupFont(context->font)) font->selections--;
}

HGDIOBJ SelectBitmap(HDC dc, GdiContext* context, HBITMAP bitmapHandle) {
    GdiSlot* slot = GdiLookup(bitmapHandle, GDI_BITMAP);
    if (context->kind != GDI_MEMORY_DC) return nullptr;
    HBITMAP previous = context->bitmap;
    if (bitmapHandle == previous) return previous;
    // A bitmap lives in one memory context at a time; the stock bitmap is shared.
    if (!slot->stock && slot->bitmap.selectedInto) return nullptr;
    context->selected->selectedInto = nullptr;
    if (!slot->stock) slot->bitmap.selectedInto = dc;
    context->bitmap = bitmapHandle;
    context->selected = &slot->bitmap;
    return previous;
}

// A brush or a font: the context holds the new one instead of the old, and each counts the
// contexts that hold it.
template <typename Handle, typename Record>
HGDIOBJ SelectCounted(Handle* held, Handle object, Record* (*lookup)(const void*)) {
    Handle previous = *held;
    if (Record* old = lookup(previous)) old->selections--;
    lookup(object)->selections++;
    *held = object;
    return previous;
}
}  // namespace

bool GdiDisplayContextTarget(const GdiContext* context, GdiTarget* target) {
    *target = GdiTarget{};
    if (context->kind != GDI_WINDOW_DC || !ActiveDisplay()->windowSurface(context->window, &target->surface)) {
        return false;
    }
    target->bitsPerPixel = 32;
    target->rows = GdiWindowRows(context->window, target->surface);
    target->window = context->window;
    return true;
}

bool GdiContextTarget(const GdiContext* context, GdiTarget* target) {
    if (!GdiContextTargetUnwritten(context, target)) return false;
    if (target->bitmap) target->surface.pixels = GdiBitmapRows(target->bitmap, target->bitmap->height);
    return true;
}

GdiRow* GdiWindowRows(uint32_t window, const BackendSurface& surface) {
    if (!GdiTracking()) return nullptr;
    auto kept = std::find_if(windowRows.begin(), windowRows.end(),
                             [window](const WindowRows& entry) { return entry.window == window; });
    if (kept == windowRows.end()) {
        // The least recently used window's knowledge makes room.
        if (windowRows.size() >= KNOWN_WINDOWS) windowRows.pop_back();
        kept = windowRows.insert(windowRows.begin(), WindowRows{window, 0, 0, 0, {}});
    } else if (kept != windowRows.begin()) {
        std::rotate(windowRows.begin(), kept, kept + 1);
        kept = windowRows.begin();
    }
    // The pixels may have moved with the same generation: they hold the same picture.
    if (kept->generation != surface.generation || kept->width != surface.width || kept->height != surface.height) {
        kept->generation = surface.generation;
        kept->width = surface.width;
        kept->height = surface.height;
        kept->rows.assign((size_t)std::max(surface.height, 0), GdiRow{});
    }
    return kept->rows.data();
}

void GdiForgetWindowRows(void) { windowRows.clear(); }

HDC GdiOpenWindowDC(uint32_t window) {
    if (window == 0) return MakeContext(GDI_SCREEN_DC, 0);
    if (!ActiveDisplay()->isWindow(window)) return nullptr;
    return MakeContext(GDI_WINDOW_DC, window);
}

bool GdiReleaseWindowDC(uint32_t window, HDC dc) {
    GdiSlot* slot = GdiLookup(dc, GDI_DC);
    if (!slot || slot->context.kind == GDI_MEMORY_DC || slot->context.window != window) return false;
    DropSelections(&slot->context);
    GdiRelease(slot, dc);
    return true;
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
    TraceCall("CreateCompatibleDC(0x%x)", TraceHandle(dc));
    if (dc && !GdiLookupContext(dc)) return nullptr;
    return MakeContext(GDI_MEMORY_DC, 0);
}

BOOL WINAPI DeleteDC(HDC dc) {
    TraceCall("DeleteDC(0x%x)", TraceHandle(dc));
    GdiSlot* slot = GdiLookup(dc, GDI_DC);
    // A context from GetDC goes back through ReleaseDC.
    if (!slot || slot->context.kind != GDI_MEMORY_DC) return FALSE;
    DropSelections(&slot->context);
    GdiRelease(slot, dc);
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    TraceCall("SelectObject(0x%x, 0x%x)", TraceHandle(dc), TraceHandle(object));
    GdiContext* context = GdiLookupContext(dc);
    if (!context) return nullptr;
    if (GdiLookupBitmap(object)) return SelectBitmap(dc, context, (HBITMAP)object);
    if (GdiLookupBrush(object)) return SelectCounted(&context->brush, (HBRUSH)object, GdiLookupBrush);
    if (GdiLookupFont(object)) return SelectCounted(&context->font, (HFONT)object, GdiLookupFont);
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
        GdiTarget target;
        if (GdiContextTargetUnwritten(context, &target)) *rect = RECT{0, 0, target.surface.width, target.surface.height};
    }
    return rect->right > rect->left && rect->bottom > rect->top ? SIMPLEREGION : NULLREGION;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    TraceCall("GetDeviceCaps(0x%x, %d)", TraceHandle(dc), index);
    if (!GdiLookupContext(dc)) return 0;
    return index == LOGPIXELSY ? GDI_LOGICAL_DPI : 0;
}
