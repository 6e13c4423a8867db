// The server's pixel format and the conversion of the layer's 0x00RRGGBB pixels into it and back.
// Any TrueColor layout of 16, 24 or 32 bits per pixel with contiguous channel masks converts;
// the usual 0x00RRGGBB in 32-bit words of this machine's byte order needs no conversion.
#pragma once

#include <cstdint>
#include <string>

struct X11Channel {
    int shift;  // of the channel's lowest bit
    int bits;
};

struct X11PixelFormat {
    X11Channel red, green, blue;
    int bytesPerPixel;  // 2, 3 or 4
    bool msbFirst;      // the image byte order of the server
    bool direct;        // the layer's pixels are already in this format
};

// Describes a TrueColor format from its masks, its bits per pixel and its byte order; false (and
// the reason in *problem) for a layout the conversion cannot produce.
bool X11MakePixelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int bitsPerPixel,
                        bool msbFirst, X11PixelFormat* format, std::string* problem);

// One pixel: 0x00RRGGBB into the server's value (each channel keeps its high bits), and back
// (each channel widened to 8 bits, so that the largest value stays the largest).
uint32_t X11PackPixel(const X11PixelFormat& format, uint32_t rgb);
uint32_t X11UnpackPixel(const X11PixelFormat& format, uint32_t pixel);

// Converts a rectangle of 0x00RRGGBB pixels (stride in pixels) into the same rectangle of an
// image in the server's format (bytesPerLine per row).
void X11ConvertRect(const X11PixelFormat& format, const uint32_t* pixels, int stride, uint8_t* image,
                    int bytesPerLine, int left, int top, int width, int height);
