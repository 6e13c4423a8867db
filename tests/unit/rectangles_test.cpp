// The rectangle arithmetic that gdi32's damage and the display drivers' presents share: cutting
// to a surface without overflow, and the joining of rectangle lists, cheapest union first.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/backend/rectangles.h"

namespace {
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The list as a sorted vector, so that cases need not know where a join puts its union.
std::vector<RECT> Sorted(const RECT* rects, int count) {
    std::vector<RECT> sorted(rects, rects + count);
    std::sort(sorted.begin(), sorted.end(), [](const RECT& a, const RECT& b) {
        return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
    return sorted;
}

void ExpectList(const RECT* rects, int count, std::vector<RECT> expected) {
    std::vector<RECT> got = Sorted(rects, count);
    expected = Sorted(expected.data(), (int)expected.size());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_TRUE(Same(got[i], expected[i])) << "rectangle " << i << ": " << got[i].left << "," << got[i].top
                                               << "-" << got[i].right << "," << got[i].bottom;
    }
}
}  // namespace

TEST(Rectangles, ClipCutsToTheSurfaceAndNeverOverflows) {
    struct Case {
        RECT rect;
        bool left;
        RECT clipped;
    };
    const Case cases[] = {
        {{2, 3, 8, 9}, true, {2, 3, 8, 9}},
        {{-5, -5, 4, 4}, true, {0, 0, 4, 4}},
        {{6, 6, 50, 50}, true, {6, 6, 10, 10}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, true, {0, 0, 10, 10}},
        {{10, 0, 20, 5}, false, {}},   // beside the surface
        {{4, 4, 4, 8}, false, {}},     // empty
        {{8, 8, 2, 2}, false, {}},     // inverted
        {{INT_MAX, 0, INT_MIN, 5}, false, {}},
    };
    for (const Case& c : cases) {
        RECT clipped;
        ASSERT_EQ(RectClip(c.rect, 10, 10, &clipped), c.left) << c.rect.left << "," << c.rect.top;
        if (c.left) {
            EXPECT_TRUE(Same(clipped, c.clipped));
        }
    }
}

TEST(Rectangles, KeepAtMostJoinsThePairWhoseUnionAddsTheFewestPixels) {
    // Two neighbours far from a third: they join first; then all three.
    RECT rects[] = {{0, 0, 10, 10}, {100, 100, 110, 110}, {12, 0, 20, 10}};
    int count = 3;
    RectsKeepAtMost(rects, &count, 3);
    ExpectList(rects, count, {{0, 0, 10, 10}, {100, 100, 110, 110}, {12, 0, 20, 10}});
    RectsKeepAtMost(rects, &count, 2);
    ExpectList(rects, count, {{0, 0, 20, 10}, {100, 100, 110, 110}});
    RectsKeepAtMost(rects, &count, 1);
    ExpectList(rects, count, {{0, 0, 110, 110}});

    // Overlapping rectangles cost less than none at all: they join before touching ones.
    RECT overlapping[] = {{0, 0, 10, 10}, {20, 0, 30, 10}, {2, 0, 12, 10}, {30, 0, 40, 10}};
    count = 4;
    RectsKeepAtMost(overlapping, &count, 3);
    ExpectList(overlapping, count, {{0, 0, 12, 10}, {20, 0, 30, 10}, {30, 0, 40, 10}});
}

TEST(Rectangles, JoinWhereCheapJoinsUpToTheCostAndNoFurther) {
    // Each pair of rows 10 wide, a gap of one column between them: their union adds 10 pixels.
    struct Case {
        int64_t cost;
        int left;
    };
    const Case cases[] = {{9, 2}, {10, 1}, {-1, 2}};
    for (const Case& c : cases) {
        RECT rects[] = {{0, 0, 4, 10}, {5, 0, 9, 10}};
        int count = 2;
        RectsJoinWhereCheap(rects, &count, c.cost);
        EXPECT_EQ(count, c.left) << "cost " << c.cost;
    }
    // A chain joins link by link while each union stays cheap, and stops at the expensive one.
    RECT chain[] = {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {500, 500, 510, 510}};
    int count = 4;
    RectsJoinWhereCheap(chain, &count, 0);
    ExpectList(chain, count, {{0, 0, 30, 10}, {500, 500, 510, 510}});
}
