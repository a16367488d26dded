// Draw-output records, the builder and the drawing-line generators.
#include <Formulacore/IndexCalculator.h>
#include <Formulacore/VLDrawInfo.h>
#include <gtest/gtest.h>
#include <vltesting_formula/FormulaRun.h>

#include <cmath>

namespace {

using namespace VLDrawInfo;

TEST(DrawRecords, ColourPacking) {
    EXPECT_EQ(static_cast<unsigned>(GetColorByARGB(255, 1, 2, 3).value), 0xFF030201u);
    EXPECT_EQ(static_cast<unsigned>(MakeRGBVal(1, 2, 3)), 0xFF030201u);
    EXPECT_EQ(static_cast<unsigned>(MakeRGBAVal(1, 2, 3, 0)), 0x00030201u);
    EXPECT_EQ(GetAVal(static_cast<int>(0xFF000000u)), 255);
    EXPECT_EQ(GetRVal(0x1FF), 255);
    EXPECT_EQ(GetGVal(0x1FF), 1);
    EXPECT_EQ(GetDefaultColor(), (VLColor{0, static_cast<int>(0xFFFF8080u), true}));
    EXPECT_EQ(GetCurveFill(GetDefaultColor(), 1).width, 1.0f);
    EXPECT_EQ(GetRectangleFill(GetDefaultColor(), 1, 0).width, 0.0f);
    const TextDrawInfo t = GetText(GetDefaultColor(), 12, 17, "", 0);
    EXPECT_EQ(t.frameColor, (VLColor{0, 0, true}));
}

TEST(DrawRecords, BuilderIdsAndDrawOrder) {
    GraphDrawInfo g;
    DrawInfoBuilder b(&g);
    const int curve = b.AddCurve(GetCurve(GetDefaultColor(), 1, 1));
    EXPECT_EQ(curve, 10000000);
    EXPECT_TRUE(b.AddCurvePath(curve, {{1, 0}}, false, false));
    const int t0 = b.AddText(GetText(GetDefaultColor(), 12, 17, "", 0));
    b.AddText(GetText(GetDefaultColor(), 12, 17, "", 0));
    EXPECT_EQ(b.AddText(GetText(GetDefaultColor(), 12, 17, "", 0)), 50000002);
    EXPECT_TRUE(b.AddTextItem(t0, {1, 1}, "x", 0, {}));
    EXPECT_TRUE(b.AddCurvePath(curve, {{2, 1}}, false, false));
    EXPECT_FALSE(b.AddTextItem(50000005, {1, 1}, "x", 0, {}));
    EXPECT_FALSE(b.AddTextItem(t0, {1, 1}, "", 0, {}));
    EXPECT_FALSE(b.AddCurvePath(curve, {}, false, false));
    const int e = b.AddEllipse(GetElipseFrame(GetDefaultColor(), 1, 1));
    EXPECT_TRUE(b.AddCircle(e, 2, {10.0, 5.0f}));
    EXPECT_EQ(g.ellipses[0].shapes[0], (std::vector<VLPoint>{{10.0, 3.0f}, {10.0, 7.0f}}));
    const int x = b.AddCross(GetCross(GetDefaultColor(), 1, 1));
    const auto before = g.drawOrder.size();
    EXPECT_FALSE(b.AddCrossMark(x, {1, 1}, 0));
    EXPECT_EQ(g.drawOrder.size(), before);
    EXPECT_EQ(g.drawOrder, (std::vector<std::int64_t>{1000000000000000, 5000000000000000,
                                                      1000000000000001, 3000000000000000}));
    GraphDrawInfo copy = g;
    g = GraphDrawInfo{};
    EXPECT_EQ(copy.texts[0].items[0].text, "x");
}

struct Drawn {
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    vltest::TableDataSource source;
    GraphDrawInfoVec out;
    bool ok = false;
    Drawn(const std::string& formula, const std::vector<double>& close, int step = 0, int from = 0,
          int to = -1)
        : source(vltest::SourceFromClose(close)) {
        EXPECT_TRUE(parser->Compile(formula, {}, {})) << formula;
        calc->SetParser(parser);
        calc->SetDataSource(&source);
        EXPECT_TRUE(calc->Calculate(0, static_cast<int>(close.size()) - 1, false));
        EXPECT_TRUE(calc->PublishResult());
        ok = calc->GetDrawInfo(from, to < 0 ? static_cast<int>(close.size()) - 1 : to, step, {},
                               &out);
    }
    ~Drawn() {
        calc->FreeDrawInfo(&out);
        IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
        IndexObjCreator::ReleaseIndexParserObj(&parser);
    }
    const GraphDrawInfo& G(int i = 0) const {
        return out.GetGraphDrawInfo().at(static_cast<std::size_t>(i));
    }
};

TEST(DrawGenerators, CurveRunsAndSampling) {
    auto close = std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Drawn gap("a:if(c=5,drawnull,c)", close);
    ASSERT_TRUE(gap.ok);
    ASSERT_EQ(gap.G().curves.size(), 1u);
    ASSERT_EQ(gap.G().curves[0].paths.size(), 2u);
    EXPECT_EQ(gap.G().curves[0].paths[0].points.size(), 5u);
    EXPECT_EQ(gap.G().curves[0].paths[1].points.front().position, 6.0f);
    EXPECT_EQ(gap.G().curves[0].lineColor, GetDefaultColor());
    Drawn sampled("a:c,colorred", close, 1);
    const auto& pts = sampled.G().curves[0].paths[0].points;
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts[1].position, 2.0f);
    EXPECT_EQ(static_cast<unsigned>(sampled.G().curves[0].lineColor.value), 0xFF3D3DFFu);
}

