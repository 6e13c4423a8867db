// gdi32 with tracking on against gdi32 with tracking off: long random sequences of the drawing
// calls (fills of whole and partial rows, every raster operation of BitBlt, selections, bitmaps
// deleted and made again at the same and other sizes and formats, reads of the bits, writes into
// windows, window resizes and exposures), each run once with tracking and once without; what the
// screen shows is compared pixel by pixel after every present, and every read of the bits. The
// first difference is reported with the random seed of its sequence;
// PLIVOX_TRACKING_RANDOM_SEED=N runs that sequence alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/row_knowledge.h"
#include "platform/trace.h"
#include "testing/headless.h"

namespace {
constexpr int SEQUENCES = 1000;
constexpr int CALLS_PER_SEQUENCE = 400;
constexpr int WINDOWS = 2;
constexpr int MEMORY_DCS = 3;
constexpr int BITMAP_SLOTS = 5;
constexpr int MAX_SIDE = 40;
constexpr DWORD BAD_ROP = 0x00550009;  // DSTINVERT: not one the layer offers

// Few colours, so that fills often ask for the colour a row already holds.
const COLORREF palette[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(5, 35, 145), RGB(254, 255, 255), RGB(90, 100, 111)};

// What the screen shows, or what a read of the bits gave, at one point of a sequence.
struct Snapshot {
    int call;
    std::string what;
    int width, height;
    std::vector<uint32_t> pixels;
};

struct BitmapSlot {
    HBITMAP handle = nullptr;
    int width = 0, height = 0;
    bool monochrome = false;
    int heldBy = -1;  // the memory context it is selected into
};

// One sequence: made from its random seed alone, so both runs make the same calls.
class Sequence {
public:
    Sequence(uint32_t randomSeed) : random_(randomSeed) {}

    std::vector<Snapshot> Run() {
        HeadlessReset();
        TraceEnable(false);
        const int liveAtStart = GdiLiveObjectCount();
        for (int i = 0; i < WINDOWS; i++) {
            windows_[i] = HeadlessAddForeignWindow("Test", "tracking", RECT{0, 0, Side(), Side()});
            windowDCs_[i] = GetDC(windows_[i]);
        }
        for (HDC& dc : memoryDCs_) dc = CreateCompatibleDC(nullptr);
        // A memory context's initial bitmap is the stock one, which the first selection returns.
        HBITMAP scratch = CreateCompatibleBitmap(windowDCs_[0], 1, 1);
        stockBitmap_ = SelectObject(memoryDCs_[0], scratch);
        SelectObject(memoryDCs_[0], stockBitmap_);
        DeleteObject(scratch);
        // The stock bitmap is one for every memory context and keeps what is drawn into it, also
        // from one run to the next: each run starts it black.
        RECT stock = {0, 0, 1, 1};
        FillRect(memoryDCs_[0], &stock, (HBRUSH)GetStockObject(BLACK_BRUSH));
        for (call_ = 0; call_ < CALLS_PER_SEQUENCE; call_++) {
            std::vector<int> presents;
            for (HWND window : windows_) presents.push_back(HeadlessPresentCount(window));
            Step();
            for (int i = 0; i < WINDOWS; i++) {
                if (HeadlessPresentCount(windows_[i]) != presents[i]) TakeWindow(i);
            }
        }
        for (int slot = 0; slot < BITMAP_SLOTS; slot++) Free(slot);
        for (HDC dc : memoryDCs_) DeleteDC(dc);
        for (int i = 0; i < WINDOWS; i++) ReleaseDC(windows_[i], windowDCs_[i]);
        EXPECT_EQ(GdiLiveObjectCount(), liveAtStart);
        return snapshots_;
    }

private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }
    int Side() { return Uniform(1, MAX_SIDE); }
    COLORREF Colour() { return Chance(90) ? palette[Uniform(0, 4)] : (COLORREF)Uniform(0, 0xFFFFFF); }

    void Note(const char* format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0, int g = 0) {
        char text[160];
        snprintf(text, sizeof text, format, a, b, c, d, e, f, g);
        last_ = text;
    }

    void Step() {
        switch (Uniform(0, 11)) {
        case 0:
        case 1: return MakeBitmap(Uniform(0, BITMAP_SLOTS - 1));
        case 2: return Free(Uniform(0, BITMAP_SLOTS - 1));
        case 3: return Select(Uniform(0, MEMORY_DCS - 1), Uniform(-1, BITMAP_SLOTS - 1));
        case 4:
        case 5: return Fill(ContextOf(AnyDC()));
        case 6:
        case 7:
        case 8: return Blit();
        case 9: return Read(Uniform(0, BITMAP_SLOTS - 1));
        case 10: return Resize(Uniform(0, WINDOWS - 1));
        default: return Expose(Uniform(0, WINDOWS - 1));
        }
    }

