// The one-shot player over the layer's wave output on the headless sound: plays return at once
// and are cleaned up on the message-loop thread after WOM_DONE, overlap on devices of their own,
// undo what they took when a step fails, and are stopped by a release. Also the wave output's
// own rules that the player relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/trace.h"
#include "platform/winmm/winmm_internal.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"
#include "testing/headless.h"
#include "testing/headless_sound.h"

namespace {
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = (WORD)(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessSoundReset();
        heapBefore = HeadlessLiveHeapBlockCount();
    }

    void TearDown() override {
        for (int32_t slot = 0; slot < SOUND_SLOT_COUNT; slot++) {
            if (soundSlots[slot].inUse) ReleaseWaveSlot(slot);
        }
        EXPECT_EQ(WinmmOpenDeviceCount(), 0);
        EXPECT_EQ(WinmmPreparedHeaderCount(), 0);
        EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore);
    }

    // Fills a slot as a load would: a 16-byte PCM format (8000 Hz, mono, 8 bits unless given)
    // and `bytes` sample bytes, each buffer from the process heap.
    void Load(int32_t slot, DWORD bytes, WAVEFORMATEX format = Pcm(1, 8000, 8)) {
        BYTE* formatCopy = (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 16);
        memcpy(formatCopy, &format, 16);
        BYTE* samples = (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
        for (DWORD i = 0; i < bytes; i++) samples[i] = (BYTE)(i * 7 + slot);
        soundSlots[slot] = SoundSlot{formatCopy, samples, bytes, 1};
    }

    // The clock moves on; then every notification is delivered, and the message loop takes its turn.
    void AdvanceAndTick(uint64_t toMs) {
        HeadlessAdvanceClock(toMs);
        WinmmFlushNotifications();
        CleanUpFinishedPlaybacks();
    }

    int heapBefore = 0;
};

TEST_F(PlayerTest, PlayReturnsAtOnceAndIsCleanedUpOnTheLoopAfterItsEnd) {
    Load(0, 800);  // 100 ms at 8000 bytes per second
    HeadlessAdvanceClock(40);
    EXPECT_EQ(PlayWaveSlot(0), 0);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);
    EXPECT_EQ(WinmmQueuedHeaderCount(), 1);

    std::vector<HeadlessSoundWrite> writes = HeadlessSoundWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].startMs, 40u);
    EXPECT_EQ(writes[0].endMs, 140u);
    EXPECT_EQ(writes[0].format.nSamplesPerSec, 8000u);
    EXPECT_EQ(writes[0].samples, std::vector<BYTE>(soundSlots[0].samples, soundSlots[0].samples + 800));

    AdvanceAndTick(139);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);

    // WOM_DONE alone cleans nothing up: the hand-over waits for the message loop.
    HeadlessAdvanceClock(140);
    WinmmFlushNotifications();
    EXPECT_EQ(WinmmQueuedHeaderCount(), 0);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);
    EXPECT_EQ(WinmmPreparedHeaderCount(), 1);
    CleanUpFinishedPlaybacks();
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    EXPECT_EQ(WinmmPreparedHeaderCount(), 0);
    EXPECT_TRUE(HeadlessSoundWrites()[0].finished);
}

TEST_F(PlayerTest, OverlappingPlaysUseDevicesOfTheirOwnAndEndOnTheirOwn) {
    Load(0, 800);
    ASSERT_EQ(PlayWaveSlot(0), 0);
    ASSERT_EQ(PlayWaveSlot(0), 0);  // the same tick: both sound at once
    HeadlessAdvanceClock(50);
    ASSERT_EQ(PlayWaveSlot(0), 0);
    EXPECT_EQ(WinmmOpenDeviceCount(), 3);
    EXPECT_EQ(HeadlessSoundPlayingCount(), 3);

    std::vector<HeadlessSoundWrite> writes = HeadlessSoundWrites();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].startMs, 0u);
    EXPECT_EQ(writes[1].startMs, 0u);
    EXPECT_EQ(writes[2].startMs, 50u);

    AdvanceAndTick(100);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);
    AdvanceAndTick(150);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
}

