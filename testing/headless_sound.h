// The headless sound output as a test sees it: every buffer that the wave devices played, placed
// on the virtual clock, plus "no device". The faults of the wave calls and late notifications
// are in testing/faults.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend/backend.h"

struct HeadlessSoundWrite {
    uint64_t startMs;  // virtual time at which the buffer began to play
    uint64_t endMs;    // virtual time at which it has played whole, at its format's rate
    WAVEFORMATEX format;
    std::vector<BYTE> samples;
    bool finished;  // the clock reached endMs and the buffer was handed back
    bool stopped;   // a reset ended it first
};

// Forgets every write, makes the device present again and clears the wave faults.
void HeadlessSoundReset(void);
// Without a device every waveOutOpen fails (MMSYSERR_NODRIVER).
void HeadlessSoundSetDevicePresent(bool present);
// What has been played so far, in the order the buffers started.
std::vector<HeadlessSoundWrite> HeadlessSoundWrites(void);
// Buffers that play now.
int HeadlessSoundPlayingCount(void);
// The listener on the virtual clock: hands back every buffer whose end the clock has reached.
void HeadlessSoundClockAdvanced(uint64_t nowMs);
