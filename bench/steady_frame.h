// What the frame benchmarks share: four balls set up as the saver draws them, and DrawFrame in
// the steady state (after the first frame, with the balls moving) timed against a baseline of
// the same iterations, filling width x height pixels and copying them once. Counters: vs_baseline
// (the ratio of the two), frame_ms and baseline_ms.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "platform/win32.h"

void SetUpBalls(int width, int height);
void TearDownBalls(void);
// betweenFrames, when given, runs after each frame, outside the timing.
void MeasureAgainstBaseline(benchmark::State& state, HDC targetDC, RECT client, int baselineWidth, int baselineHeight,
                            const std::function<void()>& betweenFrames = nullptr);
