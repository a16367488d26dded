// Fonts and DrawTextW: face mapping, metrics, line breaks, ellipses,
// prefixes and alignment, measured rather than pinned to pixel widths.
#include <gtest/gtest.h>
#include <platform/windows.h>

#include <string>

namespace {

struct Surface {
    Surface(int w, int h) : w(w), h(h) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bmp);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // The box of every non-white pixel; empty when nothing was drawn.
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
    bool OnlyBlackAndWhite() const {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                if (c != 0 && c != RGB(255, 255, 255)) return false;
            }
        }
        return true;
    }
    int w, h;
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

HFONT Font(const char16_t* face, int points, int weight = FW_NORMAL, BYTE quality = DEFAULT_QUALITY) {
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(points, 96, 72);
    lf.lfWeight = weight;
    lf.lfQuality = quality;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// Selects a font for the scope of the object.
struct Use {
    Use(HDC dc, HFONT font) : dc(dc), font(font), old(SelectObject(dc, font)) {}
    ~Use() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

SIZE Extent(HDC dc, const std::u16string& s) {
    SIZE size{};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
    return size;
}

RECT Calc(HDC dc, const std::u16string& s, RECT r, UINT format) {
    DrawTextW(dc, s.c_str(), -1, &r, format | DT_CALCRECT);
    return r;
}

TEST(GdiText, TheFacesTheClientNamesResolveToTheShippedFonts) {
    struct Case {
        const char16_t* face;
        const char* family;
    };
    for (Case c : {Case{u"Microsoft YaHei", "Noto Sans CJK SC"}, Case{u"微软雅黑", "Noto Sans CJK SC"},
                   Case{u"SimSun", "Noto Serif CJK SC"}, Case{u"宋体", "Noto Serif CJK SC"},
                   Case{u"Arial", "Liberation Sans"}, Case{u"Tahoma", "Liberation Sans"}}) {
        char family[128];
        ASSERT_TRUE(plat::ResolvedFamilyForTesting(c.face, family, sizeof family));
        EXPECT_STREQ(family, c.family);
    }
}

TEST(GdiText, FontsCarryTheirMetricsAndCjkFallsBackInALatinFace) {
    Surface s(10, 10);
    LOGFONTW stock{};
    ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock),
              static_cast<int>(sizeof stock));
    EXPECT_EQ(std::u16string(stock.lfFaceName), u"SimSun");
    TEXTMETRICW tm{};
    int normalWidth = 0;
    {
        Use use(s.dc, Font(u"Arial", 9));
        ASSERT_TRUE(GetTextMetricsW(s.dc, &tm));
        EXPECT_GE(tm.tmHeight, 12) << "a 9-point font is 12 pixels at 96 dpi";
        EXPECT_LE(tm.tmHeight, 16);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GT(tm.tmAscent, tm.tmDescent);
        {
            Use large(s.dc, Font(u"Arial", 24));
            normalWidth = Extent(s.dc, u"Heading").cx;
        }
        EXPECT_EQ(Extent(s.dc, u"").cy, tm.tmHeight) << "an empty text is one line high";
        // Latin and CJK in one run: the Chinese characters come from the CJK
        // face, as wide as in a CJK font of the same size.
        const int cjkInArial = Extent(s.dc, u"中文").cx;
        Use yahei(s.dc, Font(u"Microsoft YaHei", 9));
        EXPECT_EQ(Extent(s.dc, u"中文").cx, cjkInArial);
        EXPECT_NEAR(cjkInArial, 24, 2) << "two full-width characters of 12 pixels";
    }
    Use bold(s.dc, Font(u"Arial", 24, FW_BOLD));
    EXPECT_GT(Extent(s.dc, u"Heading").cx, normalWidth);
}

TEST(GdiText, LineBreaksFollowTheFlags) {
    Surface s(10, 10);
    Use use(s.dc, Font(u"Arial", 9));
    const int line = Extent(s.dc, u"x").cy;
    const std::u16string words = u"alpha beta gamma delta epsilon";
    struct Case {
        const char* what;
        std::u16string text;
        RECT rect;
        UINT format;
        int lines;
    };
    const Case cases[] = {
        {"one line", words, {0, 0, 1000, 100}, DT_LEFT, 1},
        {"newlines break without DT_WORDBREAK", u"one\ntwo\r\nthree", {0, 0, 1000, 100}, 0, 3},
        {"single line ignores newlines", u"one\ntwo", {0, 0, 1000, 100}, DT_SINGLELINE, 1},
        {"word break fills a narrow box", words, {0, 0, 60, 100}, DT_WORDBREAK, -1},
        {"a long word overflows rather than breaks", u"abcdefghijklmnop", {0, 0, 20, 100},
         DT_WORDBREAK, 1},
        {"an edit control breaks inside long words", u"abcdefghijklmnop", {0, 0, 30, 100},
         DT_WORDBREAK | DT_EDITCONTROL, 3},
        {"Chinese breaks between characters", u"中文中文中文中文", {0, 0, 50, 100}, DT_WORDBREAK, -2},
    };
    for (const Case& c : cases) {
        const RECT r = Calc(s.dc, c.text, c.rect, c.format);
        // Lines with Chinese characters are as high as the CJK face's lines.
        const int lineHeight = c.lines == -2 ? Extent(s.dc, u"中").cy : line;
        const int lines = (r.bottom - r.top + lineHeight / 2) / lineHeight;
        int expected = c.lines;
        if (c.lines == -1) {
            // As many lines as greedy filling by word extents gives.
            expected = 1;
            int used = 0;
            const int space = Extent(s.dc, u" ").cx;
            for (const char16_t* w : {u"alpha", u"beta", u"gamma", u"delta", u"epsilon"}) {
                const int ww = Extent(s.dc, w).cx;
                if (used > 0 && used + space + ww > 60) {
                    ++expected;
                    used = ww;
                } else {
                    used += (used ? space : 0) + ww;
                }
            }
        } else if (c.lines == -2) {
            const int perLine = 50 / Extent(s.dc, u"中").cx;
            expected = (8 + perLine - 1) / perLine;
        }
        if (c.format & DT_EDITCONTROL) {
            EXPECT_GE(lines, expected) << c.what;
        } else {
            EXPECT_EQ(lines, expected) << c.what;
        }
        if ((c.format & DT_WORDBREAK) && expected > 1) {
            EXPECT_LE(r.right - r.left, c.rect.right - c.rect.left) << c.what;
        }
    }
    // The calculated rectangle is the drawn one: a single line is its extent.
    const RECT one = Calc(s.dc, u"Heading", {5, 5, 500, 500}, DT_SINGLELINE);
    EXPECT_EQ(one.right - one.left, Extent(s.dc, u"Heading").cx);
    EXPECT_EQ(one.bottom - one.top, line);
    RECT draw{0, 0, 60, 100};
    EXPECT_EQ(DrawTextW(s.dc, words.c_str(), -1, &draw, DT_WORDBREAK),
              Calc(s.dc, words, {0, 0, 60, 100}, DT_WORDBREAK).bottom);
}

