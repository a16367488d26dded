// GDI pixel rules on small surfaces, bitmaps, blits, regions, and the
// screen as windows paint it.
#include <gtest/gtest.h>
#include <platform/windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A top-down memory DIB of w x h pixels, white to start with.
struct Canvas {
    Canvas(int w, int h, bool topDown = true) : w(w), h(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = topDown ? -h : h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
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
    // One character a pixel: '.' white, '#' black, 'r' red, '?' other.
    std::string Art() const {
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                out += c == RGB(255, 255, 255) ? '.' : c == 0 ? '#' : c == RGB(255, 0, 0) ? 'r' : '?';
            }
            out += '\n';
        }
        return out;
    }
    uint32_t Raw(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, bits + (static_cast<size_t>(y) * w + x) * 4, 4);
        return v;
    }
    int w, h;
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    unsigned char* bits = nullptr;
};

std::string Rows(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* r : rows) (out += r) += '\n';
    return out;
}

TEST(Gdi, WindowsPixelRulesForRectanglesAndLines) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    struct Case {
        const char* what;
        void (*draw)(HDC, HBRUSH);
        std::string expected;
    };
    const Case cases[] = {
        {"FillRect leaves the right and bottom edges",
         [](HDC dc, HBRUSH b) { RECT r{1, 1, 4, 3}; FillRect(dc, &r, b); },
         Rows({".....", ".###.", ".###.", ".....", "....."})},
        {"FrameRect is one pixel inside",
         [](HDC dc, HBRUSH b) { RECT r{0, 0, 5, 4}; FrameRect(dc, &r, b); },
         Rows({"#####", "#...#", "#...#", "#####", "....."})},
        {"Rectangle outlines with the pen and fills inside with the brush",
         [](HDC dc, HBRUSH) {
             HGDIOBJ red = CreateSolidBrush(RGB(255, 0, 0));
             HGDIOBJ was = SelectObject(dc, red);
             Rectangle(dc, 0, 0, 4, 4);
             SelectObject(dc, was);
             DeleteObject(red);
         },
         Rows({"####.", "#rr#.", "#rr#.", "####.", "....."})},
        {"LineTo leaves the last point out",
         [](HDC dc, HBRUSH) {
             MoveToEx(dc, 0, 1, nullptr);
             LineTo(dc, 4, 1);
             MoveToEx(dc, 2, 4, nullptr);
             LineTo(dc, 2, 2);
         },
         Rows({".....", "####.", ".....", "..#..", "..#.."})},
        {"PatBlt paints with the selected brush",
         [](HDC dc, HBRUSH) {
             SelectObject(dc, GetStockObject(BLACK_BRUSH));
             PatBlt(dc, 3, 3, 2, 2, PATCOPY);
             SelectObject(dc, GetStockObject(WHITE_BRUSH));
         },
         Rows({".....", ".....", ".....", "...##", "...##"})},
        {"the viewport origin moves everything drawn",
         [](HDC dc, HBRUSH b) {
             SetViewportOrgEx(dc, 2, 1, nullptr);
             RECT r{0, 0, 1, 1};
             FillRect(dc, &r, b);
             SetViewportOrgEx(dc, 0, 0, nullptr);
         },
         Rows({".....", "..#..", ".....", ".....", "....."})},
    };
    for (const Case& c : cases) {
        Canvas canvas(5, 5);
        c.draw(canvas.dc, black);
        EXPECT_EQ(canvas.Art(), c.expected) << c.what;
        EXPECT_EQ(canvas.Raw(0, 4) >> 24, 0xFFu) << "drawing writes opaque alpha: " << c.what;
    }
}

TEST(Gdi, DibOrientationFollowsTheSignOfTheHeight) {
    for (bool topDown : {true, false}) {
        Canvas canvas(3, 3, topDown);
        RECT row{0, 0, 3, 1};
        FillRect(canvas.dc, &row, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        const int firstRowInMemory = topDown ? 0 : 2;
        for (int memRow = 0; memRow < 3; ++memRow) {
            uint32_t v;
            std::memcpy(&v, canvas.bits + memRow * 12, 4);
            EXPECT_EQ(v == 0xFF000000u, memRow == firstRowInMemory)
                << (topDown ? "top-down" : "bottom-up") << " memory row " << memRow;
        }
    }
}

TEST(Gdi, AlphaBlendIsPremultipliedSourceOver) {
    Canvas dst(2, 1);
    Canvas src(2, 1);
    // A half-transparent red in premultiplied form, and an opaque grey.
    const uint32_t halfRed = 0x80800000u, grey = 0xFFC8C8C8u;
    std::memcpy(src.bits, &halfRed, 4);
    std::memcpy(src.bits + 4, &grey, 4);
    BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, perPixel));
    // 0x80 + 0xFF * (1 - 0x80/0xFF) per channel.
    const COLORREF over = GetPixel(dst.dc, 0, 0);
    EXPECT_NEAR(GetRValue(over), 255, 1);
    EXPECT_NEAR(GetGValue(over), 127, 1);
    EXPECT_NEAR(GetBValue(over), 127, 1);
    // Constant alpha alone ignores the source's alpha.
    std::memcpy(src.bits, &grey, 4);
    std::memcpy(src.bits + 4, &halfRed, 4);
    BLENDFUNCTION constant{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(dst.dc, 1, 0, 1, 1, src.dc, 1, 0, 1, 1, constant));
    const COLORREF mixed = GetPixel(dst.dc, 1, 0);
    EXPECT_NEAR(GetRValue(mixed), 128 * 128 / 255 + 127, 2);
    EXPECT_NEAR(GetGValue(mixed), 127, 2);
    // A source rectangle outside the source is refused.
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 1, 0, 2, 1, perPixel));
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, -1, 1, src.dc, 0, 0, 1, 1, perPixel));
}

