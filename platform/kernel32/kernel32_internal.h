// What the layer's kernel32 shares with the rest of the layer and with the headless backend:
// the process's command line and version, the executable's module, the heap's allocator and
// the table of system components that LoadLibraryA can load.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The executable's own module handle, as GetModuleHandleA(NULL) returns it.
constexpr uint32_t LAYER_EXECUTABLE_MODULE = 0x00400000;

inline HMODULE LayerExecutableModule(void) { return (HMODULE)(uintptr_t)LAYER_EXECUTABLE_MODULE; }

// The full command line, program name first, as GetCommandLineA returns it.
void KernelSetCommandLine(const char* commandLine);

// What GetVersionExA reports: success or failure, and the platform family.
void KernelSetVersion(bool succeeds, DWORD platformId);

// The system components that LoadLibraryA can load: provided by the layer itself (the headless
// bench installs them), never loaded from disk. Names compare without regard to case.
struct KernelExport {
    const char* name;
    FARPROC address;
};
void KernelAddComponent(const char* fileName, const KernelExport* exports, int exportCount);
void KernelClearComponents(void);
// The load count of a component (0 when not loaded or not provided), and of all components.
int KernelComponentLoadCount(const char* fileName);
int KernelLoadedComponentCount(void);
// The module of a loaded component by bare file name or full system path, else NULL (for
// GetModuleHandleA).
HMODULE KernelFindLoadedComponent(const char* name);

// What the process heap takes its blocks from: malloc and free, unless a test puts an allocator
// of its own behind the heap (to count blocks or refuse them). allocate gets at least one byte
// and returns null when it refuses; release gets only blocks that allocate gave. Replacing the
// allocator while blocks are live hands them to the new one's release.
struct HeapAllocator {
    void* (*allocate)(SIZE_T bytes, bool zeroed);
    void (*release)(void* block);
};
void KernelSetHeapAllocator(const HeapAllocator* allocator);  // null: malloc and free
