// The ALSA sound backend through an ALSA configuration of the test's own: the "default" PCM is
// a file, so a play must leave its burst in that file; a "default" that cannot be opened makes
// every play fail with the device-open code and leaves nothing open; a "default" that goes away
// while it plays hands back what played and lets no device open after it; one that hangs holds
// up neither the plays nor the shutdown, and counts as lost; a process stopped and continued is
// no device that hangs; one whose open is refused is asked for again only after a few seconds,
// and plays once it is back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/alsa/alsa_sound.h"
#include "platform/backend/backend.h"
#include "platform/winmm/winmm_internal.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"
#include "testing/headless.h"

extern char** environ;

namespace {
class AlsaTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        char pattern[] = "/tmp/plivox-alsa-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_TRUE(PlatformSelectSound("alsa"));
        ASSERT_EQ(LoadWaveResource("ballsound"), 0);
    }
    void TearDown() override {
        if (soundSlots[1].inUse) StopSlotPlaybacks(1);  // a slot of the test's own
        soundSlots[1] = SoundSlot{};
        ReleaseWaveSlot(0);
        AlsaSoundShutdown();
        EXPECT_EQ(WinmmOpenDeviceCount(), 0);
        std::remove(OutputPath().c_str());
        std::remove(ConfigPath().c_str());
        std::remove(PipePath().c_str());
        rmdir(directory.c_str());
    }
    // Points ALSA at a configuration holding only the given definitions.
    void Configure(const std::string& definitions) {
        std::ofstream(ConfigPath()) << "pcm.null { type null }\n" << definitions;
        setenv("ALSA_CONFIG_PATH", ConfigPath().c_str(), 1);
    }
    std::string ConfigPath() const { return directory + "/asound.conf"; }
    std::string OutputPath() const { return directory + "/out.raw"; }
    std::string PipePath() const { return directory + "/stream"; }

    std::string directory;
};

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

long MsTaken(void (*call)(void)) {
    Clock::time_point start = Clock::now();
    call();
    return MsSince(start);
}

// Cleans up what comes back until no wave device is open, as the message loop does; false when
// one is still open after timeoutMs.
bool WaitForNoDevice(long timeoutMs) {
    Clock::time_point start = Clock::now();
    while (WinmmOpenDeviceCount() > 0 && MsSince(start) < timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CleanUpFinishedPlaybacks();
    }
    return WinmmOpenDeviceCount() == 0;
}

