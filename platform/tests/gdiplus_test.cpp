// The GDI+ subset: status codes, drawing on a DC, paths and regions, text
// placement, bitmaps and their decoders.
#include <cairo.h>
#include <gtest/gtest.h>
#include <platform/gdiplus.h>
#include <platform/windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

using namespace Gdiplus;

namespace {

struct Surface {
    Surface(int w, int h) : w(w), h(h) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bmp);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    RECT Ink() const {
        RECT box{w, h, 0, 0};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
        return box;
    }
    int w, h;
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

std::vector<unsigned char> Bmp24(int w, int h, const std::vector<uint32_t>& topDownRgb) {
    const int stride = ((w * 24 + 31) / 32) * 4;
    std::vector<unsigned char> b(54 + static_cast<size_t>(stride) * h, 0);
    auto le32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    le32(2, static_cast<uint32_t>(b.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, static_cast<uint32_t>(w));
    le32(22, static_cast<uint32_t>(h));  // bottom-up
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t rgb = topDownRgb[static_cast<size_t>(y) * w + x];
            unsigned char* p = &b[54 + static_cast<size_t>(h - 1 - y) * stride + x * 3];
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        }
    }
    return b;
}

std::vector<unsigned char> Png(int w, int h, uint32_t premultipliedArgb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    for (int i = 0; i < w * h; ++i) data[i] = premultipliedArgb;
    cairo_surface_mark_dirty(s);
    std::vector<unsigned char> out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* bytes, unsigned int n) {
            auto* v = static_cast<std::vector<unsigned char>*>(closure);
            v->insert(v->end(), bytes, bytes + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

TEST(GdiPlus, StatusIsKeptUntilReadThenReset) {
    Pen pen(Color(255, 0, 0), 1.0f);
    EXPECT_EQ(pen.SetWidth(-1), InvalidParameter);
    EXPECT_EQ(pen.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(pen.GetLastStatus(), Ok);
    Graphics broken(static_cast<HDC>(nullptr));
    EXPECT_EQ(broken.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(broken.GetLastStatus(), Ok);
    SolidBrush brush(Color(0, 0, 0));
    EXPECT_EQ(broken.FillRectangle(&brush, 0, 0, 1, 1), InvalidParameter);
    EXPECT_EQ(FontFamily(u"No Such Face At All").GetLastStatus(), FontFamilyNotFound);
}

TEST(GdiPlus, DrawingOnADcWithClipSaveRestoreAndGradients) {
    Surface s(8, 4);
    Graphics g(s.dc);
    SolidBrush black(Color(0, 0, 0));
    EXPECT_EQ(g.FillRectangle(&black, 1, 1, 2, 2), Ok);
    EXPECT_EQ(GetPixel(s.dc, 1, 1), 0u);
    EXPECT_EQ(GetPixel(s.dc, 2, 2), 0u);
    EXPECT_EQ(GetPixel(s.dc, 3, 3), RGB(255, 255, 255)) << "aliased, exact edges";

    const GraphicsState st = g.Save();
    g.SetClip(Rect(4, 0, 1, 4));
    g.FillRectangle(&black, 4, 0, 4, 4);
    g.Restore(st);
    EXPECT_EQ(GetPixel(s.dc, 4, 0), 0u);
    EXPECT_EQ(GetPixel(s.dc, 5, 0), RGB(255, 255, 255)) << "clipped";
    g.FillRectangle(&black, 6, 0, 1, 1);
    EXPECT_EQ(GetPixel(s.dc, 6, 0), 0u) << "the clip went with Restore";

    Surface grad(11, 1);
    Graphics gg(grad.dc);
    LinearGradientBrush ramp(Rect(0, 0, 11, 1), Color(0, 0, 0), Color(255, 255, 255),
                             LinearGradientModeHorizontal);
    gg.FillRectangle(&ramp, 0, 0, 11, 1);
    EXPECT_LT(GetRValue(GetPixel(grad.dc, 0, 0)), 20);
    EXPECT_GT(GetRValue(GetPixel(grad.dc, 10, 0)), 235);
    EXPECT_NEAR(GetRValue(GetPixel(grad.dc, 5, 0)), 128, 16);

    // A one-pixel aliased line covers exactly its row.
    Surface line(5, 3);
    Graphics gl(line.dc);
    Pen pen(Color(0, 0, 0), 1.0f);
    gl.DrawLine(&pen, 0, 1, 4, 1);
    EXPECT_EQ(GetPixel(line.dc, 2, 1), 0u);
    EXPECT_EQ(GetPixel(line.dc, 2, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(line.dc, 2, 2), RGB(255, 255, 255));
}

TEST(GdiPlus, PathsHitTestAndBecomeGdiRegions) {
    GraphicsPath path;
    path.AddRectangle(RectF(0, 0, 10, 10));
    path.AddEllipse(RectF(20, 0, 10, 10));
    EXPECT_TRUE(path.IsVisible(5, 5));
    EXPECT_TRUE(path.IsVisible(25, 5));
    EXPECT_FALSE(path.IsVisible(15, 5));
    EXPECT_FALSE(path.IsVisible(20.5f, 0.5f)) << "outside the ellipse's curve";
    Pen wide(Color(0, 0, 0), 4.0f);
    EXPECT_TRUE(path.IsOutlineVisible(10, 5, &wide));
    EXPECT_FALSE(path.IsOutlineVisible(5, 5, &wide));
    RectF b;
    path.GetBounds(&b);
    EXPECT_FLOAT_EQ(b.X, 0);
    EXPECT_FLOAT_EQ(b.X + b.Width, 30);

    Region region(&path);
    HRGN rgn = region.GetHRGN(nullptr);
    EXPECT_TRUE(PtInRegion(rgn, 9, 9));
    EXPECT_FALSE(PtInRegion(rgn, 10, 5));
    EXPECT_TRUE(PtInRegion(rgn, 25, 5));
    EXPECT_FALSE(PtInRegion(rgn, 20, 0));
    DeleteObject(rgn);

    // A spline through its points.
    GraphicsPath curve;
    const PointF pts[] = {PointF(0, 0), PointF(10, 10), PointF(20, 0)};
    curve.AddCurve(pts, 3);
    Pen thin(Color(0, 0, 0), 1.0f);
    EXPECT_TRUE(curve.IsOutlineVisible(10, 10, &thin));
}

// GDI drawing in the middle of GDI+ drawing: the DC handed out draws into
// the same pixels, and the Graphics waits its turn until the DC comes back.
TEST(GdiPlus, GetHdcLendsTheSamePixelsToGdi) {
    Bitmap image(6, 2);
    Graphics g(&image);
    SolidBrush red(Color(255, 255, 0, 0));
    ASSERT_EQ(g.FillRectangle(&red, 0, 0, 6, 2), Ok);
    HDC dc = g.GetHDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(g.GetHDC(), nullptr) << "one DC at a time";
    EXPECT_EQ(g.GetLastStatus(), ObjectBusy);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0)) << "what GDI+ drew is there";
    RECT right{3, 0, 6, 2};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &right, blue);
    DeleteObject(blue);
    EXPECT_EQ(g.FillRectangle(&red, 0, 0, 6, 2), ObjectBusy) << "GDI+ waits while GDI draws";
    g.ReleaseHDC(dc);
    Color c;
    image.GetPixel(1, 1, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 255, 0, 0).GetValue());
    image.GetPixel(4, 1, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 0, 0, 255).GetValue());
    g.ReleaseHDC(dc);
    EXPECT_EQ(g.GetLastStatus(), InvalidParameter) << "released twice";
    EXPECT_EQ(g.FillRectangle(&red, 0, 0, 1, 1), Ok);

    // A Graphics made from a DC lends that DC.
    Surface s(4, 4);
    Graphics onDc(s.dc);
    EXPECT_EQ(onDc.GetHDC(), s.dc);
    onDc.ReleaseHDC(s.dc);
    EXPECT_EQ(onDc.GetLastStatus(), Ok);
}

