// The desktop drivers' clock.
#include "platform/backend/monotonic_clock.h"

#include <ctime>

uint64_t BackendMonotonicMs(void) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}