TEST(DrawGenerators, ColorSticksSplitByDirection) {
    Drawn d("a:if(c>1,2,0-3),colorstick", {1, 2});
    ASSERT_TRUE(d.ok);
    const auto& g = d.G();
    // Records: line rectangle, rise curve, fall curve, polyline, sticks, three bar rectangles.
    ASSERT_EQ(g.curves.size(), 4u);
    ASSERT_EQ(g.curves[0].paths.size(), 1u);
    ASSERT_EQ(g.curves[1].paths.size(), 1u);
    EXPECT_EQ(g.curves[0].paths[0].points, (std::vector<VLPoint>{{2, 1}, {0, 1}}));
    EXPECT_EQ(g.curves[1].paths[0].points, (std::vector<VLPoint>{{0, 0}, {-3, 0}}));
}

TEST(DrawGenerators, CandlesSticksTextsLines) {
    Drawn k("drawkline(c+2,c-2,c-3,c)", {12});
    ASSERT_TRUE(k.ok);
    ASSERT_EQ(k.G().rectangles.size(), 2u);
    ASSERT_EQ(k.G().rectangles[1].rects.size(), 1u);  // hollow rising candle
    EXPECT_EQ(k.G().rectangles[1].rects[0].first, (VLPoint{12, -0.35f}));
    EXPECT_EQ(k.G().rectangles[1].rects[0].second, (VLPoint{10, 0.35f}));

    Drawn s("stickline(1,c,0,0,0-1)", {5});
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.G().rectangles[1].rects.size(), 1u);  // dashed frame
    EXPECT_EQ(s.G().rectangles[1].rects[0].first, (VLPoint{5, -0.5f}));

    Drawn icon("drawicon(c>1,c,7.9),linethick3", {1, 2});
    ASSERT_TRUE(icon.ok);
    EXPECT_EQ(icon.G().icons[0].iconId, 3);  // the line width
    ASSERT_EQ(icon.G().icons[0].icons.size(), 1u);
    EXPECT_EQ(icon.G().icons[0].icons[0].param, 7);

    Drawn n("drawnumber(1,c,c)", {3.25, 7});
    ASSERT_TRUE(n.ok);
    ASSERT_EQ(n.G().texts[0].items.size(), 2u);
    EXPECT_EQ(n.G().texts[0].items[0].text, "3.25");
    EXPECT_EQ(n.G().texts[0].items[1].text, "7");
    EXPECT_EQ(n.G().texts[0].fontSize, 10.0f);

    Drawn t("drawtext(c>1,c,'up')", {1, 2});
    ASSERT_EQ(t.G().texts[0].items.size(), 1u);
    EXPECT_EQ(t.G().texts[0].items[0].text, "UP");
    EXPECT_EQ(t.G().texts[0].items[0].anchor, (VLPoint{2, 1}));

    Drawn ext("drawline(c=1,c,c=3,c,2)", {1, 2, 3});
    ASSERT_TRUE(ext.ok);
    EXPECT_TRUE(ext.out.GetGraphDrawInfo().empty());
    Drawn ray("drawline(c=1,c,c=3,c,1)", {1, 2, 3});
    ASSERT_EQ(ray.G().curves[0].paths.size(), 1u);
    EXPECT_TRUE(ray.G().curves[0].paths[0].extendAfter);
    EXPECT_EQ(ray.G().curves[0].paths[0].points, (std::vector<VLPoint>{{1, 0}, {3, 2}}));
}

TEST(DrawGenerators, PolylineInterpolatesBetweenConditions) {
    std::vector<double> close = {0, 0, 10, 0, 0, 0, 18, 0};
    Drawn d("ployline(c>0,c)", close);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.G().curves[0].paths.size(), 1u);
    EXPECT_EQ(d.G().curves[0].paths[0].points,
              (std::vector<VLPoint>{{10, 2}, {12, 3}, {14, 4}, {16, 5}, {18, 6}}));
}

TEST(DrawGenerators, MinMaxSkipsHiddenTextBars) {
    std::vector<double> close = {1, 50, 3};
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    ASSERT_TRUE(parser->Compile("drawtext(c<10,c,'x')", {}, {}));
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    auto source = vltest::SourceFromClose(close);
    calc->SetParser(parser);
    calc->SetDataSource(&source);
    ASSERT_TRUE(calc->Calculate(0, 2, false));
    double mn = 0, mx = 0;
    EXPECT_TRUE(calc->GetMinMax(0, 2, {}, &mn, &mx));
    EXPECT_EQ(mn, 1);
    EXPECT_EQ(mx, 3);  // bar 1's condition is 0: its price does not count
    IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
    IndexObjCreator::ReleaseIndexParserObj(&parser);
}

