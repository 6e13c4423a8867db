// The four ball pictures and the sprite mask: one 38 x 39 disc layout, one shared palette,
// written as 8-bit bitmap files.
#pragma once

#include "byte_buffer.h"

struct BallColours {
    const char* fileName;
    uint8_t main[3];  // red, green, blue
    uint8_t rim[3];
};

// The four balls in drawing order: blue, green, magenta, orange.
extern const BallColours ballColourTable[4];

// The picture of ball 0 to 3 of ballColourTable.
Bytes BallBitmapFile(int ball);
Bytes MaskBitmapFile(void);
