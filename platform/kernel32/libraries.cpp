// LoadLibraryA, GetProcAddress and FreeLibrary over the table of system components that the
// layer provides. A name is a bare file name or a full path in the system directory; any other
// path names nothing, since nothing is ever loaded from disk.
#include <strings.h>

#include <string>
#include <vector>

#include "platform/kernel32/kernel32_internal.h"
#include "platform/trace.h"

namespace {
constexpr uintptr_t FIRST_COMPONENT_MODULE = 0x10000000;
constexpr uintptr_t COMPONENT_MODULE_STEP = 0x00010000;

struct Component {
    std::string fileName;
    std::vector<std::pair<std::string, FARPROC>> exports;
    HMODULE module;
    int loadCount;
};

std::vector<Component> components;
uintptr_t nextModule = FIRST_COMPONENT_MODULE;

// The bare file name that a name argument stands for, or "" when it names a path outside the
// system directory. A name without an extension gets ".dll", as the platform adds it.
std::string BareFileName(const char* name) {
    std::string text = name;
    size_t slash = text.find_last_of("\\/");
    if (slash != std::string::npos) {
        char directory[MAX_PATH];
        UINT length = GetSystemDirectoryA(directory, sizeof directory);
        std::string given = text.substr(0, slash);
        for (char& c : given) c = c == '/' ? '\\' : c;
        if (length == 0 || length >= sizeof directory || strcasecmp(given.c_str(), directory) != 0) return "";
        text = text.substr(slash + 1);
    }
    if (text.find('.') == std::string::npos) text += ".dll";
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

Component* FindByName(const char* name) {
    if (!name || !*name) return nullptr;
    std::string bare = BareFileName(name);
    if (bare.empty()) return nullptr;
    for (Component& component : components) {
        if (strcasecmp(component.fileName.c_str(), bare.c_str()) == 0) return &component;
    }
    return nullptr;
}

Component* FindLoaded(HMODULE module) {
    for (Component& component : components) {
        if (module && component.module == module && component.loadCount > 0) return &component;
    }
    return nullptr;
}
}  // namespace

void KernelAddComponent(const char* fileName, const KernelExport* exports, int exportCount) {
    if (!fileName) return;
    Component component{fileName, {}, (HMODULE)nextModule, 0};
    nextModule += COMPONENT_MODULE_STEP;
    for (int i = 0; exports && i < exportCount; i++) {
        if (exports[i].name) component.exports.emplace_back(exports[i].name, exports[i].address);
    }
    components.push_back(std::move(component));
}

void KernelClearComponents(void) {
    components.clear();
    nextModule = FIRST_COMPONENT_MODULE;
}

int KernelComponentLoadCount(const char* fileName) {
    Component* component = FindByName(fileName);
    return component ? component->loadCount : 0;
}

int KernelLoadedComponentCount(void) {
    int loaded = 0;
    for (const Component& component : components) loaded += component.loadCount > 0;
    return loaded;
}

HMODULE KernelFindLoadedComponent(const char* name) {
    Component* component = FindByName(name);
    return component && component->loadCount > 0 ? component->module : nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    TraceCall("LoadLibraryA(\"%s\")", fileName ? fileName : "(null)");
    Component* component = FindByName(fileName);
    if (!component) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    component->loadCount++;
    return component->module;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    TraceCall("GetProcAddress(0x%x, %s)", (unsigned)(uintptr_t)module,
              !procName ? "NULL" : IS_INTRESOURCE(procName) ? "#ordinal" : procName);
    Component* component = FindLoaded(module);
    if (!component) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Entry points are found by name, case-sensitively; the layer's components have no ordinals.
    if (procName && !IS_INTRESOURCE(procName)) {
        for (const auto& [name, address] : component->exports) {
            if (name == procName && address) return address;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    TraceCall("FreeLibrary(0x%x)", (unsigned)(uintptr_t)module);
    Component* component = FindLoaded(module);
    if (!component) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    component->loadCount--;
    return TRUE;
}
