// DrawFrame on a headless window: the gradient's colours, the masked balls in drawing order with
// clipping, full coverage of every frame, the order of the calls, and no GDI object left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "animation/balls.h"
#include "animation/frame.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"
#include "testing/headless.h"

namespace {
// Draws frames into headless windows with DrawFrame and compares the shown pixels, or the traced
// GDI calls, with values worked out here. The globals animationState and balls are the shared
// state: SetUp fills them with synthetic sprites, the tests move the balls before they draw, and
// TearDown deletes the bitmaps and compares the live object count. Expected ball pixels come from
// InDisc, the same test that painted the sprites, so mask, balls and expectations agree on the
// disc's edge.
constexpr int SPRITE_WIDTH = 38, SPRITE_HEIGHT = 39;
// Odd and even blues, so that the mask's cleared low bit shows on a ball below as well.
const uint32_t ballColours[BALL_COUNT] = {0x112233, 0x445566, 0x778899, 0xAABBCD};
constexpr uint32_t MARKER = 0x0F0E0D;

// Packs 0xRRGGBB, the order of the shown pixels: Rgb(5, 35, 145) is 0x052391. The platform's RGB
// macro puts red in the low byte, so the two are not interchangeable.
uint32_t Rgb(int red, int green, int blue) { return (uint32_t)(red << 16 | green << 8 | blue); }

// Radius 16 around (18.5, 18.5) covers columns and rows 3 to 34. That leaves at least three pixels
// of surround on each side of the sprite, where only the mask's effect shows.
bool InDisc(int x, int y) {
    double dx = x - 18.5, dy = y - 18.5;
    return dx * dx + dy * dy <= 256;
}

// The mask is made black in the disc and 0xFFFFFE around it, a ball coloured in the disc and black
// around it. ANDing the mask empties the disc for the ball to be ORed in; outside the disc the OR
// changes nothing.
HBITMAP Sprite(uint32_t disc, uint32_t around) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < SPRITE_HEIGHT; y++)
        for (int x = 0; x < SPRITE_WIDTH; x++) pixels.push_back(InDisc(x, y) ? disc : around);
    return GdiCreateBitmap32(SPRITE_WIDTH, SPRITE_HEIGHT, std::move(pixels));
}

struct Position {
    int x, y;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        // Counted after the reset but before the sprites exist, so a balanced test stands at
        // liveAtStart + 1 + BALL_COUNT: the mask and one bitmap per ball.
        liveAtStart = GdiLiveObjectCount();
        animationState = AnimationState{0, Sprite(0x000000, 0xFFFFFE), 0, 0, 1};
        for (int i = 0; i < BALL_COUNT; i++)
            balls[i] = Ball{SPRITE_WIDTH, SPRITE_HEIGHT, 0, 0, 1, 1, Sprite(ballColours[i], 0x000000), 1};
        MoveBallsAway();
    }
    void TearDown() override {
        DeleteObject(animationState.maskBitmap);
        for (Ball& ball : balls) EXPECT_TRUE(DeleteObject(ball.bitmap));
        // Holds only if the test released all it made, as the fixture's own bitmaps are gone by
        // now.
        EXPECT_EQ(GdiLiveObjectCount(), liveAtStart);
    }

    // 100000 lies beyond every client area used here, so the sprites are clipped away whole and
    // the bare gradient remains.
    static void MoveBallsAway() {
        for (Ball& ball : balls) ball.x = ball.y = 100000;
    }
    // The array reference accepts a braced list and refuses more than BALL_COUNT entries at
    // compile time; a shorter list would put the remaining balls at (0, 0).
    static void PlaceBalls(const Position (&positions)[BALL_COUNT]) {
        for (int i = 0; i < BALL_COUNT; i++) {
            balls[i].x = positions[i].x;
            balls[i].y = positions[i].y;
        }
    }
    static HWND Window(int width, int height) {
        return HeadlessAddForeignWindow("Test", "frame", RECT{0, 0, width, height});
    }
    // Draws one frame with the given client rectangle and returns what the window shows.
    static std::vector<uint32_t> Draw(HWND window, RECT client) {
        HDC dc = GetDC(window);
        DrawFrame(dc, &client);
        // The window context counts as a live object, so it must go back before a test compares
        // the count.
        ReleaseDC(window, dc);
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(HeadlessShownPixels(window, &pixels, nullptr, nullptr));
        return pixels;
    }
    static std::vector<uint32_t> Draw(HWND window, int width, int height) {
        return Draw(window, RECT{0, 0, width, height});
    }
    static void FillWindow(HWND window, uint32_t pixel, int width, int height) {
        HDC dc = GetDC(window);
        // CreateSolidBrush wants red in the low byte, so the pixel is taken apart first: MARKER
        // becomes RGB(0x0F, 0x0E, 0x0D).
        HBRUSH brush = CreateSolidBrush(RGB(pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF));
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(window, dc);
    }
    int liveAtStart = 0;
};