// Clickable curves: a polyline widened by a pen and outlined becomes the
// region a click on the drawn line hits.
TEST(GdiPlus, WidenedPathsCoverWhatThePenDraws) {
    struct Probe {
        float x, y;
        bool in;
    };
    // A V with a mitred corner; the bands overlap on the inner side of the
    // corner, which must stay inside (winding, not alternate).
    GraphicsPath v;
    const PointF pts[] = {PointF(0, 0), PointF(20, 20), PointF(40, 0)};
    v.AddLines(pts, 3);
    Pen pen(Color(0, 0, 0), 10.0f);
    ASSERT_EQ(v.Widen(&pen, nullptr, 0.25f), Ok);
    ASSERT_EQ(v.Outline(), Ok);
    EXPECT_EQ(v.GetFillMode(), FillModeWinding);
    const Probe vProbes[] = {
        {20, 16, true},    // inside both bands at the corner
        {20, 26.5f, true}, // in the miter, 7.07 below the corner
        {20, 28, false},   // beyond the miter's tip
        {10, 10, true},    // on the first leg
        {13, 7, true},     // 4.2 off the leg
        {14, 6, false},    // 5.7 off the leg
        {-3, -3, false},   // before the flat start
    };
    Region vRegion(&v);
    HRGN rgn = vRegion.GetHRGN(nullptr);
    for (const Probe& p : vProbes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(v.IsVisible(p.x, p.y) != FALSE, p.in);
        EXPECT_EQ(PtInRegion(rgn, int(std::floor(p.x)), int(std::floor(p.y))) != FALSE, p.in);
    }
    DeleteObject(rgn);

    // Dashes: 3 widths on, 1 off.
    GraphicsPath line;
    line.AddLine(0, 10, 40, 10);
    Pen dashed(Color(0, 0, 0), 2.0f);
    dashed.SetDashStyle(DashStyleDash);
    ASSERT_EQ(line.Widen(&dashed), Ok);
    EXPECT_TRUE(line.IsVisible(3, 10.5f));
    EXPECT_FALSE(line.IsVisible(7, 10.5f)) << "in the gap";
    EXPECT_TRUE(line.IsVisible(10, 10.5f));
    EXPECT_FALSE(line.IsVisible(3, 12.5f)) << "beyond the half-width";

    // A closed figure gets its closing corner too.
    GraphicsPath square;
    square.AddRectangle(RectF(10, 10, 20, 20));
    Pen four(Color(0, 0, 0), 4.0f);
    ASSERT_EQ(square.Widen(&four), Ok);
    EXPECT_TRUE(square.IsVisible(8.5f, 8.5f)) << "the mitred corner at the figure's start";
    EXPECT_FALSE(square.IsVisible(20, 20)) << "the inside is not part of the stroke";

    EXPECT_EQ(line.Widen(nullptr), InvalidParameter);
}

