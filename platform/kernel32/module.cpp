// GetModuleHandleA: the executable is the one module known by handle alone; the layer loads
// nothing else under a name that this call would find.
#include "platform/kernel32/kernel32_internal.h"
#include "platform/trace.h"

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name) {
        TraceCall("GetModuleHandleA(NULL)");
        return LayerExecutableModule();
    }
    TraceCall("GetModuleHandleA(\"%s\")", name);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}
