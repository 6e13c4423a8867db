// The ALSA sound backend. Every call into ALSA runs on a device thread of the backend's own, which
// may block (a stuck sound server, a sink that takes no data) and is then given up: nothing else
// ever waits on it for long. The device thread opens the "default" PCM when the first wave device
// opens, then resamples every playing voice to the stream's rate, sums them and writes small
// periods, so that a new voice is heard within about one buffer; it closes the stream after some
// idle seconds without an open device, and on shutdown. A watcher thread, which makes no ALSA
// call, hands finished voices back to winmm and keeps the time-outs. A stream whose open fails
// after its wave device was let go, that has not opened within DEVICE_TIMEOUT, whose writes fail
// for good, or whose device thread is stuck in one call for DEVICE_TIMEOUT is a device that is
// lost: what still plays is handed back and no device opens until shutdown. The time-outs count
// only the time in which the process ran: a process that was stopped (SIGSTOP, as a screen
// locker does to its hack) finds its device where it left it. A stream whose open was refused
// while its wave device waited is not asked for again for RETRY_AFTER_REFUSAL: the opens
// meanwhile fail at once, without loading the device's plugins anew at every bounce.
#include "platform/backend/alsa/alsa_sound.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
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
// How long a wave device's open waits for the stream to answer.
constexpr auto OPEN_WAIT = std::chrono::milliseconds(100);
// How long the stream may take to open, and one device call to return, before the device is lost.
constexpr auto DEVICE_TIMEOUT = std::chrono::seconds(2);
// How long after a refused open the next open fails at once, without asking the device.
constexpr auto RETRY_AFTER_REFUSAL = std::chrono::seconds(5);
// How often the watcher looks at the time-outs while a stream is served.
constexpr auto WATCH_PERIOD = std::chrono::milliseconds(50);
// The longest gap between two readings of the running time that counts in full.
constexpr auto RUNNING_GAP = std::chrono::milliseconds(250);
// How long a shutdown waits for the streams being closed before it gives their threads up.
constexpr auto SHUTDOWN_WAIT = std::chrono::milliseconds(250);

struct Voice {
    WAVEFORMATEX format;
    const BYTE* samples;
    uint64_t frames;
    uint64_t position;  // in source frames, 32.32 fixed point
    uint64_t step;      // source frames per stream frame, 32.32 fixed point
    Clock::time_point queuedAt;
    bool heard;
};

enum StreamState {
    STREAM_CLOSED,   // no stream; the next open starts one
    STREAM_OPENING,  // a device thread opens and configures it
    STREAM_OPEN,     // the device thread mixes and writes
    STREAM_LOST,     // the device is gone until shutdown
};

struct DeviceThread {
    bool inCall = false;  // inside a call into ALSA, since callSince (running time)
    Clock::duration callSince{};
    bool closing = false;    // no longer serves the stream and is closing it
    bool abandoned = false;  // given up: nobody waits for it any more
};

struct AlsaState {
    std::mutex lock;
    std::condition_variable changed;  // the stream's state; a device thread ends or is given up
    std::condition_variable watch;    // work for the watcher
    StreamState stream = STREAM_CLOSED;
    uint64_t serving = 0;  // the device thread of the stream, 0 while there is none
    uint64_t nextThread = 1;
    Clock::time_point openSince;  // when the stream's open was asked for
    Clock::duration openSinceRunning{};  // the same in running time
    Clock::time_point runningReadAt;     // the running time's last reading
    Clock::duration running{};
    bool refused = false;          // the last open was refused, at refusedAt
    Clock::time_point refusedAt;
    std::map<uint64_t, DeviceThread> threads;  // every device thread that has not ended
    int openDevices = 0;
    Clock::time_point idleSince;
    std::unordered_map<uint64_t, Voice> voices;
    std::vector<uint64_t> finished;  // voices done, for the watcher to hand back
    bool watching = false;
    AlsaSoundLatency latency = {};
};

// Lives for the whole process: device threads that were given up may still use it at exit.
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

// The caller holds alsa.lock in all of the following.

