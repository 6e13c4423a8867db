// The layer's .res reader over arbitrary bytes: a parse either fails with no entries or gives
// entries whose data lie inside the image; the lookup by number, by "#number" and by name runs
// over whatever was found, and installing the image as the module's resources agrees with it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kernel32/resource_directory.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "testing/headless.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HeadlessReset();
    TraceEnable(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);  // exactly the input, so reads past it are caught
    std::vector<ResourceEntry> entries;
    bool parsed = ParseResourceDirectory(image.data(), image.size(), &entries);
    if (!parsed && !entries.empty()) abort();
    for (const ResourceEntry& entry : entries) {
        if (entry.data < image.data() || entry.size > size) abort();
        if ((size_t)(entry.data - image.data()) > size - entry.size) abort();
    }
    static const struct {
        LPCSTR name;
        LPCSTR type;
    } lookups[] = {
        {MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14)}, {"#2003", MAKEINTRESOURCEA(5)},
        {"ballsound", "WAVE"},                          {"MASK", RT_BITMAP},
        {"#", "#"},                                     {"#99999999999", "WAVE"},
    };
    for (const auto& lookup : lookups) {
        DWORD error = 0;
        long index = FindResourceEntry(entries, lookup.name, lookup.type, &error);
        if (index < -1 || index >= (long)entries.size()) abort();
        if (index == -1 && error != ERROR_RESOURCE_TYPE_NOT_FOUND && error != ERROR_RESOURCE_NAME_NOT_FOUND) abort();
    }
    if (KernelSetModuleResources(image.data(), image.size()) != parsed) abort();
    KernelSetModuleResources(nullptr, 0);
    return 0;
}