TEST(GdiText, EllipsesFitTheirRectangleAndPrefixesAreRemoved) {
    const std::u16string longText = u"A rather long caption that cannot fit";
    for (UINT ellipsis : {UINT(DT_END_ELLIPSIS), UINT(DT_WORD_ELLIPSIS), UINT(DT_PATH_ELLIPSIS)}) {
        Surface s(200, 20);
        Use use(s.dc, Font(u"Arial", 9));
        RECT r{0, 0, 60, 20};
        DrawTextW(s.dc, longText.c_str(), -1, &r, DT_SINGLELINE | DT_NOCLIP | ellipsis);
        const RECT ink = s.Ink();
        EXPECT_LT(ink.left, ink.right) << "something drawn " << ellipsis;
        // Ink may reach one pixel past the last advance.
        EXPECT_LE(ink.right, 61) << "the ellipsis keeps the text in its box " << ellipsis;
    }
    Surface s(200, 20);
    Use use(s.dc, Font(u"Arial", 9));
    RECT r{0, 0, 60, 20};
    DrawTextW(s.dc, longText.c_str(), -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(s.Ink().right, 60) << "without an ellipsis the text runs on";

    const int plain = Calc(s.dc, u"File", {0, 0, 500, 50}, DT_SINGLELINE).right;
    EXPECT_EQ(Calc(s.dc, u"&File", {0, 0, 500, 50}, DT_SINGLELINE).right, plain);
    EXPECT_GT(Calc(s.dc, u"&File", {0, 0, 500, 50}, DT_SINGLELINE | DT_NOPREFIX).right, plain);
    EXPECT_EQ(Calc(s.dc, u"A&&B", {0, 0, 500, 50}, DT_SINGLELINE).right,
              Calc(s.dc, u"A&B", {0, 0, 500, 50}, DT_SINGLELINE | DT_NOPREFIX).right);
}

TEST(GdiText, AlignmentClippingAndQuality) {
    {
        Surface s(100, 40);
        Use use(s.dc, Font(u"Arial", 9));
        RECT r{0, 0, 100, 40};
        DrawTextW(s.dc, u"Mid", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        const RECT ink = s.Ink();
        EXPECT_NEAR(ink.left, 100 - ink.right, 3) << "centred across";
        EXPECT_NEAR(ink.top, 40 - ink.bottom, 5) << "centred down";
    }
    {
        Surface s(100, 20);
        Use use(s.dc, Font(u"Arial", 9));
        RECT r{0, 0, 100, 20};
        DrawTextW(s.dc, u"End", -1, &r, DT_SINGLELINE | DT_RIGHT);
        EXPECT_GE(s.Ink().right, 97);
        EXPECT_LE(s.Ink().right, 100);
    }
    {
        // Clipped to the rectangle unless DT_NOCLIP.
        Surface s(100, 20);
        Use use(s.dc, Font(u"Arial", 9));
        RECT r{0, 0, 20, 20};
        DrawTextW(s.dc, u"Wide text here", -1, &r, DT_SINGLELINE);
        EXPECT_LE(s.Ink().right, 20);
        EXPECT_GT(s.Ink().right, 10);
    }
    {
        // An edit control leaves out a line it cannot show whole.
        Surface s(100, 60);
        Use use(s.dc, Font(u"Arial", 9));
        const int line = Extent(s.dc, u"x").cy;
        RECT r{0, 0, 100, line + line / 2};
        DrawTextW(s.dc, u"one\ntwo\nthree", -1, &r, DT_EDITCONTROL | DT_NOCLIP);
        EXPECT_LE(s.Ink().bottom, line + 1);
    }
    for (BYTE quality : {BYTE(NONANTIALIASED_QUALITY), BYTE(ANTIALIASED_QUALITY)}) {
        Surface s(60, 20);
        Use use(s.dc, Font(u"Arial", 9, FW_NORMAL, quality));
        TextOutW(s.dc, 2, 2, u"Sharp", 5);
        EXPECT_EQ(s.OnlyBlackAndWhite(), quality == NONANTIALIASED_QUALITY) << int(quality);
    }
}

}  // namespace