struct RowCase {
    int height;
    int row;
    uint32_t colour;
};

// The expected colours fit start + (end - start) * row / (height + 1) in each channel, with the
// step truncated, from (5, 35, 145) to (167, 167, 76). Row 1 of 2 is a third of the way: 5 + 54,
// 35 + 44, 145 - 23.
TEST_F(FrameTest, GradientRowsHaveTheirColoursAndSpanTheWholeWidth) {
    const RowCase cases[] = {
        {480, 0, Rgb(5, 35, 145)},   {480, 1, Rgb(5, 35, 145)},    {480, 240, Rgb(85, 100, 111)},
        {480, 479, Rgb(166, 166, 77)}, {323, 322, Rgb(166, 166, 77)}, {322, 321, Rgb(165, 166, 77)},
        {2, 1, Rgb(59, 79, 122)},    {1, 0, Rgb(5, 35, 145)},
    };
    const int width = 7;
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, row " << c.row);
        HWND window = Window(width, c.height);
        std::vector<uint32_t> pixels = Draw(window, width, c.height);
        for (int x = 0; x < width; x++) EXPECT_EQ(pixels[(size_t)c.row * width + x], c.colour) << "column " << x;
    }
}

TEST_F(FrameTest, GradientNeverReachesTheEndColour) {
    const int width = 2;
    // The 700 heights add up to some 245,000 gradient rows, and this test looks at none of their
    // calls.
    TraceEnable(false);
    for (int height = 1; height <= 700; height++) {
        HWND window = Window(width, height);
        std::vector<uint32_t> pixels = Draw(window, width, height);
        for (size_t i = 0; i < pixels.size(); i++) ASSERT_NE(pixels[i], Rgb(167, 167, 76)) << height << " rows";
        // On the last row red gains 162 * (height - 1) / (height + 1): exactly 161 at 323 rows,
        // but just under it at 322, which truncates to 160. From 323 rows on, the last row is
        // therefore one step short of the end colour in each channel.
        if (height >= 323) {
            ASSERT_EQ(pixels.back(), Rgb(166, 166, 77)) << height << " rows";
        }
    }
}

