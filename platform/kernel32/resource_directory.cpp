// The .res reader and the lookup of an entry by type and name.
#include "platform/kernel32/resource_directory.h"

namespace {

// The fixed fields after the name: data version, memory flags, language, version, characteristics.
constexpr size_t FIXED_TAIL_BYTES = 16;
constexpr size_t LANGUAGE_OFFSET_IN_TAIL = 6;

uint16_t ReadU16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t ReadU32(const uint8_t* at) { return uint32_t(ReadU16(at)) | uint32_t(ReadU16(at + 2)) << 16; }

// Reads a type or name field at *offset within [0, end); advances *offset past it.
bool ReadId(const uint8_t* header, size_t end, size_t* offset, ResourceId* id) {
    if (end - *offset < 2) return false;
    if (ReadU16(header + *offset) == 0xFFFF) {
        if (end - *offset < 4) return false;
        *id = {true, ReadU16(header + *offset + 2), {}};
        *offset += 4;
        return true;
    }
    *id = {false, 0, {}};
    for (size_t at = *offset; end - at >= 2; at += 2) {
        char16_t unit = char16_t(ReadU16(header + at));
        if (unit == 0) {
            *offset = at + 2;
            return true;
        }
        id->text.push_back(unit);
    }
    return false;  // no terminator inside the header
}

size_t AlignUp4(size_t value) { return (value + 3) & ~size_t(3); }

// One entry at the start of [at, at + left); its full extent, padding excluded, in *extent.
bool ReadEntry(const uint8_t* at, size_t left, ResourceEntry* entry, size_t* extent) {
    if (left < 8) return false;
    const uint32_t dataSize = ReadU32(at);
    const uint32_t headerSize = ReadU32(at + 4);
    if (headerSize < 8 || headerSize > left || dataSize > left - headerSize) return false;
    size_t offset = 8;
    if (!ReadId(at, headerSize, &offset, &entry->type) || !ReadId(at, headerSize, &offset, &entry->name)) return false;
    offset = AlignUp4(offset);
    if (offset > headerSize || headerSize - offset < FIXED_TAIL_BYTES) return false;
    entry->language = ReadU16(at + offset + LANGUAGE_OFFSET_IN_TAIL);
    entry->data = at + headerSize;
    entry->size = dataSize;
    *extent = size_t(headerSize) + dataSize;
    return true;
}

bool IsOpeningEmptyEntry(const ResourceEntry& entry) {
    return entry.type.isNumber && entry.type.number == 0 && entry.name.isNumber && entry.name.number == 0 &&
           entry.size == 0;
}

char16_t FoldCase(char16_t unit) { return unit >= u'a' && unit <= u'z' ? char16_t(unit - u'a' + u'A') : unit; }

// A type or name argument: a number, "#" and decimal digits, or a name (its bytes taken as
// Latin-1 characters).
struct LookupKey {
    bool isNumber;
    uint16_t number;
    std::u16string text;
};

bool MakeKey(LPCSTR argument, LookupKey* key) {
    if (!argument) return false;
    if (IS_INTRESOURCE(argument)) {
        *key = {true, uint16_t((uintptr_t)argument), {}};
        return true;
    }
    if (argument[0] == '#') {
        uint32_t number = 0;
        const char* digit = argument + 1;
        for (; *digit >= '0' && *digit <= '9' && number <= 0xFFFF; digit++) number = number * 10 + uint32_t(*digit - '0');
        if (digit == argument + 1 || *digit != 0 || number > 0xFFFF) return false;
        *key = {true, uint16_t(number), {}};
        return true;
    }
    *key = {false, 0, {}};
    for (const char* c = argument; *c; c++) key->text.push_back(FoldCase(char16_t((unsigned char)*c)));
    return true;
}

bool KeyMatches(const LookupKey& key, const ResourceId& id) {
    if (key.isNumber || id.isNumber) return key.isNumber == id.isNumber && key.number == id.number;
    if (key.text.size() != id.text.size()) return false;
    for (size_t i = 0; i < key.text.size(); i++)
        if (FoldCase(id.text[i]) != key.text[i]) return false;
    return true;
}

}  // namespace

bool ParseResourceDirectory(const uint8_t* image, size_t size, std::vector<ResourceEntry>* entries) {
    entries->clear();
    if (!image && size) return false;
    size_t offset = 0;
    bool first = true;
    while (offset < size) {
        ResourceEntry entry;
        size_t extent = 0;
        if (!ReadEntry(image + offset, size - offset, &entry, &extent)) {
            entries->clear();
            return false;
        }
        if (!(first && IsOpeningEmptyEntry(entry))) entries->push_back(std::move(entry));
        first = false;
        offset += extent;
        offset = AlignUp4(offset) <= size ? AlignUp4(offset) : size;
    }
    return true;
}

long FindResourceEntry(const std::vector<ResourceEntry>& entries, LPCSTR name, LPCSTR type, DWORD* error) {
    LookupKey typeKey, nameKey;
    if (!MakeKey(type, &typeKey)) {
        *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return -1;
    }
    const bool nameValid = MakeKey(name, &nameKey);
    bool typeSeen = false;
    for (size_t i = 0; i < entries.size(); i++) {
        if (!KeyMatches(typeKey, entries[i].type)) continue;
        typeSeen = true;
        if (nameValid && KeyMatches(nameKey, entries[i].name)) return long(i);
    }
    *error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return -1;
}
