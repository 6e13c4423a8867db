// The monitor icon. Both images draw the same picture from boxes: a light-grey frame bevelled
// white at the top and left and dark grey at the right and bottom, a black screen set into it,
// and a stand beneath. What the picture leaves out is transparent; the screen is opaque.
#include "monitor_icon.h"

#include <vector>

namespace {

// Indices into the standard 16-colour palette.
enum Colour { BLACK = 0, LIGHT_GREY = 7, DARK_GREY = 8, WHITE = 15, TRANSPARENT = -1 };

constexpr uint8_t standardPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

struct Box {
    int left, top, right, bottom;  // inclusive
};

// Where the parts of the monitor lie in one image.
struct MonitorLayout {
    int size;
    Box frame;
    Box screen;
    Box neck;
    Box base;
};

constexpr MonitorLayout layouts[] = {
    {32, {1, 1, 30, 22}, {5, 5, 26, 18}, {12, 23, 19, 25}, {6, 26, 25, 29}},
    {16, {0, 0, 15, 11}, {4, 4, 11, 7}, {6, 12, 9, 12}, {2, 13, 13, 15}},
};

struct Canvas {
    int size;
    std::vector<int> pixels;  // row by row from the top, a Colour each

    explicit Canvas(int side) : size(side), pixels(side * side, TRANSPARENT) {}
    int At(int x, int y) const { return pixels[y * size + x]; }
    void Fill(Box box, Colour colour) {
        for (int y = box.top; y <= box.bottom; y++)
            for (int x = box.left; x <= box.right; x++) pixels[y * size + x] = colour;
    }
};

// A raised box: black edge, white inner edge at the top and left, dark grey at the right and
// bottom, light grey face.
void DrawRaised(Canvas& canvas, Box box) {
    canvas.Fill(box, BLACK);
    Box inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    canvas.Fill(inner, LIGHT_GREY);
    canvas.Fill({inner.left, inner.top, inner.right, inner.top}, WHITE);
    canvas.Fill({inner.left, inner.top, inner.left, inner.bottom}, WHITE);
    canvas.Fill({inner.left, inner.bottom, inner.right, inner.bottom}, DARK_GREY);
    canvas.Fill({inner.right, inner.top, inner.right, inner.bottom}, DARK_GREY);
}

// A black screen set into the frame: its surround is shaded at the top and left and lit at the
// right and bottom.
void DrawSunkenScreen(Canvas& canvas, Box screen) {
    Box surround{screen.left - 1, screen.top - 1, screen.right + 1, screen.bottom + 1};
    canvas.Fill(surround, WHITE);
    canvas.Fill({surround.left, surround.top, surround.right - 1, surround.bottom - 1}, DARK_GREY);
    canvas.Fill(screen, BLACK);
}

// The neck of the stand: black sides around a light-grey core shaded at the right.
void DrawNeck(Canvas& canvas, Box neck) {
    canvas.Fill(neck, LIGHT_GREY);
    canvas.Fill({neck.left, neck.top, neck.left, neck.bottom}, BLACK);
    canvas.Fill({neck.right, neck.top, neck.right, neck.bottom}, BLACK);
    canvas.Fill({neck.right - 1, neck.top, neck.right - 1, neck.bottom}, DARK_GREY);
}

Canvas DrawMonitor(const MonitorLayout& layout) {
    Canvas canvas(layout.size);
    DrawRaised(canvas, layout.frame);
    DrawSunkenScreen(canvas, layout.screen);
    DrawNeck(canvas, layout.neck);
    DrawRaised(canvas, layout.base);
    return canvas;
}

int ColourRowBytes(int size) { return (size / 2 + 3) / 4 * 4; }
int MaskRowBytes(int size) { return (size / 8 + 3) / 4 * 4; }

// The icon image: info header with the doubled height, palette, colour image and mask, both
// bottom row first. Transparent pixels are black in the colour image and set in the mask.
Bytes IconImage(const Canvas& canvas) {
    const int size = canvas.size;
    const uint32_t imageBytes = uint32_t(size * (ColourRowBytes(size) + MaskRowBytes(size)));
    Bytes out;
    PutU32(out, 40);
    PutU32(out, uint32_t(size));
    PutU32(out, uint32_t(2 * size));
    PutU16(out, 1);  // planes
    PutU16(out, 4);  // bits per pixel
    PutU32(out, 0);  // no compression
    PutU32(out, imageBytes);
    for (int field = 0; field < 4; field++) PutU32(out, 0);  // resolutions, colours used and important
    for (const auto& rgb : standardPalette) {
        PutU8(out, rgb[2]);
        PutU8(out, rgb[1]);
        PutU8(out, rgb[0]);
        PutU8(out, 0);
    }
    for (int y = size - 1; y >= 0; y--) {
        Bytes row(ColourRowBytes(size), 0);
        for (int x = 0; x < size; x++) {
            int colour = canvas.At(x, y);
            if (colour != TRANSPARENT) row[x / 2] |= uint8_t(colour << (x % 2 ? 0 : 4));
        }
        PutBytes(out, row);
    }
    for (int y = size - 1; y >= 0; y--) {
        Bytes row(MaskRowBytes(size), 0);
        for (int x = 0; x < size; x++)
            if (canvas.At(x, y) == TRANSPARENT) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        PutBytes(out, row);
    }
    return out;
}

}  // namespace

Bytes MonitorIconFile(void) {
    std::vector<Bytes> images;
    for (const MonitorLayout& layout : layouts) images.push_back(IconImage(DrawMonitor(layout)));

    Bytes out;
    PutU16(out, 0);  // reserved
    PutU16(out, 1);  // an icon file
    PutU16(out, uint16_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); i++) {
        PutU8(out, uint8_t(layouts[i].size));
        PutU8(out, uint8_t(layouts[i].size));
        PutU8(out, 16);  // colours
        PutU8(out, 0);
        PutU16(out, 1);  // planes
        PutU16(out, 4);  // bits per pixel
        PutU32(out, uint32_t(images[i].size()));
        PutU32(out, offset);
        offset += uint32_t(images[i].size());
    }
    for (const Bytes& image : images) PutBytes(out, image);
    return out;
}
