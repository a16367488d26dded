// The drawing helper library: start-up, the pools of pens, brushes, string
// formats and fonts, and the rectangle, text and skin-image calls every
// window paints with. User-interface thread only; nothing here locks.
#pragma once

#include <Paintkit/PaintkitExport.h>
#include <Paintkit/Paintkit_Geometry.h>
#include <platform/gdiplus.h>
#include <platform/windows.h>

#include <string>

// A font as windows describe it: an empty face means the pool's default.
struct AFont {
    WCHAR szFaceName[64];
    float fSize;
    int nStyle;  // Gdiplus::FontStyle bits, 0..15
    bool bSmooth;
};

// Alignment: -1 left or top, 0 centre, 1 right or bottom.
struct Align {
    int nHorz;
    int nVert;
};

struct Margin {
    int nLeft;
    int nTop;
    int nRight;
    int nBottom;
};

// One cell of a skin image strip; the caller owns the bitmap and its DC.
struct ImgInfo {
    Gdiplus::Bitmap* pImg;
    HDC hImgDC;  // the same image, 32-bit premultiplied, for the GDI forms
    int nImgID;
    int nRowCount;
    int nRowIndex;
    int nColCount;
    int nColIndex;
};

struct FrmImgInfo {
    Gdiplus::Bitmap* pImg;
    HDC hImgDC;
    int nImgID;
    int nRowCount;
    int nRowIndex;
    int nColCount;
    int nColIndex;
    Margin margin;
    bool bNinePart;
    bool bDrawCenter;
};

// Places `inner` (keeping its size where a side is not anchored) within
// `outer` by the margins; a negative margin leaves that side free.
PAINTKIT_EXPORT void CalcRectByMargin(const RECT& outer, const Margin& margin, RECT& inner);

class PAINTKIT_EXPORT IOMUI {
public:
    static void Init();
    static void UnInit();

private:
    static bool InitGDIPlus();
    static void UnInitGDIPlus();
    static ULONG_PTR ms_pGDIPlusToken;
};

class PAINTKIT_EXPORT IUI {
public:
    static void Init();
    static void UnInit();

    // Pools (Manager facades carry the same bodies).
    static HDC GetBaseDC();
    static HPEN GetPen_GDI_Solid(COLORREF color);
    static const Gdiplus::Pen* GetPen_GDIPlus_Solid(const Gdiplus::Color& color);
    static void ClearPenPool();
    static HBRUSH GetBrush_GDI_Solid(COLORREF color);
    static const Gdiplus::Brush* GetBrush_GDIPlus_Solid(const Gdiplus::Color& color);
    static void ClearBrushPool();
    static const Gdiplus::StringFormat* GetStrFormat(Gdiplus::StringAlignment align,
                                                     Gdiplus::StringAlignment lineAlign, int flags);

    // Fonts.
    static HFONT GetFont_GDI(const AFont& font);
    static const Gdiplus::Font* GetFont_GDIPlus(const AFont& font);
    static HFONT GetDefFont_ZH_GDI(float size, int style);
    static HFONT GetDefFont_EN_GDI(float size, int style);
    static const Gdiplus::Font* GetDefFont_ZH_GDIPlus(float size, int style);
    static const Gdiplus::Font* GetDefFont_EN_GDIPlus(float size, int style);
    static void GetDefFontName_ZH(WCHAR buffer[64]);
    static void GetDefFontName_EN(WCHAR buffer[64]);
    static void ChangeFont(const WCHAR* gdiDefault, const WCHAR* gdiPlusDefault,
                           const WCHAR* chinese, const WCHAR* latin);
    static int GetZHFontTopPix();
    static int GetENFontTopPix();

    // Rectangles and text.
    static void FillRect(HDC dc, const RECT& rect, COLORREF color);
    static void FillRect(Gdiplus::Graphics& g, const RECT& rect, const Gdiplus::Color& color);
    static void DrawRect(HDC dc, const RECT& rect, COLORREF color);
    static void DrawRect(Gdiplus::Graphics& g, const RECT& rect, const Gdiplus::Color& color);
    static void DrawString(HDC dc, const RECT& rect, const WCHAR* text, const AFont& font,
                           COLORREF color, unsigned int format);
    static void DrawString(Gdiplus::Graphics& g, const RECT& rect, const WCHAR* text,
                           const AFont& font, const Gdiplus::Color& color, const Align& align,
                           unsigned int flags);
    static int CalcStringWidth(HDC dc, const WCHAR* text, const AFont& font);
    static int CalcStringWidth(Gdiplus::Graphics& g, const WCHAR* text, const AFont& font);

    // Images and window shapes.
    static void DrawImgDC(HDC dc, const RECT& rect, const ImgInfo& img, const Align& align,
                          unsigned char opacity);
    static void DrawImage(Gdiplus::Graphics& g, const RECT& rect, const ImgInfo& img,
                          const Align& align, unsigned char opacity);
    static void DrawZoomImgDC(HDC dc, const RECT& rect, const ImgInfo& img, unsigned char opacity);
    static void DrawZoomImage(Gdiplus::Graphics& g, const RECT& rect, const ImgInfo& img,
                              Gdiplus::InterpolationMode mode, unsigned char opacity);
    static void DrawFrmImgDC(HDC dc, const RECT& rect, const FrmImgInfo& img, unsigned char opacity);
    static void DrawFrmImage(Gdiplus::Graphics& g, const RECT& rect, const FrmImgInfo& img,
                             unsigned char opacity);
    static void RgnWndCorner(HWND hwnd, const ImgInfo& img, int count);
    static bool GetImgPixelColor(const ImgInfo& img, const POINT& point, Gdiplus::Color* out);
    static int WriteBmp(const std::u16string& path, HDC dc);
    static Gdiplus::Bitmap* GetImgFromID(int id);
    static HDC GetImgDCFromID(int id);
    static void DrawAero(HWND hwnd, const Margin& margin);
    static void DrawAero(HWND hwnd, HRGN region, bool enable, bool blur);
    static bool IsEnableAero();
};