    // A memory context (any of them, whatever it holds: 0 to MEMORY_DCS - 1) or a window's
    // context (from MEMORY_DCS on).
    int AnyDC() { return Uniform(0, MEMORY_DCS + WINDOWS - 1); }
    HDC ContextOf(int pick) { return pick < MEMORY_DCS ? memoryDCs_[pick] : windowDCs_[pick - MEMORY_DCS]; }

    // A new bitmap, often of the size and format of the one deleted last, covered row by row
    // before anything reads it: the platform leaves a new bitmap's contents undefined.
    void MakeBitmap(int slot) {
        if (bitmaps_[slot].handle) return;
        BitmapSlot& made = bitmaps_[slot];
        const bool again = lastFreed_.width > 0 && Chance(60);
        made.width = again ? lastFreed_.width : Side();
        made.height = again ? lastFreed_.height : Side();
        made.monochrome = again ? lastFreed_.monochrome : Chance(20);
        // A memory context holding the stock bitmap makes monochrome bitmaps.
        HDC maker = windowDCs_[0];
        if (made.monochrome) {
            Select(0, -1);
            maker = memoryDCs_[0];
        }
        made.handle = CreateCompatibleBitmap(maker, made.width, made.height);
        Note("made bitmap %d of %dx%d, %d bits", slot, made.width, made.height, made.monochrome ? 1 : 32);
        int dc = Uniform(0, MEMORY_DCS - 1);
        Select(dc, slot);
        for (int part = Uniform(0, 3); part > 0; part--) FillIn(memoryDCs_[dc], made.width, made.height, false);
        std::vector<int> rows;
        for (int row = 0; row < made.height; row++) rows.push_back(row);
        std::shuffle(rows.begin(), rows.end(), random_);
        for (int row : rows) {
            RECT whole = {-Uniform(0, 1), row, made.width + Uniform(0, 1), row + 1};
            FillWith(memoryDCs_[dc], whole, Colour());
        }
        Note("made bitmap %d of %dx%d, %d bits, covered", slot, made.width, made.height, made.monochrome ? 1 : 32);
    }

    void Free(int slot) {
        BitmapSlot& freed = bitmaps_[slot];
        if (!freed.handle) return;
        if (freed.heldBy >= 0) Select(freed.heldBy, -1);
        EXPECT_TRUE(DeleteObject(freed.handle));
        lastFreed_ = freed;
        freed = BitmapSlot{};
        Note("deleted bitmap %d", slot);
    }

    // Selects a bitmap slot (-1: the stock bitmap) into a memory context, taking it out of the
    // context that held it.
    void Select(int dc, int slot) {
        if (slot >= 0 && !bitmaps_[slot].handle) return;
        if (slot >= 0 && bitmaps_[slot].heldBy >= 0) Select(bitmaps_[slot].heldBy, -1);
        for (BitmapSlot& held : bitmaps_) {
            if (held.heldBy == dc) held.heldBy = -1;
        }
        SelectObject(memoryDCs_[dc], slot >= 0 ? (HGDIOBJ)bitmaps_[slot].handle : stockBitmap_);
        if (slot >= 0) bitmaps_[slot].heldBy = dc;
        Note("selected %d into context %d", slot, dc);
    }

    void FillWith(HDC dc, RECT rect, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }

    // A fill of whole rows (reaching past both edges at times, as the gradient's rows do), of
    // part of the rows, or of anything else, in a surface of about width x height.
    void FillIn(HDC dc, int width, int height, bool note) {
        RECT rect;
        const int top = Uniform(-2, height), rows = Chance(70) ? 1 : Uniform(-1, 6);
        switch (Uniform(0, 2)) {
        case 0: rect = {-Uniform(0, 2), top, width + Uniform(0, 2), top + rows}; break;
        case 1: {
            int left = Uniform(0, width);
            rect = {left, top, left + Uniform(0, width), top + rows};
            break;
        }
        default: rect = {Uniform(-5, width + 5), Uniform(-5, height + 5), Uniform(-5, width + 5), Uniform(-5, height + 5)};
        }
        COLORREF colour = Colour();
        FillWith(dc, rect, colour);
        if (note) Note("filled {%d, %d, %d, %d} with 0x%x", (int)rect.left, (int)rect.top, (int)rect.right,
                       (int)rect.bottom, (int)colour);
    }