TEST(DrawGenerators, MacdKdjCrossFormulaEndToEnd) {
    std::vector<double> close(300);
    for (int i = 0; i < 300; ++i) close[i] = 20 + 5 * std::sin(i / 9.0) + i * 0.02;
    const char* formula =
        "dif:ema(c,12)-ema(c,26);dea:ema(dif,9);macd:(dif-dea)*2,colorstick;"
        "rsv:=(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;k:sma(rsv,3,1);d:sma(k,3,1);j:3*k-2*d;"
        "drawtext(cross(dif,dea),dea,'golden');drawtext(cross(k,d),d,'kd')";
    Drawn d(formula, close);
    ASSERT_TRUE(d.ok);
    // dif, dea, macd, k, d, j and the two texts.
    EXPECT_EQ(d.out.GetGraphDrawInfo().size(), 8u);
    const auto& golden = d.G(6).texts[0].items;
    EXPECT_FALSE(golden.empty());
    for (const auto& item : golden) EXPECT_EQ(item.text, "GOLDEN");
}

}  // namespace

namespace {

TEST(DrawGenerators, BandSplitsAtTheCrossing) {
    // First line 4, 2; second line 2, 4: they cross half way between the bars.
    Drawn d("drawband(if(c=1,4,2),rgb(255,0,0),if(c=1,2,4),rgb(0,0,255))", {1, 2});
    ASSERT_TRUE(d.ok);
    const auto& g = d.G();
    ASSERT_EQ(g.curves.size(), 2u);  // one fill per colour
    EXPECT_EQ(static_cast<unsigned>(g.curves[0].fillColor.value), 0xFF0000FFu);
    EXPECT_EQ(static_cast<unsigned>(g.curves[1].fillColor.value), 0xFFFF0000u);
    ASSERT_EQ(g.curves[0].paths.size(), 1u);
    const auto& first = g.curves[0].paths[0].points;
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[1], (VLPoint{3, 0.5f}));  // the crossing closes the first region
    EXPECT_EQ(g.curves[1].paths[0].points.front(), (VLPoint{3, 0.5f}));
}

TEST(DrawGenerators, FillRegionRunsBetweenOutlines) {
    Drawn d("fillrgn(c+1,c-1,c>1)", {1, 2, 2, 1});
    ASSERT_TRUE(d.ok);
    const auto& paths = d.G().curves[0].paths;
    ASSERT_EQ(paths.size(), 1u);  // bars 1 and 2
    const auto& poly = paths[0].points;
    ASSERT_EQ(poly.size(), 8u);
    EXPECT_EQ(poly[0], (VLPoint{2.5, 0.5f}));  // outline point before the run
    EXPECT_EQ(poly[3], (VLPoint{2.5, 2.5f}));  // outline point after it
    EXPECT_EQ(poly[4], (VLPoint{0.5, 2.5f}));  // the second price backwards
}

TEST(DrawGenerators, CircleStylesAndSarColours) {
    Drawn circles("a:c,circledot", {1, 2});
    ASSERT_TRUE(circles.ok);
    EXPECT_EQ(circles.G().ellipses[0].shapes.size(), 2u);  // the large-radius frame
    Drawn crosses("a:c,crossdot", {1, 2});
    EXPECT_EQ(crosses.G().crosses[0].marks.size(), 2u);
    EXPECT_NEAR(crosses.G().crosses[0].marks[0].size, 0.18f, 1e-6);

    // A SAR dot at or above the high is a falling dot; the turn from rising
    // dots is drawn in the level colour.
    Drawn sar("a:if(c>10,h,l),sarline", {10, 10, 11, 11});
    ASSERT_TRUE(sar.ok);
    const auto& e = sar.G().ellipses;
    ASSERT_EQ(e.size(), 5u);  // frame, fill, then the rise, fall and level frames
    EXPECT_EQ(e[2].shapes.size(), 2u);
    EXPECT_EQ(e[3].shapes.size(), 1u);
    EXPECT_EQ(e[4].shapes.size(), 1u);
    EXPECT_FLOAT_EQ(e[4].shapes[0][0].position, 2 - 0.18f);
}

TEST(DrawGenerators, VolumeSticksFollowTheBarDirection) {
    // Closes 10, 12, 11: rise, rise, fall.
    Drawn d("a:v,volstick", {10, 12, 11});
    ASSERT_TRUE(d.ok);
    const auto& g = d.G();
    ASSERT_EQ(g.rectangles.size(), 4u);
    EXPECT_EQ(g.rectangles[1].rects.size(), 2u);  // rise
    EXPECT_EQ(g.rectangles[2].rects.size(), 1u);  // fall
    EXPECT_EQ(g.rectangles[1].rectType, 1);
}

}  // namespace
