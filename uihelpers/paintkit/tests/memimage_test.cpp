// Memory images: state geometry and stretching, colour fills, tiling,
// nine-part drawing, and the cache's keys and resets.
#include <Paintkit/IUI.h>
#include <Paintkit/MemImage.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

class MemImage : public ::testing::Test {
protected:
    void SetUp() override { IUI::Init(); }
    void TearDown() override {
        CMemImgMgr::GetInstance()->Clear();
        IUI::UnInit();
    }
};

// A white memory DC over a top-down 32-bit DIB.
struct Canvas {
    Canvas(int w, int h) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bmp);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

// An opaque bitmap painted column by column: column x gets cols[x % n].
void PaintColumns(Gdiplus::Bitmap& b, const std::vector<Gdiplus::Color>& cols) {
    for (UINT y = 0; y < b.GetHeight(); ++y) {
        for (UINT x = 0; x < b.GetWidth(); ++x) b.SetPixel(INT(x), INT(y), cols[x % cols.size()]);
    }
}

const Gdiplus::Color kR(255, 255, 0, 0), kG(255, 0, 255, 0), kB(255, 0, 0, 255), kK(255, 0, 0, 0);
constexpr COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), K = RGB(0, 0, 0),
                   W = RGB(255, 255, 255);

TEST_F(MemImage, StateGeometryAndStretching) {
    // Three 30 x 20 states: red, green, blue.
    Gdiplus::Bitmap strip(90, 20);
    for (int x = 0; x < 90; ++x) {
        for (int y = 0; y < 20; ++y) strip.SetPixel(x, y, x < 30 ? kR : x < 60 ? kG : kB);
    }
    struct Case {
        int count;
        SIZE size;
        int stateW, stateH, states;
        int probeX;  // a column of the rendered image that must be green
    } cases[] = {
        {3, {0, 0}, 30, 20, 3, 45},   // natural state size
        {3, {30, 20}, 30, 20, 3, 45}, // the natural size asked for: no stretching
        {3, {40, 20}, 40, 20, 3, 60}, // stretched: state 1 spans 40..79
        {0, {0, 0}, 90, 20, 1, 45},   // no count: one state of the whole bitmap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " size " << c.size.cx << "x" << c.size.cy);
        CMemImage img;
        ASSERT_NE(img.Create(&strip, 0, c.count, 1, c.size), 0);
        EXPECT_EQ(img.GetStateWidth(), c.stateW);
        EXPECT_EQ(img.GetStateHeight(), c.stateH);
        EXPECT_EQ(img.GetStateCount(), c.states);
        EXPECT_EQ(img.GetImageBitmap(), &strip);
        ASSERT_NE(img.GetSaveDC(), nullptr);
        EXPECT_EQ(GetPixel(img.GetSaveDC(), c.probeX, 10), G);
        EXPECT_EQ(GetPixel(img.GetSaveDC(), c.states * c.stateW - 1, 19), B) << "the last column is the last state's";
    }
}

TEST_F(MemImage, ColourFillOpaqueAndTranslucent) {
    CMemImage opaque;
    opaque.SetBkColor(0x0000FF, 255);
    ASSERT_NE(opaque.Create(nullptr, 0, 1, 1, SIZE{10, 10}), 0);
    Canvas c(10, 10);
    opaque.AlphaDraw(c.dc, RECT{0, 0, 10, 10}, 0, 0, -1, -1, 0);
    EXPECT_EQ(c.At(5, 5), R);

    CMemImage half;
    half.SetBkColor(0x0000FF, 128);
    ASSERT_NE(half.Create(nullptr, 0, 1, 1, SIZE{10, 10}), 0);
    Canvas d(10, 10);
    half.AlphaDraw(d.dc, RECT{0, 0, 10, 10}, 0, 0, -1, -1, 0);
    const COLORREF got = d.At(5, 5);
    EXPECT_EQ(GetRValue(got), 255);
    EXPECT_NEAR(GetGValue(got), 127, 2) << "half red over white";
    EXPECT_NEAR(GetBValue(got), 127, 2);
}