TEST(Gdi, StretchingNearestAndSmoothAndColourKeys) {
    Canvas src(2, 2);
    SetPixel(src.dc, 0, 0, RGB(0, 0, 0));
    SetPixel(src.dc, 1, 1, RGB(255, 0, 0));
    Canvas big(4, 4);
    ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(big.Art(), Rows({"##..", "##..", "..rr", "..rr"}));

    Canvas line(1, 3);
    SetPixel(line.dc, 0, 0, RGB(0, 0, 0));
    SetPixel(line.dc, 0, 2, RGB(255, 255, 255));
    Canvas wide(1, 9);
    SetStretchBltMode(wide.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(wide.dc, 0, 0, 1, 9, line.dc, 0, 0, 1, 3, SRCCOPY));
    const int top = GetRValue(GetPixel(wide.dc, 0, 0));
    const int mid = GetRValue(GetPixel(wide.dc, 0, 2));
    const int low = GetRValue(GetPixel(wide.dc, 0, 8));
    EXPECT_LT(top, mid);
    EXPECT_LT(mid, low) << "smooth stretching blends neighbours";

    Canvas keyed(2, 2);
    ASSERT_TRUE(TransparentBlt(keyed.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, RGB(255, 255, 255)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    Canvas under(2, 2);
    RECT all{0, 0, 2, 2};
    FillRect(under.dc, &all, red);
    TransparentBlt(under.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, RGB(255, 255, 255));
    EXPECT_EQ(under.Art(), Rows({"#r", "rr"})) << "white is the key and lets red through";
    DeleteObject(red);

    // A blit within one surface reads the pixels as they were.
    Canvas scroll(4, 1);
    SetPixel(scroll.dc, 0, 0, 0);
    SetPixel(scroll.dc, 1, 0, RGB(255, 0, 0));
    BitBlt(scroll.dc, 1, 0, 3, 1, scroll.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(scroll.Art(), Rows({"##r."}));
}

TEST(Gdi, RegionsCombineAndClipDrawing) {
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode, result;
        std::vector<std::pair<POINT, bool>> probes;
    };
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {{{3, 3}, true}, {{1, 1}, false}, {{4, 4}, false}}},
        {RGN_OR, COMPLEXREGION, {{{1, 1}, true}, {{5, 5}, true}, {{5, 0}, false}}},
        {RGN_XOR, COMPLEXREGION, {{{1, 1}, true}, {{3, 3}, false}, {{5, 5}, true}}},
        {RGN_DIFF, COMPLEXREGION, {{{1, 1}, true}, {{3, 3}, false}, {{5, 5}, false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.result) << c.mode;
        for (auto [p, in] : c.probes) {
            EXPECT_EQ(PtInRegion(out, p.x, p.y) != 0, in) << c.mode << " at " << p.x << "," << p.y;
        }
    }
    RECT box;
    CombineRgn(out, a, b, RGN_OR);
    EXPECT_EQ(GetRgnBox(out, &box), COMPLEXREGION);
    EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}),
              (std::vector<LONG>{0, 0, 6, 6}));
    EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_AND), ERROR);

    Canvas canvas(5, 3);
    HRGN clip = CreateRectRgn(1, 0, 3, 3);
    const int saved = SaveDC(canvas.dc);
    EXPECT_EQ(SelectClipRgn(canvas.dc, clip), SIMPLEREGION);
    ExcludeClipRect(canvas.dc, 2, 1, 3, 2);
    RECT all{0, 0, 5, 3};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), CLR_INVALID) << "outside the clip";
    RestoreDC(canvas.dc, saved);
    EXPECT_EQ(canvas.Art(), Rows({".##..", ".#...", ".##.."}));
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(canvas.Art(), Rows({".....", ".....", "....."})) << "RestoreDC brought the clip back";
    for (HRGN r : {a, b, out, clip}) DeleteObject(r);
}

