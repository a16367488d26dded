// Fonts and text through Pango on the DC's Cairo context, with DrawTextW's
// layout rules. Faces resolve through the project's fontconfig file, so
// metrics are the same wherever the fonts of tools/bootstrap are installed.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "gdi_core.h"

#ifndef VL_FONTCONFIG_DEFAULT
#define VL_FONTCONFIG_DEFAULT ""
#endif

using namespace plat::gdi;

namespace {

using Guard = std::lock_guard<std::mutex>;

std::string ToUtf8(const char16_t* text, size_t count) {
    std::string out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

size_t Length(const char16_t* text, int count) {
    if (count >= 0) return static_cast<size_t>(count);
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

std::string FaceOf(const LOGFONTW& lf) {
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    return n ? ToUtf8(lf.lfFaceName, n) : std::string("SimSun");
}

PangoFontMap* FontMap() {
    static PangoFontMap* map = [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        const char* file = std::getenv("VL_FONTCONFIG_FILE");
        if (!file || !*file) file = VL_FONTCONFIG_DEFAULT;
        if (*file) FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file), FcFalse);
        PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), config);
        FcConfigDestroy(config);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 96.0);
        return m;
    }();
    return map;
}

// Two contexts, smooth and aliased; each keeps one layout that every call
// reuses (all calls hold the table lock).
struct Shaper {
    PangoContext* context;
    PangoLayout* layout;
};

Shaper& ShaperFor(bool smooth) {
    auto make = [](bool aa) {
        PangoContext* ctx = pango_font_map_create_context(FontMap());
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(ctx, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_language(ctx, pango_language_from_string("zh-cn"));
        return Shaper{ctx, pango_layout_new(ctx)};
    };
    static Shaper smoothShaper = make(true);
    static Shaper aliasedShaper = make(false);
    return smooth ? smoothShaper : aliasedShaper;
}

PangoFontDescription* Describe(FontObj& font) {
    if (font.desc) return static_cast<PangoFontDescription*>(font.desc);
    const LOGFONTW& lf = font.lf;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, FaceOf(lf).c_str());
    // A negative height is the character (em) height, a positive one the
    // cell height, of which the em is about 86% in the faces used here.
    double px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight * 0.86 : 12.0;
    pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font.desc = d;
    return d;
}

FontObj* CurrentFont(const DCObj& dc) {
    auto* f = As<FontObj>(dc.state.font, Kind::Font);
    if (!f) f = As<FontObj>(GetStockObject(DEFAULT_GUI_FONT), Kind::Font);
    return f;
}

bool Smooth(const FontObj& f) { return f.lf.lfQuality != NONANTIALIASED_QUALITY; }

// Prepares the shared layout for a text in a font. `underlineAt` is a
// UTF-8 byte offset of one character to underline (the mnemonic), or npos.
PangoLayout* Prepare(FontObj& font, const std::string& utf8, size_t underlineAt = std::string::npos,
                     size_t underlineLen = 0) {
    PangoLayout* layout = ShaperFor(Smooth(font)).layout;
    pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_single_paragraph_mode(layout, FALSE);
    pango_layout_set_font_description(layout, Describe(font));
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (underlineAt != std::string::npos) {
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        u->start_index = static_cast<guint>(underlineAt);
        u->end_index = static_cast<guint>(underlineAt + underlineLen);
        pango_attr_list_insert(attrs, u);
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    return layout;
}

void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The DC's context with its clip and origin, for text (table lock held).
struct TextScope {
    explicit TextScope(DCObj& dc) : dc(dc) {
        if (!dc.cr) dc.cr = cairo_create(dc.target);
        cr = dc.cr;
        cairo_save(cr);
        std::optional<plat::core::Region> clip = dc.visible;
        if (dc.state.clip) {
            plat::core::Region user = *dc.state.clip;
            user.Offset(dc.origin.x, dc.origin.y);
            if (clip) clip->Intersect(user);
            else clip = user;
        }
        if (clip) {
            for (const RECT& r : clip->Rects()) {
                cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            if (clip->Empty()) cairo_rectangle(cr, 0, 0, 0, 0);
            cairo_clip(cr);
        }
        cairo_translate(cr, dc.origin.x + dc.state.viewport.x, dc.origin.y + dc.state.viewport.y);
    }
    ~TextScope() {
        cairo_restore(cr);
        cairo_surface_flush(dc.target);
    }
    DCObj& dc;
    cairo_t* cr;
};

struct Line {
    PangoLayoutLine* line;
    int width;   // logical, pixels
    int top;     // from the layout's top
    int height;
    int baseline;
};

std::vector<Line> LinesOf(PangoLayout* layout) {
    std::vector<Line> lines;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        Line l;
        l.line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle ink, lineLogical;
        pango_layout_line_get_pixel_extents(l.line, &ink, &lineLogical);
        l.width = lineLogical.width;
        l.top = PANGO_PIXELS_FLOOR(logical.y);
        l.height = PANGO_PIXELS_CEIL(logical.y + logical.height) - l.top;
        l.baseline = PANGO_PIXELS(pango_layout_iter_get_baseline(it));
        lines.push_back(l);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return lines;
}

}  // namespace

namespace plat::gdi {

FontObj::~FontObj() {
    if (desc) pango_font_description_free(static_cast<PangoFontDescription*>(desc));
}

std::string Utf8(const char16_t* text, size_t count) { return ToUtf8(text, count); }

bool FaceInstalled(const char16_t* face) {
    const std::string name = ToUtf8(face, Length(face, -1));
    Guard lock(TableMutex());
    FcConfig* config = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(FontMap()));
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    bool found = false;
    FcChar8* matched = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch) {
        // The match counts when it is the face itself or a face bound to it
        // as strongly (aliases of binding "same"), not one of the weakly
        // bound defaults every pattern gets.
        FcValue value;
        FcValueBinding binding;
        for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch;
             ++i) {
            if (value.type != FcTypeString || binding == FcValueBindingWeak) continue;
            if (!strcasecmp(reinterpret_cast<const char*>(value.u.s), reinterpret_cast<const char*>(matched))) {
                found = true;
                break;
            }
        }
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

void* PlainLayout(bool smooth, const char* family, double pixels, int weight, bool italic,
                  bool underline, bool strikeout) {
    PangoLayout* layout = ShaperFor(smooth).layout;
    pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_single_paragraph_mode(layout, FALSE);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family);
    pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    PangoAttrList* attrs = pango_attr_list_new();
    if (underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    return layout;
}

HGDIOBJ NewFont(const LOGFONTW& lf, bool stock) {
    auto font = std::make_unique<FontObj>();
    font->lf = lf;
    font->stock = stock;
    return Add(std::move(font));
}

}  // namespace plat::gdi

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW copy = *lf;
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(NewFont(copy, false));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                  LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