// The time the process has run, for the time-outs: the steady clock, with a gap between two
// readings longer than RUNNING_GAP counted as RUNNING_GAP. While a stream is served the watcher
// reads it every WATCH_PERIOD, so a longer gap is time in which the watcher did not run: the
// process was stopped, which is no device stuck in its call.
Clock::duration RunningTime(void) {
    Clock::time_point now = Clock::now();
    if (alsa.runningReadAt != Clock::time_point{}) {
        alsa.running += std::min<Clock::duration>(now - alsa.runningReadAt, RUNNING_GAP);
    }
    alsa.runningReadAt = now;
    return alsa.running;
}

// Queues voices for the watcher to hand back.
void Finish(uint64_t voice) {
    alsa.finished.push_back(voice);
    alsa.watch.notify_one();
}

// The device is gone: what plays is handed back, and no device opens until shutdown. A device
// thread that hangs is given up.
void LoseStream(bool hangs) {
    DeviceThread& thread = alsa.threads.at(alsa.serving);
    thread.closing = true;
    thread.abandoned = hangs;
    alsa.serving = 0;
    alsa.stream = STREAM_LOST;
    for (const auto& [id, voice] : alsa.voices) Finish(id);
    alsa.voices.clear();
    alsa.changed.notify_all();
}

// Marks the device thread as inside a call into ALSA (or out of it), for the watcher.
void MarkCall(uint64_t self, bool inCall) {
    DeviceThread& thread = alsa.threads.at(self);
    thread.inCall = inCall;
    thread.callSince = RunningTime();
}

bool AnotherStreamCloses(uint64_t self) {
    for (const auto& [id, thread] : alsa.threads) {
        if (id != self && thread.closing && !thread.abandoned) return true;
    }
    return false;
}

// ALSA prints every failed open on stderr by itself; without a usable device the saver simply
// runs silent, which is not worth a message.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Opens and configures the stream; may block. Called without the lock.
bool OpenStream(snd_pcm_t** pcm, snd_pcm_uframes_t* bufferFrames, snd_pcm_uframes_t* periodFrames) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(IgnoreAlsaMessage); });
    // Without waiting for a device that another program holds; the writes then block.
    if (snd_pcm_open(pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        *pcm = nullptr;
        return false;
    }
    return snd_pcm_set_params(*pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, STREAM_CHANNELS,
                              STREAM_RATE, 1, STREAM_LATENCY_US) >= 0 &&
           snd_pcm_get_params(*pcm, bufferFrames, periodFrames) >= 0 && *periodFrames != 0 &&
           snd_pcm_nonblock(*pcm, 0) >= 0;
}

// Mixes every voice into the stream and writes it, period by period, until the thread no longer
// serves the stream, the stream has been idle long enough, or the device has gone.
void MixStream(uint64_t self, snd_pcm_t* pcm, snd_pcm_uframes_t periodFrames, snd_pcm_uframes_t bufferFrames) {
    std::vector<int32_t> mix(periodFrames * STREAM_CHANNELS);
    std::vector<int16_t> out(periodFrames * STREAM_CHANNELS);
    // A sink that holds nothing back (a file, the null device) never blocks: the mixer then paces
    // itself to the stream's rate, at most a buffer ahead of the clock since paceStart.
    Clock::time_point paceStart = Clock::now();
    uint64_t pacedFrames = 0;
    for (;;) {
        snd_pcm_sframes_t delay = 0;
        {
            std::lock_guard<std::mutex> hold(alsa.lock);
            MarkCall(self, true);
        }
        if (snd_pcm_delay(pcm, &delay) < 0) delay = 0;
        std::fill(mix.begin(), mix.end(), 0);
        {
            std::lock_guard<std::mutex> hold(alsa.lock);
            MarkCall(self, false);
            if (alsa.serving != self) return;
            if (alsa.voices.empty() && alsa.openDevices == 0 && Clock::now() - alsa.idleSince > IDLE_CLOSE) {
                alsa.threads.at(self).closing = true;
                alsa.serving = 0;
                alsa.stream = STREAM_CLOSED;
                alsa.changed.notify_all();
                return;
            }
            // What is queued ahead of the listener: the device's delay, or the paced frames.
            double pacedAhead = pacedFrames - std::chrono::duration<double>(Clock::now() - paceStart).count() * STREAM_RATE;
            double queuedMs = std::max((double)delay, pacedAhead) * 1000.0 / STREAM_RATE;
            for (auto it = alsa.voices.begin(); it != alsa.voices.end();) {
                Voice& voice = it->second;
                if (!voice.heard) {
                    voice.heard = true;
                    std::chrono::duration<double, std::milli> waited = Clock::now() - voice.queuedAt;
                    alsa.latency.lastObservedMs = waited.count() + queuedMs;
                }
                if (MixVoice(voice, mix.data(), periodFrames)) {
                    Finish(it->first);
                    it = alsa.voices.erase(it);
                } else {
                    ++it;
                }
            }
            MarkCall(self, true);
        }
        for (size_t i = 0; i < mix.size(); i++) out[i] = (int16_t)std::clamp(mix[i], -32768, 32767);
        snd_pcm_sframes_t result = snd_pcm_writei(pcm, out.data(), periodFrames);
        bool gone = result < 0 && snd_pcm_recover(pcm, (int)result, 1) < 0;
        snd_pcm_sframes_t held = 0;
        if (!gone && snd_pcm_delay(pcm, &held) < 0) held = 0;
        {
            std::lock_guard<std::mutex> hold(alsa.lock);
            MarkCall(self, false);
            if (gone) {
                if (alsa.serving == self) LoseStream(false);
                return;
            }
        }
        if (held > 0) {  // the device holds the data and paces the writes itself
            paceStart = Clock::now();
            pacedFrames = 0;
        } else if ((pacedFrames += periodFrames) > bufferFrames) {
            std::this_thread::sleep_until(
                paceStart + std::chrono::microseconds((pacedFrames - bufferFrames) * 1000000 / STREAM_RATE));
        }
    }
}

