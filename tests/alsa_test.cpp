// The ALSA sound backend through an ALSA configuration of the test's own: the "default" PCM is
// a file, so a play must leave its burst in that file; a "default" that cannot be opened makes
// every play fail with the device-open code and leaves nothing open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/alsa/alsa_sound.h"
#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/winmm/winmm_internal.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"

namespace {
class AlsaTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        char pattern[] = "/tmp/plivox-alsa-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_TRUE(PlatformSelectBackend("x11"));  // its sound is ALSA; the display stays closed
        ASSERT_EQ(LoadWaveResource("ballsound"), 0);
    }
    void TearDown() override {
        ReleaseWaveSlot(0);
        AlsaSoundShutdown();
        EXPECT_EQ(WinmmOpenDeviceCount(), 0);
        PlatformSelectBackend("headless");
        std::remove(OutputPath().c_str());
        std::remove(ConfigPath().c_str());
        rmdir(directory.c_str());
    }
    // Points ALSA at a configuration holding only the given definitions.
    void Configure(const std::string& definitions) {
        std::ofstream(ConfigPath()) << "pcm.null { type null }\n" << definitions;
        setenv("ALSA_CONFIG_PATH", ConfigPath().c_str(), 1);
    }
    std::string ConfigPath() const { return directory + "/asound.conf"; }
    std::string OutputPath() const { return directory + "/out.raw"; }

    std::string directory;
};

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

TEST_F(AlsaTest, WithoutAUsableDeviceEveryPlayFails) {
    Configure("pcm.!default { type hw card 99 }\n");
    for (int i = 0; i < 3; i++) EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
}
}  // namespace
