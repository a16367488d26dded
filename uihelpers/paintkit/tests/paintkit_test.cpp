// Pools stay warm, fonts follow the pool's rules, skin cells and frames land
// where they should, and text lines up in its rectangle.
#include <Bedrock/OMSystem.h>
#include <Paintkit/IUI.h>
#include <Paintkit/Manager/IMgr.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class Paintkit : public ::testing::Test {
protected:
    void SetUp() override { IUI::Init(); }
    void TearDown() override {
        IUI::UnInit();
        OM::EnableAppZoom(false);
        OM::SetAppZoomX(1.0);
    }
};

AFont Font(const char16_t* face, float size, int style = 0, bool smooth = false) {
    AFont f{};
    for (int i = 0; face[i]; ++i) f.szFaceName[i] = face[i];
    f.fSize = size;
    f.nStyle = style;
    f.bSmooth = smooth;
    return f;
}

// A memory DC over a top-down 32-bit DIB, white to start with.
struct Canvas {
    Canvas(int w, int h) : w(w), h(h) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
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
    int w, h;
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
};

// A skin strip: `cols` cells of w x h side by side, cell i painted in
// colours[i]; the bitmap and its premultiplied DC, as the skin manager
// hands them out.
struct Strip {
    Strip(int cols, int w, int h, const std::vector<uint32_t>& colours)
        : canvas(cols * w, h), bitmap(cols * w, h) {
        for (int c = 0; c < cols; ++c) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) Set(c * w + x, y, colours[static_cast<size_t>(c)]);
            }
        }
    }
    void Set(int x, int y, uint32_t premultiplied) {
        canvas.bits[y * canvas.w + x] = premultiplied;
        const uint32_t a = premultiplied >> 24;
        auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, c * 255 / a) : 0; };
        bitmap.SetPixel(x, y, Gdiplus::Color(BYTE(a), BYTE(un((premultiplied >> 16) & 0xFF)),
                                             BYTE(un((premultiplied >> 8) & 0xFF)), BYTE(un(premultiplied & 0xFF))));
    }
    ImgInfo Info(int cols, int col) {
        return ImgInfo{&bitmap, canvas.dc, 0, 1, 0, cols, col};
    }
    Canvas canvas;
    Gdiplus::Bitmap bitmap;
};

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

TEST_F(Paintkit, PoolsStayWarmAndClearsMakeNewObjects) {
    const int pens = plat::LiveGdiObjectsForTesting(OBJ_PEN);
    const int brushes = plat::LiveGdiObjectsForTesting(OBJ_BRUSH);
    HPEN pen = IUI::GetPen_GDI_Solid(RGB(1, 2, 3));
    ASSERT_NE(pen, nullptr);
    HBRUSH brush = IUI::GetBrush_GDI_Solid(RGB(1, 2, 3));
    Canvas c(4, 4);
    for (int paint = 0; paint < 50; ++paint) {
        EXPECT_EQ(IUI::GetPen_GDI_Solid(RGB(1, 2, 3)), pen);
        EXPECT_EQ(IUI::GetBrush_GDI_Solid(RGB(1, 2, 3)), brush);
        IUI::FillRect(c.dc, RECT{0, 0, 2, 2}, RGB(paint % 3, 0, 0));
        IUI::GetFont_GDI(Font(u"Arial", 9));
    }
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_PEN), pens + 1);
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_BRUSH), brushes + 4) << "one per colour used";

    const Gdiplus::Brush* opaque = IUI::GetBrush_GDIPlus_Solid(Gdiplus::Color(255, 10, 20, 30));
    const Gdiplus::Brush* half = IUI::GetBrush_GDIPlus_Solid(Gdiplus::Color(128, 10, 20, 30));
    EXPECT_NE(opaque, half);
    const Gdiplus::StringFormat* plain =
        IUI::GetStrFormat(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear, 0);
    const Gdiplus::StringFormat* noWrap =
        IUI::GetStrFormat(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear, 0x1000);
    EXPECT_NE(plain, noWrap);
    EXPECT_EQ(plain->GetFormatFlags(), 0);
    EXPECT_EQ(IUI::GetStrFormat(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear, 0), plain);

    IUI::ClearPenPool();
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_PEN), pens);
    EXPECT_NE(IUI::GetPen_GDI_Solid(RGB(1, 2, 3)), nullptr);

    HDC base = IUI::GetBaseDC();
    ASSERT_NE(base, nullptr);
    IUI::Init();
    EXPECT_EQ(IUI::GetBaseDC(), base) << "a second Init makes nothing new";
    IUI::UnInit();
    EXPECT_EQ(IUI::GetBaseDC(), nullptr);
    EXPECT_EQ(IUI::GetPen_GDI_Solid(RGB(1, 2, 3)), nullptr) << "refused after UnInit";
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_PEN), pens - 0) << "UnInit freed the pool";
    IUI::Init();
    EXPECT_NE(IUI::GetBaseDC(), nullptr);
}

