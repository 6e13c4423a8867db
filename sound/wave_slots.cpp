// The sound slot table and the loader of "WAVE" resources into it: the resource is read in place
// as a memory file, and its "fmt " and "data" chunks are copied into buffers of their own.
#include "sound/wave_slots.h"

#include <cstring>

#include "sound/wave_player.h"

SoundSlot soundSlots[SOUND_SLOT_COUNT];

namespace {
constexpr FOURCC FORM_WAVE = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC CHUNK_FORMAT = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC CHUNK_DATA = mmioFOURCC('d', 'a', 't', 'a');
// The PCM format record, and the extended record that every other format tag uses.
constexpr DWORD PCM_FORMAT_BYTES = 16;
constexpr DWORD EXTENDED_FORMAT_BYTES = 18;

// A zero-filled buffer of exactly `bytes` bytes; none for 0 bytes or when the heap fails.
BYTE* AllocateBuffer(DWORD bytes) {
    if (bytes == 0) return nullptr;
    return static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
}

void FreeBuffer(BYTE* buffer) {
    if (buffer != nullptr) HeapFree(GetProcessHeap(), 0, buffer);
}

// Reads the current chunk's whole data into the buffer.
bool ReadWhole(HMMIO file, BYTE* buffer, DWORD bytes) {
    LONG read = mmioRead(file, reinterpret_cast<HPSTR>(buffer), static_cast<LONG>(bytes));
    return read >= 0 && static_cast<DWORD>(read) == bytes;
}

// The output device reads the 16-byte PCM record, or for any other tag the 18-byte record and its
// cbSize extra bytes: a chunk shorter than that would let it read past the buffer.
bool HoldsWholeFormat(const BYTE* format, DWORD bytes) {
    if (bytes < PCM_FORMAT_BYTES) return false;
    WORD tag;
    memcpy(&tag, format, sizeof tag);
    if (tag == WAVE_FORMAT_PCM) return true;
    if (bytes < EXTENDED_FORMAT_BYTES) return false;
    WORD extraBytes;
    memcpy(&extraBytes, format + PCM_FORMAT_BYTES, sizeof extraBytes);
    return bytes >= EXTENDED_FORMAT_BYTES + extraBytes;
}
}  // namespace

int32_t LoadWaveResource(const char* name) {
    int32_t slot = 0;
    while (slot < SOUND_SLOT_COUNT && soundSlots[slot].inUse != 0) slot++;
    if (slot == SOUND_SLOT_COUNT) return SOUND_ERR_NO_FREE_SLOT;

    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, "WAVE");
    if (resource == nullptr) return SOUND_ERR_RESOURCE_FIND;
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr) return SOUND_ERR_RESOURCE_LOAD;
    DWORD size = SizeofResource(module, resource);
    if (size == 0) return SOUND_ERR_RESOURCE_SIZE;
    void* bytes = LockResource(loaded);
    if (bytes == nullptr) return SOUND_ERR_RESOURCE_LOCK;

    MMIOINFO info;
    memset(&info, 0, sizeof info);
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = static_cast<HPSTR>(bytes);
    info.cchBuffer = static_cast<LONG>(size);
    HMMIO file = mmioOpenA(nullptr, &info, MMIO_READ);
    if (file == nullptr) return SOUND_ERR_FILE_OPEN;

    MMCKINFO form = {};
    form.fccType = FORM_WAVE;
    if (mmioDescend(file, &form, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        mmioClose(file, 0);
        return SOUND_ERR_NOT_WAVE;
    }
    MMCKINFO chunk = {};
    chunk.ckid = CHUNK_FORMAT;
    if (mmioDescend(file, &chunk, &form, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        mmioClose(file, 0);
        return SOUND_ERR_NO_FORMAT_CHUNK;
    }
    BYTE* format = AllocateBuffer(chunk.cksize);
    if (format == nullptr) {
        mmioClose(file, 0);
        return SOUND_ERR_NO_MEMORY;
    }
    if (!ReadWhole(file, format, chunk.cksize) || !HoldsWholeFormat(format, chunk.cksize)) {
        FreeBuffer(format);
        mmioClose(file, 0);
        return SOUND_ERR_FORMAT_READ;
    }
    mmioAscend(file, &chunk, 0);

    chunk.ckid = CHUNK_DATA;
    if (mmioDescend(file, &chunk, &form, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        FreeBuffer(format);
        mmioClose(file, 0);
        return SOUND_ERR_NO_DATA_CHUNK;
    }
    BYTE* samples = AllocateBuffer(chunk.cksize);
    if (samples == nullptr) {
        FreeBuffer(format);
        mmioClose(file, 0);
        return SOUND_ERR_NO_MEMORY;
    }
    if (!ReadWhole(file, samples, chunk.cksize)) {
        FreeBuffer(samples);
        FreeBuffer(format);
        mmioClose(file, 0);
        return SOUND_ERR_DATA_READ;
    }
    mmioClose(file, 0);

    soundSlots[slot] = SoundSlot{format, samples, chunk.cksize, 1};
    return slot;
}

void ReleaseWaveSlot(int32_t slot) {
    StopSlotPlaybacks(slot);
    FreeBuffer(soundSlots[slot].format);
    FreeBuffer(soundSlots[slot].samples);
    soundSlots[slot] = SoundSlot{nullptr, nullptr, 0, 0};
}