TEST_F(PlayerTest, EachBufferPlaysOnceWithoutLooping) {
    Load(0, 800);
    TraceClear();
    ASSERT_EQ(PlayWaveSlot(0), 0);
    AdvanceAndTick(1000);
    EXPECT_EQ(HeadlessSoundWrites().size(), 1u);
    std::vector<std::string> calls = TraceCalls();
    auto write = std::find_if(calls.begin(), calls.end(),
                              [](const std::string& call) { return call.rfind("waveOutWrite(", 0) == 0; });
    ASSERT_NE(write, calls.end());
    // Prepared, and no loop flags or count.
    EXPECT_NE(write->find("flags 0x2, loops 0)"), std::string::npos) << *write;
}

TEST_F(PlayerTest, FailedPlaysUndoWhatTheyTook) {
    struct Case {
        const char* name;
        void (*arrange)(void);
        int32_t result;
    };
    const Case cases[] = {
        {"no_heap_for_header", [] { FailNextHeapAllocations(1); }, SOUND_ERR_NO_MEMORY},
        {"no_device", [] { HeadlessSoundSetDevicePresent(false); }, SOUND_ERR_DEVICE_OPEN},
        {"open_fails", [] { FailNextWaveCalls(WAVE_CALL_OPEN, 1); }, SOUND_ERR_DEVICE_OPEN},
        {"prepare_fails", [] { FailNextWaveCalls(WAVE_CALL_PREPARE, 1); }, SOUND_ERR_PREPARE},
        {"write_fails", [] { FailNextWaveCalls(WAVE_CALL_WRITE, 1); }, SOUND_ERR_WRITE},
    };
    Load(0, 800);
    int heapLoaded = HeadlessLiveHeapBlockCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessSoundReset();
        c.arrange();
        EXPECT_EQ(PlayWaveSlot(0), c.result);
        EXPECT_EQ(WinmmOpenDeviceCount(), 0);
        EXPECT_EQ(WinmmPreparedHeaderCount(), 0);
        EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapLoaded);
        EXPECT_TRUE(HeadlessSoundWrites().empty());
        // The next bounce tries again with a new device.
        HeadlessSoundReset();
        EXPECT_EQ(PlayWaveSlot(0), 0);
        StopSlotPlaybacks(0);
    }
}

TEST_F(PlayerTest, UnplayableFormatFailsEveryPlayAndLeavesNothing) {
    // A loaded format that no device plays: every play fails with -13 and leaves nothing.
    Load(0, 800, Pcm(1, 4000, 8));
    int heapLoaded = HeadlessLiveHeapBlockCount();
    for (int i = 0; i < 3; i++) EXPECT_EQ(PlayWaveSlot(0), SOUND_ERR_DEVICE_OPEN);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapLoaded);
}

TEST_F(PlayerTest, ReleaseStopsAndCleansUpEveryPlaybackOfTheSlotOnly) {
    Load(0, 800);
    Load(1, 1600);
    ASSERT_EQ(PlayWaveSlot(0), 0);
    HeadlessAdvanceClock(60);
    ASSERT_EQ(PlayWaveSlot(0), 0);
    ASSERT_EQ(PlayWaveSlot(1), 0);
    // The first has finished and waits for its clean-up; the others still play.
    HeadlessAdvanceClock(110);
    WinmmFlushNotifications();
    EXPECT_EQ(WinmmOpenDeviceCount(), 3);

    ReleaseWaveSlot(0);
    EXPECT_EQ(soundSlots[0].inUse, 0);
    EXPECT_EQ(soundSlots[0].samples, nullptr);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);  // slot 1's playback goes on
    std::vector<HeadlessSoundWrite> writes = HeadlessSoundWrites();
    EXPECT_TRUE(writes[0].finished);
    EXPECT_TRUE(writes[1].stopped);
    EXPECT_FALSE(writes[2].stopped);

    // Nothing is left for the loop, and the clock going on touches no freed buffer.
    AdvanceAndTick(150);
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);
    AdvanceAndTick(300);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
}

