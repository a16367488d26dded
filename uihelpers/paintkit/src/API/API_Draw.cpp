// The drawing calls: rectangles, text, skin-image cells (aligned, stretched,
// nine-part frames), window corners cut to transparent pixels, and the
// bitmap file of a DC.
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMWarn.h>
#include <Paintkit/IUI.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool SizeOk(float size) { return size > 0.0f && size < 1000.0f; }

Gdiplus::StringAlignment ToAlignment(int v) {
    switch (v) {
        case -1: return Gdiplus::StringAlignmentNear;
        case 0: return Gdiplus::StringAlignmentCenter;
        case 1: return Gdiplus::StringAlignmentFar;
        default: OM_WARN(); return Gdiplus::StringAlignmentNear;
    }
}

// The selected cell of an image: its origin and size in the image. False
// (after a logged check) when the description or the bitmap is unusable.
struct Cell {
    int x, y, w, h;
};

template <class Info>
bool CheckInfo(const Info& img, bool needDC) {
    if (img.nRowCount < 1 || img.nRowIndex < 0 || img.nColCount < 1 || img.nColIndex < 0) {
        OM_WARN();
        return false;
    }
    if (!img.pImg || img.pImg->GetLastStatus() != Gdiplus::Ok) {
        OM_WARN();
        return false;
    }
    if (needDC && !img.hImgDC) {
        OM_WARN();
        return false;
    }
    return true;
}

template <class Info>
bool CellOf(const Info& img, Cell* cell) {
    const int w = static_cast<int>(img.pImg->GetWidth()) / img.nColCount;
    const int h = static_cast<int>(img.pImg->GetHeight()) / img.nRowCount;
    if (w <= 0 || h <= 0) {
        OM_WARN();
        return false;
    }
    const int col = std::min(img.nColIndex, img.nColCount - 1);
    const int row = std::min(img.nRowIndex, img.nRowCount - 1);
    *cell = Cell{col * w, row * h, w, h};
    return true;
}

bool Empty(const RECT& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }

bool GraphicsOk(Gdiplus::Graphics& g) {
    if (g.GetLastStatus() != Gdiplus::Ok) {
        OM_WARN();
        return false;
    }
    return true;
}

void Blend(HDC dc, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
           unsigned char opacity) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, w, h, src, sx, sy, sw, sh, blend);
}

void Paint(Gdiplus::Graphics& g, Gdiplus::Bitmap* img, int x, int y, int w, int h, int sx, int sy,
           int sw, int sh) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    g.DrawImage(img, Gdiplus::Rect(x, y, w, h), sx, sy, sw, sh, Gdiplus::UnitPixel);
}

// Aligned placement of a cell in a rectangle: destination and source
// origins and the drawn size (the cell is cropped, never scaled).
struct Placement {
    int dx, dy, sx, sy, w, h;
};

Placement Place(const RECT& rect, const Cell& cell, const Align& align) {
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    Placement p{rect.left, rect.top, cell.x, cell.y, std::min(cell.w, W), std::min(cell.h, H)};
    auto axis = [](int mode, int room, int size, int& dest, int& src) {
        switch (mode) {
            case -1: break;
            case 0: {
                const int d = (room - size) / 2;
                if (d > 0) dest += d;
                if (d < 0) src += -d;
                break;
            }
            case 1: {
                const int d = room - size;
                if (d > 0) dest += d;
                if (room < size) src += size - room;
                break;
            }
            default: OM_WARN(); break;
        }
    };
    axis(align.nHorz, W, cell.w, p.dx, p.sx);
    axis(align.nVert, H, cell.h, p.dy, p.sy);
    return p;
}

// The nine parts of a frame, destination and source. Each side keeps its
// own inset: the left column is L wide and the right column R wide in every
// row (with L = R this is the usual nine-grid).
struct Part {
    int x, y, w, h, sx, sy, sw, sh;
};

std::vector<Part> NineParts(const RECT& rect, const Cell& c, const Margin& m, bool centre) {
    const int X = rect.left, Y = rect.top, W = rect.right - rect.left, H = rect.bottom - rect.top;
    const int L = m.nLeft, T = m.nTop, R = m.nRight, B = m.nBottom;
    std::vector<Part> parts;
    if (centre) parts.push_back({X + L, Y + T, W - L - R, H - T - B, c.x + L, c.y + T, c.w - L - R, c.h - T - B});
    parts.push_back({X, Y + T, L, H - T - B, c.x, c.y + T, L, c.h - T - B});
    parts.push_back({X + W - R, Y + T, R, H - T - B, c.x + c.w - R, c.y + T, R, c.h - T - B});
    parts.push_back({X + L, Y, W - L - R, T, c.x + L, c.y, c.w - L - R, T});
    parts.push_back({X + L, Y + H - B, W - L - R, B, c.x + L, c.y + c.h - B, c.w - L - R, B});
    parts.push_back({X, Y, L, T, c.x, c.y, L, T});
    parts.push_back({X + W - R, Y, R, T, c.x + c.w - R, c.y, R, T});
    parts.push_back({X, Y + H - B, L, B, c.x, c.y + c.h - B, L, B});
    parts.push_back({X + W - R, Y + H - B, R, B, c.x + c.w - R, c.y + c.h - B, R, B});
    return parts;
}

}  // namespace

