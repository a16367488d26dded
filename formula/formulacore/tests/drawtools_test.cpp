// Drawing tools on a linear fake axis: placing, dragging, and each family's
// geometry and labels.
#include <Formulacore/VLGraphShape.h>
#include <gtest/gtest.h>
#include <vltesting_formula/LinearAxisTransform.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace VLDrawInfo;

struct Tool {
    vltest::LinearAxisTransform axis;
    IVLGraphShapeBase* shape;
    explicit Tool(VL_GRAPH_TYPE type) : shape(VLGraphInterface::CreateGraphShape(type)) {
        shape->SetAxisTransform(&axis);
    }
    ~Tool() { VLGraphInterface::ReleaseGraphShape(shape); }
    // Clicks at a data point.
    bool Click(double value, double position) {
        return shape->OnMouseDown(axis.X(position), axis.Y(value));
    }
    bool Move(double value, double position) {
        return shape->OnMouseMove(axis.X(position), axis.Y(value));
    }
    void Set(std::vector<VLGraphPoint> pts) { shape->SetPoints(pts); }
    const std::vector<GraphDrawInfo>& Draw() { return shape->GetDrawInfo(); }
};

VLGraphPoint P(double value, float position) {
    return {value, position, 0};
}

TEST(DrawTools, FactoryAndDefaults) {
    Tool unknown(10);
    EXPECT_EQ(unknown.shape->GetType(), 1);
    EXPECT_EQ(unknown.shape->GetPointCount(), 2);
    EXPECT_EQ(unknown.shape->GetLineColor(), (VLColor{1, 0, false}));
    EXPECT_EQ(unknown.shape->GetSecondColor(), (VLColor{4, 0, false}));
    EXPECT_EQ(unknown.shape->GetSelected(), -1);
    unknown.shape->SetLineStyle(2);
    EXPECT_EQ(unknown.shape->GetPenStyle(), 3);
    unknown.shape->SetLineStyle(9);
    EXPECT_EQ(unknown.shape->GetPenStyle(), 1);
    Tool marker(1010);
    EXPECT_EQ(marker.shape->GetLineColor(), GetEmptyColor());
    EXPECT_EQ(marker.shape->GetFontSize(), 12);
}

TEST(DrawTools, PlacingDrawsToThePendingPoint) {
    Tool seg(1);
    EXPECT_FALSE(seg.Click(50, 10));
    EXPECT_TRUE(seg.Move(60, 20));
    const auto& g = seg.Draw();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].curves[0].paths.size(), 1u);
    const auto& pts = g[0].curves[0].paths[0].points;
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_NEAR(pts[0].value, 50, 1e-9);
    EXPECT_NEAR(pts[1].position, 20, 1e-4);
    EXPECT_TRUE(seg.Click(60, 20));
    std::vector<VLGraphPoint> anchors;
    seg.shape->GetPoints(&anchors);
    EXPECT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0].time, 1700000000 + 10 * 86400);

    Tool level(2);
    level.Click(50, 10);
    level.Move(70, 20);
    EXPECT_NEAR(level.Draw()[0].curves[0].paths[0].points[1].value, 50, 1e-9);
}

TEST(DrawTools, FailedConversionsDoNotAdvance) {
    Tool seg(1);
    seg.axis.failAll = true;
    EXPECT_FALSE(seg.Click(50, 10));
    EXPECT_FALSE(seg.Move(50, 10));
    std::vector<VLGraphPoint> anchors;
    seg.shape->GetPoints(&anchors);
    EXPECT_TRUE(anchors.empty());
    EXPECT_TRUE(seg.Draw().empty());
}