// On the platform a WOM_DONE may reach the callback after its playback has been cleaned up and
// its header freed; the callback must not read that header. A new playback, whose record may sit
// at the freed address, is not handed over by the late notification of another device.
TEST_F(PlayerTest, ALateNotificationAfterTheCleanUpIsIgnored) {
    Load(0, 800);
    RepeatWaveDoneLate(true);
    ASSERT_EQ(PlayWaveSlot(0), 0);
    AdvanceAndTick(100);
    ASSERT_EQ(WinmmOpenDeviceCount(), 0);  // cleaned up: the header is freed
    ASSERT_EQ(PlayWaveSlot(0), 0);
    AdvanceAndTick(150);  // the first device's WOM_DONE once more
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);
    EXPECT_EQ(WinmmQueuedHeaderCount(), 1);
    AdvanceAndTick(200);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    AdvanceAndTick(250);  // and the second's
    EXPECT_EQ(HeadlessSoundWrites().size(), 2u);
}

TEST_F(PlayerTest, ReleasingAnEmptySlotFreesNothing) {
    ReleaseWaveSlot(2);
    EXPECT_EQ(soundSlots[2].inUse, 0);
}

TEST_F(PlayerTest, NotificationsOtherThanDoneChangeNothing) {
    Load(0, 800);
    ASSERT_EQ(PlayWaveSlot(0), 0);
    // Not WOM_DONE: the parameters are not even looked at.
    for (UINT message : {(UINT)WOM_OPEN, (UINT)WOM_CLOSE, (UINT)0x3FF}) {
        WaveDoneCallback((HWAVEOUT)(uintptr_t)0x1234, message, 0, (DWORD_PTR)0x10, 0);
    }
    CleanUpFinishedPlaybacks();
    EXPECT_EQ(WinmmOpenDeviceCount(), 1);
    EXPECT_EQ(WinmmQueuedHeaderCount(), 1);
}

// Wave output itself.
struct Heard {
    std::mutex lock;
    std::vector<UINT> messages;
    std::vector<std::thread::id> threads;
};

void CALLBACK RecordNotification(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    Heard* heard = (Heard*)instance;
    std::lock_guard<std::mutex> hold(heard->lock);
    heard->messages.push_back(message);
    heard->threads.push_back(std::this_thread::get_id());
}

class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessSoundReset();
    }
    void TearDown() override {
        EXPECT_EQ(WinmmOpenDeviceCount(), 0);
        EXPECT_EQ(WinmmPreparedHeaderCount(), 0);
    }
    HWAVEOUT Open(Heard* heard, WAVEFORMATEX format = Pcm(1, 8000, 8)) {
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, (DWORD_PTR)RecordNotification, (DWORD_PTR)heard,
                              CALLBACK_FUNCTION),
                  0u);
        return device;
    }
    BYTE samples[800] = {};
};

TEST_F(WaveOutTest, NotificationsArriveInOrderOnALayerThread) {
    Heard heard;
    HWAVEOUT device = Open(&heard);
    WAVEHDR header = {};
    header.lpData = (LPSTR)samples;
    header.dwBufferLength = sizeof samples;
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), 0u);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), 0u);
    HeadlessAdvanceClock(100);
    WinmmFlushNotifications();
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), 0u);
    EXPECT_EQ(waveOutClose(device), 0u);
    // The close returns once its WOM_CLOSE has been delivered.
    std::lock_guard<std::mutex> hold(heard.lock);
    EXPECT_EQ(heard.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));
    for (std::thread::id thread : heard.threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(thread, heard.threads[0]);
    }
}

