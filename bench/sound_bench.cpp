// PlayWaveSlot on the headless sound against a baseline measured in the same iterations: one
// malloc/free pair of a header's size. Reported: the medians of both, and vs_baseline, their
// ratio. Target: a play's median under 50 us; it never waits for the device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/trace.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"
#include "testing/headless.h"
#include "testing/headless_sound.h"

namespace {
using Clock = std::chrono::steady_clock;

double MedianUs(std::vector<Clock::duration>& times) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return std::chrono::duration<double, std::micro>(times[times.size() / 2]).count();
}

void BM_PlayWaveSlot(benchmark::State& state) {
    HeadlessReset();
    HeadlessSoundReset();
    TraceEnable(false);
    const int32_t slot = LoadWaveResource("ballsound");
    if (slot < 0) {
        state.SkipWithError("the bounce sound did not load");
        return;
    }
    // Playbacks outstanding at once before they are stopped, outside the timed parts.
    constexpr int OUTSTANDING = 8;
    std::vector<Clock::duration> playTimes, baselineTimes;
    int outstanding = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        void* block = malloc(sizeof(WAVEHDR));
        benchmark::DoNotOptimize(block);
        free(block);
        auto middle = Clock::now();
        int32_t result = PlayWaveSlot(slot);
        auto end = Clock::now();
        benchmark::DoNotOptimize(result);
        baselineTimes.push_back(middle - start);
        playTimes.push_back(end - middle);
        if (++outstanding == OUTSTANDING) {
            StopSlotPlaybacks(slot);
            HeadlessSoundReset();
            outstanding = 0;
        }
    }
    ReleaseWaveSlot(slot);
    const double playUs = MedianUs(playTimes);
    const double baselineUs = MedianUs(baselineTimes);
    state.counters["play_median_us"] = playUs;
    state.counters["baseline_median_us"] = baselineUs;
    state.counters["vs_baseline"] = playUs / baselineUs;
}
}  // namespace

BENCHMARK(BM_PlayWaveSlot);
