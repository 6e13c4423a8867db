// The one-shot player: one output device and one header per playback.
#pragma once

#include "platform/win32.h"

struct Playback {
    HWAVEOUT device;
    WAVEHDR* header;
};

int32_t PlayWaveSlot(int32_t slot);
void CALLBACK WaveDoneCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                               DWORD_PTR param2);
void CleanUpPlayback(Playback playback);
void StopSlotPlaybacks(int32_t slot);
// Cleans up every playback that the notification has handed over; run on the message-loop
// thread at every tick.
void CleanUpFinishedPlaybacks(void);
