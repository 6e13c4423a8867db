// The DIB reader behind LoadBitmapA over arbitrary bytes: directly, and as a bitmap resource
// loaded through LoadBitmapA into a GDI bitmap that is described and deleted again.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi32/dib.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/kernel32/kernel32_internal.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "testing/headless.h"
#include "tests/support/resource_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HeadlessReset();
    TraceEnable(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so reads past it are caught
    DibImage image;
    bool converted = DibToPixels(bytes.data(), bytes.size(), &image);
    if (converted && (image.width <= 0 || image.height <= 0 ||
                      image.pixels.size() != (size_t)image.width * (size_t)image.height))
        abort();

    std::vector<uint8_t> resources = resource_image::ImageWith(RT_BITMAP, "fuzz", data, size);
    if (!KernelSetModuleResources(resources.data(), resources.size())) abort();
    int objects = GdiLiveObjectCount();
    HBITMAP bitmap = LoadBitmapA(LayerExecutableModule(), "fuzz");
    if ((bitmap != nullptr) != converted) abort();
    if (bitmap) {
        BITMAP description;
        if (GetObjectA(bitmap, sizeof description, &description) != sizeof description) abort();
        if (description.bmWidth != image.width || description.bmHeight != image.height) abort();
        DeleteObject(bitmap);
    }
    if (GdiLiveObjectCount() != objects) abort();
    return 0;
}
