// A reader of the standard .res format, the compiled form of a resource script: a sequence of
// entries, each a header (data size, header size, type, name, language and version fields)
// followed by its data, every entry starting on a four-byte boundary. The reader works over any
// byte range and never reads outside it; a damaged image yields no entries at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// A type or name as the format stores it: a 16-bit number or a UTF-16 string.
struct ResourceId {
    bool isNumber;
    uint16_t number;
    std::u16string text;
};

struct ResourceEntry {
    ResourceId type;
    ResourceId name;
    uint16_t language;
    const uint8_t* data;  // inside the parsed range
    uint32_t size;
};

// Parses a whole .res image into its entries, in file order, without the empty entry that opens
// the image. False, with no entries, when any entry is truncated or malformed.
bool ParseResourceDirectory(const uint8_t* image, size_t size, std::vector<ResourceEntry>* entries);

// Finds an entry as FindResourceA does: type and name are each a number (MAKEINTRESOURCEA, or a
// string of the form "#123") or a name matched without regard to case. Returns the entry's index,
// or -1 with *error set to ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
long FindResourceEntry(const std::vector<ResourceEntry>& entries, LPCSTR name, LPCSTR type, DWORD* error);
