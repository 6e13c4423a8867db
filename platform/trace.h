// The layer's record of calls made into it, so that a test can see what the system asked of the
// platform. Off unless a test turns it on; safe to use from any thread.
#pragma once

#include <string>
#include <vector>

void TraceEnable(bool on);
bool TraceEnabled(void);
// Records one call as text, for example "SystemParametersInfoA(97, 1)".
void TraceCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> TraceCalls(void);
void TraceClear(void);