TEST(GdiPlus, OutlineKeepsTheFilledAreaUnderTheFillMode) {
    GraphicsPath overlap;  // alternate: the overlap is a hole
    overlap.AddRectangle(RectF(0, 0, 20, 20));
    overlap.AddEllipse(RectF(10, 0, 20, 20));
    EXPECT_FALSE(overlap.IsVisible(15, 10));
    ASSERT_EQ(overlap.Outline(), Ok);
    EXPECT_FALSE(overlap.IsVisible(15, 10));
    EXPECT_TRUE(overlap.IsVisible(5, 10));
    EXPECT_TRUE(overlap.IsVisible(25, 10));
    ASSERT_EQ(overlap.SetFillMode(FillModeWinding), Ok);
    EXPECT_TRUE(overlap.IsVisible(15, 10));
}

TEST(GdiPlus, StringsAlignInTheirLayoutBox) {
    Font font(u"Arial", 9.0f);
    ASSERT_EQ(font.GetLastStatus(), Ok);
    SolidBrush black(Color(0, 0, 0));
    struct Case {
        StringAlignment h, v;
    };
    for (Case c : {Case{StringAlignmentNear, StringAlignmentNear}, Case{StringAlignmentCenter, StringAlignmentCenter},
                   Case{StringAlignmentFar, StringAlignmentFar}}) {
        Surface s(120, 40);
        Graphics g(s.dc);
        StringFormat format;
        format.SetAlignment(c.h);
        format.SetLineAlignment(c.v);
        EXPECT_EQ(g.DrawString(u"Text", -1, &font, RectF(0, 0, 120, 40), &format, &black), Ok);
        const RECT ink = s.Ink();
        ASSERT_LT(ink.left, ink.right);
        if (c.h == StringAlignmentNear) {
            EXPECT_LE(ink.left, 2);
        }
        if (c.h == StringAlignmentCenter) {
            EXPECT_NEAR(ink.left, 120 - ink.right, 3);
        }
        if (c.h == StringAlignmentFar) {
            EXPECT_GE(ink.right, 117);
        }
        if (c.v == StringAlignmentCenter) {
            EXPECT_NEAR(ink.top, 40 - ink.bottom, 6);
        }
        if (c.v == StringAlignmentFar) {
            EXPECT_GE(ink.bottom, 34);
        }
    }
    Surface s(10, 10);
    Graphics g(s.dc);
    RectF one, two;
    StringFormat noWrap(StringFormatFlagsNoWrap);
    g.MeasureString(u"A", -1, &font, RectF(0, 0, 50000, 10000), &noWrap, &one);
    g.MeasureString(u"AB", -1, &font, RectF(0, 0, 50000, 10000), &noWrap, &two);
    EXPECT_GT(one.Width, 0);
    EXPECT_GT(two.Width, one.Width);
    INT lines = 0;
    RectF wrapped;
    g.MeasureString(u"alpha beta gamma", -1, &font, RectF(0, 0, 40, 1000), nullptr, &wrapped,
                    nullptr, &lines);
    EXPECT_GT(lines, 1);
}

