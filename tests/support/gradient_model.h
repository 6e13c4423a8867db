// The background gradient as the saver draws it: the colour (0xRRGGBB) of row i of a client area
// of the given height, for tests that read the screen.
#pragma once

#include <cstdint>

inline uint32_t GradientRowColour(int i, int height) {
    const int n = height + 1;
    const int red = 5 + 162 * i / n, green = 35 + 132 * i / n, blue = 145 + (-69 * i) / n;
    return (uint32_t)red << 16 | (uint32_t)green << 8 | (uint32_t)blue;
}
