// Counts the bounces of a run independently of the sound: a call scheduled just after every
// tick compares each ball's direction with the one it saw after the tick before; every sign
// change of dx or dy is one bounce of that tick. Optional per-tick checks run in the same call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "animation/balls.h"
#include "testing/headless.h"

struct BounceWatch {
    // Bounces by the virtual time of the tick that made them.
    std::map<uint64_t, int> bouncesAt;
    int ticksSeen = 0;
    int total = 0;
    // Runs after each tick once the bounces of that tick are counted; the tick's time is given.
    std::function<void(uint64_t tickMs)> afterTick;

    // Starts watching; call before the run. The first look, just after the window's creation at
    // time 0, records the starting directions.
    void Start(int lastTick, int periodMs = 70) {
        lastTick_ = lastTick;
        periodMs_ = periodMs;
        HeadlessScheduleCall(1, [this] {
            Remember();
            Schedule(1);
        });
    }

private:
    int32_t dx_[BALL_COUNT] = {};
    int32_t dy_[BALL_COUNT] = {};
    int lastTick_ = 0;
    int periodMs_ = 70;

    void Remember() {
        for (int i = 0; i < BALL_COUNT; i++) dx_[i] = balls[i].dx, dy_[i] = balls[i].dy;
    }
    void Schedule(int tick) {
        if (tick > lastTick_) return;
        uint64_t tickMs = HeadlessTickTime(tick, periodMs_);
        HeadlessScheduleCall(tickMs + 1, [this, tick, tickMs] {
            int bounces = 0;
            for (int i = 0; i < BALL_COUNT; i++)
                bounces += ((balls[i].dx < 0) != (dx_[i] < 0)) + ((balls[i].dy < 0) != (dy_[i] < 0));
            Remember();
            if (bounces) bouncesAt[tickMs] += bounces;
            total += bounces;
            ticksSeen++;
            if (afterTick) afterTick(tickMs);
            Schedule(tick + 1);
        });
    }
};
