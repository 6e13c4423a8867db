// The committed resource files: exactly what plivox-resgen writes, and the pictures, sound and
// icon hold the layout and content that the program and the resource script rely on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Names both the generator's output and the committed files; a file missing from this list is not
// compared.
const char* const generatedFiles[] = {"ballblu.bmp", "ballgrn.bmp", "ballmag.bmp", "ballora.bmp",
                                      "mask.bmp",    "ballsound.wav", "plivox.ico"};

// A file that cannot be opened gives an empty vector and no error, so callers check the size or
// emptiness themselves.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ResourceFile(const char* name) { return ReadFile(std::string(PLIVOX_SOURCE_DIR "/resources/") + name); }

// Little-endian: the bytes 0x84 0x09 give 0x0984 = 2436. Reading through at() makes a short file
// throw instead of reading past its end.
uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
// The upper half is widened to unsigned before the shift, because a promoted int would overflow
// from 0x8000 up.
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | uint32_t(U16(b, at + 2)) << 16; }
// Unlike U16 and U32 this has no bounds check, so the file's size must be checked first.
std::string Tag(const Bytes& b, size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); }

TEST(ResourceFiles, CommittedFilesAreWhatTheGeneratorWrites) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char directory[] = "/tmp/plivox-resgen-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string command = std::string("'" PLIVOX_BINARY_DIR "/plivox-resgen' '") + directory + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : generatedFiles) {
        // Two unreadable files would both come back empty and compare equal, hence the separate
        // check for emptiness. The loop uses EXPECT so that one differing file neither hides the
        // others nor skips the removal of the directory.
        Bytes generated = ReadFile(std::string(directory) + "/" + name);
        EXPECT_FALSE(generated.empty()) << name;
        EXPECT_TRUE(generated == ResourceFile(name)) << name << " differs from the generator's output";
    }
    std::filesystem::remove_all(directory);
}

TEST(ResourceFiles, GeneratorRefusesBadUsage) {
    const std::string tool = PLIVOX_BINARY_DIR "/plivox-resgen";
    // No argument, a directory that does not exist, and one argument too many.
    for (const std::string& arguments : {std::string(""), std::string(" /nonexistent/directory"), std::string(" a b")}) {
        const std::string command = "'" + tool + "'" + arguments + " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << command;
    }
}

// A decoded 8-bit bitmap file: pixel colours (red, green, blue) from the top row down.
struct Picture {
    // Byte 0 is the start of the 40-byte info header; the palette fills bytes 40 to 1063 and the
    // pixels follow from 1064.
    Bytes dib;  // the file without its 14-byte file header
    std::vector<std::vector<uint32_t>> rgb;  // [y][x] as 0xRRGGBB
};

constexpr int WIDTH = 38, HEIGHT = 39;

