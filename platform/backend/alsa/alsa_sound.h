// The ALSA sound backend: every voice of the wave devices mixed into one stream on the "default"
// PCM, 48000 frames per second, 16-bit stereo, written by a thread of the backend's own.
#pragma once

#include "platform/backend/backend.h"

extern const SoundBackend alsaSound;

struct AlsaSoundLatency {
    double bufferMs;        // the stream's configured buffer
    double periodMs;        // one period: how often the mixer writes
    double lastObservedMs;  // for the latest voice: from play until its first frame is heard
};

AlsaSoundLatency AlsaSoundMeasuredLatency(void);
// Stops the mixer, hands back every voice still playing and closes the stream (it reopens when
// played again, also after the device had gone); for tests and shutdown.
void AlsaSoundShutdown(void);
