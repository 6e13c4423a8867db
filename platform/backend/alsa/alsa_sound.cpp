// The ALSA sound backend. The stream opens (non-blocking) when the first wave device opens; a
// mixer thread then resamples every playing voice to the stream's rate, sums them and writes
// small periods, so that a new voice is heard within about one buffer. The stream closes after
// some idle seconds without an open device, and on shutdown. A stream whose writes fail for good
// is a device that has gone: what still plays is handed back and no device opens until shutdown.
#include "platform/backend/alsa/alsa_sound.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/winmm/winmm_internal.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr unsigned STREAM_RATE = 48000;
constexpr unsigned STREAM_CHANNELS = 2;
constexpr unsigned STREAM_LATENCY_US = 20000;  // the whole buffer; periods are a quarter of it
constexpr auto IDLE_CLOSE = std::chrono::seconds(3);

struct Voice {
    WAVEFORMATEX format;
    const BYTE* samples;
    uint64_t frames;
    uint64_t position;  // in source frames, 32.32 fixed point
    uint64_t step;      // source frames per stream frame, 32.32 fixed point
    Clock::time_point queuedAt;
    bool heard;
};

struct AlsaState {
    std::mutex lock;
    std::condition_variable stopped;
    bool running = false;  // a mixer takes voices; cleared, under the lock, as it decides to end
    int closingMixers = 0;  // mixers that have not closed their stream yet
    bool stopRequested = false;
    bool devicesOpen = false;
    bool streamGone = false;  // a write failed beyond recovery; cleared by shutdown
    Clock::time_point idleSince;
    std::unordered_map<uint64_t, Voice> voices;
    AlsaSoundLatency latency = {};
};

// Lives for the whole process: the mixer thread may still run at exit.
AlsaState& alsa = *new AlsaState;

// One channel of one source frame as a signed 16-bit value.
int SampleAt(const Voice& voice, uint64_t frame, unsigned channel) {
    const BYTE* at = voice.samples + frame * voice.format.nBlockAlign;
    if (voice.format.wBitsPerSample == 8) return ((int)at[channel] - 128) * 256;
    int16_t value;
    memcpy(&value, at + channel * 2, sizeof value);
    return value;
}

// Adds the voice into the mix, linearly interpolated; returns true when it has played to its end.
bool MixVoice(Voice& voice, int32_t* mix, snd_pcm_uframes_t frames) {
    for (snd_pcm_uframes_t i = 0; i < frames; i++) {
        uint64_t frame = voice.position >> 32;
        if (frame >= voice.frames) return true;
        uint64_t next = frame + 1 < voice.frames ? frame + 1 : frame;
        int64_t fraction = (int64_t)(voice.position & 0xFFFFFFFFu);
        for (unsigned channel = 0; channel < STREAM_CHANNELS; channel++) {
            unsigned source = voice.format.nChannels == 1 ? 0 : channel;
            int64_t a = SampleAt(voice, frame, source);
            int64_t b = SampleAt(voice, next, source);
            mix[i * STREAM_CHANNELS + channel] += (int32_t)(a + (((b - a) * fraction) >> 32));
        }
        voice.position += voice.step;
    }
    return (voice.position >> 32) >= voice.frames;
}