void CalcRectByMargin(const RECT& outer, const Margin& m, RECT& inner) {
    const int w = inner.right - inner.left, h = inner.bottom - inner.top;
    if (m.nLeft >= 0) {
        inner.left = outer.left + m.nLeft;
        inner.right = m.nRight >= 0 ? outer.right - m.nRight : inner.left + w;
    } else if (m.nRight >= 0) {
        inner.right = outer.right - m.nRight;
        inner.left = inner.right - w;
    } else {
        inner.left = outer.left + (outer.right - outer.left - w) / 2;
        inner.right = inner.left + w;
    }
    if (m.nTop >= 0) {
        inner.top = outer.top + m.nTop;
        inner.bottom = m.nBottom >= 0 ? outer.bottom - m.nBottom : inner.top + h;
    } else if (m.nBottom >= 0) {
        inner.bottom = outer.bottom - m.nBottom;
        inner.top = inner.bottom - h;
    } else {
        inner.top = outer.top + (outer.bottom - outer.top - h) / 2;
        inner.bottom = inner.top + h;
    }
}

void IUI::FillRect(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = GetBrush_GDI_Solid(color);
    if (!dc || !brush) {
        OM_WARN();
        return;
    }
    ::FillRect(dc, &rect, brush);
}

void IUI::FillRect(Gdiplus::Graphics& g, const RECT& rect, const Gdiplus::Color& color) {
    if (!GraphicsOk(g)) return;
    const Gdiplus::Brush* brush = GetBrush_GDIPlus_Solid(color);
    if (!brush) return;
    g.FillRectangle(brush, Gdiplus::Rect(rect.left, rect.top, std::max<int>(0, rect.right - rect.left),
                                         std::max<int>(0, rect.bottom - rect.top)));
}

void IUI::DrawRect(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = GetBrush_GDI_Solid(color);
    if (!dc || !brush) {
        OM_WARN();
        return;
    }
    ::FrameRect(dc, &rect, brush);
}

void IUI::DrawRect(Gdiplus::Graphics& g, const RECT& rect, const Gdiplus::Color& color) {
    if (!GraphicsOk(g)) return;
    const Gdiplus::Pen* pen = GetPen_GDIPlus_Solid(color);
    if (!pen) return;
    g.DrawRectangle(pen, Gdiplus::Rect(rect.left, rect.top, std::max<int>(0, rect.right - rect.left),
                                       std::max<int>(0, rect.bottom - rect.top)));
}

void IUI::DrawString(HDC dc, const RECT& rect, const WCHAR* text, const AFont& font,
                     COLORREF color, unsigned int format) {
    if (!dc || !text || !SizeOk(font.fSize)) {
        OM_WARN();
        return;
    }
    if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1 || !*text) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    HFONT hfont = GetFont_GDI(font);
    if (!hfont) {
        OM_WARN();
        return;
    }
    SelectObject(dc, hfont);
    RECT copy = rect;
    DrawTextW(dc, text, -1, &copy, format | DT_NOPREFIX);
}

void IUI::DrawString(Gdiplus::Graphics& g, const RECT& rect, const WCHAR* text, const AFont& font,
                     const Gdiplus::Color& color, const Align& align, unsigned int flags) {
    if (!text || !SizeOk(font.fSize)) {
        OM_WARN();
        return;
    }
    if (rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0 || !*text) return;
    const Gdiplus::StringFormat* format =
        GetStrFormat(ToAlignment(align.nHorz), ToAlignment(align.nVert), static_cast<int>(flags));
    const Gdiplus::Brush* brush = GetBrush_GDIPlus_Solid(color);
    if (!format || !brush) {
        OM_WARN();
        return;
    }
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintSystemDefault);
    const Gdiplus::Font* gfont = GetFont_GDIPlus(font);
    if (!gfont) {
        OM_WARN();
        return;
    }
    g.DrawString(text, -1, gfont,
                 Gdiplus::RectF(Gdiplus::REAL(rect.left), Gdiplus::REAL(rect.top),
                                Gdiplus::REAL(rect.right - rect.left), Gdiplus::REAL(rect.bottom - rect.top)),
                 format, brush);
}