TEST(GdiPlus, BitmapsDecodeLockAndRefuseDamage) {
    const auto bmp = Bmp24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    std::unique_ptr<Bitmap> b(Bitmap::FromMemory(bmp.data(), bmp.size()));
    ASSERT_EQ(b->GetLastStatus(), Ok);
    EXPECT_EQ(b->GetWidth(), 2u);
    Color c;
    b->GetPixel(1, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFF00FF00u) << "rows come out top-down";
    b->GetPixel(0, 1, &c);
    EXPECT_EQ(c.GetValue(), 0xFF0000FFu);

    const auto png = Png(3, 2, 0x80800000u);  // half-transparent red
    std::unique_ptr<Bitmap> p(Bitmap::FromMemory(png.data(), png.size()));
    ASSERT_EQ(p->GetLastStatus(), Ok);
    p->GetPixel(2, 1, &c);
    EXPECT_EQ(c.GetA(), 0x80);
    EXPECT_EQ(c.GetR(), 0xFF) << "GetPixel gives straight alpha";

    BitmapData data{};
    Rect r(1, 0, 2, 2);
    ASSERT_EQ(p->LockBits(&r, ImageLockModeWrite | ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(p->LockBits(&r, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
    auto* row = static_cast<uint32_t*>(data.Scan0);
    EXPECT_EQ(row[0], 0x80FF0000u);
    row[1] = 0xFF00FF00u;
    ASSERT_EQ(p->UnlockBits(&data), Ok);
    p->GetPixel(2, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFF00FF00u);

    // Drawing a cell of an image: source rectangle in pixels.
    Surface s(4, 2);
    Graphics g(s.dc);
    g.DrawImage(b.get(), Rect(0, 0, 1, 1), 1, 1, 1, 1, UnitPixel);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(255, 255, 255));
    g.DrawImage(b.get(), Rect(1, 0, 1, 1), 0, 1, 1, 1, UnitPixel);
    EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(0, 0, 255));

    struct Bad {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Bad> bad = {{"not an image", {'h', 'e', 'l', 'l', 'o'}},
                            {"empty", {}},
                            {"truncated BMP", std::vector<unsigned char>(bmp.begin(), bmp.end() - 4)},
                            {"truncated PNG", std::vector<unsigned char>(png.begin(), png.begin() + 40)}};
    auto huge = Bmp24(1, 1, {0});
    const uint32_t side = 100000;
    std::memcpy(&huge[18], &side, 4);
    bad.push_back({"BMP larger than allowed", huge});
    auto wide = png;
    wide[16] = 0x7F;  // width far beyond the limit, before any allocation
    bad.push_back({"PNG larger than allowed", wide});
    for (const Bad& x : bad) {
        std::unique_ptr<Bitmap> d(Bitmap::FromMemory(x.bytes.data(), x.bytes.size()));
        EXPECT_NE(d->GetLastStatus(), Ok) << x.what;
        EXPECT_EQ(d->GetWidth(), 0u) << x.what;
    }
    std::unique_ptr<Bitmap> missing(Bitmap::FromFile(u"/no/such/skin.png"));
    EXPECT_EQ(missing->GetLastStatus(), FileNotFound);
}

std::vector<unsigned char> Seed(const char* name) {
    std::string path = __FILE__;
    path = path.substr(0, path.rfind("/platform/")) + "/fuzz/corpus/imagedecode/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> bytes;
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

TEST(GdiPlus, GifFramesAndDelaysJpegAndIcons) {
    const auto gif = Seed("two_frames.gif");
    ASSERT_FALSE(gif.empty());
    std::unique_ptr<Bitmap> anim(Bitmap::FromMemory(gif.data(), gif.size()));
    ASSERT_EQ(anim->GetLastStatus(), Ok);
    EXPECT_EQ(anim->GetFrameCount(), 2u);
    const UINT size = anim->GetPropertyItemSize(PropertyTagFrameDelay);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    ASSERT_EQ(anim->GetPropertyItem(PropertyTagFrameDelay, size, item), Ok);
    EXPECT_EQ(item->type, PropertyTagTypeLong);
    ASSERT_EQ(item->length, 2 * sizeof(LONG));
    const auto* delays = static_cast<const LONG*>(item->value);
    EXPECT_EQ(delays[0], 10);
    EXPECT_EQ(delays[1], 25);
    Color first, second;
    anim->GetPixel(0, 0, &first);
    ASSERT_EQ(anim->SelectActiveFrame(nullptr, 1), Ok);
    anim->GetPixel(0, 0, &second);
    EXPECT_EQ(first.GetValue(), 0xFFFF0000u);
    EXPECT_EQ(second.GetValue(), 0xFF0000FFu) << "the second palette colour";
    EXPECT_EQ(anim->SelectActiveFrame(nullptr, 2), InvalidParameter);

    const auto jpeg = Seed("red_4x3.jpg");
    std::unique_ptr<Bitmap> photo(Bitmap::FromMemory(jpeg.data(), jpeg.size()));
    ASSERT_EQ(photo->GetLastStatus(), Ok);
    EXPECT_EQ(photo->GetWidth(), 4u);
    EXPECT_EQ(photo->GetHeight(), 3u);
    photo->GetPixel(2, 1, &first);
    EXPECT_NEAR(first.GetR(), 200, 6);
    EXPECT_NEAR(first.GetG(), 10, 6);
    EXPECT_EQ(photo->GetFrameCount(), 1u);
    EXPECT_EQ(photo->GetPropertyItemSize(PropertyTagFrameDelay), 0u);
    EXPECT_EQ(photo->GetLastStatus(), PropertyNotFound);
    auto cut = jpeg;
    cut.resize(cut.size() / 3);
    std::unique_ptr<Bitmap> damaged(Bitmap::FromMemory(cut.data(), cut.size()));
    EXPECT_NE(damaged->GetLastStatus(), Ok);

    const auto ico = Seed("red_2x2.ico");
    std::unique_ptr<Bitmap> icon(Bitmap::FromMemory(ico.data(), ico.size()));
    ASSERT_EQ(icon->GetLastStatus(), Ok);
    icon->GetPixel(1, 1, &first);
    EXPECT_EQ(first.GetValue(), 0xFFFF0000u);
}

}  // namespace
