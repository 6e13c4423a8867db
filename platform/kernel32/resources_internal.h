// What the layer's kernel32 shares about the executable's resources: their bytes for the rest of
// the layer (bitmaps, icons, dialogs), and for tests a way to put other resources in their place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// Finds a resource as FindResourceA does (module NULL or the executable's own) and gives its
// bytes, which stay valid until the resources are replaced. Records no trace entry. False, with
// the error that FindResourceA would set, when there is no such resource.
bool KernelFindResourceBytes(HMODULE module, LPCSTR name, LPCSTR type, const uint8_t** data, DWORD* size);

// Replaces the executable's resources by a copy of a .res image; a null image restores the
// embedded ones. Every resource handle and pointer given out before becomes invalid. False when
// the image is damaged: the module then has no resources.
bool KernelSetModuleResources(const void* image, size_t size);
