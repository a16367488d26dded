// The pools behind IUI and the manager facades: base DC, solid pens and
// brushes by colour, string formats by alignment and flags, fonts by AFont.
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMWarn.h>
#include <Paintkit/Manager/IMgr.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

class Mgr_DC {
public:
    Mgr_DC() {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = 4;
        bi.bmiHeader.biHeight = 4;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        m_bitmap = m_dc ? CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0) : nullptr;
        if (!m_dc || !m_bitmap) {
            OM_WARN();
            if (m_bitmap) DeleteObject(m_bitmap);
            if (m_dc) DeleteDC(m_dc);
            m_dc = nullptr;
            m_bitmap = nullptr;
            return;
        }
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Mgr_DC() {
        if (!m_dc) return;
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

class Mgr_Pen {
public:
    ~Mgr_Pen() { Clear(); }
    HPEN Gdi(COLORREF color) {
        auto it = m_gdi.find(color);
        if (it != m_gdi.end()) return it->second;
        const int width = std::max(1, static_cast<int>(OM::GetAppZoomX()));
        HPEN pen = CreatePen(PS_SOLID, width, color);
        if (!pen) {
            OM_WARN();
            return nullptr;
        }
        m_gdi.emplace(color, pen);
        return pen;
    }
    const Gdiplus::Pen* Plus(const Gdiplus::Color& color) {
        auto it = m_plus.find(color.GetValue());
        if (it != m_plus.end()) return it->second.get();
        auto pen = std::make_unique<Gdiplus::Pen>(color, static_cast<Gdiplus::REAL>(OM::GetAppZoomX()));
        if (pen->GetLastStatus() != Gdiplus::Ok) {
            OM_WARN();
            return nullptr;
        }
        return m_plus.emplace(color.GetValue(), std::move(pen)).first->second.get();
    }
    void Clear() {
        for (auto& [color, pen] : m_gdi) DeleteObject(pen);
        m_gdi.clear();
        m_plus.clear();
    }

private:
    std::map<COLORREF, HPEN> m_gdi;
    std::map<Gdiplus::ARGB, std::unique_ptr<Gdiplus::Pen>> m_plus;
};

class Mgr_Brush {
public:
    ~Mgr_Brush() { Clear(); }
    HBRUSH Gdi(COLORREF color) {
        auto it = m_gdi.find(color);
        if (it != m_gdi.end()) return it->second;
        HBRUSH brush = CreateSolidBrush(color);
        if (!brush) {
            OM_WARN();
            return nullptr;
        }
        m_gdi.emplace(color, brush);
        return brush;
    }
    const Gdiplus::Brush* Plus(const Gdiplus::Color& color) {
        auto it = m_plus.find(color.GetValue());
        if (it != m_plus.end()) return it->second.get();
        auto brush = std::make_unique<Gdiplus::SolidBrush>(color);
        if (brush->GetLastStatus() != Gdiplus::Ok) {
            OM_WARN();
            return nullptr;
        }
        return m_plus.emplace(color.GetValue(), std::move(brush)).first->second.get();
    }
    void Clear() {
        for (auto& [color, brush] : m_gdi) DeleteObject(brush);
        m_gdi.clear();
        m_plus.clear();
    }

private:
    std::map<COLORREF, HBRUSH> m_gdi;
    std::map<Gdiplus::ARGB, std::unique_ptr<Gdiplus::SolidBrush>> m_plus;
};

class Mgr_StrFormat {
public:
    const Gdiplus::StringFormat* Get(Gdiplus::StringAlignment align,
                                     Gdiplus::StringAlignment lineAlign, int flags) {
        for (const Entry& e : m_entries) {
            if (e.align == align && e.lineAlign == lineAlign && e.flags == flags) return e.format.get();
        }
        auto format = std::make_unique<Gdiplus::StringFormat>();
        format->SetAlignment(align);
        format->SetLineAlignment(lineAlign);
        if (flags != 0) format->SetFormatFlags(flags);
        if (format->GetLastStatus() != Gdiplus::Ok) {
            OM_WARN();
            return nullptr;
        }
        m_entries.push_back(Entry{align, lineAlign, flags, std::move(format)});
        return m_entries.back().format.get();
    }
    void Clear() { m_entries.clear(); }

private:
    struct Entry {
        Gdiplus::StringAlignment align;
        Gdiplus::StringAlignment lineAlign;
        int flags;
        std::unique_ptr<Gdiplus::StringFormat> format;
    };
    std::vector<Entry> m_entries;
};

namespace {

void CopyFace(WCHAR* to, const std::u16string& from, size_t capacity) {
    const size_t n = std::min(from.size(), capacity - 1);
    std::copy_n(from.data(), n, to);
    to[n] = 0;
}

bool SameFont(const AFont& a, const AFont& b) {
    return std::u16string(a.szFaceName) == b.szFaceName && a.fSize == b.fSize &&
           a.nStyle == b.nStyle && a.bSmooth == b.bSmooth;
}

}  // namespace

class Mgr_Font {
public:
    Mgr_Font() {
        const bool vista = OM::GetWindowsVer() >= OM::OMWinVer_Vista;
        m_fallback = vista ? u"Microsoft YaHei" : u"SimSun";
        LOGFONTW lf{};
        const bool haveStock =
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) == static_cast<int>(sizeof lf);
        const std::u16string stockFace = haveStock ? std::u16string(lf.lfFaceName) : u"";
        if (stockFace == u"SimSun" || stockFace == u"宋体") {
            m_zh = u"SimSun";
            m_en = u"Arial";
            m_gdiEmpty = u"Arial";
            m_plusEmpty = u"SimSun";
        } else {
            m_zh = m_en = m_gdiEmpty = m_plusEmpty = m_fallback;
        }
    }
    ~Mgr_Font() { Clear(); }

    HFONT Gdi(const AFont& asked) {
        AFont font = Resolve(asked, m_gdiEmpty);
        for (const auto& [key, handle] : m_gdi) {
            if (SameFont(key, font)) return handle;
        }
        HFONT handle = CreateGdi(font, font.szFaceName);
        if (!handle) {
            OM_WARN();
            handle = CreateGdi(font, m_fallback);
        }
        if (!handle) {
            OM_WARN();
            return nullptr;
        }
        m_gdi.emplace_back(font, handle);
        return handle;
    }

    const Gdiplus::Font* Plus(const AFont& asked) {
        AFont font = Resolve(asked, m_plusEmpty);
        for (const auto& [key, made] : m_plus) {
            if (SameFont(key, font)) return made.get();
        }
        auto family = std::make_unique<Gdiplus::FontFamily>(font.szFaceName);
        if (!family->IsAvailable()) {
            OM_WARN();
            family = std::make_unique<Gdiplus::FontFamily>(m_fallback.c_str());
            if (!family->IsAvailable()) {
                OM_WARN();
                return nullptr;
            }
        }
        const float dpi = static_cast<float>(Dpi());
        float em = font.fSize;
        if (OM::IsEnableAppZoom()) em = static_cast<float>(OM::GetAppZoomX()) * font.fSize / (dpi / 96.0f);
        auto made = std::make_unique<Gdiplus::Font>(family.get(), em, font.nStyle, Gdiplus::UnitPoint);
        if (made->GetLastStatus() != Gdiplus::Ok) return nullptr;
        m_plus.emplace_back(font, std::move(made));
        return m_plus.back().second.get();
    }

    void Clear() {
        for (auto& [key, handle] : m_gdi) DeleteObject(handle);
        m_gdi.clear();
        m_plus.clear();
    }

    void Change(const WCHAR* gdi, const WCHAR* plus, const WCHAR* zh, const WCHAR* en) {
        Clear();
        if (gdi && *gdi) m_gdiEmpty = gdi;
        if (plus && *plus) m_plusEmpty = plus;
        if (zh && *zh) m_zh = zh;
        if (en && *en) m_en = en;
    }

    const std::u16string& zh() const { return m_zh; }
    const std::u16string& en() const { return m_en; }

private:
    static AFont Resolve(const AFont& asked, const std::u16string& emptyFace) {
        AFont font = asked;
        font.szFaceName[63] = 0;
        if (font.szFaceName[0] == 0) CopyFace(font.szFaceName, emptyFace, 64);
        return font;
    }

    int Dpi() const {
        HDC base = IMgr_DC::GetBaseDC();
        if (!base) OM_WARN();
        const int dpi = GetDeviceCaps(base, LOGPIXELSY);
        return dpi > 0 ? dpi : 96;
    }

    HFONT CreateGdi(const AFont& font, const std::u16string& face) {
        LOGFONTW lf{};
        lf.lfCharSet = ANSI_CHARSET;
        if (!font.bSmooth && (m_gdiEmpty == u"Arial" || m_gdiEmpty == u"SimSun") && font.fSize <= 13.0f) {
            lf.lfQuality = NONANTIALIASED_QUALITY;
        }
        const int dpi = Dpi();
        int points = static_cast<int>(font.fSize);
        if (OM::IsEnableAppZoom()) {
            points = static_cast<int>(OM::GetAppZoomX() * font.fSize / (dpi / 96.0));
        }
        lf.lfHeight = -MulDiv(points, dpi, 72);
        const bool known = font.nStyle >= 0 && font.nStyle <= 15;
        lf.lfWeight = known && (font.nStyle & 1) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = known && (font.nStyle & 2) ? 1 : 0;
        lf.lfUnderline = known && (font.nStyle & 4) ? 1 : 0;
        lf.lfStrikeOut = known && (font.nStyle & 8) ? 1 : 0;
        CopyFace(lf.lfFaceName, face, LF_FACESIZE);
        return CreateFontIndirectW(&lf);
    }

    std::u16string m_fallback, m_zh, m_en, m_gdiEmpty, m_plusEmpty;
    std::vector<std::pair<AFont, HFONT>> m_gdi;
    std::vector<std::pair<AFont, std::unique_ptr<Gdiplus::Font>>> m_plus;
};

// Facades.

Mgr_DC* IMgr_DC::ms_pImpl = nullptr;
Mgr_Pen* IMgr_Pen::ms_pImpl = nullptr;
Mgr_Brush* IMgr_Brush::ms_pImpl = nullptr;
Mgr_StrFormat* IMgr_StrFormat::ms_pImpl = nullptr;
Mgr_Font* IMgr_Font::ms_pImpl = nullptr;

#define VL_MANAGER_LIFE(Facade, Impl)                   \
    void Facade::Init() {                               \
        if (!ms_pImpl) ms_pImpl = new Impl();           \
    }                                                   \
    void Facade::UnInit() {                             \
        delete ms_pImpl;                                \
        ms_pImpl = nullptr;                             \
    }                                                   \
    bool Facade::IsInited() { return ms_pImpl != nullptr; }

VL_MANAGER_LIFE(IMgr_DC, Mgr_DC)
VL_MANAGER_LIFE(IMgr_Pen, Mgr_Pen)
VL_MANAGER_LIFE(IMgr_Brush, Mgr_Brush)
VL_MANAGER_LIFE(IMgr_StrFormat, Mgr_StrFormat)
VL_MANAGER_LIFE(IMgr_Font, Mgr_Font)

// A call before Init (or after UnInit) is refused with a logged check.
#define VL_NEED_IMPL(result) \
    if (!ms_pImpl) {         \
        OM_WARN();           \
        return result;       \
    }

HDC IMgr_DC::GetBaseDC() {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->dc();
}

HPEN IMgr_Pen::GetPen_GDI_Solid(COLORREF color) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Gdi(color);
}
const Gdiplus::Pen* IMgr_Pen::GetPen_GDIPlus_Solid(const Gdiplus::Color& color) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Plus(color);
}
void IMgr_Pen::Clear() {
    VL_NEED_IMPL();
    ms_pImpl->Clear();
}

