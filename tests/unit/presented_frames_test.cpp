// What the running saver puts on the screen while the layer presents only the damage of each
// frame: over a few thousand ticks every frame shown is the full redraw of the balls where they
// are (balls meeting and bouncing off the walls, a resize and an exposure on the way), a steady
// frame sends only a small part of the window, and the present after an exposure or a resize
// sends the whole window.
#include <algorithm>
#include <vector>

#include "animation/balls.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"
#include "tests/support/bounce_watch.h"
#include "tests/support/scenario.h"

namespace {
constexpr int SCREEN_WIDTH = 320, SCREEN_HEIGHT = 240;

std::vector<uint32_t> PixelsOf(HBITMAP bitmap) {
    BackendSurface surface{};
    EXPECT_TRUE(GdiBitmapPixels(bitmap, &surface));
    return std::vector<uint32_t>(surface.pixels, surface.pixels + (size_t)surface.width * surface.height);
}

int32_t Channel(int32_t start, int32_t end, int32_t i, int32_t n) { return start + ((end - start) * i) / n; }

// The whole frame drawn afresh from the balls where they are now: the gradient, then each ball in
// index order, its box cut by the mask (AND) and filled by its picture (OR), clipped to the window.
std::vector<uint32_t> FullRedraw(int width, int height) {
    std::vector<uint32_t> frame((size_t)width * height);
    const int32_t n = height + 1;
    for (int y = 0; y < height; y++) {
        uint32_t red = Channel(5, 167, y, n), green = Channel(35, 167, y, n), blue = Channel(145, 76, y, n);
        std::fill(frame.begin() + (size_t)y * width, frame.begin() + (size_t)(y + 1) * width,
                  red << 16 | green << 8 | blue);
    }
    const std::vector<uint32_t> mask = PixelsOf(animationState.maskBitmap);
    for (const Ball& ball : balls) {
        const std::vector<uint32_t> picture = PixelsOf(ball.bitmap);
        for (int y = std::max(ball.y, 0); y < std::min(ball.y + ball.height, height); y++) {
            for (int x = std::max(ball.x, 0); x < std::min(ball.x + ball.width, width); x++) {
                size_t at = (size_t)(y - ball.y) * ball.width + (x - ball.x);
                uint32_t& pixel = frame[(size_t)y * width + x];
                pixel = (pixel & mask[at]) | picture[at];
            }
        }
    }
    return frame;
}

bool BoxesMeet(const Ball& a, const Ball& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int64_t Area(const std::vector<RECT>& rects) {
    int64_t area = 0;
    for (const RECT& rect : rects) area += (int64_t)(rect.right - rect.left) * (rect.bottom - rect.top);
    return area;
}

bool IsWhole(const std::vector<RECT>& rects, int width, int height) {
    return rects.size() == 1 && rects[0].left == 0 && rects[0].top == 0 && rects[0].right == width &&
           rects[0].bottom == height;
}

class PresentedFrames : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        TraceEnable(false);
        HeadlessSetScreenSize(SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    // The saver's client size now, as the next tick reads it.
    static RECT Client(void) {
        RECT client = {};
        GetClientRect(SaverWindow(), &client);
        return client;
    }
};

TEST_F(PresentedFrames, EveryFrameOfALongRunIsTheFullRedraw) {
    constexpr int TICKS = 3000, RESIZE_TICK = 1200, SAME_SIZE_TICK = 1600, EXPOSE_TICK = 2100;
    BounceWatch watch;
    int framesCompared = 0, meetings = 0;
    int64_t presentedArea = 0, windowArea = 0;
    watch.afterTick = [&](uint64_t tickMs) {
        if (framesCompared > 0 && HasFailure()) return;  // one report is enough
        const RECT client = Client();
        std::vector<uint32_t> shown;
        int width = 0, height = 0;
        ASSERT_TRUE(HeadlessShownPixels(SaverWindow(), &shown, &width, &height));
        ASSERT_EQ(width, client.right);
        ASSERT_EQ(height, client.bottom);
        const std::vector<uint32_t> expected = FullRedraw(width, height);
        for (size_t p = 0; p < expected.size(); p++) {
            ASSERT_EQ(shown[p], expected[p]) << "tick " << tickMs / 70 << ", pixel " << p % width << "," << p / width;
        }
        framesCompared++;
        for (int i = 0; i < BALL_COUNT; i++)
            for (int j = i + 1; j < BALL_COUNT; j++) meetings += BoxesMeet(balls[i], balls[j]);
        presentedArea += Area(HeadlessLastPresentedRects(SaverWindow()));
        windowArea += (int64_t)width * height;
    };
    watch.Start(TICKS);
    HeadlessScheduleCall(HeadlessTickTime(RESIZE_TICK) + 30, [] { HeadlessResizeWindow(SaverWindow(), 250, 300); });
    // Made anew at the same size: black pixels that only their generation tells from the old ones.
    HeadlessScheduleCall(HeadlessTickTime(SAME_SIZE_TICK) + 30, [] { HeadlessResizeWindow(SaverWindow(), 250, 300); });
    HeadlessScheduleCall(HeadlessTickTime(EXPOSE_TICK) + 30, [] { HeadlessExposeWindow(SaverWindow()); });
    HeadlessScheduleKey(HeadlessTickTime(TICKS) + 5, 'Q', true);
    EXPECT_EQ(Run("plivox.scr /s", HeadlessTickTime(TICKS + 100)), 0);

    EXPECT_EQ(framesCompared, TICKS);
    // The run had balls meeting and bouncing off every wall, and the frames were sent as damage.
    EXPECT_GT(meetings, 100);
    EXPECT_GT(watch.total, 200);
    EXPECT_LT(presentedArea, windowArea / 2);
}

TEST_F(PresentedFrames, APresentAfterAnExposureOrAResizeSendsTheWholeWindow) {
    constexpr int TICKS = 40;
    struct Event {
        int tick;
        int width, height;  // a resize to this size; 0: an exposure
    };
    const Event events[] = {{10, 0, 0}, {20, 200, 150}, {30, 200, 150}};
    BounceWatch watch;
    std::vector<int> wholeAt, partAt;
    watch.afterTick = [&](uint64_t tickMs) {
        const RECT client = Client();
        const std::vector<RECT> sent = HeadlessLastPresentedRects(SaverWindow());
        if (IsWhole(sent, client.right, client.bottom)) {
            wholeAt.push_back((int)(tickMs / 70));
        } else if (Area(sent) < (int64_t)client.right * client.bottom) {
            partAt.push_back((int)(tickMs / 70));
        }
    };
    watch.Start(TICKS);
    for (const Event& event : events) {
        HeadlessScheduleCall(HeadlessTickTime(event.tick) + 30, [event] {
            if (event.width) {
                HeadlessResizeWindow(SaverWindow(), event.width, event.height);
            } else {
                HeadlessExposeWindow(SaverWindow());
            }
        });
    }
    HeadlessScheduleKey(HeadlessTickTime(TICKS) + 5, 'Q', true);
    EXPECT_EQ(Run("plivox.scr /s", HeadlessTickTime(TICKS + 100)), 0);

    // The first frame, and the first after each event, send the whole window; every other frame
    // sends a part of it (how small a part, the long run above measures).
    EXPECT_EQ(wholeAt, (std::vector<int>{1, 11, 21, 31}));
    EXPECT_EQ(partAt.size(), (size_t)TICKS - wholeAt.size());
}
}  // namespace
