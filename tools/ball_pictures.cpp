// The ball and mask pictures. Every picture shares one pixel layout: a disc 32 pixels across
// whose edge pixels are the outline, a dithered crescent of shading at the lower right, a small
// checkered highlight at the upper left and the body colour everywhere else on the disc. The
// mask is black exactly where a ball is not black, so masking then painting leaves only the ball.
#include "ball_pictures.h"

#include <algorithm>
#include <array>

namespace {

constexpr int WIDTH = 38;
constexpr int HEIGHT = 39;
constexpr int ROW_BYTES = 40;  // rows padded to a multiple of four bytes
constexpr int PALETTE_ENTRIES = 256;
constexpr int INFO_HEADER_BYTES = 40;
constexpr int FILE_HEADER_BYTES = 14;
constexpr int IMAGE_BYTES = ROW_BYTES * HEIGHT;
constexpr int PIXELS_PER_METRE = 3780;
constexpr int SHADING_PIXELS = 68;

enum PixelRole { ROLE_BACKGROUND, ROLE_OUTLINE, ROLE_SHADING, ROLE_HIGHLIGHT_WHITE, ROLE_HIGHLIGHT, ROLE_BODY };

using Layout = std::array<std::array<PixelRole, WIDTH>, HEIGHT>;  // [y][x], top row first

// Palette indices of the shared palette: the fixed colours, then each ball's main and rim.
enum PaletteIndex {
    INDEX_BLACK = 0,
    INDEX_WHITE = 1,
    INDEX_NEAR_WHITE = 2,
    INDEX_FIRST_MAIN = 3,
    INDEX_FIRST_RIM = 7,
};

struct Point {
    int x, y;
};

constexpr Point highlightNearWhite[] = {{15, 6}, {17, 6}, {11, 7}, {13, 7}, {15, 8}, {11, 9},
                                        {8, 10}, {10, 10}, {8, 12}, {7, 13}, {9, 13}, {7, 15}};
constexpr Point highlightWhite = {9, 9};

bool InDisc(int x, int y) {
    // (x - 18.5)^2 + (y - 18.5)^2 <= 256, in integers: (2x - 37)^2 + (2y - 37)^2 <= 1024.
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return false;
    int dx = 2 * x - 37, dy = 2 * y - 37;
    return dx * dx + dy * dy <= 1024;
}

bool OnOutline(int x, int y) {
    return !InDisc(x - 1, y) || !InDisc(x + 1, y) || !InDisc(x, y - 1) || !InDisc(x, y + 1);
}

// The shading crescent: interior body pixels on one colour of a checkerboard, inside the lower
// right of the disc, taken farthest first from a point above and left of the centre.
void AddShading(Layout& layout) {
    struct Candidate {
        int distanceSquared;
        Point at;
    };
    std::vector<Candidate> candidates;
    for (int y = 5; y <= 33; y++)
        for (int x = 16; x <= 33; x++)
            if (layout[y][x] == ROLE_BODY && (x + y) % 2 == 0)
                candidates.push_back({(x - 15) * (x - 15) + (y - 15) * (y - 15), {x, y}});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distanceSquared > b.distanceSquared; });
    for (int i = 0; i < SHADING_PIXELS; i++) layout[candidates[i].at.y][candidates[i].at.x] = ROLE_SHADING;
}

Layout BallLayout(void) {
    Layout layout{};
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            layout[y][x] = !InDisc(x, y) ? ROLE_BACKGROUND : OnOutline(x, y) ? ROLE_OUTLINE : ROLE_BODY;
    for (Point p : highlightNearWhite) layout[p.y][p.x] = ROLE_HIGHLIGHT;
    layout[highlightWhite.y][highlightWhite.x] = ROLE_HIGHLIGHT_WHITE;
    AddShading(layout);
    return layout;
}

void PutColour(Bytes& out, const uint8_t rgb[3]) {
    PutU8(out, rgb[2]);
    PutU8(out, rgb[1]);
    PutU8(out, rgb[0]);
    PutU8(out, 0);
}

void PutPalette(Bytes& out) {
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, nearWhite[3] = {255, 255, 254};
    PutColour(out, black);
    PutColour(out, white);
    PutColour(out, nearWhite);
    for (const BallColours& ball : ballColourTable) PutColour(out, ball.main);
    for (const BallColours& ball : ballColourTable) PutColour(out, ball.rim);
    out.resize(out.size() + 4 * (PALETTE_ENTRIES - INDEX_FIRST_RIM - 4), 0);
}

// A bitmap file: file header, 40-byte info header, the shared palette, bottom row first.
template <typename IndexOf>
Bytes BitmapFile(IndexOf indexOf) {
    constexpr uint32_t bitsOffset = FILE_HEADER_BYTES + INFO_HEADER_BYTES + 4 * PALETTE_ENTRIES;
    Bytes out;
    PutTag(out, "BM");
    PutU32(out, bitsOffset + IMAGE_BYTES);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, bitsOffset);
    PutU32(out, INFO_HEADER_BYTES);
    PutU32(out, WIDTH);
    PutU32(out, HEIGHT);
    PutU16(out, 1);  // planes
    PutU16(out, 8);  // bits per pixel
    PutU32(out, 0);  // no compression
    PutU32(out, IMAGE_BYTES);
    PutU32(out, PIXELS_PER_METRE);
    PutU32(out, PIXELS_PER_METRE);
    PutU32(out, 0);  // all 256 colours used
    PutU32(out, 0);  // all colours important
    PutPalette(out);
    const Layout layout = BallLayout();
    for (int y = HEIGHT - 1; y >= 0; y--) {
        for (int x = 0; x < WIDTH; x++) PutU8(out, uint8_t(indexOf(layout[y][x])));
        for (int pad = WIDTH; pad < ROW_BYTES; pad++) PutU8(out, 0);
    }
    return out;
}

}  // namespace

const BallColours ballColourTable[4] = {
    {"ballblu.bmp", {158, 226, 255}, {0, 121, 226}},
    {"ballgrn.bmp", {0, 255, 0}, {0, 128, 0}},
    {"ballmag.bmp", {255, 0, 255}, {128, 0, 128}},
    {"ballora.bmp", {253, 106, 46}, {128, 0, 0}},
};

Bytes BallBitmapFile(int ball) {
    return BitmapFile([ball](PixelRole role) {
        switch (role) {
            case ROLE_BACKGROUND: return INDEX_BLACK;
            case ROLE_OUTLINE:
            case ROLE_SHADING: return PaletteIndex(INDEX_FIRST_RIM + ball);
            case ROLE_HIGHLIGHT_WHITE: return INDEX_WHITE;
            case ROLE_HIGHLIGHT: return INDEX_NEAR_WHITE;
            case ROLE_BODY: break;
        }
        return PaletteIndex(INDEX_FIRST_MAIN + ball);
    });
}

Bytes MaskBitmapFile(void) {
    return BitmapFile([](PixelRole role) { return role == ROLE_BACKGROUND ? INDEX_NEAR_WHITE : INDEX_BLACK; });
}
