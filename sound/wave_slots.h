// The table of loaded wave sounds and the loader of wave resources into it.
#pragma once

#include "platform/win32.h"

constexpr int SOUND_SLOT_COUNT = 4;

enum SoundError : int32_t {
    SOUND_ERR_NO_FREE_SLOT = -1,
    SOUND_ERR_RESOURCE_FIND = -2,
    SOUND_ERR_RESOURCE_LOAD = -3,
    SOUND_ERR_RESOURCE_SIZE = -4,
    SOUND_ERR_RESOURCE_LOCK = -5,
    SOUND_ERR_FILE_OPEN = -6,
    SOUND_ERR_NOT_WAVE = -7,
    SOUND_ERR_NO_FORMAT_CHUNK = -8,
    SOUND_ERR_NO_MEMORY = -9,
    SOUND_ERR_FORMAT_READ = -10,
    SOUND_ERR_NO_DATA_CHUNK = -11,
    SOUND_ERR_DATA_READ = -12,
    SOUND_ERR_DEVICE_OPEN = -13,
    SOUND_ERR_PREPARE = -14,
    SOUND_ERR_WRITE = -15,
};

struct SoundSlot {
    BYTE* format;
    BYTE* samples;
    DWORD sampleByteCount;
    int32_t inUse;
};

extern SoundSlot soundSlots[SOUND_SLOT_COUNT];

int32_t LoadWaveResource(const char* name);
void ReleaseWaveSlot(int32_t slot);
