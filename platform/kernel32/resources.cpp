// FindResourceA, LoadResource, SizeofResource and LockResource over the executable's resources:
// the compiled resource script embedded in the program, or an image that a test installed. A
// resource handle and a loaded-resource handle are 32-bit values that carry a tag, the
// generation of the resources they came from and the entry's index, so a stale or made-up
// handle is recognised and refused.
#include <mutex>
#include <vector>

#include "platform/kernel32/kernel32_internal.h"
#include "platform/kernel32/resource_directory.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/layer_hooks.h"
#include "platform/trace.h"

extern "C" const unsigned char plivoxResourceData[];
extern "C" const uint64_t plivoxResourceSize;

namespace {

constexpr uint32_t RESOURCE_HANDLE_TAG = 0x52000000;
constexpr uint32_t LOADED_RESOURCE_TAG = 0x44000000;
constexpr uint32_t TAG_MASK = 0xFF000000;
constexpr uint32_t MAX_HANDLE_INDEX = 0xFFFF;

struct ModuleResources {
    bool parsed = false;
    std::vector<uint8_t> installedImage;  // a test's image; unused while the embedded one serves
    std::vector<ResourceEntry> entries;
    uint32_t generation = 0;  // 0..255, part of every handle
};

std::mutex resourcesLock;
ModuleResources resources;
bool StepFails(ResourceStep step, const ResourceEntry* entry) {
    return entry && LayerHookSaysFail(&LayerHooks::resourceStepFails, step, entry->name);
}

// The entries, parsing the embedded image on first use. The caller holds resourcesLock.
const std::vector<ResourceEntry>& Entries(void) {
    if (!resources.parsed) {
        ParseResourceDirectory(plivoxResourceData, size_t(plivoxResourceSize), &resources.entries);
        resources.parsed = true;
    }
    return resources.entries;
}

bool IsExecutableModule(HMODULE module) { return !module || module == LayerExecutableModule(); }

uint32_t MakeHandle(uint32_t tag, long index) { return tag | resources.generation << 16 | uint32_t(index); }

// The entry that a handle of the given tag names in the current resources, else null.
const ResourceEntry* EntryOfHandle(uint32_t tag, uintptr_t handle) {
    const std::vector<ResourceEntry>& entries = Entries();
    if (handle > 0xFFFFFFFFu || (handle & TAG_MASK) != tag || ((handle >> 16) & 0xFF) != resources.generation)
        return nullptr;
    size_t index = handle & MAX_HANDLE_INDEX;
    return index < entries.size() ? &entries[index] : nullptr;
}

// FindResourceA's lookup: the index of the entry, or -1 after SetLastError. The caller holds
// resourcesLock.
long LookUp(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!IsExecutableModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    DWORD error = 0;
    long index = FindResourceEntry(Entries(), name, type, &error);
    if (index > long(MAX_HANDLE_INDEX)) {
        index = -1;
        error = ERROR_RESOURCE_NAME_NOT_FOUND;
    }
    if (index < 0) SetLastError(error);
    return index;
}

}  // namespace

bool KernelFindResourceBytes(HMODULE module, LPCSTR name, LPCSTR type, const uint8_t** data, DWORD* size) {
    std::lock_guard<std::mutex> hold(resourcesLock);
    long index = LookUp(module, name, type);
    if (index < 0) return false;
    *data = Entries()[size_t(index)].data;
    *size = Entries()[size_t(index)].size;
    return true;
}

bool KernelSetModuleResources(const void* image, size_t size) {
    std::lock_guard<std::mutex> hold(resourcesLock);
    resources.generation = (resources.generation + 1) & 0xFF;
    resources.parsed = true;
    if (!image) {
        resources.installedImage.clear();
        return ParseResourceDirectory(plivoxResourceData, size_t(plivoxResourceSize), &resources.entries);
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    resources.installedImage.assign(bytes, bytes + size);
    return ParseResourceDirectory(resources.installedImage.data(), size, &resources.entries);
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    TraceCall("FindResourceA(0x%x, %s, %s)", (unsigned)(uintptr_t)module, TraceName(name).c_str(),
              TraceName(type).c_str());
    std::lock_guard<std::mutex> hold(resourcesLock);
    long index = LookUp(module, name, type);
    return index < 0 ? nullptr : (HRSRC)(uintptr_t)MakeHandle(RESOURCE_HANDLE_TAG, index);
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    TraceCall("LoadResource(0x%x, 0x%x)", (unsigned)(uintptr_t)module, (unsigned)(uintptr_t)resource);
    std::lock_guard<std::mutex> hold(resourcesLock);
    const ResourceEntry* entry = EntryOfHandle(RESOURCE_HANDLE_TAG, (uintptr_t)resource);
    if (!IsExecutableModule(module) || !entry || StepFails(RESOURCE_STEP_LOAD, entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return (HGLOBAL)(uintptr_t)MakeHandle(LOADED_RESOURCE_TAG, long(entry - Entries().data()));
}

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    TraceCall("SizeofResource(0x%x, 0x%x)", (unsigned)(uintptr_t)module, (unsigned)(uintptr_t)resource);
    std::lock_guard<std::mutex> hold(resourcesLock);
    const ResourceEntry* entry = EntryOfHandle(RESOURCE_HANDLE_TAG, (uintptr_t)resource);
    if (!IsExecutableModule(module) || !entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

LPVOID WINAPI LockResource(HGLOBAL data) {
    TraceCall("LockResource(0x%x)", (unsigned)(uintptr_t)data);
    std::lock_guard<std::mutex> hold(resourcesLock);
    const ResourceEntry* entry = EntryOfHandle(LOADED_RESOURCE_TAG, (uintptr_t)data);
    return entry && !StepFails(RESOURCE_STEP_LOCK, entry) ? const_cast<uint8_t*>(entry->data) : nullptr;
}
