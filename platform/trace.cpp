// The layer's call record.
#include "platform/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex lock;
std::vector<std::string> calls;
}  // namespace

void TraceEnable(bool on) { traceOn = on; }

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
