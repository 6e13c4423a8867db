// The bytes of a resource of the executable's module, read through the platform's own calls.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

using Bytes = std::vector<uint8_t>;

// A resource of the executable's module through the program's own calls; empty when not found.
inline Bytes ResourceBytes(LPCSTR name, LPCSTR type) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, type);
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(module, resource);
    DWORD size = SizeofResource(module, resource);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    if (!loaded || !bytes) return {};
    return Bytes(bytes, bytes + size);
}