TEST_F(WaveOutTest, HeaderRulesAndResetHandBackEveryQueuedHeader) {
    Heard heard;
    HWAVEOUT device = Open(&heard);
    WAVEHDR headers[3] = {};
    for (WAVEHDR& header : headers) {
        header.lpData = (LPSTR)samples;
        header.dwBufferLength = sizeof samples;
    }
    EXPECT_EQ(waveOutWrite(device, &headers[0], sizeof(WAVEHDR)), (MMRESULT)WAVERR_UNPREPARED);
    for (WAVEHDR& header : headers) {
        ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), 0u);
        ASSERT_EQ(waveOutWrite(device, &header, sizeof header), 0u);
    }
    EXPECT_EQ(WinmmQueuedHeaderCount(), 3);
    EXPECT_EQ(HeadlessSoundPlayingCount(), 1);  // one device plays its headers one after another
    EXPECT_EQ(waveOutWrite(device, &headers[0], sizeof(WAVEHDR)), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), (MMRESULT)WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutPrepareHeader(device, &headers[0], sizeof(WAVEHDR) - 1), (MMRESULT)MMSYSERR_INVALPARAM);

    HeadlessAdvanceClock(100);  // the first is done, the second starts
    EXPECT_EQ(WinmmQueuedHeaderCount(), 2);
    EXPECT_EQ(waveOutReset(device), 0u);
    EXPECT_EQ(WinmmQueuedHeaderCount(), 0);
    EXPECT_EQ(HeadlessSoundPlayingCount(), 0);
    {
        std::lock_guard<std::mutex> hold(heard.lock);
        EXPECT_EQ(std::count(heard.messages.begin(), heard.messages.end(), (UINT)WOM_DONE), 3);
    }
    for (WAVEHDR& header : headers) {
        EXPECT_EQ(header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), (DWORD)WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), 0u);
    }
    EXPECT_EQ(waveOutClose(device), 0u);
}

TEST_F(WaveOutTest, OnlyPlayablePcmFormatsOpen) {
    auto with = [](WAVEFORMATEX format, void (*change)(WAVEFORMATEX&)) {
        change(format);
        return format;
    };
    const WAVEFORMATEX base = Pcm(1, 8000, 8);
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        MMRESULT result;
    };
    const Case cases[] = {
        {"mono_8_bit_8000", base, 0},
        {"stereo_16_bit_96000", Pcm(2, 96000, 16), 0},
        {"mono_16_bit_44100", Pcm(1, 44100, 16), 0},
        {"rate_too_low", Pcm(1, 7999, 8), WAVERR_BADFORMAT},
        {"rate_too_high", Pcm(2, 96001, 16), WAVERR_BADFORMAT},
        {"three_channels", Pcm(3, 8000, 8), WAVERR_BADFORMAT},
        {"no_channels", Pcm(0, 8000, 8), WAVERR_BADFORMAT},
        {"24_bits", Pcm(1, 8000, 24), WAVERR_BADFORMAT},
        {"not_pcm", with(base, [](WAVEFORMATEX& f) { f.wFormatTag = 2; }), WAVERR_BADFORMAT},
        {"block_align_wrong", with(base, [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }), WAVERR_BADFORMAT},
        {"avg_bytes_wrong", with(base, [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 8001; }), WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &c.format, 0, 0, CALLBACK_NULL), c.result);
        if (c.result == 0) {
            EXPECT_EQ(waveOutClose(device), 0u);
        }
    }
    HeadlessSoundSetDevicePresent(false);
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &base, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &base, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_INVALPARAM);
}

TEST_F(WaveOutTest, BadAndClosedHandlesFailWithoutCrash) {
    Heard heard;
    HWAVEOUT closed = Open(&heard);
    ASSERT_EQ(waveOutClose(closed), 0u);
    WAVEHDR header = {};
    header.lpData = (LPSTR)samples;
    header.dwBufferLength = sizeof samples;
    for (HWAVEOUT bad : {closed, (HWAVEOUT) nullptr, (HWAVEOUT)(uintptr_t)0xDEAD}) {
        EXPECT_EQ(waveOutPrepareHeader(bad, &header, sizeof header), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutWrite(bad, &header, sizeof header), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutUnprepareHeader(bad, &header, sizeof header), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutReset(bad), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutClose(bad), (MMRESULT)MMSYSERR_INVALHANDLE);
    }
}
}  // namespace