TEST(Gdi, ObjectsAreCountedAndBitmapsStayWhileSelected) {
    const int pens = plat::LiveGdiObjectsForTesting(OBJ_PEN);
    const int bitmaps = plat::LiveGdiObjectsForTesting(OBJ_BITMAP);
    const int dcs = plat::LiveGdiObjectsForTesting(OBJ_DC);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_PEN), pens + 1);
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen)) << "a handle dies once";
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_PEN), pens);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects ignore deletion";
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));

    HDC mem = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, 3, 2);
    HGDIOBJ first = SelectObject(mem, bmp);
    ASSERT_NE(first, nullptr) << "the DC's own 1x1 bitmap comes back";
    EXPECT_EQ(SelectObject(other, bmp), nullptr) << "one DC at a time";
    EXPECT_FALSE(DeleteObject(bmp)) << "still selected";
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bmp, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSY), 96);
    SelectObject(mem, first);
    EXPECT_TRUE(DeleteObject(bmp));
    DeleteDC(mem);
    DeleteDC(other);
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_BITMAP), bitmaps);
    EXPECT_EQ(plat::LiveGdiObjectsForTesting(OBJ_DC), dcs);
}

// Windows painting themselves on the screen.

LRESULT CALLBACK PaintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        const auto color = static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA));
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

HWND PaintWindow(DWORD style, RECT r, COLORREF color, HWND parent = nullptr, DWORD ex = 0) {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PaintProc;
        wc.lpszClassName = u"GdiPaintTest";
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    HWND h = CreateWindowExW(ex, u"GdiPaintTest", u"", style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(color));
    InvalidateRect(h, nullptr, TRUE);
    return h;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

TEST(GdiScreen, ChildrenAndSiblingsClipByTheirStyles) {
    constexpr COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
    struct Case {
        DWORD parentStyle, siblingStyle;
        COLORREF underChild, overlap;
    };
    // The parent paints after its children here (its update region is
    // invalidated last), so only WS_CLIPCHILDREN keeps the children showing;
    // the lower sibling paints last and only WS_CLIPSIBLINGS keeps it under.
    for (Case c : {Case{WS_CLIPCHILDREN, WS_CLIPSIBLINGS, blue, blue},
                   Case{0, 0, red, green}}) {
        HWND top = PaintWindow(WS_POPUP | WS_VISIBLE | c.parentStyle, {10, 10, 110, 110}, red);
        HWND upper = PaintWindow(WS_CHILD | WS_VISIBLE | c.siblingStyle, {10, 10, 50, 50}, blue, top);
        HWND lower = PaintWindow(WS_CHILD | WS_VISIBLE | c.siblingStyle, {30, 30, 70, 70}, green, top);
        // Children come in creation order: `upper` was made first, so it
        // lies above `lower`.
        SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        UpdateWindow(upper);
        UpdateWindow(lower);
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
        UpdateWindow(top);
        EXPECT_EQ(ScreenPixel(25, 25), c.underChild) << c.parentStyle;
        RedrawWindow(lower, nullptr, nullptr, RDW_INVALIDATE);
        UpdateWindow(lower);
        EXPECT_EQ(ScreenPixel(45, 45), c.parentStyle ? blue : green) << "overlap " << c.siblingStyle;
        EXPECT_EQ(ScreenPixel(105, 105), red);
        DestroyWindow(top);
    }
}

TEST(GdiScreen, WindowRegionsAndLayeredAlphaCompose) {
    HWND back = PaintWindow(WS_POPUP | WS_VISIBLE, {0, 0, 40, 40}, RGB(0, 0, 0));
    HWND front = PaintWindow(WS_POPUP | WS_VISIBLE, {0, 0, 40, 40}, RGB(255, 255, 255));
    Pump();
    EXPECT_EQ(ScreenPixel(5, 5), RGB(255, 255, 255));
    // Corners cut by XOR of one-pixel squares.
    HRGN shape = CreateRectRgn(0, 0, 40, 40);
    HRGN corner = CreateRectRgn(0, 0, 1, 1);
    CombineRgn(shape, shape, corner, RGN_XOR);
    DeleteObject(corner);
    SetWindowRgn(front, shape, TRUE);
    EXPECT_EQ(GetObjectType(shape), 0u) << "the window took the region";
    Pump();
    EXPECT_EQ(ScreenPixel(0, 0), RGB(0, 0, 0)) << "the back window shows through the cut";
    EXPECT_EQ(ScreenPixel(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(WindowFromPoint(POINT{0, 0}), back);
    EXPECT_EQ(WindowFromPoint(POINT{1, 0}), front);

    SetWindowLongPtrW(front, GWL_EXSTYLE, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(front, 0, 128, LWA_ALPHA));
    EXPECT_NEAR(GetRValue(ScreenPixel(10, 10)), 128, 1);

    // Per-pixel alpha: a transparent left half, an opaque right half.
    Canvas pic(40, 40);
    for (int y = 0; y < 40; ++y) std::memset(pic.bits + y * 160, 0, 80);
    POINT origin{0, 0};
    SIZE size{40, 40};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(front, nullptr, &origin, &size, pic.dc, &origin, 0, &blend,
                                    ULW_ALPHA));
    EXPECT_EQ(ScreenPixel(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(ScreenPixel(30, 10), RGB(255, 255, 255));
    DestroyWindow(front);
    DestroyWindow(back);
}

}  // namespace