// Checks the headers while decoding. A file of the wrong size gives a picture with an empty rgb,
// which callers must test before indexing it.
Picture DecodeBitmap(const char* name) {
    Bytes file = ResourceFile(name);
    Picture picture;
    // 2624 = 40 for the info header + 256 * 4 for the palette + 39 rows * 40 bytes.
    EXPECT_EQ(file.size(), 14u + 2624u) << name;
    // ASSERT cannot be used in a function that returns a value, so the test is repeated here to
    // keep the reads below inside the file.
    if (file.size() != 14 + 2624) return picture;
    EXPECT_EQ(Tag(file, 0).substr(0, 2), "BM");
    EXPECT_EQ(U32(file, 2), file.size());
    EXPECT_EQ(U32(file, 10), 14u + 40u + 1024u);
    picture.dib.assign(file.begin() + 14, file.end());
    const Bytes& d = picture.dib;
    const uint32_t header[] = {40, WIDTH, HEIGHT};
    for (int i = 0; i < 3; i++) EXPECT_EQ(U32(d, 4 * i), header[i]) << name;
    EXPECT_EQ(U16(d, 12), 1);
    EXPECT_EQ(U16(d, 14), 8);
    const uint32_t rest[] = {0, 1560, 3780, 3780, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(U32(d, 16 + 4 * i), rest[i]) << name << " field " << i;
    picture.rgb.assign(HEIGHT, std::vector<uint32_t>(WIDTH));
    for (int y = 0; y < HEIGHT; y++) {
        // Rows are stored bottom up and padded from 38 to 40 bytes: y = 38 starts at 1064 and y =
        // 0 at 1064 + 38 * 40 = 2584.
        const size_t row = 1064 + size_t(HEIGHT - 1 - y) * 40;
        EXPECT_EQ(d[row + 38], 0);
        EXPECT_EQ(d[row + 39], 0);
        for (int x = 0; x < WIDTH; x++) {
            // A palette entry is four bytes in the order blue, green, red, unused; index 3 starts
            // at byte 52.
            const size_t entry = 40 + 4 * size_t(d[row + x]);
            picture.rgb[y][x] = uint32_t(d[entry + 2]) << 16 | uint32_t(d[entry + 1]) << 8 | d[entry];
        }
    }
    return picture;
}

// Radius 16 around (18.5, 18.5), which covers 3 to 34 on both axes. That leaves three empty rows
// above the ball and four below. The quarters in the sums are exact in a double, so the comparison
// has no rounding.
bool InDisc(int x, int y) { return (x - 18.5) * (x - 18.5) + (y - 18.5) * (y - 18.5) <= 256; }

// A disc pixel is outline when one of its four direct neighbours lies outside; diagonal neighbours
// do not count. (3, 18) is outline because (2, 18) is outside.
bool OnOutline(int x, int y) {
    return InDisc(x, y) && (!InDisc(x - 1, y) || !InDisc(x + 1, y) || !InDisc(x, y - 1) || !InDisc(x, y + 1));
}

// NEAR_WHITE differs from WHITE only by one step of blue. It is the mask's background as well as
// most of the highlight.
constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF, NEAR_WHITE = 0xFFFFFE;

// Twelve pixels as {x, y}; with the pure white one at (9, 9) they make the 13 counted as
// highlight.
const std::set<std::pair<int, int>> nearWhiteHighlight = {{15, 6}, {17, 6}, {11, 7}, {13, 7}, {15, 8}, {11, 9},
                                                          {8, 10}, {10, 10}, {8, 12}, {7, 13}, {9, 13}, {7, 15}};

struct BallCase {
    const char* file;
    uint32_t main;
    // Colours the shading inside the ball too, so colour alone does not tell outline from shading.
    uint32_t rim;
};

const BallCase ballCases[] = {
    {"ballblu.bmp", 0x9EE2FF, 0x0079E2},
    {"ballgrn.bmp", 0x00FF00, 0x008000},
    {"ballmag.bmp", 0xFF00FF, 0x800080},
    {"ballora.bmp", 0xFD6A2E, 0x800000},
};

TEST(ResourceFiles, BallPicturesShareOneLayout) {
    const Picture mask = DecodeBitmap("mask.bmp");
    ASSERT_FALSE(mask.rgb.empty());
    for (const BallCase& ball : ballCases) {
        SCOPED_TRACE(ball.file);
        const Picture picture = DecodeBitmap(ball.file);
        ASSERT_FALSE(picture.rgb.empty());
        // Compares all 256 palette entries, bytes 40 to 1063 after the file header.
        EXPECT_TRUE(std::equal(picture.dib.begin() + 40, picture.dib.begin() + 1064, mask.dib.begin() + 40))
            << "the palette is not shared";
        int disc = 0, outline = 0, shading = 0, highlight = 0, body = 0;
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                const uint32_t colour = picture.rgb[y][x];
                const bool inDisc = InDisc(x, y);
                // The mask is black exactly where the ball is not black.
                EXPECT_EQ(mask.rgb[y][x], colour != BLACK ? BLACK : NEAR_WHITE) << x << "," << y;
                EXPECT_EQ(colour != BLACK, inDisc) << x << "," << y;
                if (!inDisc) continue;
                disc++;
                // The outline is tested before the shading because both have the rim colour; in
                // the other order its pixels would be counted as shading.
                if (OnOutline(x, y)) {
                    outline++;
                    EXPECT_EQ(colour, ball.rim) << x << "," << y;
                } else if (x == 9 && y == 9) {
                    highlight++;
                    EXPECT_EQ(colour, WHITE);
                } else if (nearWhiteHighlight.count({x, y})) {
                    highlight++;
                    EXPECT_EQ(colour, NEAR_WHITE) << x << "," << y;
                } else if (colour == ball.rim) {
                    // Shading may lie only in this box, towards the right of the ball.
                    shading++;
                    EXPECT_TRUE(x >= 16 && x <= 33 && y >= 5 && y <= 33) << x << "," << y;
                } else {
                    body++;
                    EXPECT_EQ(colour, ball.main) << x << "," << y;
                }
            }
        }
        // The four parts make up the disc: 88 + 68 + 13 + 643 = 812.
        EXPECT_EQ(disc, 812);
        EXPECT_EQ(outline, 88);
        EXPECT_EQ(shading, 68);
        EXPECT_EQ(highlight, 13);
        EXPECT_EQ(body, 643);
    }
    // One layout pixel for pixel: a pixel has the rim colour in every ball or in none.
    const Picture first = DecodeBitmap(ballCases[0].file);
    // The counts above would also match if shading pixels sat elsewhere in one ball, so the
    // positions are compared here.
    for (const BallCase& ball : ballCases) {
        const Picture picture = DecodeBitmap(ball.file);
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                EXPECT_EQ(picture.rgb[y][x] == ball.rim, first.rgb[y][x] == ballCases[0].rim) << ball.file;
    }
}

