// A long full-screen run with sound at 320x240: after the first thousand ticks the windows,
// timers, GDI objects, heap blocks, wave devices and headers that the run holds stay flat to the
// end; every bounce is heard at the tick that made it; and the end leaves nothing open but the
// bitmaps that stay loaded.
#include <algorithm>
#include <map>

#include "animation/balls.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"
#include "platform/winmm/winmm_internal.h"
#include "sound/wave_slots.h"
#include "testing/headless_sound.h"
#include "tests/support/bounce_watch.h"
#include "tests/support/scenario.h"

namespace {
constexpr int SOAK_TICKS = 100000;
constexpr int SETTLED_TICK = 1000;
// A playback of the 0.29 s bounce sound started at tick n is done before tick n + 5 and cleaned
// up at the tick after its hand-over, so after tick n only bounces of the ticks n - 6 to n can
// still hold a device.
constexpr int OUTSTANDING_TICKS = 7;

struct Holdings {
    int windows, timers, gdiObjects, heapBlocksBesidesPlaybacks;
    bool operator==(const Holdings&) const = default;
};

Holdings Now(void) {
    return {HeadlessLiveWindowCount(), HeadlessLiveTimerCount(), GdiLiveObjectCount(),
            HeadlessLiveHeapBlockCount() - WinmmOpenDeviceCount()};
}

class Soak : public Scenario {};

TEST_F(Soak, HoldingsStayFlatAndEveryBounceIsHeard) {
    HeadlessSoundReset();
    TraceEnable(false);  // a hundred thousand ticks of calls are not needed here
    HeadlessSetScreenSize(320, 240);
    const int heapBefore = HeadlessLiveHeapBlockCount();

    BounceWatch watch;
    Holdings settled = {};
    int ticksChecked = 0, maxDevices = 0;
    watch.afterTick = [&](uint64_t tickMs) {
        int tick = (int)(tickMs / 70);
        // Every notification sent so far has been handed over, so the open devices are exactly
        // the playbacks that are still outstanding.
        WinmmFlushNotifications();
        int devices = WinmmOpenDeviceCount();
        int recentBounces = 0;
        for (auto at = watch.bouncesAt.lower_bound(HeadlessTickTime(std::max(0, tick - OUTSTANDING_TICKS + 1)));
             at != watch.bouncesAt.end(); ++at)
            recentBounces += at->second;
        maxDevices = std::max(maxDevices, devices);
        if (devices > recentBounces || WinmmPreparedHeaderCount() != devices || WinmmQueuedHeaderCount() > devices ||
            HeadlessSoundPlayingCount() > devices) {
            ADD_FAILURE() << "tick " << tick << ": " << devices << " devices, " << WinmmPreparedHeaderCount()
                          << " prepared and " << WinmmQueuedHeaderCount() << " queued headers after "
                          << recentBounces << " recent bounces";
        }
        if (tick == SETTLED_TICK) settled = Now();
        if (tick > SETTLED_TICK) {
            Holdings now = Now();
            if (!(now == settled)) {
                ADD_FAILURE() << "tick " << tick << ": windows " << now.windows << "/" << settled.windows << ", timers "
                              << now.timers << "/" << settled.timers << ", GDI objects " << now.gdiObjects << "/"
                              << settled.gdiObjects << ", heap blocks " << now.heapBlocksBesidesPlaybacks << "/"
                              << settled.heapBlocksBesidesPlaybacks;
                settled = now;  // one report per change, not one per tick
            }
            ticksChecked++;
        }
    };
    watch.Start(SOAK_TICKS);
    HeadlessScheduleKey(HeadlessTickTime(SOAK_TICKS) + 5, 'Q', true);
    EXPECT_EQ(Run("plivox.scr /s", HeadlessTickTime(SOAK_TICKS + 100)), 0);

    EXPECT_EQ(watch.ticksSeen, SOAK_TICKS);
    EXPECT_EQ(ticksChecked, SOAK_TICKS - SETTLED_TICK);
    EXPECT_EQ(animationState.soundSlot, 0);
    EXPECT_EQ(animationState.soundMuted, 0);
    EXPECT_EQ(settled.windows, 1);
    EXPECT_EQ(settled.timers, 1);
    EXPECT_GT(maxDevices, 1);  // bounces overlap

    // Every bounce was heard, at its tick, and no sound played without one.
    std::map<uint64_t, int> heardAt;
    int shortWrites = 0;
    const std::vector<HeadlessSoundWrite> writes = HeadlessSoundWrites();
    for (const HeadlessSoundWrite& write : writes) {
        heardAt[write.startMs]++;
        shortWrites += write.samples.size() != 2317;  // the whole bounce sound every time
    }
    EXPECT_GT(watch.total, SOAK_TICKS / 10);
    EXPECT_EQ((int)writes.size(), watch.total);
    EXPECT_TRUE(heardAt == watch.bouncesAt);
    EXPECT_EQ(shortWrites, 0);

    // Nothing is left but the mask and the four balls.
    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
    EXPECT_EQ(HeadlessLiveTimerCount(), 0);
    EXPECT_EQ(gdiObjectsLeft, 5);
    EXPECT_EQ(WinmmOpenDeviceCount(), 0);
    EXPECT_EQ(WinmmPreparedHeaderCount(), 0);
    EXPECT_EQ(WinmmQueuedHeaderCount(), 0);
    EXPECT_EQ(HeadlessSoundPlayingCount(), 0);
    EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore);
    for (const SoundSlot& slot : soundSlots) EXPECT_EQ(slot.inUse, 0);
}
}  // namespace