int DrawTextW(HDC handle, LPCWSTR text, int count, LPRECT rect, UINT format) {
    if (!text || !rect) return 0;
    const size_t n = Length(text, count);
    // Mnemonic prefixes: "&&" is an ampersand, "&x" underlines x.
    std::u16string shown;
    shown.reserve(n);
    size_t mnemonic = std::u16string::npos;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (!(format & DT_NOPREFIX) && c == u'&' && i + 1 < n) {
            c = text[++i];
            if (c != u'&' && mnemonic == std::u16string::npos) mnemonic = shown.size();
        }
        if ((format & DT_SINGLELINE) && (c == u'\r' || c == u'\n')) continue;
        if (!(format & DT_SINGLELINE) && c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n') continue;
            c = u'\n';
        }
        shown.push_back(c);
    }
    std::string utf8 = ToUtf8(shown.data(), shown.size());
    size_t underlineAt = std::string::npos, underlineLen = 0;
    if (mnemonic != std::u16string::npos && !(format & DT_HIDEPREFIX)) {
        underlineAt = ToUtf8(shown.data(), mnemonic).size();
        underlineLen = ToUtf8(shown.data() + mnemonic, 1).size();
    }
    Guard lock(TableMutex());
    auto* dc = As<DCObj>(handle, Kind::DC);
    if (!dc || !dc->target) return 0;
    FontObj* font = CurrentFont(*dc);
    if (!font) return 0;
    PangoLayout* layout = Prepare(*font, utf8, underlineAt, underlineLen);
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool wrap = !single && (format & DT_WORDBREAK);
    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    if (wrap || ellipsis) pango_layout_set_width(layout, std::max(width, 0) * PANGO_SCALE);
    if (wrap) {
        pango_layout_set_wrap(layout, (format & DT_EDITCONTROL) ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    }
    if (ellipsis && !wrap) {
        pango_layout_set_ellipsize(layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE
                                                                       : PANGO_ELLIPSIZE_END);
    }
    if (single) pango_layout_set_single_paragraph_mode(layout, TRUE);
    const std::vector<Line> lines = LinesOf(layout);
    int textHeight = 0, maxWidth = 0;
    for (const Line& l : lines) {
        textHeight = std::max(textHeight, l.top + l.height);
        maxWidth = std::max(maxWidth, l.width);
    }
    int top = rect->top;
    if (single && (format & DT_VCENTER)) top = rect->top + (height - textHeight) / 2;
    else if (single && (format & DT_BOTTOM)) top = rect->bottom - textHeight;
    const int result = top - rect->top + textHeight;
    if (format & DT_CALCRECT) {
        rect->right = rect->left + maxWidth;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }
    TextScope scope(*dc);
    cairo_t* cr = scope.cr;
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(cr, rect->left, rect->top, width, height);
        cairo_clip(cr);
    }
    for (const Line& l : lines) {
        const int y = top + l.top;
        // An edit control shows no partly visible line.
        if ((format & DT_EDITCONTROL) && !single && y + l.height > rect->bottom && &l != &lines.front()) {
            break;
        }
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (width - l.width) / 2;
        else if (format & DT_RIGHT) x = rect->right - l.width;
        if (dc->state.bkMode == OPAQUE) {
            SetSource(cr, dc->state.bk);
            cairo_rectangle(cr, x, y, l.width, l.height);
            cairo_fill(cr);
        }
        SetSource(cr, dc->state.text);
        cairo_move_to(cr, x, y + (l.baseline - l.top));
        pango_cairo_show_layout_line(cr, l.line);
    }
    return result;
}

