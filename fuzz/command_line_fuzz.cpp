// ParseCommandLine over arbitrary bytes up to a terminating NUL: any line gives a mode from the
// table, full screen and "runs nothing" come without a parent, and nothing past the NUL is read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/saver_host.h"
#include "platform/trace.h"
#include "testing/headless.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HeadlessReset();  // a configuration line without a window asks for the foreground window
    TraceEnable(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> line(data, data + size);
    line.push_back('\0');  // the buffer ends at the NUL, so a read past it is caught
    ParsedCommandLine parsed = ParseCommandLine(line.data());
    if (parsed.mode < SAVER_MODE_NONE || parsed.mode > SAVER_MODE_FULLSCREEN) abort();
    if ((parsed.mode == SAVER_MODE_NONE || parsed.mode == SAVER_MODE_FULLSCREEN) && parsed.parent != nullptr) abort();
    return 0;
}