TEST_F(Paintkit, FontsResolveDefaultFacesHeightsAndZoom) {
    // The stock GUI font is SimSun here: Latin default Arial, GDI+ default SimSun.
    WCHAR name[64];
    IUI::GetDefFontName_EN(name);
    EXPECT_EQ(std::u16string(name), u"Arial");
    IUI::GetDefFontName_ZH(name);
    EXPECT_EQ(std::u16string(name), u"SimSun");

    struct Case {
        float size;
        bool zoom;
        double factor;
        LONG height;
        float plusSize;
    };
    for (Case c : {Case{9.0f, false, 1.0, -12, 9.0f}, Case{10.5f, false, 1.0, -13, 10.5f},
                   Case{9.0f, true, 1.5, -17, 13.5f}}) {
        OM::EnableAppZoom(c.zoom);
        OM::SetAppZoomX(c.factor);
        IMgr_Font::Clear();
        LOGFONTW lf{};
        HFONT f = IUI::GetFont_GDI(Font(u"", c.size));
        ASSERT_EQ(GetObjectW(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_EQ(lf.lfHeight, c.height) << c.size;
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"Arial");
        const Gdiplus::Font* pf = IUI::GetFont_GDIPlus(Font(u"", c.size));
        ASSERT_NE(pf, nullptr);
        EXPECT_FLOAT_EQ(pf->GetSize(), c.plusSize);
        EXPECT_EQ(pf->family(), u"SimSun");
    }
    OM::EnableAppZoom(false);
    LOGFONTW lf{};
    GetObjectW(IUI::GetFont_GDI(Font(u"", 9.0f)), sizeof lf, &lf);
    EXPECT_EQ(lf.lfQuality, NONANTIALIASED_QUALITY);
    HFONT smooth = IUI::GetFont_GDI(Font(u"", 9.0f, 0, true));
    EXPECT_NE(smooth, IUI::GetFont_GDI(Font(u"", 9.0f)));
    GetObjectW(smooth, sizeof lf, &lf);
    EXPECT_EQ(lf.lfQuality, DEFAULT_QUALITY);
    GetObjectW(IUI::GetFont_GDI(Font(u"Arial", 9.0f, 5)), sizeof lf, &lf);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(IUI::GetFont_GDI(Font(u"", 9.0f)), IUI::GetFont_GDI(Font(u"Arial", 9.0f)))
        << "an empty face shares the record of the default face";
    // A face that is not installed gives the fallback family in GDI+.
    const Gdiplus::Font* missing = IUI::GetFont_GDIPlus(Font(u"No Such Face", 9.0f));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->family(), u"Microsoft YaHei");

    IUI::ChangeFont(nullptr, u"", u"Microsoft YaHei", nullptr);
    IUI::GetDefFontName_ZH(name);
    EXPECT_EQ(std::u16string(name), u"Microsoft YaHei");
    IUI::GetDefFontName_EN(name);
    EXPECT_EQ(std::u16string(name), u"Arial");
}

