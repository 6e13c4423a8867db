/* Preloaded into a program, fixes the calendar time that time() reports to the number of seconds
 * in PLIVOX_FIXED_TIME (the real time when it is not set). The sound end-to-end test starts the
 * saver with it, so that the balls' starting speeds, drawn after seeding with the time, are
 * known to the test. */
#include <stdlib.h>
#include <time.h>

time_t time(time_t* result) {
    const char* fixed = getenv("PLIVOX_FIXED_TIME");
    struct timespec now = {0, 0};
    if (fixed != NULL) {
        now.tv_sec = (time_t)strtoll(fixed, NULL, 10);
    } else {
        clock_gettime(CLOCK_REALTIME, &now);
    }
    if (result != NULL) *result = now.tv_sec;
    return now.tv_sec;
}
