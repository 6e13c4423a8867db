// The one-shot player: every play opens a device of its own and queues the slot's samples in one
// header; the device's WOM_DONE notification hands the playback over to the message-loop thread,
// which unprepares the header, closes the device and frees the header. A notification that
// arrives after its playback has been cleaned up finds no outstanding record and is ignored.
#include "sound/wave_player.h"

#include "sound/wave_slots.h"

namespace {
enum HandOverState : int32_t { NOT_HANDED_OVER = 0, WAITING = 1, TAKEN = 2 };

// A playback and its bookkeeping in one allocation. The header comes first, so the header address
// that WOM_DONE brings back is the record's own.
struct PlaybackRecord {
    WAVEHDR header;
    Playback playback;
    int32_t slot;
    // The outstanding playbacks: changed by the message-loop thread only, under handOverLock, so
    // that the notification can look a header up in them.
    PlaybackRecord* previous;
    PlaybackRecord* next;
    // The hand-over, guarded by handOverLock.
    PlaybackRecord* nextWaiting;
    HandOverState handOver;
};

PlaybackRecord* outstanding = nullptr;

CRITICAL_SECTION handOverLock;
bool handOverReady = false;  // the lock exists; set once, on the message-loop thread
PlaybackRecord* waiting = nullptr;

void PrepareHandOver(void) {
    if (handOverReady) return;
    InitializeCriticalSection(&handOverLock);
    handOverReady = true;
}

PlaybackRecord* RecordOf(WAVEHDR* header) { return reinterpret_cast<PlaybackRecord*>(header); }

void Track(PlaybackRecord* record) {
    EnterCriticalSection(&handOverLock);
    record->next = outstanding;
    if (outstanding != nullptr) outstanding->previous = record;
    outstanding = record;
    LeaveCriticalSection(&handOverLock);
}

// The caller holds handOverLock.
void Untrack(PlaybackRecord* record) {
    if (record->previous != nullptr) record->previous->next = record->next;
    if (record->next != nullptr) record->next->previous = record->previous;
    if (outstanding == record) outstanding = record->next;
    record->previous = record->next = nullptr;
}

// The outstanding playback of that device and header, or null; the caller holds handOverLock.
// Only the addresses are compared, so a header that has been freed is never read.
PlaybackRecord* FindOutstanding(HWAVEOUT device, const WAVEHDR* header) {
    for (PlaybackRecord* record = outstanding; record != nullptr; record = record->next) {
        if (&record->header == header && record->playback.device == device) return record;
    }
    return nullptr;
}

// Drops a hand-over that has not been taken yet; the caller holds handOverLock.
void DropWaiting(PlaybackRecord* record) {
    for (PlaybackRecord** link = &waiting; *link != nullptr; link = &(*link)->nextWaiting) {
        if (*link == record) {
            *link = record->nextWaiting;
            return;
        }
    }
}
}  // namespace

int32_t PlayWaveSlot(int32_t slot) {
    PrepareHandOver();
    PlaybackRecord* record =
        static_cast<PlaybackRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PlaybackRecord)));
    if (record == nullptr) return SOUND_ERR_NO_MEMORY;
    const SoundSlot& sound = soundSlots[slot];
    record->header.lpData = reinterpret_cast<LPSTR>(sound.samples);
    record->header.dwBufferLength = sound.sampleByteCount;
    record->slot = slot;

    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(sound.format),
                    reinterpret_cast<DWORD_PTR>(WaveDoneCallback), 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        HeapFree(GetProcessHeap(), 0, record);
        return SOUND_ERR_DEVICE_OPEN;
    }
    record->playback = Playback{device, &record->header};
    if (waveOutPrepareHeader(device, &record->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        waveOutClose(device);
        HeapFree(GetProcessHeap(), 0, record);
        return SOUND_ERR_PREPARE;
    }
    Track(record);
    if (waveOutWrite(device, &record->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        CleanUpPlayback(record->playback);
        return SOUND_ERR_WRITE;
    }
    return 0;
}

void CALLBACK WaveDoneCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                               DWORD_PTR param2) {
    (void)instance;
    (void)param2;
    if (message != WOM_DONE) return;
    // Only the hand-over: no wave call and no freeing inside the notification.
    EnterCriticalSection(&handOverLock);
    PlaybackRecord* record = FindOutstanding(device, reinterpret_cast<const WAVEHDR*>(param1));
    if (record != nullptr && record->handOver == NOT_HANDED_OVER) {
        record->handOver = WAITING;
        record->nextWaiting = waiting;
        waiting = record;
    }
    LeaveCriticalSection(&handOverLock);
}

void CleanUpPlayback(Playback playback) {
    PlaybackRecord* record = RecordOf(playback.header);
    waveOutUnprepareHeader(playback.device, playback.header, sizeof(WAVEHDR));
    waveOutClose(playback.device);
    // A hand-over that nobody took is dropped, so none is left pointing at the freed record, and
    // a notification that still comes for it finds it no more.
    EnterCriticalSection(&handOverLock);
    if (record->handOver == WAITING) DropWaiting(record);
    Untrack(record);
    LeaveCriticalSection(&handOverLock);
    HeapFree(GetProcessHeap(), 0, record);
}

void StopSlotPlaybacks(int32_t slot) {
    // The message-loop thread is the only one that changes the list, so it reads it unlocked.
    PlaybackRecord* next = nullptr;
    for (PlaybackRecord* record = outstanding; record != nullptr; record = next) {
        next = record->next;
        if (record->slot != slot) continue;
        // The reset hands a playing header back as done; a finished one is left as it is.
        waveOutReset(record->playback.device);
        CleanUpPlayback(record->playback);
    }
}

void CleanUpFinishedPlaybacks(void) {
    if (!handOverReady) return;
    EnterCriticalSection(&handOverLock);
    PlaybackRecord* taken = waiting;
    waiting = nullptr;
    for (PlaybackRecord* record = taken; record != nullptr; record = record->nextWaiting) record->handOver = TAKEN;
    LeaveCriticalSection(&handOverLock);

    PlaybackRecord* next = nullptr;
    for (PlaybackRecord* record = taken; record != nullptr; record = next) {
        next = record->nextWaiting;
        CleanUpPlayback(record->playback);
    }
}