void MixerLoop(snd_pcm_t* pcm, snd_pcm_uframes_t periodFrames, snd_pcm_uframes_t bufferFrames) {
    // A sink that goes away (a pipe whose reader has ended) fails the write instead of ending the
    // process with SIGPIPE; the signal is directed at this thread and stays pending here.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    std::vector<int32_t> mix(periodFrames * STREAM_CHANNELS);
    std::vector<int16_t> out(periodFrames * STREAM_CHANNELS);
    std::vector<uint64_t> done;
    bool streamGone = false;
    // A sink that holds nothing back (a file, the null device) never blocks: the mixer then paces
    // itself to the stream's rate, at most a buffer ahead of the clock since paceStart.
    Clock::time_point paceStart = Clock::now();
    uint64_t pacedFrames = 0;
    for (;;) {
        std::fill(mix.begin(), mix.end(), 0);
        done.clear();
        {
            std::lock_guard<std::mutex> hold(alsa.lock);
            bool idle = alsa.voices.empty() && !alsa.devicesOpen && Clock::now() - alsa.idleSince > IDLE_CLOSE;
            if (alsa.stopRequested || idle) {
                // A shutdown hands back what still plays, as if it had played to its end.
                for (const auto& [id, voice] : alsa.voices) done.push_back(id);
                alsa.voices.clear();
                alsa.running = false;
                break;
            }
            // What is queued ahead of the listener: the device's delay, or the paced frames.
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm, &delay) < 0) delay = 0;
            double pacedAhead = pacedFrames - std::chrono::duration<double>(Clock::now() - paceStart).count() * STREAM_RATE;
            double queuedMs = std::max((double)delay, pacedAhead) * 1000.0 / STREAM_RATE;
            for (auto& [id, voice] : alsa.voices) {
                if (!voice.heard) {
                    voice.heard = true;
                    std::chrono::duration<double, std::milli> waited = Clock::now() - voice.queuedAt;
                    alsa.latency.lastObservedMs = waited.count() + queuedMs;
                }
                // Without a device every voice is done at once, so its playback can be cleaned up.
                if (alsa.streamGone || MixVoice(voice, mix.data(), periodFrames)) done.push_back(id);
            }
            for (uint64_t id : done) alsa.voices.erase(id);
            streamGone = alsa.streamGone;
        }
        if (!streamGone) {
            for (size_t i = 0; i < mix.size(); i++) out[i] = (int16_t)std::clamp(mix[i], -32768, 32767);
            snd_pcm_sframes_t result = snd_pcm_writei(pcm, out.data(), periodFrames);
            if (result < 0 && snd_pcm_recover(pcm, (int)result, 1) < 0) {
                std::lock_guard<std::mutex> hold(alsa.lock);
                alsa.streamGone = true;
            }
        }
        for (uint64_t id : done) WinmmVoiceDone(id);

        snd_pcm_sframes_t held = 0;
        if (snd_pcm_delay(pcm, &held) < 0) held = 0;
        if (held > 0) {  // the device holds the data and paces the writes itself
            paceStart = Clock::now();
            pacedFrames = 0;
        } else if ((pacedFrames += periodFrames) > bufferFrames) {
            std::this_thread::sleep_until(
                paceStart + std::chrono::microseconds((pacedFrames - bufferFrames) * 1000000 / STREAM_RATE));
        }
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    for (uint64_t id : done) WinmmVoiceDone(id);
    std::lock_guard<std::mutex> hold(alsa.lock);
    alsa.closingMixers--;
    alsa.stopped.notify_all();
}

// ALSA prints every failed open on stderr by itself; without a usable device the saver simply
// runs silent, which is not worth a message.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Opens and configures the stream without blocking; the caller holds alsa.lock.
bool StartStream(void) {
    snd_pcm_t* pcm = nullptr;
    snd_lib_error_set_handler(IgnoreAlsaMessage);
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, STREAM_CHANNELS, STREAM_RATE,
                           1, STREAM_LATENCY_US) < 0 ||
        snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0 || periodFrames == 0 ||
        snd_pcm_nonblock(pcm, 0) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    alsa.latency.bufferMs = bufferFrames * 1000.0 / STREAM_RATE;
    alsa.latency.periodMs = periodFrames * 1000.0 / STREAM_RATE;
    alsa.running = true;
    alsa.closingMixers++;
    alsa.stopRequested = false;
    std::thread(MixerLoop, pcm, periodFrames, bufferFrames).detach();
    return true;
}

bool Open(void) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    if (alsa.streamGone) return false;
    if (!alsa.running && !StartStream()) return false;
    alsa.devicesOpen = true;
    return true;
}

void Close(void) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    alsa.devicesOpen = false;
    alsa.idleSince = Clock::now();
}

void Play(uint64_t id, const WAVEFORMATEX* format, const BYTE* samples, DWORD bytes) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    if (!alsa.running) StartStream();  // devices stayed open across a shutdown
    Voice voice = {};
    voice.format = *format;
    voice.samples = samples;
    voice.frames = bytes / format->nBlockAlign;
    voice.step = ((uint64_t)format->nSamplesPerSec << 32) / STREAM_RATE;
    voice.queuedAt = Clock::now();
    alsa.voices[id] = voice;
}

void Stop(uint64_t id) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    alsa.voices.erase(id);
}
}  // namespace

const SoundBackend alsaSound = {"alsa", Open, Close, Play, Stop, nullptr, nullptr};

AlsaSoundLatency AlsaSoundMeasuredLatency(void) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    return alsa.latency;
}

void AlsaSoundShutdown(void) {
    std::unique_lock<std::mutex> hold(alsa.lock);
    alsa.stopRequested = true;
    alsa.stopped.wait(hold, [] { return alsa.closingMixers == 0; });
    alsa.streamGone = false;
}