int IUI::CalcStringWidth(HDC dc, const WCHAR* text, const AFont& font) {
    HFONT hfont = dc ? GetFont_GDI(font) : nullptr;
    if (!dc || !hfont) {
        OM_WARN();
        return 0;
    }
    SelectObject(dc, hfont);
    if (!text) {
        OM_WARN();
        return 0;
    }
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &size);
    return size.cx;
}

int IUI::CalcStringWidth(Gdiplus::Graphics& g, const WCHAR* text, const AFont& font) {
    if (!GraphicsOk(g)) return 0;
    const Gdiplus::StringFormat* format =
        GetStrFormat(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear,
                     Gdiplus::StringFormatFlagsNoWrap | 0x1000);
    if (!format) {
        OM_WARN();
        return 0;
    }
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintSystemDefault);
    const Gdiplus::RectF layout(0, 0, 50000, 10000);
    if (!text || !*text) {
        OM_WARN();
        return 0;
    }
    if (font.szFaceName[0]) {
        const Gdiplus::Font* gfont = GetFont_GDIPlus(font);
        if (!gfont) {
            OM_WARN();
            return 0;
        }
        Gdiplus::RectF box;
        g.MeasureString(text, -1, gfont, layout, format, &box);
        return static_cast<int>(box.Width);
    }
    // No face: Latin runs in the Latin default, other runs in the Chinese one.
    const Gdiplus::Font* latin = GetDefFont_EN_GDIPlus(font.fSize, font.nStyle);
    const Gdiplus::Font* chinese = GetDefFont_ZH_GDIPlus(font.fSize, font.nStyle);
    if (!latin || !chinese) {
        OM_WARN();
        return 0;
    }
    const size_t n = std::char_traits<char16_t>::length(text);
    float total = 0;
    size_t at = 0;
    while (at < n) {
        const bool ascii = text[at] <= 0x7F;
        size_t end = at;
        while (end < n && (text[end] <= 0x7F) == ascii) ++end;
        Gdiplus::RectF box;
        g.MeasureString(text + at, static_cast<INT>(end - at), ascii ? latin : chinese, layout, format, &box);
        total += box.Width - ((!ascii && end < n) ? 2.0f : 1.0f);
        at = end;
    }
    return static_cast<int>(total);
}

void IUI::DrawImgDC(HDC dc, const RECT& rect, const ImgInfo& img, const Align& align,
                    unsigned char opacity) {
    if (!dc) {
        OM_WARN();
        return;
    }
    if (!CheckInfo(img, true) || Empty(rect)) return;
    Cell cell;
    if (!CellOf(img, &cell)) return;
    const Placement p = Place(rect, cell, align);
    Blend(dc, p.dx, p.dy, p.w, p.h, img.hImgDC, p.sx, p.sy, p.w, p.h, opacity);
}

void IUI::DrawImage(Gdiplus::Graphics& g, const RECT& rect, const ImgInfo& img, const Align& align,
                    unsigned char) {
    if (!GraphicsOk(g) || !CheckInfo(img, false) || Empty(rect)) return;
    Cell cell;
    if (!CellOf(img, &cell)) return;
    const Placement p = Place(rect, cell, align);
    Paint(g, img.pImg, p.dx, p.dy, p.w, p.h, p.sx, p.sy, p.w, p.h);
}

void IUI::DrawZoomImgDC(HDC dc, const RECT& rect, const ImgInfo& img, unsigned char opacity) {
    if (!dc) {
        OM_WARN();
        return;
    }
    if (!CheckInfo(img, true) || Empty(rect)) return;
    Cell cell;
    if (!CellOf(img, &cell)) return;
    Blend(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, img.hImgDC,
          cell.x, cell.y, cell.w, cell.h, opacity);
}

void IUI::DrawZoomImage(Gdiplus::Graphics& g, const RECT& rect, const ImgInfo& img,
                        Gdiplus::InterpolationMode mode, unsigned char) {
    if (!GraphicsOk(g) || !CheckInfo(img, false) || Empty(rect)) return;
    Cell cell;
    if (!CellOf(img, &cell)) return;
    const Gdiplus::InterpolationMode saved = g.GetInterpolationMode();
    g.SetInterpolationMode(mode);
    Paint(g, img.pImg, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, cell.x,
          cell.y, cell.w, cell.h);
    g.SetInterpolationMode(saved);
}

