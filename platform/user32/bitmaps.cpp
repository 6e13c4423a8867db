// LoadBitmapA: a bitmap resource of a module, converted into a bitmap of the display format.
#include <utility>

#include "platform/gdi32/dib.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    TraceCall("LoadBitmapA(0x%x, %s)", (unsigned)(uintptr_t)instance, TraceName(name).c_str());
    // The system's predefined bitmaps (no instance) are not provided.
    if (!instance || !name) return nullptr;
    HRSRC resource = FindResourceA(instance, name, RT_BITMAP);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(instance, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    DibImage image;
    if (!DibToPixels((const uint8_t*)bytes, SizeofResource(instance, resource), &image)) return nullptr;
    return GdiCreateBitmap32(image.width, image.height, std::move(image.pixels));
}
