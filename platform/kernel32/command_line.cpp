// GetCommandLineA: the process's command line, set by the process entry or by a test.
#include <string>

#include "platform/kernel32/kernel32_internal.h"
#include "platform/trace.h"

namespace {
std::string commandLine = "plivox";
}

void KernelSetCommandLine(const char* text) { commandLine = text ? text : ""; }

LPSTR WINAPI GetCommandLineA(void) {
    TraceCall("GetCommandLineA()");
    return commandLine.data();
}