TEST_F(FrameTest, AreasWithoutRowsOrColumnsDrawNothingAndAOneRowAreaOnlyTheStartColour) {
    const int width = 6, height = 4;
    const struct {
        const char* what;
        RECT client;
        int rowsDrawn;
    } cases[] = {
        {"no rows", {0, 0, width, 0}, 0},
        {"no columns", {0, 0, 0, height}, 0},
        {"one row", {0, 0, width, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND window = Window(width, height);
        // Pixels that DrawFrame leaves alone keep the marker, which tells them from drawn ones.
        FillWindow(window, MARKER, width, height);
        PlaceBalls({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
        std::vector<uint32_t> pixels = Draw(window, c.client);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                // The one row shows only the start colour: even the balls' pixels there are outside
                // their discs, so only the mask's cleared low blue bit marks them.
                uint32_t expected = y < c.rowsDrawn ? Rgb(5, 35, 144) : MARKER;
                EXPECT_EQ(pixels[(size_t)y * width + x], expected) << x << "," << y;
            }
        EXPECT_EQ(GdiLiveObjectCount(), liveAtStart + 1 + BALL_COUNT);
    }
}

struct LayoutCase {
    const char* what;
    int width, height;
    Position positions[BALL_COUNT];
};

TEST_F(FrameTest, BallsCoverEachOtherInIndexOrderThroughTheMaskAndAreClipped) {
    const LayoutCase cases[] = {
        {"stacked", 100, 80, {{10, 10}, {18, 14}, {26, 18}, {34, 22}}},
        {"partly beyond the left and top", 100, 80, {{-20, -15}, {-5, 30}, {60, -30}, {-37, -38}}},
        {"partly beyond the right and bottom", 100, 80, {{80, 60}, {90, 10}, {10, 70}, {99, 79}}},
        {"a client smaller than a sprite", 30, 25, {{-8, 0}, {0, -14}, {-8, -14}, {0, 0}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The same size without balls gives the background that the expectation below starts from,
        // so this test does not depend on the gradient's formula.
        HWND plain = Window(c.width, c.height);
        MoveBallsAway();
        const std::vector<uint32_t> gradient = Draw(plain, c.width, c.height);
        HWND window = Window(c.width, c.height);
        PlaceBalls(c.positions);
        const std::vector<uint32_t> pixels = Draw(window, c.width, c.height);
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                // Over the background, each ball in turn: its disc takes the ball's colour; the rest
                // of its box keeps what lies below, with the lowest blue bit cleared.
                uint32_t expected = gradient[(size_t)y * c.width + x];
                for (int i = 0; i < BALL_COUNT; i++) {
                    int lx = x - c.positions[i].x, ly = y - c.positions[i].y;
                    if (lx < 0 || ly < 0 || lx >= SPRITE_WIDTH || ly >= SPRITE_HEIGHT) continue;
                    // In the stacked case pixel (20, 20) is in ball 0's disc, 0x112233, and at (2,
                    // 6) in ball 1's box but outside its disc, so it ends as 0x112232. Balls 2 and
                    // 3 do not reach it.
                    expected = InDisc(lx, ly) ? ballColours[i] : expected & 0xFFFFFE;
                }
                ASSERT_EQ(pixels[(size_t)y * c.width + x], expected) << x << "," << y;
            }
        }
    }
}

TEST_F(FrameTest, EachFrameCoversTheWholeClientArea) {
    const int width = 120, height = 90;
    HWND window = Window(width, height);
    FillWindow(window, MARKER, width, height);
    PlaceBalls({{5, 5}, {50, 20}, {80, 40}, {20, 60}});
    Draw(window, width, height);
    PlaceBalls({{60, 10}, {10, 45}, {-10, 70}, {100, 0}});
    std::vector<uint32_t> second = Draw(window, width, height);
    // A window without earlier contents is the reference: a marker or an old ball showing through
    // the second frame would make the two differ.
    HWND fresh = Window(width, height);
    EXPECT_EQ(second, Draw(fresh, width, height));
}

TEST_F(FrameTest, CallsFollowTheCompositionOrder) {
    const int width = 5, height = 2;
    HWND window = Window(width, height);
    HDC dc = GetDC(window);
    RECT client = {0, 0, width, height};
    // Cleared after GetDC and read before ReleaseDC, so the trace holds DrawFrame's calls alone.
    TraceClear();
    DrawFrame(dc, &client);
    std::vector<std::string> calls = TraceCalls();
    ReleaseDC(window, dc);

    std::vector<std::string> names;
    for (const std::string& call : calls) names.push_back(call.substr(0, call.find('(')));
    std::vector<std::string> expected = {"CreateCompatibleDC", "CreateCompatibleBitmap", "SelectObject",
                                         "CreateCompatibleDC"};
    // The loop includes row == height, so a client of 2 rows gets 3 fills, the last one below the
    // visible area.
    for (int row = 0; row <= height; row++) expected.insert(expected.end(), {"CreateSolidBrush", "FillRect", "DeleteObject"});
    // The mask's blit has to come before the ball's, or the ball's colour would be ORed into what
    // lies below.
    for (int i = 0; i < BALL_COUNT; i++)
        expected.insert(expected.end(), {"SelectObject", "BitBlt", "SelectObject", "BitBlt", "SelectObject"});
    expected.insert(expected.end(), {"BitBlt", "SelectObject", "DeleteDC", "SelectObject", "DeleteObject", "DeleteDC"});
    // An assertion, because the fixed indexes into calls below hold only when the sequence
    // matches.
    ASSERT_EQ(names, expected);

    char windowDC[32];
    snprintf(windowDC, sizeof windowDC, "0x%x", (unsigned)(uintptr_t)dc);
    EXPECT_EQ(calls[0], std::string("CreateCompatibleDC(") + windowDC + ")");
    EXPECT_EQ(calls[1], std::string("CreateCompatibleBitmap(") + windowDC + ", 5, 2)");
    EXPECT_EQ(calls[3], calls[0]);
    std::vector<std::string> rops, fills;
    for (const std::string& call : calls) {
        // The raster operation is the last argument, so the text after the last space is its code
        // with the closing bracket.
        if (call.rfind("BitBlt(", 0) == 0) rops.push_back(call.substr(call.rfind(' ') + 1));
        if (call.rfind("FillRect(", 0) == 0) fills.push_back(call.substr(call.find('{'), call.find('}') - call.find('{') + 1));
    }
    EXPECT_EQ(rops, (std::vector<std::string>{"0x8800c6)", "0xee0086)", "0x8800c6)", "0xee0086)", "0x8800c6)",
                                              "0xee0086)", "0x8800c6)", "0xee0086)", "0xcc0020)"}));
    // Each fill is one row high and reaches one column past the client's width of 5.
    EXPECT_EQ(fills, (std::vector<std::string>{"{0, 0, 6, 1}", "{0, 1, 6, 2}", "{0, 2, 6, 3}"}));
    // Six calls remain from the final blit on, so this is index 33 of 39. It is the step that puts
    // the composed picture into the window.
    EXPECT_EQ(calls[calls.size() - 6].rfind("BitBlt(" + std::string(windowDC) + ", 0, 0, 5, 2, ", 0), 0u);
}

TEST_F(FrameTest, ManyFramesLeaveNoObjectBehindEvenWithoutTheMask) {
    const int width = 160, height = 120;
    HWND window = Window(width, height);
    TraceEnable(false);
    RECT client = {0, 0, width, height};
    PlaceBalls({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    for (int frame = 0; frame < 300; frame++) {
        MoveBalls(&client);
        Draw(window, client);
        // Checked after each frame, so a leak is reported at the frame where it first appears.
        ASSERT_EQ(GdiLiveObjectCount(), liveAtStart + 1 + BALL_COUNT) << "frame " << frame;
    }
    HBITMAP mask = animationState.maskBitmap;
    animationState.maskBitmap = nullptr;
    // The balls stay clear of pixel (0, 0), which must show the start colour with its low blue bit
    // intact.
    PlaceBalls({{50, 50}, {60, 50}, {70, 50}, {80, 50}});
    std::vector<uint32_t> pixels = Draw(window, client);
    EXPECT_EQ(pixels[0], Rgb(5, 35, 145));
    EXPECT_EQ(GdiLiveObjectCount(), liveAtStart + 1 + BALL_COUNT);
    // Put back so that TearDown deletes it; otherwise the final count would be one too high.
    animationState.maskBitmap = mask;
}
}  // namespace
