// The layer's call record.
#include "platform/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <mutex>

namespace {
std::mutex lock;
std::vector<std::string> calls;
}  // namespace

void TraceEnable(bool on) { traceOn = on; }

// Appended piece by piece: g++ 12 at -O3 takes a literal joined to a std::string by
// operator+ for an overlapping copy (-Wrestrict), although it is none.
std::string TraceName(const char* name) {
    if (!name) return "NULL";
    std::string text;
    if ((uintptr_t)name < 0x10000) {
        text += '#';
        text += std::to_string((unsigned)(uintptr_t)name);
    } else {
        text += '"';
        text += name;
        text += '"';
    }
    return text;
}

void TraceRecord(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(lock);
    calls.emplace_back(text);
}

std::vector<std::string> TraceCalls(void) {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
}

void TraceClear(void) {
    std::lock_guard<std::mutex> hold(lock);
    calls.clear();
}
