// The frame benchmarks' balls and their steady-state timing against the fill-and-copy baseline.
#include "bench/steady_frame.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "animation/balls.h"
#include "animation/frame.h"
#include "platform/gdi32/gdi32_internal.h"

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

}  // namespace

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

// DrawFrame against the baseline, interleaved iteration by iteration; the balls move between
// frames, outside the timing. The first frame, which finds nothing to build on, is drawn before,
// and betweenFrames follows it as it follows every frame, so that each timed frame comes after it.
void MeasureAgainstBaseline(benchmark::State& state, HDC targetDC, RECT client, int baselineWidth, int baselineHeight,
                            const std::function<void()>& betweenFrames) {
    const size_t count = (size_t)baselineWidth * baselineHeight;
    std::vector<uint32_t> baselineFrame(count), baselineWindow(count);
    using Clock = std::chrono::steady_clock;
    Clock::duration baselineTime{}, frameTime{};
    uint32_t fill = 0;
    DrawFrame(targetDC, &client);
    if (betweenFrames) betweenFrames();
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
        if (betweenFrames) betweenFrames();
    }
    const double iterations = (double)state.iterations();
    state.counters["vs_baseline"] = (double)frameTime.count() / (double)baselineTime.count();
    state.counters["frame_ms"] = std::chrono::duration<double, std::milli>(frameTime).count() / iterations;
    state.counters["baseline_ms"] = std::chrono::duration<double, std::milli>(baselineTime).count() / iterations;
}