    void Fill(HDC dc) { FillIn(dc, MAX_SIDE, MAX_SIDE, true); }

    void Blit() {
        const DWORD rops[] = {SRCCOPY, SRCCOPY, SRCAND, SRCPAINT, BAD_ROP};
        DWORD rop = rops[Uniform(0, 4)];
        int to = AnyDC(), from = AnyDC();
        int x = Uniform(-10, MAX_SIDE), y = Uniform(-10, MAX_SIDE);
        int width = Uniform(-2, MAX_SIDE + 5), height = Uniform(-2, MAX_SIDE + 5);
        int sourceX = Uniform(-5, MAX_SIDE), sourceY = Uniform(-5, MAX_SIDE);
        if (Chance(30)) {  // whole surfaces at the origin, as a frame's copy is
            x = y = sourceX = sourceY = 0;
            width = height = MAX_SIDE;
        }
        BitBlt(ContextOf(to), x, y, width, height, ContextOf(from), sourceX, sourceY, rop);
        char text[160];
        snprintf(text, sizeof text, "blit %dx%d to %d,%d of context %d from %d,%d of context %d with 0x%x", width,
                 height, x, y, to, sourceX, sourceY, from, (unsigned)rop);
        last_ = text;
    }

    void Read(int slot) {
        if (!bitmaps_[slot].handle) return;
        BackendSurface surface{};
        ASSERT_TRUE(GdiBitmapPixels(bitmaps_[slot].handle, &surface));
        Note("read bitmap %d", slot);
        Take("bits of bitmap " + std::to_string(slot), surface.width, surface.height,
             std::vector<uint32_t>(surface.pixels, surface.pixels + (size_t)surface.width * surface.height));
    }

    void Resize(int window) {
        int width = Side(), height = Side();
        EXPECT_TRUE(HeadlessResizeWindow(windows_[window], width, height));
        Note("resized window %d to %dx%d", window, width, height);
    }

    void Expose(int window) {
        HeadlessExposeWindow(windows_[window]);
        Note("exposed window %d", window);
    }

    void TakeWindow(int window) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(HeadlessShownPixels(windows_[window], &pixels, &width, &height));
        Take("screen of window " + std::to_string(window), width, height, std::move(pixels));
    }

    void Take(const std::string& what, int width, int height, std::vector<uint32_t> pixels) {
        snapshots_.push_back(Snapshot{call_, what + " after call " + std::to_string(call_) + " (" + last_ + ")", width,
                                      height, std::move(pixels)});
    }

    std::mt19937 random_;
    HWND windows_[WINDOWS] = {};
    HDC windowDCs_[WINDOWS] = {};
    HDC memoryDCs_[MEMORY_DCS] = {};
    HGDIOBJ stockBitmap_ = nullptr;
    BitmapSlot bitmaps_[BITMAP_SLOTS];
    BitmapSlot lastFreed_;
    int call_ = 0;
    std::string last_;
    std::vector<Snapshot> snapshots_;
};

std::vector<Snapshot> RunSequence(uint32_t randomSeed, bool tracking) {
    GdiSetTracking(tracking);
    std::vector<Snapshot> snapshots = Sequence(randomSeed).Run();
    GdiSetTracking(true);
    return snapshots;
}

// The first pixel where the two runs differ, as text; empty when they agree.
std::string FirstDifference(const std::vector<Snapshot>& plain, const std::vector<Snapshot>& tracked) {
    for (size_t i = 0; i < std::min(plain.size(), tracked.size()); i++) {
        const Snapshot& a = plain[i];
        const Snapshot& b = tracked[i];
        if (a.what != b.what || a.width != b.width || a.height != b.height) {
            return "the runs part at " + a.what + " / " + b.what;
        }
        for (size_t p = 0; p < a.pixels.size(); p++) {
            if (a.pixels[p] == b.pixels[p]) continue;
            char text[128];
            snprintf(text, sizeof text, ": pixel %d,%d is 0x%06x with tracking, 0x%06x without", (int)(p % a.width),
                     (int)(p / a.width), b.pixels[p], a.pixels[p]);
            return a.what + text;
        }
    }
    if (plain.size() != tracked.size()) return "the runs took different numbers of snapshots";
    return "";
}

