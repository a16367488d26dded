// GDI with Win32 names and Windows pixel rules, drawn with Cairo: aliased
// drawing, FillRect leaving the right and bottom edges, premultiplied
// 32-bit pixels. Drawing writes opaque alpha (GDI leaves it zero).
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

#define RGB(r, g, b)                                                          \
    (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))
#define CLR_INVALID 0xFFFFFFFF

// Region results and CombineRgn modes.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Object types.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_REGION 8
#define OBJ_BITMAP 7
#define OBJ_FONT 6
#define OBJ_MEMDC 10

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

// Raster operations.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define PATCOPY 0x00F00021
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// StretchBlt modes.
#define BLACKONWHITE 1
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_DELETESCANS COLORONCOLOR

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// AlphaBlend.
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

// DIBs.
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

// GetDeviceCaps.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

// Objects.
VLPLATFORM_EXPORT BOOL DeleteObject(HGDIOBJ object);
VLPLATFORM_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
VLPLATFORM_EXPORT HGDIOBJ GetStockObject(int index);
VLPLATFORM_EXPORT DWORD GetObjectType(HGDIOBJ object);
VLPLATFORM_EXPORT int GetObjectW(HGDIOBJ object, int size, LPVOID out);
VLPLATFORM_EXPORT HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Regions.
VLPLATFORM_EXPORT HRGN CreateRectRgn(int left, int top, int right, int bottom);
VLPLATFORM_EXPORT HRGN CreateRectRgnIndirect(const RECT* rect);
VLPLATFORM_EXPORT BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
VLPLATFORM_EXPORT int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
VLPLATFORM_EXPORT BOOL PtInRegion(HRGN region, int x, int y);
VLPLATFORM_EXPORT BOOL RectInRegion(HRGN region, const RECT* rect);
VLPLATFORM_EXPORT int GetRgnBox(HRGN region, LPRECT rect);
VLPLATFORM_EXPORT int OffsetRgn(HRGN region, int dx, int dy);
VLPLATFORM_EXPORT BOOL EqualRgn(HRGN a, HRGN b);
VLPLATFORM_EXPORT BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);

// Brushes and pens.
VLPLATFORM_EXPORT HBRUSH CreateSolidBrush(COLORREF color);
VLPLATFORM_EXPORT HPEN CreatePen(int style, int width, COLORREF color);
VLPLATFORM_EXPORT COLORREF SetDCBrushColor(HDC dc, COLORREF color);
VLPLATFORM_EXPORT COLORREF SetDCPenColor(HDC dc, COLORREF color);
VLPLATFORM_EXPORT DWORD GetSysColor(int index);

// Device contexts and bitmaps.
VLPLATFORM_EXPORT HDC CreateCompatibleDC(HDC dc);
VLPLATFORM_EXPORT BOOL DeleteDC(HDC dc);
VLPLATFORM_EXPORT HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 32 bits per pixel only (premultiplied BGRA); a positive height is
// bottom-up, a negative one top-down, as in the header.
VLPLATFORM_EXPORT HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                                           void** bits, HANDLE section, DWORD offset);
VLPLATFORM_EXPORT int SaveDC(HDC dc);
VLPLATFORM_EXPORT BOOL RestoreDC(HDC dc, int saved);
VLPLATFORM_EXPORT int SelectClipRgn(HDC dc, HRGN region);
VLPLATFORM_EXPORT int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
VLPLATFORM_EXPORT int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
VLPLATFORM_EXPORT int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
VLPLATFORM_EXPORT int GetClipBox(HDC dc, LPRECT rect);
VLPLATFORM_EXPORT BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
VLPLATFORM_EXPORT BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
VLPLATFORM_EXPORT BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
VLPLATFORM_EXPORT int GetDeviceCaps(HDC dc, int index);

// Drawing.
VLPLATFORM_EXPORT int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
VLPLATFORM_EXPORT int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
VLPLATFORM_EXPORT BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
VLPLATFORM_EXPORT BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx,
                              int sy, DWORD rop);
VLPLATFORM_EXPORT BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx,
                                  int sy, int sw, int sh, DWORD rop);
VLPLATFORM_EXPORT int SetStretchBltMode(HDC dc, int mode);
VLPLATFORM_EXPORT BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src,
                                  int sx, int sy, int sw, int sh, BLENDFUNCTION blend);
VLPLATFORM_EXPORT BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src,
                                      int sx, int sy, int sw, int sh, UINT transparent);
VLPLATFORM_EXPORT COLORREF GetPixel(HDC dc, int x, int y);
VLPLATFORM_EXPORT COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
VLPLATFORM_EXPORT BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
VLPLATFORM_EXPORT BOOL LineTo(HDC dc, int x, int y);
VLPLATFORM_EXPORT BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
VLPLATFORM_EXPORT BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
VLPLATFORM_EXPORT BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width,
                                 int height);
VLPLATFORM_EXPORT BOOL Polygon(HDC dc, const POINT* points, int count);
VLPLATFORM_EXPORT BOOL Polyline(HDC dc, const POINT* points, int count);
VLPLATFORM_EXPORT BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts,
                                    DWORD polylines);
VLPLATFORM_EXPORT COLORREF SetTextColor(HDC dc, COLORREF color);
VLPLATFORM_EXPORT COLORREF GetTextColor(HDC dc);
VLPLATFORM_EXPORT COLORREF SetBkColor(HDC dc, COLORREF color);
VLPLATFORM_EXPORT int SetBkMode(HDC dc, int mode);

namespace plat {
// Live graphics objects of one OBJ_ kind (stock objects not counted), for
// tests that check pools stay warm.
VLPLATFORM_TEST_EXPORT int LiveGdiObjectsForTesting(DWORD objType);
}  // namespace plat

// Fonts and text. Faces resolve through the project's fontconfig file
// (platform/fonts/vlfonts.conf, or the file named by VL_FONTCONFIG_FILE).
#define LF_FACESIZE 32
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define GB2312_CHARSET 134
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60);

// DrawTextW formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000

// ExtTextOutW options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

VLPLATFORM_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* font);
VLPLATFORM_EXPORT HFONT CreateFontW(int height, int width, int escapement, int orientation,
                                    int weight, DWORD italic, DWORD underline, DWORD strikeOut,
                                    DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                                    DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
// Lays the text out in the rectangle with the Windows rules of the flags
// above; returns the height of the text (0 on failure). `count` -1 means
// up to the terminator.
VLPLATFORM_EXPORT int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
VLPLATFORM_EXPORT BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
VLPLATFORM_EXPORT BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect,
                                   LPCWSTR text, UINT count, const INT* dx);
VLPLATFORM_EXPORT BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
VLPLATFORM_EXPORT BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
VLPLATFORM_EXPORT int GetTextFaceW(HDC dc, int capacity, LPWSTR face);

namespace plat {
// The font family fontconfig picks for a face name, as UTF-8 ("" when none):
// shows which installed font stands in for a Windows face.
VLPLATFORM_TEST_EXPORT bool ResolvedFamilyForTesting(const char16_t* face, char* out, int capacity);
}  // namespace plat