TEST_F(AlsaTest, PlaysLeaveTheirBurstsInTheStream) {
    Configure("pcm.!default { type file slave.pcm \"null\" file \"" + OutputPath() + "\" format \"raw\" }\n");
    // A second bounce while the first sounds and the stream runs; both overlap in the mix.
    ASSERT_EQ(PlayWaveSlot(0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(PlayWaveSlot(0), 0);
    // The mixer hands each playback back once it has consumed the 0.29 s sound; bounded wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WinmmOpenDeviceCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CleanUpFinishedPlaybacks();
    }
    ASSERT_EQ(WinmmOpenDeviceCount(), 0);
    AlsaSoundLatency latency = AlsaSoundMeasuredLatency();
    AlsaSoundShutdown();
    std::printf("configured buffer %.1f ms, period %.1f ms; observed %.1f ms from play to output\n",
                latency.bufferMs, latency.periodMs, latency.lastObservedMs);
    EXPECT_LE(latency.bufferMs + latency.periodMs, 30.0);

    // 48000 frames per second, 16-bit stereo: the sound's samples 74..180 around 128 become
    // values of up to about 14000 in size; silence around them stays near 0.
    std::ifstream file(OutputPath(), std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(raw.size() / 2);
    memcpy(samples.data(), raw.data(), samples.size() * 2);
    size_t first = samples.size();
    size_t last = 0;
    int loudest = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        int size = std::abs((int)samples[i]);
        loudest = std::max(loudest, size);
        if (size > 4000) {
            first = std::min(first, i);
            last = i;
        }
    }
    EXPECT_GT(loudest, 10000);
    ASSERT_LT(first, samples.size());
    double burstMs = (last - first) / 2 * 1000.0 / 48000;
    EXPECT_GT(burstMs, 200.0);  // from the first burst to the end of the second
    EXPECT_LT(burstMs, 390.0);
}

TEST_F(AlsaTest, ShutdownHandsBackWhatStillPlays) {
    Configure("pcm.!default { type file slave.pcm \"null\" file \"" + OutputPath() + "\" format \"raw\" }\n");
    ASSERT_EQ(PlayWaveSlot(0), 0);
    AlsaSoundShutdown();
    WinmmFlushNotifications();
    CleanUpFinishedPlaybacks();
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    // The stream opens again for the next play.
    ASSERT_EQ(PlayWaveSlot(0), 0);
}

// The stream is a pipe that the test reads; once sound flows the test closes its end, so the
// stream's writes fail (the pipe is broken) as when a device is unplugged.
TEST_F(AlsaTest, ADeviceThatGoesAwayHandsBackWhatPlaysAndOpensNoMore) {
    ASSERT_EQ(mkfifo(PipePath().c_str(), 0600), 0);
    int reader = open(PipePath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Configure("pcm.!default { type file slave.pcm \"null\" file \"" + PipePath() + "\" format \"raw\" }\n");
    // A slot of the test's own: 30 s of a constant level, far longer than the test waits.
    static std::vector<BYTE> longSound(8000 * 30, 200);
    soundSlots[1] = SoundSlot{soundSlots[0].format, longSound.data(), (DWORD)longSound.size(), 1};
    ASSERT_EQ(PlayWaveSlot(1), 0);
    ASSERT_EQ(PlayWaveSlot(0), 0);

    bool heard = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!heard && std::chrono::steady_clock::now() < deadline) {
        int16_t samples[1024];
        ssize_t got = read(reader, samples, sizeof samples);
        for (ssize_t i = 0; i < got / 2; i++) heard = heard || std::abs(samples[i]) > 10000;
        if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    close(reader);
    ASSERT_TRUE(heard) << "no sound reached the pipe";
    ASSERT_EQ(WinmmOpenDeviceCount(), 2);

    // Both playbacks come back as done long before the long sound could have ended.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WinmmOpenDeviceCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CleanUpFinishedPlaybacks();
    }
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    EXPECT_EQ(WinmmQueuedHeaderCount(), 0);
    StopSlotPlaybacks(1);
    soundSlots[1] = SoundSlot{};
    // From now on the saver is silent: every play fails and leaves nothing open.
    for (int i = 0; i < 3; i++) EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    // A shutdown forgets the lost device: once there is a reader again, the next play opens the
    // stream again.
    AlsaSoundShutdown();
    reader = open(PipePath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(PlayWaveSlot(0), 0);
    StopSlotPlaybacks(0);
    AlsaSoundShutdown();
    close(reader);
}

// A stream into a pipe that nobody opens for reading: the device's configuration blocks for
// good, as with a stuck sound server. The play runs on a thread of the test's own, so that a play
// that waits on the device shows as a failure instead of a hang; a reader then lets it go on.
TEST_F(AlsaTest, ADeviceThatHangsInItsOpenHoldsNothingUpAndCountsAsLost) {
    ASSERT_EQ(mkfifo(PipePath().c_str(), 0600), 0);
    Configure("pcm.!default { type file slave.pcm \"null\" file \"" + PipePath() + "\" format \"raw\" }\n");
    soundSlots[1] = soundSlots[0];  // the same sound in a slot of the test's own
    Clock::time_point start = Clock::now();
    std::future<int32_t> play = std::async(std::launch::async, [] { return PlayWaveSlot(0); });
    if (play.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the play waits on a device that hangs";
        int reader = open(PipePath().c_str(), O_RDONLY | O_NONBLOCK);
        play.wait();
        close(reader);
        return;
    }
    // Not answered within the open's short wait: the device opens, and so do the next ones.
    EXPECT_EQ(play.get(), 0);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_LT(MsTaken([] { EXPECT_EQ(PlayWaveSlot(1), 0); }), 500);
    EXPECT_EQ(WinmmOpenDeviceCount(), 2);
    // Reset and close return although the device hangs.
    EXPECT_LT(MsTaken([] { StopSlotPlaybacks(1); }), 1000);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);

    // Without an answer within 2 s the device is lost: what was queued comes back as done.
    EXPECT_TRUE(WaitForNoDevice(5000));
    EXPECT_GE(MsSince(start), 1900);
    EXPECT_EQ(WinmmQueuedHeaderCount(), 0);
    // At once: without the open's wait of 100 ms.
    for (int i = 0; i < 3; i++) EXPECT_LT(MsTaken([] { EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN); }), 90);
    // The shutdown gives up the device thread instead of waiting for it.
    EXPECT_LT(MsTaken(AlsaSoundShutdown), 1000);
}

// A stream into a pipe whose reader never reads: once the pipe is full the writes block for
// good. Plays, resets and closes go on at once; the device then counts as lost.
TEST_F(AlsaTest, ADeviceThatStopsTakingDataHoldsNothingUpAndCountsAsLost) {
    ASSERT_EQ(mkfifo(PipePath().c_str(), 0600), 0);
    int reader = open(PipePath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Configure("pcm.!default { type file slave.pcm \"null\" file \"" + PipePath() + "\" format \"raw\" }\n");
    static std::vector<BYTE> longSound(8000 * 30, 200);  // 30 s, far longer than the test waits
    soundSlots[1] = SoundSlot{soundSlots[0].format, longSound.data(), (DWORD)longSound.size(), 1};
    ASSERT_EQ(PlayWaveSlot(1), 0);
    // A 64 KiB pipe holds about a third of a second of the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_LT(MsTaken([] { EXPECT_EQ(PlayWaveSlot(0), 0); }), 500);
    EXPECT_LT(MsTaken([] { StopSlotPlaybacks(0); }), 1000);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);

    bool lost = WaitForNoDevice(5000);
    close(reader);  // a device thread that still waits in its write goes on
    EXPECT_TRUE(lost) << "the long sound was not handed back";
    for (int i = 0; i < 3; i++) EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN);
    StopSlotPlaybacks(1);
}

