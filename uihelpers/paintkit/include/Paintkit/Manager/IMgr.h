// The manager facades: the same pools as IUI, one manager at a time.
#pragma once

#include <Paintkit/IUI.h>

class Mgr_DC;
class Mgr_Pen;
class Mgr_Brush;
class Mgr_StrFormat;
class Mgr_Font;

class PAINTKIT_EXPORT IMgr_DC {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    static HDC GetBaseDC();

private:
    static Mgr_DC* ms_pImpl;
};

class PAINTKIT_EXPORT IMgr_Pen {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    static HPEN GetPen_GDI_Solid(COLORREF color);
    static const Gdiplus::Pen* GetPen_GDIPlus_Solid(const Gdiplus::Color& color);
    static void Clear();

private:
    static Mgr_Pen* ms_pImpl;
};

class PAINTKIT_EXPORT IMgr_Brush {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    static HBRUSH GetBrush_GDI_Solid(COLORREF color);
    static const Gdiplus::Brush* GetBrush_GDIPlus_Solid(const Gdiplus::Color& color);
    static void Clear();

private:
    static Mgr_Brush* ms_pImpl;
};

class PAINTKIT_EXPORT IMgr_StrFormat {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    static const Gdiplus::StringFormat* GetStrFormat(Gdiplus::StringAlignment align,
                                                     Gdiplus::StringAlignment lineAlign, int flags);
    static void Clear();

private:
    static Mgr_StrFormat* ms_pImpl;
};

class PAINTKIT_EXPORT IMgr_Font {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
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
    static void Clear();

private:
    static Mgr_Font* ms_pImpl;
};