HBRUSH IMgr_Brush::GetBrush_GDI_Solid(COLORREF color) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Gdi(color);
}
const Gdiplus::Brush* IMgr_Brush::GetBrush_GDIPlus_Solid(const Gdiplus::Color& color) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Plus(color);
}
void IMgr_Brush::Clear() {
    VL_NEED_IMPL();
    ms_pImpl->Clear();
}

const Gdiplus::StringFormat* IMgr_StrFormat::GetStrFormat(Gdiplus::StringAlignment align,
                                                          Gdiplus::StringAlignment lineAlign,
                                                          int flags) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Get(align, lineAlign, flags);
}
void IMgr_StrFormat::Clear() {
    VL_NEED_IMPL();
    ms_pImpl->Clear();
}

HFONT IMgr_Font::GetFont_GDI(const AFont& font) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Gdi(font);
}
const Gdiplus::Font* IMgr_Font::GetFont_GDIPlus(const AFont& font) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Plus(font);
}

namespace {
AFont Described(const std::u16string& face, float size, int style) {
    AFont font{};
    CopyFace(font.szFaceName, face, 64);
    font.fSize = size;
    font.nStyle = style;
    font.bSmooth = false;
    return font;
}
}  // namespace

HFONT IMgr_Font::GetDefFont_ZH_GDI(float size, int style) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Gdi(Described(ms_pImpl->zh(), size, style));
}
HFONT IMgr_Font::GetDefFont_EN_GDI(float size, int style) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Gdi(Described(ms_pImpl->en(), size, style));
}
const Gdiplus::Font* IMgr_Font::GetDefFont_ZH_GDIPlus(float size, int style) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Plus(Described(ms_pImpl->zh(), size, style));
}
const Gdiplus::Font* IMgr_Font::GetDefFont_EN_GDIPlus(float size, int style) {
    VL_NEED_IMPL(nullptr);
    return ms_pImpl->Plus(Described(ms_pImpl->en(), size, style));
}

void IMgr_Font::GetDefFontName_ZH(WCHAR buffer[64]) {
    VL_NEED_IMPL();
    if (!buffer) {
        OM_WARN();
        return;
    }
    CopyFace(buffer, ms_pImpl->zh(), 64);
}
void IMgr_Font::GetDefFontName_EN(WCHAR buffer[64]) {
    VL_NEED_IMPL();
    if (!buffer) {
        OM_WARN();
        return;
    }
    CopyFace(buffer, ms_pImpl->en(), 64);
}
void IMgr_Font::ChangeFont(const WCHAR* gdi, const WCHAR* plus, const WCHAR* zh, const WCHAR* en) {
    VL_NEED_IMPL();
    ms_pImpl->Change(gdi, plus, zh, en);
}
void IMgr_Font::Clear() {
    VL_NEED_IMPL();
    ms_pImpl->Clear();
}