TEST(ResourceFiles, BounceSoundLayoutAndEnvelope) {
    const Bytes w = ResourceFile("ballsound.wav");
    // 44 bytes up to the samples + 2317 samples + 1 pad byte + 8 for the LIST header + 66 for its
    // content = 2436. The RIFF size leaves out its own first 8 bytes: 2428.
    ASSERT_EQ(w.size(), 2436u);
    EXPECT_EQ(Tag(w, 0), "RIFF");
    EXPECT_EQ(U32(w, 4), 2428u);
    EXPECT_EQ(Tag(w, 8), "WAVE");
    EXPECT_EQ(Tag(w, 12), "fmt ");
    EXPECT_EQ(U32(w, 16), 16u);
    EXPECT_EQ(U16(w, 20), 1);      // PCM
    EXPECT_EQ(U16(w, 22), 1);      // mono
    EXPECT_EQ(U32(w, 24), 8000u);  // samples per second
    EXPECT_EQ(U32(w, 28), 8000u);  // bytes per second
    EXPECT_EQ(U16(w, 32), 1);      // block alignment
    EXPECT_EQ(U16(w, 34), 8);      // bits per sample
    EXPECT_EQ(Tag(w, 36), "data");
    EXPECT_EQ(U32(w, 40), 2317u);
    // Chunks start at even offsets, so the odd 2317 sample bytes are followed by one that the data
    // size does not count.
    EXPECT_EQ(w[2361], 0) << "pad byte";
    EXPECT_EQ(Tag(w, 2362), "LIST");
    EXPECT_EQ(U32(w, 2366), 66u);
    EXPECT_EQ(Tag(w, 2370), "INFO");

    // Samples are unsigned 8-bit values with silence at 128.
    const Bytes samples(w.begin() + 44, w.begin() + 44 + 2317);
    struct Stretch {
        size_t from, to;  // sample indices
        // These two demand enough loudness; the next two cap it. The burst must go down to 80 or
        // lower but never below 74.
        int lowestAtMost, highestAtLeast;  // the stretch reaches this far from silence
        int lowestAllowed, highestAllowed;
    };
    // At 8000 samples per second 8 samples last 1 ms, so index 160 is 20 ms and 1280 is 160 ms.
    const Stretch stretches[] = {
        {0, 160, 127, 128, 127, 129},       // near silence for the first 20 ms
        {160, 1280, 80, 176, 74, 180},      // the burst, strongest up to 160 ms
        {1280, 1800, 110, 145, 74, 180},    // the fade
        {2200, 2317, 128, 128, 126, 130},   // nearly silent at the end
    };
    for (const Stretch& s : stretches) {
        // Starting at the opposite extremes lets the first sample replace both.
        int lowest = 255, highest = 0;
        for (size_t i = s.from; i < s.to; i++) {
            lowest = std::min<int>(lowest, samples[i]);
            highest = std::max<int>(highest, samples[i]);
        }
        EXPECT_LE(lowest, s.lowestAtMost) << s.from;
        EXPECT_GE(highest, s.highestAtLeast) << s.from;
        EXPECT_GE(lowest, s.lowestAllowed) << s.from;
        EXPECT_LE(highest, s.highestAllowed) << s.from;
    }
}