// The whole process stopped for longer than a device call may take, while the device thread
// waits in a write into a full pipe (SIGSTOP, as a screen locker stops its hack): after SIGCONT
// the device is still there, and a bounce played then reaches the stream.
TEST_F(AlsaTest, AProcessStoppedWhileItsDeviceWaitsKeepsTheDevice) {
    ASSERT_EQ(mkfifo(PipePath().c_str(), 0600), 0);
    int reader = open(PipePath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Configure("pcm.!default { type file slave.pcm \"null\" file \"" + PipePath() + "\" format \"raw\" }\n");
    ASSERT_EQ(PlayWaveSlot(0), 0);
    // Nobody reads: within a third of a second the pipe is full and the write waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // A process of its own continues this one after 3 s.
    std::string self = std::to_string(getpid());
    const char* argv[] = {"sh", "-c", "sleep 3; kill -CONT \"$0\"", self.c_str(), nullptr};
    pid_t waker = -1;
    ASSERT_EQ(posix_spawn(&waker, "/bin/sh", nullptr, nullptr, (char* const*)argv, environ), 0);
    Clock::time_point start = Clock::now();
    kill(getpid(), SIGSTOP);
    EXPECT_GE(MsSince(start), 2500) << "the process did not stay stopped";
    waitpid(waker, nullptr, 0);

    // The stream goes on once it is read again; a bounce played now is heard in it.
    std::vector<char> stream;
    auto drainFor = [&](long ms) {
        Clock::time_point since = Clock::now();
        char chunk[65536];
        while (MsSince(since) < ms) {
            ssize_t got = read(reader, chunk, sizeof chunk);
            if (got > 0) stream.insert(stream.end(), chunk, chunk + got);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            CleanUpFinishedPlaybacks();
        }
    };
    drainFor(300);
    stream.clear();
    EXPECT_EQ(PlayWaveSlot(0), 0) << "the device counts as lost";
    drainFor(1000);
    int loud = 0;
    for (size_t i = 0; i + 1 < stream.size(); i += 2) {
        int sample = (int16_t)((uint8_t)stream[i] | (uint8_t)stream[i + 1] << 8);
        loud += sample > 2000 || sample < -2000;
    }
    EXPECT_GT(loud, 0) << "the bounce after SIGCONT was not heard";
    StopSlotPlaybacks(0);
    AlsaSoundShutdown();
    close(reader);
}

// Opens of a file so far, as inotify reports them; the watch is set up by the caller.
int CountOpens(int watch, int* opens) {
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got; at += sizeof(inotify_event) + ((inotify_event*)at)->len) {
            if (((inotify_event*)at)->mask & IN_OPEN) (*opens)++;
        }
    }
    return *opens;
}

// The "default" device is read from device.conf at every open, and device.conf includes
// real.conf, which the test first withholds (the open is refused, as when a sound server's plugin
// finds no server) and then provides. The opens of device.conf are the device's opens.
TEST_F(AlsaTest, ARefusedDeviceIsAskedForAgainOnlyAfterTheRetryInterval) {
    const std::string deviceConf = directory + "/device.conf", realConf = directory + "/real.conf";
    std::ofstream(deviceConf) << "<" << realConf << ">\n";
    Configure("pcm.!default { @func refer file \"" + deviceConf + "\" name \"pcm.device\" }\n");
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, deviceConf.c_str(), IN_OPEN), 0);
    int opens = 0;

    // A second of bounces: each one fails, at once after the first, which alone asks the device.
    Clock::time_point refused = Clock::now();
    EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN);
    for (int i = 0; i < 10; i++) {
        EXPECT_LT(MsTaken([] { EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN); }), 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(CountOpens(watch, &opens), 1);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);

    // The device comes back: it plays again within the interval, after one more open.
    std::ofstream(realConf) << "pcm.device { type file slave.pcm \"null\" file \"" << OutputPath()
                            << "\" format \"raw\" }\n";
    int result = SOUND_ERR_DEVICE_OPEN;
    while (result != 0 && MsSince(refused) < 6500) {
        result = PlayWaveSlot(0);
        if (result != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(result, 0) << "the device that came back stays silent";
    EXPECT_GE(MsSince(refused), 4500) << "the device was asked for again within the interval";
    EXPECT_EQ(CountOpens(watch, &opens), 2);
    EXPECT_TRUE(WaitForNoDevice(5000));
    close(watch);
    std::remove(deviceConf.c_str());
    std::remove(realConf.c_str());
}

TEST_F(AlsaTest, WithoutAUsableDeviceEveryPlayFails) {
    Configure("pcm.!default { type hw card 99 }\n");
    for (int i = 0; i < 3; i++) EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
}
}  // namespace