TEST_F(MemImage, BackgroundImageUnderEveryState) {
    CMemImage bk;
    bk.SetBkColor(0x00FF00, 255);
    ASSERT_NE(bk.Create(nullptr, 0, 1, 1, SIZE{6, 4}), 0);
    // A translucent overlay is drawn over the green background image.
    CMemImage img;
    img.SetBkImage(&bk);
    img.SetBkColor(0x0000FF, 0);
    ASSERT_NE(img.Create(nullptr, 0, 2, 1, SIZE{6, 4}), 0);
    EXPECT_EQ(GetPixel(img.GetSaveDC(), 2, 2), G);
    EXPECT_EQ(GetPixel(img.GetSaveDC(), 9, 2), G) << "the second state gets the background too";
}

TEST_F(MemImage, TilingRepeatsTheStateOrItsLastColumn) {
    // Two 4-wide states: R G B K, then K B G R.
    Gdiplus::Bitmap strip(8, 3);
    PaintColumns(strip, {kR, kG, kB, kK, kK, kB, kG, kR});
    CMemImage img;
    ASSERT_NE(img.Create(&strip, 0, 2, 1, SIZE{0, 0}), 0);

    struct Case {
        int state, x, width;
        std::vector<COLORREF> row;  // canvas row 1, columns 0..9
    } cases[] = {
        {0, 0, 10, {R, G, B, K, R, G, B, K, R, G}},
        {0, 2, 10, {B, K, B, K, B, K, B, K, B, K}},
        {0, 12, 10, {K, K, K, K, K, K, K, K, K, K}},  // past the edge: the last column
        {5, 0, 10, {K, B, G, R, K, B, G, R, K, B}},   // past the last state: the last state
        {0, 0, 0, {W, W, W, W, W, W, W, W, W, W}},    // an empty rectangle draws nothing
    };
    for (bool alpha : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (alpha ? "AlphaHorz" : "BltHorz") << " state " << c.state
                                            << " x " << c.x << " width " << c.width);
            Canvas canvas(10, 5);
            const RECT r{0, 0, c.width, 5};
            if (alpha)
                img.AlphaHorz(canvas.dc, r, c.state, c.x);
            else
                img.BltHorz(canvas.dc, r, c.state, c.x);
            for (int x = 0; x < 10; ++x) EXPECT_EQ(canvas.At(x, 1), c.row[size_t(x)]) << "column " << x;
            EXPECT_EQ(canvas.At(0, 4), W) << "height is the state's, not the rectangle's";
        }
    }
}

TEST_F(MemImage, VerticalTilingCentresANarrowRectangle) {
    // One 4 x 3 state: rows R, G, B; columns differ in the last row.
    Gdiplus::Bitmap strip(4, 3);
    for (int x = 0; x < 4; ++x) {
        strip.SetPixel(x, 0, kR);
        strip.SetPixel(x, 1, kG);
        strip.SetPixel(x, 2, x == 1 ? kK : kB);
    }
    CMemImage img;
    ASSERT_NE(img.Create(&strip, 0, 1, 1, SIZE{0, 0}), 0);
    Canvas canvas(4, 8);
    img.BltVert(canvas.dc, RECT{0, 0, 2, 8}, 0, 1);  // rows G, B repeated; source columns 1..2
    const COLORREF col0[] = {G, K, G, K, G, K, G, K};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(canvas.At(0, y), col0[y]) << "row " << y;
    EXPECT_EQ(canvas.At(1, 1), B);
    EXPECT_EQ(canvas.At(2, 1), W) << "no wider than the rectangle";
}

TEST_F(MemImage, NinePartDrawingKeepsCornersAndStretchesTheRest) {
    // A 6 x 6 state: a 2-pixel red border around a green centre.
    Gdiplus::Bitmap frame(6, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) frame.SetPixel(x, y, (x >= 2 && x < 4 && y >= 2 && y < 4) ? kG : kR);
    }
    CMemImage img;
    ASSERT_NE(img.Create(&frame, 2, 1, 1, SIZE{0, 0}), 0);
    Canvas canvas(14, 14);
    img.AlphaDraw(canvas.dc, RECT{1, 1, 13, 13}, 0, 0, -1, -1, 2);
    EXPECT_EQ(canvas.At(0, 0), W);
    for (POINT p : {POINT{1, 1}, POINT{12, 12}, POINT{2, 7}, POINT{7, 2}, POINT{12, 7}, POINT{7, 12}}) {
        EXPECT_EQ(canvas.At(p.x, p.y), R) << p.x << "," << p.y;
    }
    for (POINT p : {POINT{3, 3}, POINT{7, 7}, POINT{10, 10}}) EXPECT_EQ(canvas.At(p.x, p.y), G) << p.x << "," << p.y;
    EXPECT_EQ(canvas.At(13, 13), W);

    // Rendered at a larger size with the centre left out.
    CMemImage hollow;
    ASSERT_NE(hollow.Create(&frame, 2, 1, 0, SIZE{10, 10}), 0);
    EXPECT_EQ(GetPixel(hollow.GetSaveDC(), 1, 5), R);
    EXPECT_NE(GetPixel(hollow.GetSaveDC(), 5, 5), G);
}