TEST(GdiTracking, RandomCallSequencesShowWhatTheyShowWithoutTracking) {
    std::vector<uint32_t> randomSeeds;
    if (const char* one = getenv("PLIVOX_TRACKING_RANDOM_SEED")) {
        randomSeeds.push_back((uint32_t)strtoul(one, nullptr, 10));
    } else {
        for (uint32_t randomSeed = 1; randomSeed <= SEQUENCES; randomSeed++) {
            randomSeeds.push_back(randomSeed);
        }
    }
    size_t compared = 0;
    for (uint32_t randomSeed : randomSeeds) {
        std::vector<Snapshot> plain = RunSequence(randomSeed, false);
        std::vector<Snapshot> tracked = RunSequence(randomSeed, true);
        std::string difference = FirstDifference(plain, tracked);
        ASSERT_EQ(difference, "") << "random seed " << randomSeed << " (PLIVOX_TRACKING_RANDOM_SEED=" << randomSeed
                                  << ")";
        compared += plain.size();
    }
    // The sequences did present and read: the comparison had something to compare.
    EXPECT_GT(compared, randomSeeds.size() * 20);
}
}  // namespace

namespace {
// A row of pixels and what is known of it, kept side by side.
struct KnownRow {
    std::vector<uint32_t> pixels;
    GdiRow known;
};

// Every pixel outside the spans holds the row's colour, and the spans are sorted and apart.
std::string KnowledgeFault(const KnownRow& row) {
    if (!row.known.uniform) return "";
    if (row.known.spanCount > GDI_ROW_SPANS) return "too many spans";
    for (int i = 0; i < row.known.spanCount; i++) {
        const GdiSpan& span = row.known.spans[i];
        if (span.left >= span.right || (i > 0 && span.left <= row.known.spans[i - 1].right)) return "spans out of order";
    }
    for (int x = 0; x < (int)row.pixels.size(); x++) {
        bool inSpan = false;
        for (int i = 0; i < row.known.spanCount; i++) inSpan |= x >= row.known.spans[i].left && x < row.known.spans[i].right;
        if (!inSpan && row.pixels[x] != row.known.color) return "column " + std::to_string(x) + " is not the row's colour";
    }
    return "";
}
}  // namespace

// The bookkeeping alone, over many more spans than a row keeps: random writes of other colours,
// fills of the row's colour that split spans, and copies from a second row at random shifts.
TEST(GdiTracking, WhatIsKnownOfARowNeverClaimsMoreThanItHolds) {
    constexpr int WIDTH = 64;
    for (uint32_t randomSeed = 1; randomSeed <= 200; randomSeed++) {
        std::mt19937 random(randomSeed);
        auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        KnownRow rows[2];
        for (KnownRow& row : rows) {
            row.pixels.assign(WIDTH, 7);
            GdiRowSetUniform(&row.known, 7);
        }
        for (int step = 0; step < 300; step++) {
            KnownRow& row = rows[uniform(0, 1)];
            const KnownRow& other = &row == &rows[0] ? rows[1] : rows[0];
            int left = uniform(-4, WIDTH), right = left + uniform(0, 12);
            int from = std::max(left, 0), to = std::min(right, WIDTH);
            switch (uniform(0, 4)) {
            case 0:  // another colour written
                for (int x = from; x < to; x++) row.pixels[x] = (uint32_t)uniform(8, 9);
                GdiRowAddSpan(&row.known, from, to);
                break;
            case 1:  // the row's colour written
                if (!row.known.uniform) break;
                for (int x = from; x < to; x++) row.pixels[x] = row.known.color;
                GdiRowRemoveSpan(&row.known, from, to);
                break;
            case 2: {  // a copy from the other row, shifted
                int shift = uniform(-8, 8);
                from = std::max(from, shift);
                to = std::min(to, WIDTH + shift);
                if (from >= to) break;
                for (int x = from; x < to; x++) row.pixels[x] = other.pixels[x - shift];
                GdiRowAfterCopy(&row.known, &other.known, shift, from, to, WIDTH);
                break;
            }
            case 3:  // a copy of the whole other row
                row.pixels = other.pixels;
                GdiRowAfterCopy(&row.known, &other.known, 0, 0, WIDTH, WIDTH);
                break;
            default:  // a whole fill, now and then
                if (uniform(0, 3) != 0) break;
                row.pixels.assign(WIDTH, 7);
                GdiRowSetUniform(&row.known, 7);
            }
            for (const KnownRow& checked : rows) {
                std::string fault = KnowledgeFault(checked);
                ASSERT_EQ(fault, "") << "random seed " << randomSeed << ", step " << step;
            }
        }
    }
}