TEST_F(Paintkit, CellsAlignCropAndClampToTheLastColumn) {
    Strip strip(4, 20, 20, {kRed, kGreen, kBlue, kBlack});
    ImgInfo info = strip.Info(4, 7);  // past the last column: the fourth cell
    struct Case {
        RECT rect;
        Align align;
        POINT inked, blank;
    };
    Canvas c(60, 40);
    IUI::DrawImgDC(c.dc, RECT{0, 0, 30, 10}, info, Align{0, 0}, 255);
    EXPECT_EQ(c.At(4, 5), RGB(255, 255, 255)) << "centred: starts 5 pixels in";
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.At(24, 9), RGB(0, 0, 0));
    EXPECT_EQ(c.At(25, 5), RGB(255, 255, 255));
    EXPECT_EQ(c.At(10, 10), RGB(255, 255, 255)) << "cropped to the rectangle's height";

    // A two-colour cell shows which part is kept when cropped.
    Strip halves(1, 20, 20, {kRed});
    for (int y = 0; y < 20; ++y) {
        for (int x = 10; x < 20; ++x) halves.Set(x, y, kBlue);
    }
    Canvas d(40, 40);
    IUI::DrawImgDC(d.dc, RECT{0, 0, 10, 30}, halves.Info(1, 0), Align{1, -1}, 255);
    EXPECT_EQ(d.At(0, 0), RGB(0, 0, 255)) << "right-aligned: the cell's right part";
    EXPECT_EQ(d.At(9, 19), RGB(0, 0, 255));
    EXPECT_EQ(d.At(9, 20), RGB(255, 255, 255));

    // Opacity blends; bad descriptions draw nothing.
    Canvas e(10, 10);
    IUI::DrawImgDC(e.dc, RECT{0, 0, 10, 10}, strip.Info(4, 3), Align{-1, -1}, 128);
    EXPECT_NEAR(GetRValue(e.At(0, 0)), 127, 2);
    Canvas f(10, 10);
    ImgInfo bad = strip.Info(4, 0);
    bad.nColCount = 0;
    IUI::DrawImgDC(f.dc, RECT{0, 0, 10, 10}, bad, Align{-1, -1}, 255);
    EXPECT_EQ(f.At(0, 0), RGB(255, 255, 255));
    Gdiplus::Color px;
    EXPECT_TRUE(IUI::GetImgPixelColor(strip.Info(4, 1), POINT{19, 0}, &px));
    EXPECT_EQ(px.GetValue(), kGreen);
    EXPECT_FALSE(IUI::GetImgPixelColor(strip.Info(4, 1), POINT{20, 0}, &px));
}

TEST_F(Paintkit, NinePartFramesKeepEachSidesWidth) {
    // A 20 x 12 cell: left 4 columns red, right 8 columns blue, the middle
    // green; so every column of the drawn frame tells which source part it
    // came from.
    Strip cell(1, 20, 12, {kGreen});
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 4; ++x) cell.Set(x, y, kRed);
        for (int x = 12; x < 20; ++x) cell.Set(x, y, kBlue);
    }
    FrmImgInfo frame{&cell.bitmap, cell.canvas.dc, 0, 1, 0, 1, 0, Margin{4, 3, 8, 3}, true, true};
    Canvas c(50, 20);
    IUI::DrawFrmImgDC(c.dc, RECT{0, 0, 50, 20}, frame, 255);
    for (int y : {0, 10, 19}) {  // top row, middle row, bottom row
        EXPECT_EQ(c.At(3, y), RGB(255, 0, 0)) << "left side 4 wide, row " << y;
        EXPECT_EQ(c.At(4, y), RGB(0, 255, 0)) << y;
        EXPECT_EQ(c.At(41, y), RGB(0, 255, 0)) << y;
        EXPECT_EQ(c.At(42, y), RGB(0, 0, 255)) << "right side 8 wide, row " << y;
    }
    // Without the centre, the inside stays as it was.
    Canvas d(50, 20);
    frame.bDrawCenter = false;
    frame.margin = Margin{4, 4, 4, 4};
    IUI::DrawFrmImgDC(d.dc, RECT{0, 0, 50, 20}, frame, 255);
    EXPECT_EQ(d.At(25, 10), RGB(255, 255, 255));
    EXPECT_EQ(d.At(25, 2), RGB(0, 255, 0));
    // Not nine-part: the cell at its own size from the top-left, past a
    // smaller rectangle.
    Canvas e(30, 20);
    frame.bNinePart = false;
    IUI::DrawFrmImgDC(e.dc, RECT{0, 0, 5, 5}, frame, 255);
    EXPECT_EQ(e.At(19, 11), RGB(0, 0, 255));

    // The GDI+ form draws the same parts.
    Canvas g(50, 20);
    Gdiplus::Graphics graphics(g.dc);
    frame = FrmImgInfo{&cell.bitmap, cell.canvas.dc, 0, 1, 0, 1, 0, Margin{4, 3, 8, 3}, true, true};
    IUI::DrawFrmImage(graphics, RECT{0, 0, 50, 20}, frame, 255);
    EXPECT_EQ(g.At(3, 19), RGB(255, 0, 0));
    EXPECT_EQ(g.At(42, 0), RGB(0, 0, 255));
}