TEST(DrawTools, HitTestAndDrag) {
    Tool seg(1);
    seg.Set({P(50, 10), P(60, 20)});
    int index = -2;
    EXPECT_TRUE(seg.shape->HitTestPoint(seg.axis.X(10) + 4.9f, seg.axis.Y(50), &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(seg.shape->HitTestPoint(seg.axis.X(10) + 5.0f, seg.axis.Y(50), &index));
    EXPECT_EQ(index, -1);
    // Dragging the whole tool so that an anchor would leave the series moves nothing.
    EXPECT_FALSE(seg.shape->OnDrag(0, 0, -150, 0));
    std::vector<VLGraphPoint> anchors;
    seg.shape->GetPoints(&anchors);
    EXPECT_FLOAT_EQ(anchors[0].position, 10);
    EXPECT_TRUE(seg.shape->OnDrag(0, 0, 20, 0));
    seg.shape->GetPoints(&anchors);
    EXPECT_NEAR(anchors[0].position, 12, 1e-4);
    // Select anchor 1 and drag it.
    EXPECT_TRUE(seg.shape->OnMouseDown(seg.axis.X(22), seg.axis.Y(60)));
    EXPECT_EQ(seg.shape->GetSelected(), 1);
    EXPECT_TRUE(seg.shape->OnDrag(0, 0, seg.axis.X(30), seg.axis.Y(40)));
    seg.shape->GetPoints(&anchors);
    EXPECT_NEAR(anchors[1].value, 40, 1e-4);
}

TEST(DrawTools, UnplacedAnchorsAndNaNDrawNothingHarmful) {
    Tool seg(1);
    seg.Set({P(50, -1), P(60, 20)});
    EXPECT_TRUE(seg.Draw().empty());
    Tool nan(21);
    nan.Set({P(std::nan(""), 1), P(60, 20)});
    EXPECT_EQ(nan.Draw().size(), 1u);  // drawn as given; the chart decides what a NaN paints
    Tool ellipse(24);
    ellipse.Set({P(std::nan(""), 1), P(60, 20), P(70, 3)});
    EXPECT_EQ(ellipse.Draw().size(), 1u);
}

TEST(DrawTools, LineFamilies) {
    Tool ray(4);
    ray.Set({P(50, 20), P(60, 10)});  // right to left
    const auto& r = ray.Draw()[0].curves[0].paths[0];
    EXPECT_FALSE(r.extendBefore);
    EXPECT_TRUE(r.extendAfter);

    Tool straight(9);
    straight.Set({P(50, 20)});
    const auto& h = straight.Draw()[0].curves[0].paths[0];
    EXPECT_TRUE(h.extendBefore && h.extendAfter);
    EXPECT_EQ(h.points[1].value, 50);
    EXPECT_EQ(h.points[1].position, 21);
}

TEST(DrawTools, ParallelChannelAndPeriods) {
    Tool parallel(6);
    parallel.Set({P(50, 10), P(60, 20), P(40, 30)});
    const auto& pp = parallel.Draw()[0].curves[0].paths;
    ASSERT_EQ(pp.size(), 2u);
    EXPECT_NEAR(pp[1].points[1].value, 30, 1e-4);  // D: the step from C repeats B to A
    EXPECT_NEAR(pp[1].points[1].position, 20, 1e-4);

    Tool channel(8);
    channel.Set({P(50, 10), P(60, 20), P(40, 30)});
    const auto& cp = channel.Draw()[0].curves[0].paths;
    ASSERT_EQ(cp.size(), 3u);
    EXPECT_NEAR(cp[2].points[0].value, 10, 1e-4);  // A' reflects A in D
    EXPECT_NEAR(cp[2].points[0].position, 30, 1e-4);

    Tool periods(7);
    periods.Set({P(50, 10.4f), P(50, 12.6f)});
    const auto& lines = periods.Draw()[0].curves[0].paths;
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_FLOAT_EQ(lines[1].points[0].position, 13);
    EXPECT_FLOAT_EQ(lines[19].points[0].position, 10 + 19 * 3);
}

TEST(DrawTools, Shapes) {
    Tool a(21), b(21);
    a.Set({P(10, 2), P(20, 8)});
    b.Set({P(20, 8), P(10, 2)});
    auto corners = [](const GraphDrawInfo& g) {
        std::vector<std::pair<double, float>> v;
        for (const auto& p : g.curves[0].paths[0].points) v.push_back({p.value, p.position});
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    EXPECT_EQ(corners(a.Draw()[0]), corners(b.Draw()[0]));

    Tool ellipse(24);
    ellipse.Set({P(50, 10), P(70, 20), P(80, 2)});
    std::vector<VLGraphPoint> anchors;
    ellipse.shape->GetPoints(&anchors);
    EXPECT_FLOAT_EQ(anchors[2].position, 15);
    EXPECT_EQ(anchors[1].value, 50);
    EXPECT_EQ(ellipse.Draw()[0].ellipses[0].shapes[0].size(), 3u);
}

TEST(DrawTools, FibonacciAndGolden) {
    Tool zone(65);
    zone.Set({P(50, 10), P(60, 10)});
    const auto& z = zone.Draw()[0];
    EXPECT_EQ(z.curves[0].paths.size(), 1u);
    EXPECT_TRUE(z.texts[0].items.empty());

    Tool golden(66);
    golden.Set({P(50, 10), P(60, 20)});
    const auto& g = golden.Draw()[0];
    EXPECT_EQ(g.curves[0].paths.size(), 2u);   // levels 0 and 1
    EXPECT_EQ(g.curves[1].paths.size(), 10u);  // the others, dashed
    ASSERT_EQ(g.texts[0].items.size(), 12u);
    EXPECT_EQ(g.texts[0].items[0].text, "50");  // the 0 level: price only
    EXPECT_EQ(g.texts[0].items[1].text, "23.6% 52.36");

    stGoldenSectionSettings s;
    s.SetExtendDirection(7);
    golden.shape->SetToolSettings(&s);
    EXPECT_TRUE(golden.Draw().empty());
    stGoldenSectionSettings back;
    golden.shape->GetToolSettings(&back);
    EXPECT_EQ(back.GetExtendDirection(), 7);
}

TEST(DrawTools, Patterns) {
    Tool abcd(45);
    abcd.Set({P(10, 1), P(20, 2), P(15, 3)});
    abcd.shape->OnMouseMove(-100, -100);
    const auto& g3 = abcd.Draw()[0];
    // Three anchors and the (unmoved) pending point at bar 0: four draw points.
    EXPECT_GE(g3.texts[0].items.size(), 3u);

    Tool abc(45);
    abc.Set({P(10, 1), P(20, 2), P(15, 3), P(25, 4)});
    const auto& g4 = abc.Draw()[0];
    ASSERT_EQ(g4.texts[0].items.size(), 6u);  // A, B, C, ratio, D, ratio
    EXPECT_EQ(g4.texts[0].items[3].text, "0.5");
    EXPECT_EQ(g4.curves[1].paths.size(), 2u);

    Tool tri(47);
    tri.Set({P(10, 1), P(20, 2), P(20, 3), P(30, 4)});  // parallel trend lines
    EXPECT_TRUE(tri.Draw().empty());
}

TEST(DrawTools, RangeLabels) {
    Tool price(81);
    price.Set({P(10, 5), P(11.5, 8)});
    const auto& up = price.Draw()[0].texts[0];
    EXPECT_EQ(up.items[0].text, "1.500(15.00%)");
    EXPECT_EQ(up.align, 34);
    Tool down(81);
    down.Set({P(11.5, 5), P(10, 8)});
    EXPECT_EQ(down.Draw()[0].texts[0].items[0].text, "-1.500(-13.04%)");
    EXPECT_EQ(down.Draw()[0].texts[0].align, 10);

    Tool date(80);
    date.Set({P(10, 5), P(10, 17)});
    EXPECT_EQ(date.Draw()[0].texts[0].items[0].text, "12bars,12d");
    Tool minute(80);
    minute.axis.secondsPerBar = 5;
    minute.Set({P(10, 5), P(10, 8)});
    EXPECT_EQ(minute.Draw()[0].texts[0].items[0].text, "3bars,");
}

TEST(DrawTools, Arrows) {
    Tool rise(101);
    EXPECT_TRUE(rise.Click(50, 10));
    const auto& shaft = rise.Draw()[0].curves[0].paths[0].points;
    EXPECT_GT(shaft[1].value, shaft[0].value);  // points up from the click
    Tool drop(102);
    EXPECT_TRUE(drop.Click(50, 10));
    const auto& d = drop.Draw()[0].curves[0].paths[0].points;
    EXPECT_NEAR(d[1].value, 50, 1e-9);  // points down onto the click
    EXPECT_EQ(drop.Draw()[0].curves[0].paths.size(), 3u);
}

TEST(DrawTools, Markers) {
    Tool priceMarker(1010);
    priceMarker.shape->SetTextColor(GetColorByValue(1));
    EXPECT_TRUE(priceMarker.Click(12.3456, 10));
    EXPECT_EQ(priceMarker.shape->GetLabelText(), "12.346");
    std::vector<VLGraphPoint> anchors;
    priceMarker.shape->GetPoints(&anchors);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_NEAR(priceMarker.axis.Y(anchors[1].value), priceMarker.axis.Y(12.3456) - 30,
                1e-3);  // near the bottom
    const auto& item = priceMarker.Draw()[0].texts[0].items[0];
    EXPECT_EQ(item.linked, 1);
    EXPECT_FLOAT_EQ(item.linkPoint.position, 10);

    Tool high(1010);
    high.Click(90, 10);
    high.shape->GetPoints(&anchors);
    EXPECT_NEAR(high.axis.Y(anchors[1].value), high.axis.Y(90) + 30, 1e-3);
    Tool noWidth(1010);
    noWidth.axis.reportBarWidth = false;
    noWidth.Click(90, 10);
    noWidth.shape->GetPoints(&anchors);
    EXPECT_FLOAT_EQ(anchors[1].position, 15);

    Tool text(1000);
    EXPECT_TRUE(text.Click(50, 10));
    EXPECT_TRUE(text.Draw().empty());  // no text yet
    text.shape->SetLabelText("note");
    text.shape->SetBoxWidth(100);
    text.shape->GetPoints(&anchors);
    text.Set(anchors);
    text.shape->GetPoints(&anchors);
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(text.Draw().size(), 1u);
    // Dragging the box edge never makes it narrower than 40 pixels.
    ASSERT_TRUE(
        text.shape->OnMouseDown(text.axis.X(anchors[2].position), text.axis.Y(anchors[2].value)));
    EXPECT_EQ(text.shape->GetSelected(), 2);
    EXPECT_TRUE(text.shape->OnDrag(0, 0, text.axis.X(anchors[1].position) + 3,
                                   text.axis.Y(anchors[2].value)));
    EXPECT_EQ(text.shape->GetBoxWidth(), 40);
}

TEST(DrawTools, AngleSnapTurnsToFortyFiveDegrees) {
    Tool seg(1);
    seg.shape->SetSnapAngle(true);
    seg.Click(50, 10);
    seg.Move(50 - 25 * 1.1, 20);  // slightly steeper than 45 degrees in pixels
    const auto& pts = seg.Draw()[0].curves[0].paths[0].points;
    const float dx = seg.axis.X(pts[1].position) - seg.axis.X(pts[0].position);
    const float dy = seg.axis.Y(pts[1].value) - seg.axis.Y(pts[0].value);
    EXPECT_NEAR(std::fabs(dx), std::fabs(dy), 1e-2);
}

}  // namespace