void DeviceLoop(uint64_t self) {
    // A sink that goes away (a pipe whose reader has ended) fails the write instead of ending the
    // process with SIGPIPE; the signal is directed at this thread and stays pending here.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    bool serves;
    {
        // A device may play one stream at a time: one that is still being closed goes first.
        std::unique_lock<std::mutex> hold(alsa.lock);
        alsa.changed.wait(hold, [self] { return alsa.serving != self || !AnotherStreamCloses(self); });
        serves = alsa.serving == self;
        if (serves) MarkCall(self, true);
    }
    snd_pcm_t* pcm = nullptr;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    bool open = false;
    if (serves) open = OpenStream(&pcm, &bufferFrames, &periodFrames);
    {
        std::lock_guard<std::mutex> hold(alsa.lock);
        MarkCall(self, false);
        serves = alsa.serving == self;
        if (serves && !open) {
            // An open that fails while a wave device still waits for it fails that device alone;
            // once a device has been let go without an answer, the device is lost.
            if (alsa.openDevices > 0 || !alsa.voices.empty()) {
                LoseStream(false);
            } else {
                alsa.threads.at(self).closing = true;
                alsa.serving = 0;
                alsa.stream = STREAM_CLOSED;
                alsa.refused = true;
                alsa.refusedAt = Clock::now();
                alsa.changed.notify_all();
            }
        } else if (serves) {
            alsa.stream = STREAM_OPEN;
            alsa.refused = false;
            alsa.idleSince = Clock::now();  // the wave device that waits for it is not counted yet
            alsa.latency.bufferMs = bufferFrames * 1000.0 / STREAM_RATE;
            alsa.latency.periodMs = periodFrames * 1000.0 / STREAM_RATE;
            // A bounce that could not sound while the open was awaited is not played late.
            Clock::time_point stale = Clock::now() - OPEN_WAIT;
            for (auto it = alsa.voices.begin(); it != alsa.voices.end();) {
                if (it->second.queuedAt < stale) {
                    Finish(it->first);
                    it = alsa.voices.erase(it);
                } else {
                    ++it;
                }
            }
            alsa.changed.notify_all();
        }
    }
    if (serves && open) MixStream(self, pcm, periodFrames, bufferFrames);
    if (pcm != nullptr) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
    }
    std::lock_guard<std::mutex> hold(alsa.lock);
    alsa.threads.erase(self);
    alsa.changed.notify_all();
}

