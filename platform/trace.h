// The layer's record of calls made into it, so that a test can see what the system asked of the
// platform. Off unless a test turns it on; safe to use from any thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

void TraceEnable(bool on);
inline std::atomic<bool> traceOn{false};
inline bool TraceEnabled(void) { return traceOn.load(std::memory_order_relaxed); }
// Records one call as text, for example "SystemParametersInfoA(97, 1)". TraceCall formats
// nothing while tracing is off: a frame makes thousands of calls.
void TraceRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define TraceCall(...) (TraceEnabled() ? TraceRecord(__VA_ARGS__) : (void)0)
// A name argument as a trace shows it: "text" in quotes, #N for a number (MAKEINTRESOURCE), NULL.
std::string TraceName(const char* name);
std::vector<std::string> TraceCalls(void);
void TraceClear(void);
