// Builds .res images for the tests and fuzzers: entries of a type and a name (a number or an
// ASCII name stored as UTF-16) with their data, four-byte aligned, after the empty opening entry.
// Installed with KernelSetModuleResources, the layer's own resource lookup hands their bytes to
// the code under test exactly as it hands over the embedded resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel32/resource_directory.h"
#include "platform/win32.h"

namespace resource_image {
inline void AppendWord(std::vector<uint8_t>& to, uint16_t value) {
    to.push_back((uint8_t)value);
    to.push_back((uint8_t)(value >> 8));
}

inline void AppendDword(std::vector<uint8_t>& to, uint32_t value) {
    AppendWord(to, (uint16_t)value);
    AppendWord(to, (uint16_t)(value >> 16));
}

inline void AlignTo4(std::vector<uint8_t>& bytes) {
    while (bytes.size() % 4) bytes.push_back(0);
}

// A type or name as MAKEINTRESOURCEA or an ASCII string gives it.
inline ResourceId Id(const char* id) {
    if (IS_INTRESOURCE(id)) return {true, (uint16_t)(uintptr_t)id, {}};
    return {false, 0, std::u16string(id, id + std::char_traits<char>::length(id))};
}

inline void AppendId(std::vector<uint8_t>& to, const ResourceId& id) {
    if (id.isNumber) {
        AppendWord(to, 0xFFFF);
        AppendWord(to, id.number);
        return;
    }
    for (char16_t c : id.text) AppendWord(to, (uint16_t)c);
    AppendWord(to, 0);
}

inline void AppendEntry(std::vector<uint8_t>& image, const ResourceId& type, const ResourceId& name,
                        const uint8_t* data, size_t size, uint16_t language = 0) {
    std::vector<uint8_t> ids;
    AppendId(ids, type);
    AppendId(ids, name);
    AlignTo4(ids);
    AppendDword(image, (uint32_t)size);
    AppendDword(image, (uint32_t)(8 + ids.size() + 16));
    image.insert(image.end(), ids.begin(), ids.end());
    AppendDword(image, 0);      // data version
    AppendWord(image, 0x0030);  // memory flags
    AppendWord(image, language);
    AppendDword(image, 0);  // version
    AppendDword(image, 0);  // characteristics
    if (size) image.insert(image.end(), data, data + size);
    AlignTo4(image);
}

inline std::vector<uint8_t> OpeningEntry(void) {
    std::vector<uint8_t> image;
    AppendEntry(image, Id(MAKEINTRESOURCEA(0)), Id(MAKEINTRESOURCEA(0)), nullptr, 0);
    return image;
}

// An image of one resource.
inline std::vector<uint8_t> ImageWith(const char* type, const char* name, const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = OpeningEntry();
    AppendEntry(image, Id(type), Id(name), data, size);
    return image;
}
}  // namespace resource_image