namespace {
bool TextAt(HDC handle, int x, int y, UINT options, const RECT* rect, const char16_t* text,
            size_t n) {
    const std::string utf8 = ToUtf8(text, n);
    Guard lock(TableMutex());
    auto* dc = As<DCObj>(handle, Kind::DC);
    if (!dc || !dc->target) return false;
    FontObj* font = CurrentFont(*dc);
    if (!font) return false;
    PangoLayout* layout = Prepare(*font, utf8);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    TextScope scope(*dc);
    cairo_t* cr = scope.cr;
    if (rect && (options & ETO_OPAQUE)) {
        SetSource(cr, dc->state.bk);
        cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        cairo_fill(cr);
    }
    if (rect && (options & ETO_CLIPPED)) {
        cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        cairo_clip(cr);
    }
    if (dc->state.bkMode == OPAQUE && !(options & ETO_OPAQUE)) {
        SetSource(cr, dc->state.bk);
        cairo_rectangle(cr, x, y, logical.width, logical.height);
        cairo_fill(cr);
    }
    SetSource(cr, dc->state.text);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    return true;
}
}  // namespace

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    if (!text || count < 0) return FALSE;
    return TextAt(dc, x, y, 0, nullptr, text, static_cast<size_t>(count)) ? TRUE : FALSE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT*) {
    if (!text) count = 0;
    return TextAt(dc, x, y, options, rect, text ? text : u"", count) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, SIZE* size) {
    if (!size || count < 0 || (!text && count > 0)) return FALSE;
    const std::string utf8 = text ? ToUtf8(text, static_cast<size_t>(count)) : std::string();
    Guard lock(TableMutex());
    auto* dc = As<DCObj>(handle, Kind::DC);
    if (!dc) return FALSE;
    FontObj* font = CurrentFont(*dc);
    if (!font) return FALSE;
    PangoLayout* layout = Prepare(*font, utf8);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    *size = SIZE{logical.width, logical.height};
    return TRUE;
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* tm) {
    if (!tm) return FALSE;
    Guard lock(TableMutex());
    auto* dc = As<DCObj>(handle, Kind::DC);
    if (!dc) return FALSE;
    FontObj* font = CurrentFont(*dc);
    if (!font) return FALSE;
    // The metrics of the face itself, not of the CJK fallbacks a Chinese
    // context would blend in: a line of Latin text is this high.
    PangoFontMetrics* m = pango_context_get_metrics(ShaperFor(Smooth(*font)).context, Describe(*font),
                                                    pango_language_from_string("en"));
    *tm = TEXTMETRICW{};
    tm->tmAscent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
    tm->tmDescent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    const int em = static_cast<int>(pango_font_description_get_size(Describe(*font)) / PANGO_SCALE);
    tm->tmInternalLeading = std::max(0, static_cast<int>(tm->tmHeight) - em);
    tm->tmAveCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
    tm->tmMaxCharWidth = std::max<LONG>(tm->tmAveCharWidth, em);
    tm->tmWeight = font->lf.lfWeight ? font->lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = font->lf.lfItalic;
    tm->tmUnderlined = font->lf.lfUnderline;
    tm->tmStruckOut = font->lf.lfStrikeOut;
    tm->tmCharSet = font->lf.lfCharSet;
    pango_font_metrics_unref(m);
    return TRUE;
}

int GetTextFaceW(HDC handle, int capacity, LPWSTR face) {
    Guard lock(TableMutex());
    auto* dc = As<DCObj>(handle, Kind::DC);
    if (!dc) return 0;
    FontObj* font = CurrentFont(*dc);
    if (!font) return 0;
    int n = 0;
    while (n < LF_FACESIZE && font->lf.lfFaceName[n]) ++n;
    if (!face) return n + 1;
    if (capacity <= 0) return 0;
    const int copy = std::min(n, capacity - 1);
    std::copy_n(font->lf.lfFaceName, copy, face);
    face[copy] = 0;
    return copy;
}

bool plat::ResolvedFamilyForTesting(const char16_t* face, char* out, int capacity) {
    if (!face || !out || capacity <= 0) return false;
    Guard lock(TableMutex());
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, ToUtf8(face, Length(face, -1)).c_str());
    pango_font_description_set_absolute_size(d, 12 * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(FontMap(), ShaperFor(true).context, d);
    pango_font_description_free(d);
    out[0] = 0;
    if (!font) return false;
    PangoFontDescription* real = pango_font_describe(font);
    const char* family = pango_font_description_get_family(real);
    std::strncpy(out, family ? family : "", static_cast<size_t>(capacity) - 1);
    out[capacity - 1] = 0;
    pango_font_description_free(real);
    g_object_unref(font);
    return out[0] != 0;
}