void IUI::DrawFrmImgDC(HDC dc, const RECT& rect, const FrmImgInfo& img, unsigned char opacity) {
    if (!dc) {
        OM_WARN();
        return;
    }
    if (!CheckInfo(img, true) || Empty(rect)) return;
    Cell cell;
    if (!CellOf(img, &cell)) return;
    if (!img.bNinePart) {
        Blend(dc, rect.left, rect.top, cell.w, cell.h, img.hImgDC, cell.x, cell.y, cell.w, cell.h, opacity);
        return;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    for (const Part& p : NineParts(rect, cell, img.margin, img.bDrawCenter)) {
        Blend(dc, p.x, p.y, p.w, p.h, img.hImgDC, p.sx, p.sy, p.sw, p.sh, opacity);
    }
}

void IUI::DrawFrmImage(Gdiplus::Graphics& g, const RECT& rect, const FrmImgInfo& img, unsigned char) {
    if (!GraphicsOk(g) || !CheckInfo(img, false) || Empty(rect)) return;
    Cell cell;
    if (!CellOf(img, &cell)) return;
    if (!img.bNinePart) {
        Paint(g, img.pImg, rect.left, rect.top, cell.w, cell.h, cell.x, cell.y, cell.w, cell.h);
        return;
    }
    for (const Part& p : NineParts(rect, cell, img.margin, img.bDrawCenter)) {
        Paint(g, img.pImg, p.x, p.y, p.w, p.h, p.sx, p.sy, p.sw, p.sh);
    }
}

void IUI::RgnWndCorner(HWND hwnd, const ImgInfo& img, int count) {
    if (!IsWindow(hwnd) || !CheckInfo(img, false) || count < 0) {
        OM_WARN();
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    const int W = client.right - client.left, H = client.bottom - client.top;
    if (W <= 0 || H <= 0) return;
    Cell cell;
    if (!CellOf(img, &cell)) return;
    HRGN shape = CreateRectRgn(0, 0, W, H);
    HRGN cut = CreateRectRgn(0, 0, 0, 0);
    if (!shape || !cut) {
        OM_WARN();
        if (shape) DeleteObject(shape);
        if (cut) DeleteObject(cut);
        return;
    }
    for (int corner = 0; corner < 4; ++corner) {
        const bool right = corner == 1 || corner == 3, bottom = corner >= 2;
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < count; ++j) {
                const int wx = i + (right ? W - count : 0), wy = j + (bottom ? H - count : 0);
                const int ix = cell.x + i + (right ? cell.w - count : 0);
                const int iy = cell.y + j + (bottom ? cell.h - count : 0);
                Gdiplus::Color c;
                if (img.pImg->GetPixel(ix, iy, &c) != Gdiplus::Ok || c.GetA() != 0) continue;
                HRGN dot = CreateRectRgn(wx, wy, wx + 1, wy + 1);
                if (!dot) {
                    OM_WARN();
                    DeleteObject(shape);
                    DeleteObject(cut);
                    return;
                }
                CombineRgn(cut, cut, dot, RGN_OR);
                DeleteObject(dot);
            }
        }
    }
    CombineRgn(shape, shape, cut, RGN_XOR);
    DeleteObject(cut);
    SetWindowRgn(hwnd, shape, TRUE);
}

bool IUI::GetImgPixelColor(const ImgInfo& img, const POINT& point, Gdiplus::Color* out) {
    if (!CheckInfo(img, false) || !out) {
        if (!out) OM_WARN();
        return false;
    }
    Cell cell;
    if (!CellOf(img, &cell)) return false;
    if (point.x < 0 || point.y < 0 || point.x >= cell.w || point.y >= cell.h) {
        OM_WARN();
        return false;
    }
    return img.pImg->GetPixel(cell.x + point.x, cell.y + point.y, out) == Gdiplus::Ok;
}

int IUI::WriteBmp(const std::u16string& path, HDC dc) {
    const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    if (w <= 0 || h <= 0) return 0;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return 0;
    // A 32-bit copy read out as 24-bit rows.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        DeleteDC(mem);
        return 0;
    }
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    std::vector<unsigned char> file(54 + stride * h, 0);
    auto le32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    le32(2, static_cast<uint32_t>(file.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, static_cast<uint32_t>(w));
    le32(22, static_cast<uint32_t>(h));
    file[26] = 1;
    file[28] = 24;
    const auto* px = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < h; ++y) {  // both bottom-up
        for (int x = 0; x < w; ++x) {
            std::memcpy(&file[54 + y * stride + x * 3], px + (static_cast<size_t>(y) * w + x) * 4, 3);
        }
    }
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    // Through the one atomic save, so a failed write never leaves half a file.
    if (file.size() > static_cast<size_t>(INT_MAX)) return 0;
    return OMFileHelper::SaveDataToFile(path.c_str(), reinterpret_cast<const char*>(file.data()),
                                        static_cast<int>(file.size()))
               ? 1
               : 0;
}

Gdiplus::Bitmap* IUI::GetImgFromID(int) { return nullptr; }
HDC IUI::GetImgDCFromID(int) { return nullptr; }
void IUI::DrawAero(HWND, const Margin&) {}
void IUI::DrawAero(HWND, HRGN, bool, bool) {}
bool IUI::IsEnableAero() { return false; }