TEST(ResourceFiles, IconHoldsTwoFourColourMonitorImages) {
    const Bytes ico = ResourceFile("plivox.ico");
    ASSERT_EQ(ico.size(), 6u + 2 * 16 + 744 + 296);
    EXPECT_EQ(U16(ico, 0), 0);
    EXPECT_EQ(U16(ico, 2), 1);
    ASSERT_EQ(U16(ico, 4), 2);
    const uint32_t standardPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                          0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                          0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // Indices into the palette above, as stored in the pixels, not colour values.
    const std::set<int> allowedColours = {0, 7, 8, 15};  // black, light grey, dark grey, white
    struct IconCase {
        int size;
        uint32_t bytes, imageBytes;
    };
    // For 32 pixels: 40 header + 64 palette + 32 * 16 colour + 32 * 4 mask = 744, of which the
    // last two make 640. For 16 pixels: 40 + 64 + 128 + 64 = 296, with 192.
    const IconCase icons[] = {{32, 744, 640}, {16, 296, 192}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(icons[i].size);
        const size_t entry = 6 + 16 * size_t(i);
        const int size = icons[i].size;
        EXPECT_EQ(ico[entry], size);
        EXPECT_EQ(ico[entry + 1], size);
        EXPECT_EQ(ico[entry + 2], 16);
        EXPECT_EQ(U16(ico, entry + 4), 1);
        EXPECT_EQ(U16(ico, entry + 6), 4);
        ASSERT_EQ(U32(ico, entry + 8), icons[i].bytes);
        // The offset counts from the start of the file. It is checked against the file's size
        // before use, since the pixel reads below index without a bounds check.
        const size_t image = U32(ico, entry + 12);
        ASSERT_LE(image + icons[i].bytes, ico.size());
        EXPECT_EQ(U32(ico, image), 40u);
        EXPECT_EQ(U32(ico, image + 4), uint32_t(size));
        // An icon's header gives twice the height, because the colour rows and the mask rows are
        // counted together.
        EXPECT_EQ(U32(ico, image + 8), uint32_t(2 * size));
        EXPECT_EQ(U16(ico, image + 12), 1);
        EXPECT_EQ(U16(ico, image + 14), 4);
        EXPECT_EQ(U32(ico, image + 20), icons[i].imageBytes);
        for (int c = 0; c < 16; c++) {
            const size_t at = image + 40 + 4 * size_t(c);
            EXPECT_EQ(uint32_t(ico[at + 2]) << 16 | uint32_t(ico[at + 1]) << 8 | ico[at], standardPalette[c]);
        }
        // Two pixels share a colour byte. Mask rows are padded to 4 bytes, so the 16-pixel image
        // uses only 2 of each 4.
        const size_t colourRow = size_t(size) / 2, maskRow = 4;
        const size_t colours = image + 104, mask = colours + colourRow * size_t(size);
        // Rows run bottom up and the highest bit is the leftmost pixel: x = 10 is bit 5 of the
        // row's second byte.
        auto transparent = [&](int x, int y) {
            return (ico[mask + size_t(size - 1 - y) * maskRow + size_t(x) / 8] >> (7 - x % 8)) & 1;
        };
        // The high half of a byte is the left pixel of the pair, so even x takes the upper four
        // bits.
        auto colour = [&](int x, int y) {
            const uint8_t pair = ico[colours + size_t(size - 1 - y) * colourRow + size_t(x) / 2];
            return x % 2 ? pair & 15 : pair >> 4;
        };
        int opaque = 0;
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                if (transparent(x, y)) {
                    // Colours are combined by XOR with the background that the mask keeps, so
                    // anything but 0 here would alter what shows through.
                    EXPECT_EQ(colour(x, y), 0) << x << "," << y;
                    continue;
                }
                opaque++;
                EXPECT_TRUE(allowedColours.count(colour(x, y))) << x << "," << y;
            }
        }
        // The screen in the middle of the upper part is opaque black; the bottom corners are clear.
        EXPECT_FALSE(transparent(size / 2, size / 3));
        EXPECT_EQ(colour(size / 2, size / 3), 0);
        EXPECT_TRUE(transparent(0, size - 1));
        EXPECT_TRUE(transparent(size - 1, size - 1));
        // More than half of the image: over 512 of 1024 pixels, or over 128 of 256.
        EXPECT_GT(opaque, size * size / 2);
    }
}

}  // namespace
