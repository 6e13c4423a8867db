// Thousands of overlapping plays, with releases while they play, on the headless sound: the
// notifier thread hands playbacks over while the test's thread plays, cleans up and releases,
// and at the end nothing is left open or allocated. Also built with ThreadSanitizer.
#include <gtest/gtest.h>

#include <random>

#include "platform/winmm/winmm_internal.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"
#include "testing/headless.h"
#include "testing/headless_sound.h"

namespace {
TEST(SoundStressTest, OverlappingPlaysAndReleasesWhilePlayingLeaveNothing) {
    HeadlessReset();
    HeadlessSoundReset();
    const int heapBefore = HeadlessLiveHeapBlockCount();
    std::mt19937 random(1234);
    int32_t slots[2] = {LoadWaveResource("ballsound"), LoadWaveResource("ballsound")};
    ASSERT_EQ(slots[0], 0);
    ASSERT_EQ(slots[1], 1);

    int plays = 0;
    uint64_t now = 0;
    for (int tick = 0; tick < 4000; tick++) {
        // Up to eight bounces a tick, as four balls on two axes can make.
        int bounces = (int)(random() % 9);
        for (int i = 0; i < bounces; i++) {
            ASSERT_EQ(PlayWaveSlot(slots[random() % 2]), 0);
            plays++;
        }
        now += random() % 71;
        HeadlessAdvanceClock(now);
        // The loop picks up whatever the notifier has handed over by now, without waiting for it.
        CleanUpFinishedPlaybacks();
        if (tick % 97 == 96) {
            int32_t slot = slots[random() % 2];
            ReleaseWaveSlot(slot);
            ASSERT_EQ(LoadWaveResource("ballsound"), slot);
        }
    }
    EXPECT_EQ((int)HeadlessSoundWrites().size(), plays);

    ReleaseWaveSlot(slots[0]);
    ReleaseWaveSlot(slots[1]);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    EXPECT_EQ(WinmmPreparedHeaderCount(), 0);
    EXPECT_EQ(HeadlessSoundPlayingCount(), 0);
    EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore);
    for (const HeadlessSoundWrite& write : HeadlessSoundWrites()) EXPECT_TRUE(write.finished != write.stopped);
}
}  // namespace
