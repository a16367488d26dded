// Start-up and shutdown of the drawing library, and IUI's pool calls, which
// are the manager facades' bodies under a second name.
#include <Bedrock/OMWarn.h>
#include <Paintkit/Manager/IMgr.h>

Paintkit_Point::~Paintkit_Point() = default;
Paintkit_Size::~Paintkit_Size() = default;
Paintkit_Rect::~Paintkit_Rect() = default;

ULONG_PTR IOMUI::ms_pGDIPlusToken = 0;

bool IOMUI::InitGDIPlus() {
    if (ms_pGDIPlusToken) return true;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&ms_pGDIPlusToken, &input, nullptr) != Gdiplus::Ok) {
        if (ms_pGDIPlusToken) Gdiplus::GdiplusShutdown(ms_pGDIPlusToken);
        ms_pGDIPlusToken = 0;
        OM_WARN();
        return false;
    }
    return true;
}

void IOMUI::UnInitGDIPlus() {
    if (!ms_pGDIPlusToken) return;
    Gdiplus::GdiplusShutdown(ms_pGDIPlusToken);
    ms_pGDIPlusToken = 0;
}

void IOMUI::Init() {
    InitGDIPlus();
    IMgr_Pen::Init();
    IMgr_Brush::Init();
    IMgr_StrFormat::Init();
    IMgr_Font::Init();
    IMgr_DC::Init();
}

void IOMUI::UnInit() {
    IMgr_Pen::UnInit();
    IMgr_Brush::UnInit();
    IMgr_StrFormat::UnInit();
    IMgr_Font::UnInit();
    IMgr_DC::UnInit();
    UnInitGDIPlus();
}

void IUI::Init() { IOMUI::Init(); }
void IUI::UnInit() { IOMUI::UnInit(); }
HDC IUI::GetBaseDC() { return IMgr_DC::GetBaseDC(); }
HPEN IUI::GetPen_GDI_Solid(COLORREF c) { return IMgr_Pen::GetPen_GDI_Solid(c); }
const Gdiplus::Pen* IUI::GetPen_GDIPlus_Solid(const Gdiplus::Color& c) {
    return IMgr_Pen::GetPen_GDIPlus_Solid(c);
}
void IUI::ClearPenPool() { IMgr_Pen::Clear(); }
HBRUSH IUI::GetBrush_GDI_Solid(COLORREF c) { return IMgr_Brush::GetBrush_GDI_Solid(c); }
const Gdiplus::Brush* IUI::GetBrush_GDIPlus_Solid(const Gdiplus::Color& c) {
    return IMgr_Brush::GetBrush_GDIPlus_Solid(c);
}
void IUI::ClearBrushPool() { IMgr_Brush::Clear(); }
const Gdiplus::StringFormat* IUI::GetStrFormat(Gdiplus::StringAlignment a,
                                               Gdiplus::StringAlignment l, int flags) {
    return IMgr_StrFormat::GetStrFormat(a, l, flags);
}
HFONT IUI::GetFont_GDI(const AFont& f) { return IMgr_Font::GetFont_GDI(f); }
const Gdiplus::Font* IUI::GetFont_GDIPlus(const AFont& f) { return IMgr_Font::GetFont_GDIPlus(f); }
HFONT IUI::GetDefFont_ZH_GDI(float s, int st) { return IMgr_Font::GetDefFont_ZH_GDI(s, st); }
HFONT IUI::GetDefFont_EN_GDI(float s, int st) { return IMgr_Font::GetDefFont_EN_GDI(s, st); }
const Gdiplus::Font* IUI::GetDefFont_ZH_GDIPlus(float s, int st) {
    return IMgr_Font::GetDefFont_ZH_GDIPlus(s, st);
}
const Gdiplus::Font* IUI::GetDefFont_EN_GDIPlus(float s, int st) {
    return IMgr_Font::GetDefFont_EN_GDIPlus(s, st);
}
void IUI::GetDefFontName_ZH(WCHAR b[64]) { IMgr_Font::GetDefFontName_ZH(b); }
void IUI::GetDefFontName_EN(WCHAR b[64]) { IMgr_Font::GetDefFontName_EN(b); }
void IUI::ChangeFont(const WCHAR* g, const WCHAR* p, const WCHAR* z, const WCHAR* e) {
    IMgr_Font::ChangeFont(g, p, z, e);
}
int IUI::GetZHFontTopPix() { return 0; }
int IUI::GetENFontTopPix() { return 0; }
