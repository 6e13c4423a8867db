// DrawFrame in the steady state (after the first frame, with the balls moving) against a
// baseline measured in the same iterations: filling width x height pixels and copying them once.
// The counter vs_baseline is the ratio of the two. Targets: into a window at 3840x2160, at most
// 0.05 of the baseline, and the 3840x2160 frame at most twice the 1920x1080 frame. The floor is
// the same frame's calls on a window one pixel wide and as high: what the calls cost with almost
// no pixels behind them, against the same baseline.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "animation/balls.h"
#include "animation/frame.h"
#include "platform/backend/headless/headless.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"

namespace {
constexpr int SPRITE_WIDTH = 38;
constexpr int SPRITE_HEIGHT = 39;

// A disc of the given colour on black (inverted: black disc on near-white, for the mask).
HBITMAP MakeSprite(uint32_t disc, uint32_t around) {
    std::vector<uint32_t> pixels((size_t)SPRITE_WIDTH * SPRITE_HEIGHT);
    for (int y = 0; y < SPRITE_HEIGHT; y++)
        for (int x = 0; x < SPRITE_WIDTH; x++) {
            double dx = x - 18.5, dy = y - 18.5;
            pixels[(size_t)y * SPRITE_WIDTH + x] = dx * dx + dy * dy <= 256 ? disc : around;
        }
    return GdiCreateBitmap32(SPRITE_WIDTH, SPRITE_HEIGHT, std::move(pixels));
}

// Every run resets the machine and makes its window anew. With the allocator's adaptive threshold
// the later windows' pixels land on the heap instead of fresh mappings, and on some machines
// copying them is then several times slower than in a freshly started saver, whose window is
// mapped fresh. A fixed threshold keeps every run's large buffers mapped as in a fresh process.
void MapLargeBuffersFreshly(void) {
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
    (void)fixed;
}

// Four balls spread over the area, each at a speed of its own band as the saver draws them; the
// tick count stays away from the speed cycle so that the speeds hold.
void SetUpBalls(int width, int height) {
    MapLargeBuffersFreshly();
    const uint32_t colors[BALL_COUNT] = {0x9EE2FF, 0x00FF00, 0xFF00FF, 0xFD6A2E};
    animationState = AnimationState{0, MakeSprite(0x000000, 0xFFFFFE), 1, -1, 1};
    for (int i = 0; i < BALL_COUNT; i++) {
        const int speed = 4 * i + 3;
        balls[i] = Ball{SPRITE_WIDTH, SPRITE_HEIGHT, (width / 5) * (i + 1), (height / 5) * (i + 1), speed, speed,
                        MakeSprite(colors[i], 0x000000), speed};
    }
}

void TearDownBalls(void) {
    DeleteObject(animationState.maskBitmap);
    for (Ball& ball : balls) DeleteObject(ball.bitmap);
}

// Times DrawFrame into the given context against the baseline of baselineWidth x baselineHeight,
// interleaved iteration by iteration; the balls move between frames, outside the timing. The
// first frame, which finds nothing to build on, is drawn before.
void MeasureAgainstBaseline(benchmark::State& state, HDC targetDC, RECT client, int baselineWidth,
                            int baselineHeight) {
    const size_t count = (size_t)baselineWidth * baselineHeight;
    std::vector<uint32_t> baselineFrame(count), baselineWindow(count);
    using Clock = std::chrono::steady_clock;
    Clock::duration baselineTime{}, frameTime{};
    uint32_t fill = 0;
    DrawFrame(targetDC, &client);
    for (auto _ : state) {
        MoveBalls(&client);
        auto start = Clock::now();
        std::fill(baselineFrame.begin(), baselineFrame.end(), ++fill);
        memcpy(baselineWindow.data(), baselineFrame.data(), count * sizeof(uint32_t));
        benchmark::DoNotOptimize(baselineWindow.data());
        benchmark::ClobberMemory();
        auto middle = Clock::now();
        DrawFrame(targetDC, &client);
        benchmark::ClobberMemory();
        auto end = Clock::now();
        baselineTime += middle - start;
        frameTime += end - middle;
    }
    const double iterations = (double)state.iterations();
    state.counters["vs_baseline"] = (double)frameTime.count() / (double)baselineTime.count();
    state.counters["frame_ms"] = std::chrono::duration<double, std::milli>(frameTime).count() / iterations;
    state.counters["baseline_ms"] = std::chrono::duration<double, std::milli>(baselineTime).count() / iterations;
}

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