// Hands finished voices back and keeps the time-outs of the stream's device thread; makes no
// call into ALSA, so nothing that hangs there holds it up.
void WatchLoop(void) {
    std::unique_lock<std::mutex> hold(alsa.lock);
    for (;;) {
        if (alsa.serving != 0) {
            Clock::duration now = RunningTime();
            const DeviceThread& thread = alsa.threads.at(alsa.serving);
            bool openTooLong = alsa.stream == STREAM_OPENING && now - alsa.openSinceRunning > DEVICE_TIMEOUT;
            bool callTooLong = thread.inCall && now - thread.callSince > DEVICE_TIMEOUT;
            if (openTooLong || callTooLong) LoseStream(true);
        }
        if (!alsa.finished.empty()) {
            std::vector<uint64_t> done;
            done.swap(alsa.finished);
            hold.unlock();
            for (uint64_t id : done) WinmmVoiceDone(id);
            hold.lock();
            continue;
        }
        if (alsa.serving != 0) {
            alsa.watch.wait_for(hold, WATCH_PERIOD);
        } else {
            alsa.watch.wait(hold);
        }
    }
}

// Starts a device thread that opens the stream.
void StartStream(void) {
    uint64_t self = alsa.nextThread++;
    alsa.threads[self] = DeviceThread{};
    alsa.serving = self;
    alsa.stream = STREAM_OPENING;
    alsa.openSince = Clock::now();
    alsa.openSinceRunning = RunningTime();
    std::thread(DeviceLoop, self).detach();
    if (!alsa.watching) {
        alsa.watching = true;
        std::thread(WatchLoop).detach();
    }
    alsa.watch.notify_one();
}

bool Open(void) {
    std::unique_lock<std::mutex> hold(alsa.lock);
    if (alsa.stream == STREAM_LOST) return false;
    if (alsa.stream == STREAM_CLOSED && alsa.refused && Clock::now() - alsa.refusedAt < RETRY_AFTER_REFUSAL) {
        return false;
    }
    if (alsa.stream == STREAM_CLOSED) StartStream();
    // The stream's answer is awaited for a short time only; a stream that has not answered by
    // then lets the device open, and counts as lost should it fail or stay silent.
    alsa.changed.wait_until(hold, alsa.openSince + OPEN_WAIT, [] { return alsa.stream != STREAM_OPENING; });
    if (alsa.stream != STREAM_OPENING && alsa.stream != STREAM_OPEN) return false;
    alsa.openDevices++;
    return true;
}

void Close(void) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    if (alsa.openDevices > 0) alsa.openDevices--;
    alsa.idleSince = Clock::now();
}

void Play(uint64_t id, const WAVEFORMATEX* format, const BYTE* samples, DWORD bytes) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    // Without a device every voice is done at once, so its playback can be cleaned up.
    if (alsa.stream == STREAM_LOST) {
        Finish(id);
        return;
    }
    if (alsa.stream == STREAM_CLOSED) StartStream();  // devices stayed open across a shutdown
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

const SoundBackend alsaSound = {
    .name = "alsa",
    .open = Open,
    .close = Close,
    .play = Play,
    .stop = Stop,
};

AlsaSoundLatency AlsaSoundMeasuredLatency(void) {
    std::lock_guard<std::mutex> hold(alsa.lock);
    return alsa.latency;
}

void AlsaSoundShutdown(void) {
    std::vector<uint64_t> done;
    {
        std::lock_guard<std::mutex> hold(alsa.lock);
        if (alsa.serving != 0) alsa.threads.at(alsa.serving).closing = true;
        alsa.serving = 0;
        alsa.stream = STREAM_CLOSED;
        alsa.refused = false;
        // What still plays is handed back, as if it had played to its end.
        done.swap(alsa.finished);
        for (const auto& [id, voice] : alsa.voices) done.push_back(id);
        alsa.voices.clear();
        alsa.changed.notify_all();
    }
    for (uint64_t id : done) WinmmVoiceDone(id);
    // A stream closes within a moment; a device thread that takes longer is given up.
    std::unique_lock<std::mutex> hold(alsa.lock);
    alsa.changed.wait_for(hold, SHUTDOWN_WAIT, [] { return !AnotherStreamCloses(0); });
    for (auto& [id, thread] : alsa.threads) thread.abandoned = thread.abandoned || thread.closing;
    alsa.changed.notify_all();
}
