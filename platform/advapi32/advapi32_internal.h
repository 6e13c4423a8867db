// The layer's registry store, which the headless bench fills; empty on the desktop, where the
// saver's keys do not exist.
#pragma once

#include <cstddef>

#include "platform/win32.h"

// Makes the key (and the keys above it) under a predefined root.
void RegistryStoreAddKey(HKEY root, const char* subKey);
// Stores a value under the key (made as needed); the bytes are kept as given.
void RegistryStoreSetValue(HKEY root, const char* subKey, const char* name, DWORD type, const void* data,
                           size_t size);
// Forgets every key and value and closes every open key.
void RegistryStoreClear(void);
int RegistryOpenKeyCount(void);
