#include <Paintkit/Paintkit_Geometry.h>
#include <gtest/gtest.h>

namespace {

TEST(PaintkitGeometry, RectanglesFollowWindowsEdgeRulesWithoutNormalising) {
    EXPECT_TRUE(Paintkit_Rect(10, 10, 10, 30).IsEmpty());
    EXPECT_FALSE(Paintkit_Rect(10, 10, 10, 30).IsNull());
    EXPECT_TRUE(Paintkit_Rect().IsEmpty() && Paintkit_Rect().IsNull());
    Paintkit_Rect r(0, 0, 10, 10);
    EXPECT_FALSE(r.PtInRect(10, 5));
    EXPECT_TRUE(r.PtInRect(0, 0));
    EXPECT_TRUE(Paintkit_Rect(5, 5, 1, 1).IsEmpty()) << "inverted rectangles are empty";

    Paintkit_Rect grown(3, 4, 20, 30);
    grown.InflateRect(1, 2, 3, 4);
    EXPECT_EQ(grown, (RECT{2, 2, 23, 34}));
    grown.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(grown, (RECT{3, 4, 20, 30}));

    Paintkit_Rect inverted(10, 10, 4, 2);
    inverted.MoveTo(100, 200);
    EXPECT_EQ(inverted.Width(), -6);
    EXPECT_EQ(inverted.Height(), -8);
    EXPECT_EQ(inverted, (RECT{100, 200, 94, 192}));

    Paintkit_Rect fromSize(POINT{1, 2}, SIZE{3, 4});
    EXPECT_EQ(fromSize, (RECT{1, 2, 4, 6}));
    fromSize.InflateSize(1, 1);
    EXPECT_EQ(fromSize, (RECT{1, 2, 5, 7}));
    fromSize.Move(-1, -2);
    EXPECT_EQ(fromSize, (RECT{0, 0, 4, 5}));
    EXPECT_EQ(fromSize.Size(), (SIZE{4, 5}));

    // Sums wrap as 32-bit integers.
    Paintkit_Rect edge(0x7FFFFFFF, 0, 0x7FFFFFFF, 0);
    edge.Move(1, 0);
    EXPECT_EQ(edge.left, static_cast<LONG>(0x80000000u));
}

TEST(PaintkitGeometry, SizesAndPoints) {
    EXPECT_FALSE(Paintkit_Size(-3, 4).IsEmpty());
    EXPECT_TRUE(Paintkit_Size(0, 4).IsEmpty());
    const Paintkit_Size a(3, 4);
    EXPECT_EQ(a + (SIZE{1, 1}), (SIZE{4, 5}));
    EXPECT_EQ(a - (SIZE{5, 1}), (SIZE{-2, 3}));
    EXPECT_EQ(a, (SIZE{3, 4})) << "the operators leave the object alone";
    Paintkit_Point p(1, 2);
    p.Move(2, 3);
    EXPECT_EQ(p, (POINT{3, 5}));
    p.Reset();
    EXPECT_EQ(p, (POINT{0, 0}));
}

}  // namespace
