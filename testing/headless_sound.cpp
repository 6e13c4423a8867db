// The headless sound backend: plays nothing audible, records every buffer with its place on the
// virtual clock, and hands each one back when the clock passes its end.
#include "testing/headless_sound.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/winmm/winmm_internal.h"
#include "testing/faults.h"
#include "testing/headless.h"
#include "testing/headless_backend.h"
#include "testing/headless_internal.h"

namespace {
// Plays sound by bookkeeping alone: Play works out when a buffer would end and files it under its
// voice, and the clock listener later marks it finished and tells winmm. Stop takes a voice out
// early, without that call. One mutex guards the record, which tests read as a copy.
struct HeadlessSoundState {
    std::mutex lock;
    bool listening = false;
    bool devicePresent = true;
    std::vector<HeadlessSoundWrite> writes;
    std::unordered_map<uint64_t, size_t> playing;  // voice -> index in writes
};

// Never deleted, so that it stays valid for calls that come while the process's static objects are
// destroyed.
HeadlessSoundState& sound = *new HeadlessSoundState;

// The caller holds sound.lock.
void Listen(void) {
    // The flag stays set across HeadlessSoundReset, so the listener is registered just once.
    if (sound.listening) return;
    sound.listening = true;
    HeadlessOnClockAdvance(HeadlessSoundClockAdvanced);
}

bool Open(void) {
    std::lock_guard<std::mutex> hold(sound.lock);
    Listen();
    return sound.devicePresent;
}

void Close(void) {}

void Play(uint64_t voice, const WAVEFORMATEX* format, const BYTE* samples, DWORD bytes) {
    std::lock_guard<std::mutex> hold(sound.lock);
    uint64_t frames = bytes / format->nBlockAlign;
    // Rounded up to whole milliseconds: 100 frames at 22050 Hz take 4.5 ms and count as 5. An
    // empty buffer takes 0 and ends at the next clock report. The format's rate and block size
    // must not be zero.
    uint64_t durationMs = (frames * 1000 + format->nSamplesPerSec - 1) / format->nSamplesPerSec;
    uint64_t nowMs = HeadlessClockNow();
    HeadlessSoundWrite write{nowMs, nowMs + durationMs, *format,
                             std::vector<BYTE>(samples, samples + bytes), false, false};
    sound.writes.push_back(std::move(write));
    // An index, not a pointer, because the vector may move its elements as it grows. Only the
    // reset removes writes, and it clears this map too.
    sound.playing[voice] = sound.writes.size() - 1;
}

void Stop(uint64_t voice) {
    std::lock_guard<std::mutex> hold(sound.lock);
    auto found = sound.playing.find(voice);
    // A voice that has already ended keeps its finished mark and is not marked stopped.
    if (found == sound.playing.end()) return;
    sound.writes[found->second].stopped = true;
    sound.playing.erase(found);
}
}  // namespace

const SoundBackend headlessSound = {
    .name = "headless",
    .open = Open,
    .close = Close,
    .play = Play,
    .stop = Stop,
};

void HeadlessSoundReset(void) {
    ResetWaveFaults();
    std::lock_guard<std::mutex> hold(sound.lock);
    Listen();
    sound.devicePresent = true;
    sound.writes.clear();
    sound.playing.clear();
}

void HeadlessSoundSetDevicePresent(bool present) {
    std::lock_guard<std::mutex> hold(sound.lock);
    // Only later calls of Open see this; buffers that already play run on to their end.
    sound.devicePresent = present;
}

std::vector<HeadlessSoundWrite> HeadlessSoundWrites(void) {
    std::lock_guard<std::mutex> hold(sound.lock);
    return sound.writes;
}

int HeadlessSoundPlayingCount(void) {
    std::lock_guard<std::mutex> hold(sound.lock);
    return (int)sound.playing.size();
}

void HeadlessSoundClockAdvanced(uint64_t nowMs) {
    std::vector<uint64_t> done;
    {
        std::lock_guard<std::mutex> hold(sound.lock);
        for (auto it = sound.playing.begin(); it != sound.playing.end();) {
            HeadlessSoundWrite& write = sound.writes[it->second];
            if (nowMs >= write.endMs) {
                write.finished = true;
                done.push_back(it->first);
                // erase returns the next entry, so the loop must not advance the iterator as well.
                it = sound.playing.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Handed back in the order they started, outside the lock: winmm may start a device's next
    // buffer through Play.
    std::sort(done.begin(), done.end());
    // A buffer that starts during these calls is not in the list and waits for the next clock
    // report.
    for (uint64_t voice : done) WinmmVoiceDone(voice);
    DeliverLateWaveDone();
}
