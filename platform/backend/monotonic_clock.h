// The desktop drivers' clock: milliseconds on the system's monotonic clock, which no change of the
// calendar time moves.
#pragma once

#include <cstdint>

uint64_t BackendMonotonicMs(void);
