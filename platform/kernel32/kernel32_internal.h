// What the layer's kernel32 shares with the rest of the layer and with the headless backend:
// the process's command line and version, the executable's module, the heap's accounting and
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