TEST_F(MemImage, CreateFailsWithoutTheDrawingLibrary) {
    Gdiplus::Bitmap b(4, 4);
    IUI::UnInit();
    CMemImage img;
    EXPECT_EQ(img.Create(&b, 0, 1, 1, SIZE{0, 0}), 0);
    EXPECT_EQ(img.GetSaveDC(), nullptr);
    EXPECT_EQ(CMemImgMgr::GetInstance()->GetImage(&b, 0, 1, 1, SIZE{0, 0}), nullptr);
    IUI::Init();
    CMemImage empty;
    EXPECT_NE(empty.Create(nullptr, 0, 1, 1, SIZE{0, 5}), 0) << "an empty size succeeds";
    Canvas canvas(2, 2);
    empty.BltHorz(canvas.dc, RECT{0, 0, 2, 2}, 0, 0);
    EXPECT_EQ(canvas.At(0, 0), W);
    EXPECT_NE(CMemImgMgr::GetInstance()->GetImage(&b, 0, 1, 1, SIZE{0, 0}), nullptr)
        << "the failed call left no entry behind";
}

TEST_F(MemImage, CacheKeysAndResets) {
    CMemImgMgr* mgr = CMemImgMgr::GetInstance();
    Gdiplus::Bitmap a(8, 4), b(8, 4);
    PaintColumns(a, {kR});
    PaintColumns(b, {kR});
    CMemImage* first = mgr->GetImage(&a, 0, 2, 1, SIZE{0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mgr->GetImage(&a, 0, 2, 1, SIZE{0, 0}), first);
    EXPECT_EQ(mgr->GetImage(&a, 0, 4, 1, SIZE{0, 0}), first) << "the state count is not part of the key";
    EXPECT_EQ(mgr->GetImage(&a, 0, 2, 1, SIZE{4, 4}), first) << "the entry's own size matches";
    EXPECT_NE(mgr->GetImage(&a, 0, 2, 1, SIZE{6, 4}), first);
    EXPECT_NE(mgr->GetImage(&a, 1, 2, 1, SIZE{0, 0}), first);
    EXPECT_NE(mgr->GetImage(&a, 0, 2, 0, SIZE{0, 0}), first);
    EXPECT_NE(mgr->GetImage(&a, 0, 2, 1, SIZE{0, 0}, first), first);
    CMemImage* other = mgr->GetImage(&b, 0, 2, 1, SIZE{0, 0});
    ASSERT_NE(other, nullptr);

    // A reset renders the source again on next use; until then the old
    // rendering stands.
    PaintColumns(a, {kB});
    PaintColumns(b, {kB});
    EXPECT_EQ(GetPixel(mgr->GetImage(&a, 0, 2, 1, SIZE{0, 0})->GetSaveDC(), 1, 1), R);
    mgr->SetReset();
    CMemImage* again = mgr->GetImage(&a, 0, 2, 1, SIZE{0, 0});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetPixel(again->GetSaveDC(), 1, 1), B);

    // ClearReset drops the marked entries (b's) and keeps the rest.
    mgr->ClearReset();
    EXPECT_EQ(mgr->GetImage(&a, 0, 2, 1, SIZE{0, 0}), again);
    EXPECT_EQ(GetPixel(again->GetSaveDC(), 1, 1), B);
    CMemImage* fresh = mgr->GetImage(&b, 0, 2, 1, SIZE{0, 0});
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetPixel(fresh->GetSaveDC(), 1, 1), B) << "b's entry was dropped and rendered anew";
}

}  // namespace