TEST_F(Paintkit, MarginsPlaceRectanglesAndCornersShapeWindows) {
    struct Case {
        Margin m;
        RECT expected;
    };
    for (Case c : {Case{{-1, 5, -1, -1}, {40, 5, 60, 15}}, Case{{2, 3, 4, 5}, {2, 3, 96, 45}},
                   Case{{-1, -1, 10, 20}, {70, 20, 90, 30}}, Case{{7, -1, -1, 0}, {7, 40, 27, 50}}}) {
        RECT inner{0, 0, 20, 10};
        CalcRectByMargin(RECT{0, 0, 100, 50}, c.m, inner);
        EXPECT_TRUE(EqualRect(&inner, &c.expected))
            << inner.left << "," << inner.top << "," << inner.right << "," << inner.bottom;
    }

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PaintkitCornerTest";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, u"PaintkitCornerTest", u"", WS_POPUP, 0, 0, 40, 30, nullptr,
                                nullptr, nullptr, nullptr);
    // A corner image whose top-left 2x2 pixels are transparent but one.
    Strip corners(1, 10, 10, {kRed});
    corners.Set(0, 0, 0);
    corners.Set(1, 0, 0);
    corners.Set(0, 1, 0);
    corners.Set(9, 9, 0);  // bottom-right corner pixel
    IUI::RgnWndCorner(hwnd, corners.Info(1, 0), 2);
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hwnd, shape), ERROR);
    EXPECT_FALSE(PtInRegion(shape, 0, 0));
    EXPECT_FALSE(PtInRegion(shape, 1, 0));
    EXPECT_TRUE(PtInRegion(shape, 1, 1));
    EXPECT_FALSE(PtInRegion(shape, 39, 29));
    EXPECT_TRUE(PtInRegion(shape, 38, 29));
    EXPECT_TRUE(PtInRegion(shape, 20, 15));
    IUI::RgnWndCorner(hwnd, corners.Info(1, 0), 0);
    GetWindowRgn(hwnd, shape);
    RECT box;
    EXPECT_EQ(GetRgnBox(shape, &box), SIMPLEREGION) << "count 0: the whole client rectangle";
    DeleteObject(shape);
    DestroyWindow(hwnd);
}

TEST_F(Paintkit, TextDrawsMeasuresAndRefusesBadSizes) {
    Canvas c(200, 30);
    const AFont font = Font(u"Arial", 9.0f);
    IUI::DrawString(c.dc, RECT{0, 0, 200, 30}, u"A&B", font, RGB(0, 0, 0), DT_SINGLELINE);
    SIZE withAmp{};
    SelectObject(c.dc, IUI::GetFont_GDI(font));
    GetTextExtentPoint32W(c.dc, u"A&B", 3, &withAmp);
    RECT ink{200, 30, 0, 0};
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (c.At(x, y) != RGB(255, 255, 255)) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.right = std::max<LONG>(ink.right, x + 1);
            }
        }
    }
    EXPECT_GE(ink.right - ink.left, withAmp.cx - 2) << "the ampersand is drawn, not a prefix";

    for (float bad : {0.0f, 1000.0f}) {
        Canvas d(50, 20);
        IUI::DrawString(d.dc, RECT{0, 0, 50, 20}, u"X", Font(u"Arial", bad), RGB(0, 0, 0), 0);
        EXPECT_EQ(d.At(3, 8), RGB(255, 255, 255));
    }
    EXPECT_GT(IUI::CalcStringWidth(c.dc, u"Width", font), 0);

    // GDI+ measuring in runs when the face is empty.
    Gdiplus::Graphics g(c.dc);
    const AFont empty = Font(u"", 9.0f);
    const int a = IUI::CalcStringWidth(g, u"A", empty);
    const int ab = IUI::CalcStringWidth(g, u"AB", empty);
    EXPECT_GT(a, 0);
    EXPECT_GT(ab, a);
    const int mixed = IUI::CalcStringWidth(g, u"A中A", empty);
    const int cjk = IUI::CalcStringWidth(g, u"中", empty);
    EXPECT_NEAR(mixed, (a + 1 - 1) + (cjk + 1 - 2) + (a + 1 - 1), 2)
        << "three runs: Latin - 1, Chinese - 2, Latin - 1";

    // A GDI+ string aligned right and centred down.
    Canvas r(120, 40);
    Gdiplus::Graphics gr(r.dc);
    IUI::DrawString(gr, RECT{0, 0, 120, 40}, u"Right", font, Gdiplus::Color(255, 0, 0, 0), Align{1, 0}, 0);
    int right = 0, top = 40, bottom = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            if (r.At(x, y) != RGB(255, 255, 255)) {
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    EXPECT_GE(right, 116);
    EXPECT_NEAR(top, 40 - bottom, 6);
}

}  // namespace
