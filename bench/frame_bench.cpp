// DrawFrame in the steady state (after the first frame, with the balls moving) against a
// baseline measured in the same iterations: filling width x height pixels and copying them once.
// The counter vs_baseline is the ratio of the two. Targets at 3840x2160: into a window at most
// 0.02 of the baseline, the floor at most 0.012, and the frame at most twice the 1920x1080 frame.
// The floor is the same frame's calls on a window one pixel wide and as high: what the calls cost
// with almost no pixels behind them, against the same baseline.
#include <benchmark/benchmark.h>

#include "bench/steady_frame.h"
#include "platform/trace.h"
#include "testing/headless.h"

namespace {
// Into a headless window of windowWidth x height: the copy to the window and the backend's present
// included.
void MeasureIntoWindow(benchmark::State& state, int windowWidth, int baselineWidth, int height) {
    HeadlessReset();
    TraceEnable(false);
    HWND window = HeadlessAddForeignWindow("Bench", "frame", RECT{0, 0, windowWidth, height});
    SetUpBalls(windowWidth, height);
    HDC windowDC = GetDC(window);
    MeasureAgainstBaseline(state, windowDC, RECT{0, 0, windowWidth, height}, baselineWidth, height);
    ReleaseDC(window, windowDC);
    TearDownBalls();
}

void BM_DrawFrame(benchmark::State& state) {
    MeasureIntoWindow(state, (int)state.range(0), (int)state.range(0), (int)state.range(1));
}

// The same calls with one column of pixels behind them, against the baseline of the full size.
void BM_DrawFrameFloor(benchmark::State& state) { MeasureIntoWindow(state, 1, (int)state.range(0), (int)state.range(1)); }

// Into a memory context of the display format: the layer's own work without any present.
void BM_DrawFrameOffScreen(benchmark::State& state) {
    const int width = (int)state.range(0), height = (int)state.range(1);
    HeadlessReset();
    TraceEnable(false);
    SetUpBalls(width, height);
    HDC screenDC = GetDC(nullptr);
    HDC targetDC = CreateCompatibleDC(screenDC);
    HBITMAP target = CreateCompatibleBitmap(screenDC, width, height);
    HGDIOBJ initial = SelectObject(targetDC, target);
    MeasureAgainstBaseline(state, targetDC, RECT{0, 0, width, height}, width, height);
    SelectObject(targetDC, initial);
    DeleteObject(target);
    DeleteDC(targetDC);
    ReleaseDC(nullptr, screenDC);
    TearDownBalls();
}
}  // namespace

BENCHMARK(BM_DrawFrame)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFrameFloor)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFrameOffScreen)->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
