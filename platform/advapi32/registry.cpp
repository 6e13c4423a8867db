// RegOpenKeyA, RegQueryValueExA and RegCloseKey over the layer's registry store. Key paths and
// value names compare without regard to case; open keys are numbered handles.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/advapi32/advapi32_internal.h"
#include "platform/trace.h"

namespace {
constexpr uintptr_t FIRST_OPEN_KEY = 0x00000100;
constexpr uintptr_t OPEN_KEY_STEP = 4;

struct RegistryValue {
    DWORD type;
    std::vector<BYTE> data;
};

struct RegistryKey {
    std::map<std::string, RegistryValue> values;  // by lower-case name
};

// Keys by root and lower-case path ("control panel\desktop"); the root itself has path "".
std::map<std::pair<uintptr_t, std::string>, RegistryKey> keys;
// Open keys: handle -> (root, path).
std::map<uintptr_t, std::pair<uintptr_t, std::string>> openKeys;
uintptr_t nextOpenKey = FIRST_OPEN_KEY;

bool IsPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

std::string Lower(const char* text) {
    std::string lower = text ? text : "";
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    return lower;
}

// The normalised path of a sub-key, or false when it has an empty component.
bool NormalisePath(const char* subKey, std::string* path) {
    *path = Lower(subKey);
    if (path->empty()) return true;
    if (path->front() == '\\' || path->back() == '\\' || path->find("\\\\") != std::string::npos) return false;
    return true;
}

std::string Join(const std::string& base, const std::string& sub) {
    if (base.empty()) return sub;
    if (sub.empty()) return base;
    return base + "\\" + sub;
}

// The root and path that a key handle stands for; false for a bad handle.
bool Resolve(HKEY key, std::pair<uintptr_t, std::string>* where) {
    if (IsPredefined(key)) {
        *where = {(uintptr_t)key, ""};
        return true;
    }
    auto it = openKeys.find((uintptr_t)key);
    if (it == openKeys.end()) return false;
    *where = it->second;
    return true;
}

void AddKeyPath(uintptr_t root, const std::string& path) {
    keys[{root, ""}];
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        keys[{root, path.substr(0, at)}];
    }
    keys[{root, path}];
}
}  // namespace

void RegistryStoreAddKey(HKEY root, const char* subKey) {
    std::string path;
    if (IsPredefined(root) && NormalisePath(subKey, &path)) AddKeyPath((uintptr_t)root, path);
}

void RegistryStoreSetValue(HKEY root, const char* subKey, const char* name, DWORD type, const void* data,
                           size_t size) {
    std::string path;
    if (!IsPredefined(root) || !NormalisePath(subKey, &path)) return;
    AddKeyPath((uintptr_t)root, path);
    const BYTE* bytes = (const BYTE*)data;
    keys[{(uintptr_t)root, path}].values[Lower(name)] =
        RegistryValue{type, bytes ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>()};
}

void RegistryStoreClear(void) {
    keys.clear();
    openKeys.clear();
    nextOpenKey = FIRST_OPEN_KEY;
}

int RegistryOpenKeyCount(void) { return (int)openKeys.size(); }

LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result) {
    TraceCall("RegOpenKeyA(0x%x, %s)", (unsigned)(uintptr_t)key, subKey ? subKey : "NULL");
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::pair<uintptr_t, std::string> where;
    if (!Resolve(key, &where)) return ERROR_INVALID_HANDLE;
    // No sub-key: the same key comes back.
    if (!subKey || !*subKey) {
        *result = key;
        return ERROR_SUCCESS;
    }
    // A path from the root of the registry is no sub-key (ERROR_BAD_PATHNAME, as RegCreateKeyExA
    // documents); one with an empty component names no key.
    if (*subKey == '\\') return ERROR_BAD_PATHNAME;
    std::string sub;
    if (!NormalisePath(subKey, &sub)) return ERROR_FILE_NOT_FOUND;
    std::pair<uintptr_t, std::string> target{where.first, Join(where.second, sub)};
    if (!keys.count(target)) return ERROR_FILE_NOT_FOUND;
    uintptr_t handle = nextOpenKey;
    nextOpenKey += OPEN_KEY_STEP;
    openKeys[handle] = target;
    *result = (HKEY)handle;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
    TraceCall("RegQueryValueExA(0x%x, %s, %u)", (unsigned)(uintptr_t)key, valueName ? valueName : "NULL",
              dataSize ? *dataSize : 0u);
    std::pair<uintptr_t, std::string> where;
    if (!Resolve(key, &where)) return ERROR_INVALID_HANDLE;
    if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    auto keyIt = keys.find(where);
    if (keyIt == keys.end()) return ERROR_FILE_NOT_FOUND;
    auto valueIt = keyIt->second.values.find(Lower(valueName));
    if (valueIt == keyIt->second.values.end()) return ERROR_FILE_NOT_FOUND;
    const RegistryValue& value = valueIt->second;
    if (type) *type = value.type;
    if (!dataSize) return ERROR_SUCCESS;
    DWORD needed = (DWORD)value.data.size();
    if (data && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) memcpy(data, value.data.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    TraceCall("RegCloseKey(0x%x)", (unsigned)(uintptr_t)key);
    if (IsPredefined(key)) return ERROR_SUCCESS;
    return openKeys.erase((uintptr_t)key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
