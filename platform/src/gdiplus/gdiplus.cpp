// The GDI+ subset over Cairo. A Graphics made from a DC draws into the DC's
// surface with the DC's clip and origin as they were when it was made;
// drawing is aliased unless the smoothing mode asks for anti-aliasing.
#include <platform/gdiplus.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <functional>

#include "../gdi/gdi_core.h"
#include "codecs.h"

namespace Gdiplus {

using Pixels = plat::core::Region;
namespace gdi = plat::gdi;

// Brushes.

struct Brush::Impl {
    bool gradient = false;
    Color color;
    PointF p1, p2;
    Color c1, c2;
    cairo_pattern_t* Pattern() const {
        if (!gradient) {
            return cairo_pattern_create_rgba(color.GetR() / 255.0, color.GetG() / 255.0,
                                             color.GetB() / 255.0, color.GetA() / 255.0);
        }
        cairo_pattern_t* p = cairo_pattern_create_linear(p1.X, p1.Y, p2.X, p2.Y);
        cairo_pattern_add_color_stop_rgba(p, 0, c1.GetR() / 255.0, c1.GetG() / 255.0,
                                          c1.GetB() / 255.0, c1.GetA() / 255.0);
        cairo_pattern_add_color_stop_rgba(p, 1, c2.GetR() / 255.0, c2.GetG() / 255.0,
                                          c2.GetB() / 255.0, c2.GetA() / 255.0);
        return p;
    }
};

Brush::~Brush() = default;

SolidBrush::SolidBrush(const Color& color) {
    m_impl = std::make_unique<Impl>();
    m_impl->color = color;
}

Status SolidBrush::GetColor(Color* color) const {
    if (!color) return SetStatus(InvalidParameter);
    *color = m_impl->color;
    return Ok;
}

Status SolidBrush::SetColor(const Color& color) {
    m_impl->color = color;
    return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1,
                                         const Color& c2) {
    m_impl = std::make_unique<Impl>();
    m_impl->gradient = true;
    m_impl->p1 = p1;
    m_impl->p2 = p2;
    m_impl->c1 = c1;
    m_impl->c2 = c2;
}

LinearGradientBrush::LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2,
                                         LinearGradientMode mode)
    : LinearGradientBrush(PointF(REAL(r.X), REAL(r.Y)),
                          mode == LinearGradientModeHorizontal
                              ? PointF(REAL(r.X + r.Width), REAL(r.Y))
                              : PointF(REAL(r.X), REAL(r.Y + r.Height)),
                          c1, c2) {}

// Pens.

Pen::Pen(const Color& color, REAL width) : m_color(color), m_width(width) {
    if (!(width >= 0)) SetStatus(InvalidParameter);
}
Pen::~Pen() = default;

Status Pen::SetDashStyle(DashStyle style) {
    m_dash = style;
    return Ok;
}

Status Pen::SetDashPattern(const REAL* pattern, INT count) {
    if (!pattern || count <= 0) return SetStatus(InvalidParameter);
    for (INT i = 0; i < count; ++i) {
        if (!(pattern[i] > 0)) return SetStatus(InvalidParameter);
    }
    m_pattern.assign(pattern, pattern + count);
    m_dash = DashStyleCustom;
    return Ok;
}

Status Pen::SetWidth(REAL width) {
    if (!(width >= 0)) return SetStatus(InvalidParameter);
    m_width = width;
    return Ok;
}

Status Pen::SetColor(const Color& color) {
    m_color = color;
    return Ok;
}

// Fonts and formats.

FontFamily::FontFamily(const WCHAR* name, void*) {
    if (!name || !*name) {
        SetStatus(InvalidParameter);
        return;
    }
    m_name = name;
    m_available = gdi::FaceInstalled(name);
    if (!m_available) SetStatus(FontFamilyNotFound);
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : m_size(emSize), m_style(style), m_unit(unit) {
    if (!family || !family->IsAvailable() || !(emSize > 0)) {
        SetStatus(InvalidParameter);
        return;
    }
    m_family = family->name();
}

Font::Font(const WCHAR* family, REAL emSize, INT style, Unit unit)
    : m_size(emSize), m_style(style), m_unit(unit) {
    FontFamily f(family);
    if (!f.IsAvailable() || !(emSize > 0)) {
        SetStatus(f.IsAvailable() ? InvalidParameter : FontFamilyNotFound);
        return;
    }
    m_family = f.name();
}

Font::Font(HDC dc) : m_size(9), m_style(FontStyleRegular), m_unit(UnitPixel) {
    LOGFONTW lf{};
    HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
    if (!current || GetObjectW(current, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
        SetStatus(InvalidParameter);
        return;
    }
    m_family = lf.lfFaceName[0] ? lf.lfFaceName : u"SimSun";
    m_size = static_cast<REAL>(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight ? lf.lfHeight : 12);
    m_style = (lf.lfWeight >= FW_BOLD ? FontStyleBold : 0) | (lf.lfItalic ? FontStyleItalic : 0) |
              (lf.lfUnderline ? FontStyleUnderline : 0) | (lf.lfStrikeOut ? FontStyleStrikeout : 0);
}

Font::~Font() = default;

REAL Font::PixelSize() const {
    switch (m_unit) {
        case UnitPixel:
        case UnitWorld:
        case UnitDisplay: return m_size;
        default: return m_size * 96.0f / 72.0f;
    }
}

StringFormat::StringFormat(INT flags, LANGID) : m_flags(flags) {}

// Images.

struct Image::Impl {
    cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied
    std::vector<plat::codecs::Frame> frames;
    ~Impl() {
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

struct EncoderEntry {
    plat::codecs::Format format;
    ImageCodecInfo info;
};

constexpr GUID Encoder(uint32_t first) {
    return GUID{first, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}

const EncoderEntry kEncoders[] = {
    {plat::codecs::Format::Bmp,
     {Encoder(0x557CF400), GUID{}, u"Built-in BMP Codec", nullptr, u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", 0x10007,
      1, 0, 0, nullptr, nullptr}},
    {plat::codecs::Format::Jpeg,
     {Encoder(0x557CF401), GUID{}, u"Built-in JPEG Codec", nullptr, u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF",
      u"image/jpeg", 0x10007, 1, 0, 0, nullptr, nullptr}},
    {plat::codecs::Format::Gif,
     {Encoder(0x557CF402), GUID{}, u"Built-in GIF Codec", nullptr, u"GIF", u"*.GIF", u"image/gif", 0x10007, 1, 0, 0,
      nullptr, nullptr}},
    {plat::codecs::Format::Png,
     {Encoder(0x557CF406), GUID{}, u"Built-in PNG Codec", nullptr, u"PNG", u"*.PNG", u"image/png", 0x10007, 1, 0, 0,
      nullptr, nullptr}},
};

}  // namespace

const GUID EncoderQuality{0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};

Status GetImageEncodersSize(UINT* numEncoders, UINT* size) {
    if (!numEncoders || !size) return InvalidParameter;
    *numEncoders = UINT(std::size(kEncoders));
    *size = UINT(sizeof(ImageCodecInfo) * std::size(kEncoders));
    return Ok;
}

Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
    if (!encoders || numEncoders != std::size(kEncoders) || size < sizeof(ImageCodecInfo) * std::size(kEncoders)) {
        return InvalidParameter;
    }
    for (size_t i = 0; i < std::size(kEncoders); ++i) encoders[i] = kEncoders[i].info;
    return Ok;
}

Status Image::Encode(const CLSID* clsid, const EncoderParameters* params, std::vector<unsigned char>* bytes) {
    if (!clsid) return SetStatus(InvalidParameter);
    const EncoderEntry* encoder = nullptr;
    for (const EncoderEntry& e : kEncoders) {
        if (e.info.Clsid == *clsid) encoder = &e;
    }
    if (!encoder || !m_impl->surface) return SetStatus(InvalidParameter);
    int quality = 75;
    if (params) {
        for (UINT i = 0; i < params->Count; ++i) {
            const EncoderParameter& p = params->Parameter[i];
            if (p.Guid == EncoderQuality && p.Type == EncoderParameterValueTypeLong && p.NumberOfValues >= 1 &&
                p.Value) {
                quality = int(std::min<ULONG>(*static_cast<const ULONG*>(p.Value), 100));
            }
        }
    }
    if (plat::codecs::Encode(m_impl->surface, encoder->format, quality, bytes) != plat::codecs::Result::Ok) {
        return SetStatus(GenericError);
    }
    return Ok;
}

Status Image::Save(const WCHAR* filename, const CLSID* clsid, const EncoderParameters* params) {
    if (!filename || !*filename) return SetStatus(InvalidParameter);
    std::vector<unsigned char> bytes;
    if (const Status s = Encode(clsid, params, &bytes); s != Ok) return s;
    return plat::codecs::WriteFileReplacing(filename, bytes) ? Ok : SetStatus(Win32Error);
}

Status Image::Save(IStream* stream, const CLSID* clsid, const EncoderParameters* params) {
    if (!stream) return SetStatus(InvalidParameter);
    std::vector<unsigned char> bytes;
    if (const Status s = Encode(clsid, params, &bytes); s != Ok) return s;
    size_t done = 0;
    while (done < bytes.size()) {
        const ULONG chunk = ULONG(std::min<size_t>(bytes.size() - done, 1u << 30));
        ULONG written = 0;
        if (FAILED(stream->Write(bytes.data() + done, chunk, &written)) || written == 0) {
            return SetStatus(Win32Error);
        }
        done += written;
    }
    return Ok;
}

Image::Image() : m_impl(std::make_unique<Impl>()) {}
Image::~Image() = default;

UINT Image::GetWidth() const {
    return m_impl->surface ? UINT(cairo_image_surface_get_width(m_impl->surface)) : 0;
}

UINT Image::GetHeight() const {
    return m_impl->surface ? UINT(cairo_image_surface_get_height(m_impl->surface)) : 0;
}

UINT Image::GetFrameCount(const void*) const {
    if (!m_impl->surface) return 0;
    return m_impl->frames.empty() ? 1 : UINT(m_impl->frames.size());
}

Status Image::SelectActiveFrame(const void*, UINT index) {
    if (!m_impl->surface || index >= GetFrameCount()) return SetStatus(InvalidParameter);
    if (m_impl->frames.empty()) return Ok;
    cairo_surface_t* chosen = m_impl->frames[index].surface.get();
    if (chosen != m_impl->surface) {
        cairo_surface_destroy(m_impl->surface);
        m_impl->surface = cairo_surface_reference(chosen);
    }
    return Ok;
}

UINT Image::GetPropertyItemSize(PROPID id) const {
    if (id != PropertyTagFrameDelay || m_impl->frames.size() < 2) {
        SetStatus(PropertyNotFound);
        return 0;
    }
    return UINT(sizeof(PropertyItem) + m_impl->frames.size() * sizeof(LONG));
}

Status Image::GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer) const {
    const UINT needed = GetPropertyItemSize(id);
    if (needed == 0) return SetStatus(PropertyNotFound);
    if (!buffer || size < needed) return SetStatus(InvalidParameter);
    auto* delays = reinterpret_cast<LONG*>(reinterpret_cast<unsigned char*>(buffer) + sizeof(PropertyItem));
    for (size_t i = 0; i < m_impl->frames.size(); ++i) {
        delays[i] = static_cast<LONG>(m_impl->frames[i].delayCentiseconds);
    }
    buffer->id = id;
    buffer->length = ULONG(m_impl->frames.size() * sizeof(LONG));
    buffer->type = PropertyTagTypeLong;
    buffer->value = delays;
    return Ok;
}

Bitmap::Bitmap() = default;

Bitmap::Bitmap(INT width, INT height, PixelFormat) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        SetStatus(InvalidParameter);
        return;
    }
    m_impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(m_impl->surface) != CAIRO_STATUS_SUCCESS) SetStatus(OutOfMemory);
}

namespace {
Status Load(Image::Impl& impl, const void* data, size_t size) {
    plat::codecs::Decoded decoded;
    const auto result = plat::codecs::Decode(static_cast<const unsigned char*>(data), size, &decoded);
    if (result != plat::codecs::Result::Ok) {
        return result == plat::codecs::Result::NoMemory ? OutOfMemory : UnknownImageFormat;
    }
    impl.surface = decoded.TakeSurface();
    impl.frames = std::move(decoded.frames);
    return Ok;
}
}  // namespace

Bitmap::Bitmap(const WCHAR* file, BOOL) {
    std::vector<unsigned char> bytes;
    if (!file || !plat::codecs::ReadFile(file, &bytes)) {
        SetStatus(file ? FileNotFound : InvalidParameter);
        return;
    }
    SetStatus(Load(*m_impl, bytes.data(), bytes.size()));
}

Bitmap* Bitmap::FromFile(const WCHAR* file, BOOL embedded) { return new Bitmap(file, embedded); }

Bitmap* Bitmap::FromMemory(const void* data, size_t size) {
    auto* bitmap = new Bitmap();
    if (!data) bitmap->SetStatus(InvalidParameter);
    else bitmap->SetStatus(Load(*bitmap->m_impl, data, size));
    return bitmap;
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL) {
    auto* bitmap = new Bitmap();
    if (!stream) {
        bitmap->SetStatus(InvalidParameter);
        return bitmap;
    }
    // The image runs from the stream's position to its end; a stream larger
    // than any image this process decodes is refused before it is read.
    constexpr size_t kLimit = size_t(256) << 20;
    std::vector<unsigned char> bytes;
    for (;;) {
        const size_t at = bytes.size();
        if (at >= kLimit) {
            bitmap->SetStatus(OutOfMemory);
            return bitmap;
        }
        const ULONG want = ULONG(std::min<size_t>(64 * 1024, kLimit - at));
        bytes.resize(at + want);
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes.data() + at, want, &got);
        bytes.resize(at + std::min(got, want));
        if (FAILED(hr)) {
            bitmap->SetStatus(Win32Error);
            return bitmap;
        }
        if (got < want) break;
    }
    bitmap->SetStatus(Load(*bitmap->m_impl, bytes.data(), bytes.size()));
    return bitmap;
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP handle, void*) {
    auto* bitmap = new Bitmap();
    std::lock_guard lock(gdi::TableMutex());
    auto* b = gdi::As<gdi::BitmapObj>(handle, gdi::Kind::Bitmap);
    if (!b || !b->surface) {
        bitmap->SetStatus(InvalidParameter);
        return bitmap;
    }
    cairo_surface_flush(b->surface);
    const int w = cairo_image_surface_get_width(b->surface);
    const int h = cairo_image_surface_get_height(b->surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, b->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    bitmap->m_impl->surface = copy;
    return bitmap;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    if (!m_impl->surface || !color) return SetStatus(InvalidParameter);
    if (x < 0 || y < 0 || UINT(x) >= GetWidth() || UINT(y) >= GetHeight()) {
        return SetStatus(InvalidParameter);
    }
    cairo_surface_flush(m_impl->surface);
    uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(m_impl->surface) +
                        static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(m_impl->surface) + x * 4,
                4);
    const uint32_t a = v >> 24;
    auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    *color = Color(BYTE(a), BYTE(un((v >> 16) & 0xFF)), BYTE(un((v >> 8) & 0xFF)), BYTE(un(v & 0xFF)));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    if (!m_impl->surface || x < 0 || y < 0 || UINT(x) >= GetWidth() || UINT(y) >= GetHeight()) {
        return SetStatus(InvalidParameter);
    }
    cairo_surface_flush(m_impl->surface);
    const uint32_t a = color.GetA();
    auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
    const uint32_t v = (a << 24) | (pm(color.GetR()) << 16) | (pm(color.GetG()) << 8) | pm(color.GetB());
    std::memcpy(cairo_image_surface_get_data(m_impl->surface) +
                    static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(m_impl->surface) + x * 4,
                &v, 4);
    cairo_surface_mark_dirty(m_impl->surface);
    return Ok;
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
    if (!m_impl->surface || !data) return SetStatus(InvalidParameter);
    if (!m_locked.empty()) return SetStatus(WrongState);
    if (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB) {
        return SetStatus(NotImplemented);
    }
    Rect r = rect ? *rect : Rect(0, 0, INT(GetWidth()), INT(GetHeight()));
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || UINT(r.X + r.Width) > GetWidth() ||
        UINT(r.Y + r.Height) > GetHeight()) {
        return SetStatus(InvalidParameter);
    }
    m_locked.assign(static_cast<size_t>(r.Width) * r.Height * 4, 0);
    m_lockedRect = r;
    m_lockFlags = flags | (UINT(format == PixelFormat32bppARGB) << 8);
    cairo_surface_flush(m_impl->surface);
    const unsigned char* src = cairo_image_surface_get_data(m_impl->surface);
    const int stride = cairo_image_surface_get_stride(m_impl->surface);
    for (int y = 0; y < r.Height; ++y) {
        for (int x = 0; x < r.Width; ++x) {
            uint32_t v;
            std::memcpy(&v, src + static_cast<ptrdiff_t>(r.Y + y) * stride + (r.X + x) * 4, 4);
            if (format == PixelFormat32bppARGB) {
                const uint32_t a = v >> 24;
                auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
                v = (a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) | un(v & 0xFF);
            }
            std::memcpy(&m_locked[(static_cast<size_t>(y) * r.Width + x) * 4], &v, 4);
        }
    }
    *data = BitmapData{UINT(r.Width), UINT(r.Height), r.Width * 4, format, m_locked.data(), 0};
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
    if (m_locked.empty() || !data || data->Scan0 != m_locked.data()) return SetStatus(WrongState);
    if (m_lockFlags & ImageLockModeWrite) {
        const bool straight = (m_lockFlags >> 8) & 1;
        unsigned char* dst = cairo_image_surface_get_data(m_impl->surface);
        const int stride = cairo_image_surface_get_stride(m_impl->surface);
        const Rect& r = m_lockedRect;
        for (int y = 0; y < r.Height; ++y) {
            for (int x = 0; x < r.Width; ++x) {
                uint32_t v;
                std::memcpy(&v, &m_locked[(static_cast<size_t>(y) * r.Width + x) * 4], 4);
                if (straight) {
                    const uint32_t a = v >> 24;
                    auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
                    v = (a << 24) | (pm((v >> 16) & 0xFF) << 16) | (pm((v >> 8) & 0xFF) << 8) | pm(v & 0xFF);
                }
                std::memcpy(dst + static_cast<ptrdiff_t>(r.Y + y) * stride + (r.X + x) * 4, &v, 4);
            }
        }
        cairo_surface_mark_dirty(m_impl->surface);
    }
    m_locked.clear();
    return Ok;
}

// Paths and regions.

namespace {
// A pen draws at least one pixel wide.
double PenWidth(const Pen* pen) { return std::max(pen->GetWidth(), 1.0f); }

// On and off lengths of the pen's dashes in pixels; empty for a solid pen.
std::vector<double> DashLengths(const Pen* pen) {
    const double w = PenWidth(pen);
    std::vector<double> dashes;
    switch (pen->dashStyle()) {
        case DashStyleDash: dashes = {3 * w, w}; break;
        case DashStyleDot: dashes = {w, w}; break;
        case DashStyleDashDot: dashes = {3 * w, w, w, w}; break;
        case DashStyleCustom:
            for (REAL v : pen->dashPattern()) dashes.push_back(v * w);
            break;
        default: break;
    }
    return dashes;
}

cairo_fill_rule_t FillRule(FillMode mode) {
    return mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}
}  // namespace

struct GraphicsPath::Impl {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);  // holds the path
    bool figureOpen = false;
    FillMode fillMode = FillModeAlternate;
    ~Impl() {
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
    }
    void Join(double x, double y) {
        if (figureOpen) cairo_line_to(cr, x, y);
        else cairo_move_to(cr, x, y);
        figureOpen = true;
    }
};

GraphicsPath::GraphicsPath(FillMode fillMode) : m_impl(std::make_unique<Impl>()) {
    m_impl->fillMode = fillMode;
}
GraphicsPath::~GraphicsPath() = default;

Status GraphicsPath::SetFillMode(FillMode fillMode) {
    if (fillMode != FillModeAlternate && fillMode != FillModeWinding) return SetStatus(InvalidParameter);
    m_impl->fillMode = fillMode;
    return Ok;
}

FillMode GraphicsPath::GetFillMode() const { return m_impl->fillMode; }

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
    m_impl->Join(x1, y1);
    cairo_line_to(m_impl->cr, x2, y2);
    return Ok;
}

Status GraphicsPath::AddLines(const PointF* p, INT count) {
    if (!p || count < 1) return SetStatus(InvalidParameter);
    m_impl->Join(p[0].X, p[0].Y);
    for (INT i = 1; i < count; ++i) cairo_line_to(m_impl->cr, p[i].X, p[i].Y);
    return Ok;
}

Status GraphicsPath::AddBezier(const PointF& a, const PointF& b, const PointF& c, const PointF& d) {
    m_impl->Join(a.X, a.Y);
    cairo_curve_to(m_impl->cr, b.X, b.Y, c.X, c.Y, d.X, d.Y);
    return Ok;
}

namespace {
// An elliptical arc in the rectangle, GDI+ angles (degrees, clockwise from
// the x axis).
void ArcPath(cairo_t* cr, const RectF& r, REAL start, REAL sweep, bool join) {
    if (r.Width <= 0 || r.Height <= 0) return;
    const double cx = r.X + r.Width / 2.0, cy = r.Y + r.Height / 2.0;
    const double a0 = start * M_PI / 180.0, a1 = (start + sweep) * M_PI / 180.0;
    const double sx = cos(a0) * r.Width / 2.0 + cx, sy = sin(a0) * r.Height / 2.0 + cy;
    if (join) cairo_line_to(cr, sx, sy);
    else cairo_move_to(cr, sx, sy);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, r.Width / 2.0, r.Height / 2.0);
    if (sweep >= 0) cairo_arc(cr, 0, 0, 1, a0, a1);
    else cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
}

// Cardinal spline through the points as Bézier segments.
void CurvePath(cairo_t* cr, const PointF* p, INT n, REAL tension, bool join) {
    if (join) cairo_line_to(cr, p[0].X, p[0].Y);
    else cairo_move_to(cr, p[0].X, p[0].Y);
    const double t = tension / 3.0;
    for (INT i = 0; i + 1 < n; ++i) {
        const PointF& p0 = p[i > 0 ? i - 1 : 0];
        const PointF& p1 = p[i];
        const PointF& p2 = p[i + 1];
        const PointF& p3 = p[i + 2 < n ? i + 2 : n - 1];
        cairo_curve_to(cr, p1.X + t * (p2.X - p0.X), p1.Y + t * (p2.Y - p0.Y),
                       p2.X - t * (p3.X - p1.X), p2.Y - t * (p3.Y - p1.Y), p2.X, p2.Y);
    }
}
}  // namespace

Status GraphicsPath::AddArc(const RectF& r, REAL start, REAL sweep) {
    ArcPath(m_impl->cr, r, start, sweep, m_impl->figureOpen);
    m_impl->figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddRectangle(const RectF& r) {
    cairo_new_sub_path(m_impl->cr);
    cairo_rectangle(m_impl->cr, r.X, r.Y, r.Width, r.Height);
    m_impl->figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddEllipse(const RectF& r) {
    cairo_new_sub_path(m_impl->cr);
    ArcPath(m_impl->cr, r, 0, 360, false);
    cairo_close_path(m_impl->cr);
    m_impl->figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddCurve(const PointF* p, INT count, REAL tension) {
    if (!p || count < 2) return SetStatus(InvalidParameter);
    CurvePath(m_impl->cr, p, count, tension, m_impl->figureOpen);
    m_impl->figureOpen = true;
    return Ok;
}

Status GraphicsPath::StartFigure() {
    m_impl->figureOpen = false;
    cairo_new_sub_path(m_impl->cr);
    return Ok;
}

Status GraphicsPath::CloseFigure() {
    cairo_close_path(m_impl->cr);
    m_impl->figureOpen = false;
    return Ok;
}

Status GraphicsPath::GetBounds(RectF* b) const {
    if (!b) return SetStatus(InvalidParameter);
    double x1, y1, x2, y2;
    cairo_path_extents(m_impl->cr, &x1, &y1, &x2, &y2);
    *b = RectF(REAL(x1), REAL(y1), REAL(x2 - x1), REAL(y2 - y1));
    return Ok;
}

BOOL GraphicsPath::IsVisible(REAL x, REAL y) const {
    cairo_set_fill_rule(m_impl->cr, FillRule(m_impl->fillMode));
    return cairo_in_fill(m_impl->cr, x, y) ? TRUE : FALSE;
}

BOOL GraphicsPath::IsOutlineVisible(REAL x, REAL y, const Pen* pen) const {
    cairo_set_line_width(m_impl->cr, pen ? PenWidth(pen) : 1.0);
    return cairo_in_stroke(m_impl->cr, x, y) ? TRUE : FALSE;
}

namespace {
struct Pt {
    double x, y;
};
using Polyline = std::vector<Pt>;

// The path as polylines, curves cut into lines no farther than `flatness`
// from them; closed figures repeat their first point at the end.
std::vector<std::pair<Polyline, bool>> FlatFigures(cairo_t* cr, double flatness) {
    std::vector<std::pair<Polyline, bool>> figures;
    cairo_set_tolerance(cr, std::max(flatness, 0.01));
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* d = &flat->data[i];
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO: figures.push_back({{{d[1].point.x, d[1].point.y}}, false}); break;
            case CAIRO_PATH_LINE_TO:
                if (figures.empty()) figures.push_back({{}, false});
                figures.back().first.push_back({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                if (!figures.empty() && !figures.back().first.empty()) {
                    figures.back().first.push_back(figures.back().first.front());
                    figures.back().second = true;
                }
                break;
            default: break;
        }
    }
    cairo_path_destroy(flat);
    return figures;
}

// The pieces of a polyline that a dashed pen draws.
std::vector<Polyline> Dashed(const Polyline& line, const std::vector<double>& dashes) {
    double total = 0;
    for (double d : dashes) total += d;
    if (dashes.empty() || total <= 0) return {line};
    std::vector<Polyline> pieces;
    size_t index = 0;
    double left = dashes[0];
    bool on = true;
    if (on) pieces.push_back({line.front()});
    for (size_t i = 1; i < line.size(); ++i) {
        Pt a = line[i - 1];
        const Pt b = line[i];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        while (length > left) {
            const double t = left / length;
            const Pt cut{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            if (on) pieces.back().push_back(cut);
            on = !on;
            if (on) pieces.push_back({cut});
            length -= left;
            a = cut;
            index = (index + 1) % dashes.size();
            left = dashes[index];
        }
        left -= length;
        if (on) pieces.back().push_back(b);
    }
    return pieces;
}

double SignedArea(const Polyline& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& u = p[i];
        const Pt& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// The area a pen of half-width `h` covers along a polyline, as polygons of
// one orientation whose union (winding fill) is that area: a band per
// segment and a mitred or bevelled wedge per corner (flat ends, the pen's
// default, add nothing).
void StrokePolygons(const Polyline& raw, bool closed, double h, std::vector<Polyline>* out) {
    Polyline line;
    for (const Pt& p : raw) {
        if (line.empty() || std::hypot(p.x - line.back().x, p.y - line.back().y) > 1e-9) line.push_back(p);
    }
    if (line.size() < 2) return;
    auto add = [out](Polyline poly) {
        if (SignedArea(poly) < 0) std::reverse(poly.begin(), poly.end());
        out->push_back(std::move(poly));
    };
    auto normal = [](const Pt& a, const Pt& b) {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        return Pt{-(b.y - a.y) / len, (b.x - a.x) / len};
    };
    for (size_t i = 1; i < line.size(); ++i) {
        const Pt a = line[i - 1], b = line[i];
        const Pt n = normal(a, b);
        add({{a.x + n.x * h, a.y + n.y * h}, {b.x + n.x * h, b.y + n.y * h}, {b.x - n.x * h, b.y - n.y * h},
             {a.x - n.x * h, a.y - n.y * h}});
    }
    constexpr double kMiterLimit = 10;  // the pen's default, in half-widths
    const size_t corners = line.size() - (closed ? 1 : 2);
    for (size_t k = 0; k < corners; ++k) {
        const size_t at = k + 1 < line.size() - 1 || !closed ? k + 1 : 0;
        const Pt p = line[at];
        const Pt prev = line[at == 0 ? line.size() - 2 : at - 1];
        const Pt next = line[at + 1];
        const Pt n1 = normal(prev, p), n2 = normal(p, next);
        const double cross = n1.x * n2.y - n1.y * n2.x;
        if (std::fabs(cross) < 1e-12 && n1.x * n2.x + n1.y * n2.y > 0) continue;  // straight on
        const double side = cross > 0 ? -1 : 1;  // the outer side of the turn
        const Pt a{p.x + side * n1.x * h, p.y + side * n1.y * h};
        const Pt b{p.x + side * n2.x * h, p.y + side * n2.y * h};
        const Pt sum{n1.x + n2.x, n1.y + n2.y};
        const double sum2 = sum.x * sum.x + sum.y * sum.y;
        if (sum2 > 1e-12 && 2 / std::sqrt(sum2) <= kMiterLimit) {
            const Pt miter{p.x + side * sum.x * 2 * h / sum2, p.y + side * sum.y * 2 * h / sum2};
            add({p, a, miter, b});
        } else {
            add({p, a, b});
        }
    }
}

void ReplacePath(cairo_t* cr, const std::vector<Polyline>& polygons, bool close) {
    cairo_new_path(cr);
    for (const Polyline& poly : polygons) {
        if (poly.empty()) continue;
        cairo_move_to(cr, poly[0].x, poly[0].y);
        for (size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr, poly[i].x, poly[i].y);
        if (close) cairo_close_path(cr);
    }
}
}  // namespace

Status GraphicsPath::Flatten(const Matrix* matrix, REAL flatness) {
    if (matrix) return SetStatus(NotImplemented);
    auto figures = FlatFigures(m_impl->cr, flatness);
    cairo_new_path(m_impl->cr);
    for (auto& [line, closed] : figures) {
        if (line.empty()) continue;
        if (closed) line.pop_back();
        cairo_move_to(m_impl->cr, line[0].x, line[0].y);
        for (size_t i = 1; i < line.size(); ++i) cairo_line_to(m_impl->cr, line[i].x, line[i].y);
        if (closed) cairo_close_path(m_impl->cr);
    }
    m_impl->figureOpen = false;
    return Ok;
}

Status GraphicsPath::Widen(const Pen* pen, const Matrix* matrix, REAL flatness) {
    if (!pen) return SetStatus(InvalidParameter);
    if (matrix) return SetStatus(NotImplemented);
    const double half = PenWidth(pen) / 2;
    const std::vector<double> dashes = DashLengths(pen);
    std::vector<Polyline> polygons;
    for (const auto& [line, closed] : FlatFigures(m_impl->cr, flatness)) {
        if (dashes.empty()) {
            StrokePolygons(line, closed, half, &polygons);
        } else {
            for (const Polyline& piece : Dashed(line, dashes)) StrokePolygons(piece, false, half, &polygons);
        }
    }
    ReplacePath(m_impl->cr, polygons, true);
    m_impl->figureOpen = false;
    m_impl->fillMode = FillModeWinding;
    return Ok;
}

Status GraphicsPath::Outline(const Matrix* matrix, REAL flatness) {
    // The filled area stays what it was, in straight lines: overlapping
    // figures are kept under the path's own fill mode rather than merged
    // into one boundary, which fills, hit-tests and converts to a region
    // the same.
    return Flatten(matrix, flatness);
}

struct Region::Impl {
    plat::core::Region pixels;
    bool infinite = true;
};

Region::Region() : m_impl(std::make_unique<Impl>()) {}

Region::Region(const Rect& r) : Region() {
    m_impl->infinite = false;
    m_impl->pixels = plat::core::Region(RECT{r.X, r.Y, r.X + r.Width, r.Y + r.Height});
}

Region::Region(const GraphicsPath* path) : Region() {
    m_impl->infinite = false;
    if (!path) {
        SetStatus(InvalidParameter);
        return;
    }
    // The pixels whose centres the filled path covers.
    double x1, y1, x2, y2;
    cairo_t* cr = path->impl()->cr;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    const int left = int(std::floor(x1)), top = int(std::floor(y1));
    const int w = int(std::ceil(x2)) - left, h = int(std::ceil(y2)) - top;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* m = cairo_create(mask);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    cairo_translate(m, -left, -top);
    cairo_path_t* copy = cairo_copy_path(cr);
    cairo_append_path(m, copy);
    cairo_path_destroy(copy);
    cairo_set_fill_rule(m, FillRule(path->GetFillMode()));
    cairo_fill(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    const unsigned char* bits = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y) {
        int run = -1;
        for (int x = 0; x <= w; ++x) {
            const bool in = x < w && bits[y * stride + x] >= 128;
            if (in && run < 0) run = x;
            if (!in && run >= 0) {
                m_impl->pixels.Union(plat::core::Region(RECT{left + run, top + y, left + x, top + y + 1}));
                run = -1;
            }
        }
    }
    cairo_surface_destroy(mask);
}

Region::~Region() = default;

HRGN Region::GetHRGN(const Graphics*) const {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const plat::core::Region pixels =
        m_impl->infinite ? plat::core::Region(RECT{-0x3FFFFFF, -0x3FFFFFF, 0x3FFFFFF, 0x3FFFFFF})
                         : m_impl->pixels;
    gdi::StoreRegion(rgn, pixels);
    return rgn;
}

BOOL Region::IsVisible(INT x, INT y) const {
    return m_impl->infinite || m_impl->pixels.Contains(x, y) ? TRUE : FALSE;
}

// Graphics.

struct Graphics::Impl {
    cairo_surface_t* target = nullptr;
    cairo_t* cr = nullptr;
    SmoothingMode smoothing = SmoothingModeDefault;
    InterpolationMode interpolation = InterpolationModeDefault;
    TextRenderingHint hint = TextRenderingHintSystemDefault;
    struct Saved {
        GraphicsState id;
        SmoothingMode smoothing;
        InterpolationMode interpolation;
        TextRenderingHint hint;
    };
    std::vector<Saved> saved;
    GraphicsState nextState = 1;
    HDC sourceDC = nullptr;  // the DC this Graphics draws into, if any
    HDC hdcOut = nullptr;    // handed out by GetHDC until ReleaseHDC
    bool ownsHdcOut = false;
    ~Impl() {
        if (ownsHdcOut) DeleteDC(hdcOut);
        if (cr) cairo_destroy(cr);
        if (target) cairo_surface_destroy(target);
    }
    bool Smooth() const {
        return smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality;
    }
};

Graphics::Graphics(HDC handle) : m_impl(std::make_unique<Impl>()) {
    std::lock_guard lock(gdi::TableMutex());
    auto* dc = gdi::As<gdi::DCObj>(handle, gdi::Kind::DC);
    if (!dc || !dc->target) {
        SetStatus(InvalidParameter);
        return;
    }
    cairo_surface_flush(dc->target);
    m_impl->sourceDC = handle;
    m_impl->target = cairo_surface_reference(dc->target);
    m_impl->cr = cairo_create(m_impl->target);
    std::optional<Pixels> clip = dc->visible;
    if (dc->state.clip) {
        Pixels user = *dc->state.clip;
        user.Offset(dc->origin.x, dc->origin.y);
        if (clip) clip->Intersect(user);
        else clip = user;
    }
    if (clip) {
        for (const RECT& r : clip->Rects()) {
            cairo_rectangle(m_impl->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        if (clip->Empty()) cairo_rectangle(m_impl->cr, 0, 0, 0, 0);
        cairo_clip(m_impl->cr);
    }
    cairo_translate(m_impl->cr, dc->origin.x + dc->state.viewport.x, dc->origin.y + dc->state.viewport.y);
}

Graphics::Graphics(Image* image) : m_impl(std::make_unique<Impl>()) {
    if (!image || !image->impl()->surface) {
        SetStatus(InvalidParameter);
        return;
    }
    m_impl->target = cairo_surface_reference(image->impl()->surface);
    m_impl->cr = cairo_create(m_impl->target);
}

Graphics* Graphics::FromHDC(HDC dc) { return new Graphics(dc); }
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Graphics::~Graphics() {
    if (m_impl->target) cairo_surface_flush(m_impl->target);
}

#define VL_NEED_CR()                                      \
    if (!m_impl->cr) return SetStatus(InvalidParameter); \
    if (m_impl->hdcOut) return SetStatus(ObjectBusy)

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    m_impl->smoothing = mode;
    return Ok;
}
SmoothingMode Graphics::GetSmoothingMode() const { return m_impl->smoothing; }
Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    m_impl->interpolation = mode;
    return Ok;
}
InterpolationMode Graphics::GetInterpolationMode() const { return m_impl->interpolation; }
Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    m_impl->hint = hint;
    return Ok;
}
TextRenderingHint Graphics::GetTextRenderingHint() const { return m_impl->hint; }

namespace {
struct Scope {
    Scope(Graphics::Impl& g, bool smooth) : cr(g.cr) {
        cairo_save(cr);
        cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
    ~Scope() { cairo_restore(cr); }
    cairo_t* cr;
};

void UseBrush(cairo_t* cr, const Brush* brush) {
    cairo_pattern_t* p = brush->impl()->Pattern();
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void UsePen(cairo_t* cr, const Pen* pen) {
    const Color c = pen->color();
    cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
    cairo_set_line_width(cr, PenWidth(pen));
    const std::vector<double> dashes = DashLengths(pen);
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
}

// Aliased strokes sit on pixel centres, as GDI+ draws them.
void StrokeOffset(cairo_t* cr, bool smooth, const Pen* pen) {
    if (!smooth && static_cast<int>(std::max(pen->GetWidth(), 1.0f)) % 2 == 1) cairo_translate(cr, 0.5, 0.5);
}
}  // namespace

Status Graphics::Clear(const Color& color) {
    VL_NEED_CR();
    Scope s(*m_impl, false);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_SOURCE);
    SolidBrush b(color);
    UseBrush(s.cr, &b);
    cairo_paint(s.cr);
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
    VL_NEED_CR();
    if (!brush) return SetStatus(InvalidParameter);
    if (r.Width <= 0 || r.Height <= 0) return Ok;
    Scope s(*m_impl, m_impl->Smooth());
    UseBrush(s.cr, brush);
    cairo_rectangle(s.cr, r.X, r.Y, r.Width, r.Height);
    cairo_fill(s.cr);
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
    return FillRectangle(brush, RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)));
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h) {
    return FillRectangle(brush, RectF(REAL(x), REAL(y), REAL(w), REAL(h)));
}

Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) {
    VL_NEED_CR();
    if (!pen) return SetStatus(InvalidParameter);
    if (r.Width < 0 || r.Height < 0) return Ok;
    Scope s(*m_impl, m_impl->Smooth());
    StrokeOffset(s.cr, m_impl->Smooth(), pen);
    UsePen(s.cr, pen);
    cairo_rectangle(s.cr, r.X, r.Y, r.Width, r.Height);
    cairo_stroke(s.cr);
    return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT w, INT h) {
    return DrawRectangle(pen, Rect(x, y, w, h));
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    const PointF p[2] = {PointF(x1, y1), PointF(x2, y2)};
    return DrawLines(pen, p, 2);
}

Status Graphics::DrawLines(const Pen* pen, const PointF* p, INT count) {
    VL_NEED_CR();
    if (!pen || !p || count < 2) return SetStatus(InvalidParameter);
    Scope s(*m_impl, m_impl->Smooth());
    StrokeOffset(s.cr, m_impl->Smooth(), pen);
    UsePen(s.cr, pen);
    cairo_move_to(s.cr, p[0].X, p[0].Y);
    for (INT i = 1; i < count; ++i) cairo_line_to(s.cr, p[i].X, p[i].Y);
    cairo_stroke(s.cr);
    return Ok;
}

Status Graphics::DrawEllipse(const Pen* pen, const RectF& r) {
    GraphicsPath path;
    path.AddEllipse(r);
    return DrawPath(pen, &path);
}

Status Graphics::FillEllipse(const Brush* brush, const RectF& r) {
    GraphicsPath path;
    path.AddEllipse(r);
    return FillPath(brush, &path);
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* p, INT count) {
    if (!p || count < 2) return SetStatus(InvalidParameter);
    GraphicsPath path;
    path.AddLines(p, count);
    path.CloseFigure();
    return DrawPath(pen, &path);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* p, INT count) {
    if (!p || count < 3) return SetStatus(InvalidParameter);
    GraphicsPath path;
    path.AddLines(p, count);
    path.CloseFigure();
    return FillPath(brush, &path);
}

Status Graphics::DrawCurve(const Pen* pen, const PointF* p, INT count, REAL tension) {
    if (!p || count < 2) return SetStatus(InvalidParameter);
    GraphicsPath path;
    path.AddCurve(p, count, tension);
    return DrawPath(pen, &path);
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    VL_NEED_CR();
    if (!pen || !path) return SetStatus(InvalidParameter);
    Scope s(*m_impl, m_impl->Smooth());
    StrokeOffset(s.cr, m_impl->Smooth(), pen);
    UsePen(s.cr, pen);
    cairo_path_t* copy = cairo_copy_path(path->impl()->cr);
    cairo_new_path(s.cr);
    cairo_append_path(s.cr, copy);
    cairo_path_destroy(copy);
    cairo_stroke(s.cr);
    return Ok;
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
    VL_NEED_CR();
    if (!brush || !path) return SetStatus(InvalidParameter);
    Scope s(*m_impl, m_impl->Smooth());
    UseBrush(s.cr, brush);
    cairo_path_t* copy = cairo_copy_path(path->impl()->cr);
    cairo_new_path(s.cr);
    cairo_append_path(s.cr, copy);
    cairo_path_destroy(copy);
    cairo_set_fill_rule(s.cr, FillRule(path->GetFillMode()));
    cairo_fill(s.cr);
    return Ok;
}

Status Graphics::FillRegion(const Brush* brush, const Region* region) {
    VL_NEED_CR();
    if (!brush || !region) return SetStatus(InvalidParameter);
    Scope s(*m_impl, false);
    UseBrush(s.cr, brush);
    if (region->impl()->infinite) {
        cairo_paint(s.cr);
        return Ok;
    }
    for (const RECT& r : region->impl()->pixels.Rects()) {
        cairo_rectangle(s.cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    cairo_fill(s.cr);
    return Ok;
}

Status Graphics::DrawImage(Image* image, const RectF& d, REAL sx, REAL sy, REAL sw, REAL sh, Unit) {
    VL_NEED_CR();
    if (!image || !image->impl()->surface) return SetStatus(InvalidParameter);
    if (d.Width == 0 || d.Height == 0 || sw <= 0 || sh <= 0) return Ok;
    Scope s(*m_impl, false);
    cairo_rectangle(s.cr, d.X, d.Y, d.Width, d.Height);
    cairo_clip(s.cr);
    cairo_translate(s.cr, d.X, d.Y);
    cairo_scale(s.cr, d.Width / sw, d.Height / sh);
    cairo_set_source_surface(s.cr, image->impl()->surface, -sx, -sy);
    const bool nearest = m_impl->interpolation == InterpolationModeNearestNeighbor ||
                         (d.Width == sw && d.Height == sh);
    cairo_pattern_set_filter(cairo_get_source(s.cr), nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(s.cr), CAIRO_EXTEND_PAD);
    cairo_paint(s.cr);
    return Ok;
}

Status Graphics::DrawImage(Image* image, const Rect& d, INT sx, INT sy, INT sw, INT sh, Unit unit) {
    return DrawImage(image, RectF(REAL(d.X), REAL(d.Y), REAL(d.Width), REAL(d.Height)), REAL(sx),
                     REAL(sy), REAL(sw), REAL(sh), unit);
}

Status Graphics::DrawImage(Image* image, const Rect& d) {
    if (!image) return SetStatus(InvalidParameter);
    return DrawImage(image, d, 0, 0, INT(image->GetWidth()), INT(image->GetHeight()), UnitPixel);
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    if (!image) return SetStatus(InvalidParameter);
    return DrawImage(image, Rect(x, y, INT(image->GetWidth()), INT(image->GetHeight())));
}

namespace {
// Lays a string out for a font and format; with `box` the layout's width is
// the box's (wrapping unless NoWrap, trimming as asked).
PangoLayout* LayoutFor(const Font* font, const std::string& utf8, const StringFormat* format,
                       const RectF* box, bool smooth) {
    const std::string family = gdi::Utf8(font->family().data(), font->family().size());
    auto* layout = static_cast<PangoLayout*>(gdi::PlainLayout(
        smooth, family.c_str(), font->PixelSize(), (font->GetStyle() & FontStyleBold) ? 700 : 400,
        font->GetStyle() & FontStyleItalic, font->GetStyle() & FontStyleUnderline,
        font->GetStyle() & FontStyleStrikeout));
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    const INT flags = format ? format->GetFormatFlags() : 0;
    if (box && box->Width > 0) {
        pango_layout_set_width(layout, static_cast<int>(box->Width * PANGO_SCALE));
        if (flags & StringFormatFlagsNoWrap) {
            pango_layout_set_single_paragraph_mode(layout, FALSE);
            pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
            // No wrapping: a width only for alignment and trimming.
            const StringTrimming t = format ? format->GetTrimming() : StringTrimmingNone;
            if (t == StringTrimmingEllipsisCharacter || t == StringTrimmingEllipsisWord) {
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            } else if (t == StringTrimmingEllipsisPath) {
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
            } else {
                pango_layout_set_width(layout, -1);
            }
        } else {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
    }
    return layout;
}
}  // namespace

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& box,
                            const StringFormat* format, const Brush* brush) {
    VL_NEED_CR();
    if (!text || !font || !brush || font->family().empty()) return SetStatus(InvalidParameter);
    size_t n = length >= 0 ? size_t(length) : std::char_traits<char16_t>::length(text);
    std::lock_guard lock(gdi::TableMutex());
    const std::string utf8 = gdi::Utf8(text, n);
    const bool smooth = m_impl->hint != TextRenderingHintSingleBitPerPixel &&
                        m_impl->hint != TextRenderingHintSingleBitPerPixelGridFit;
    PangoLayout* layout = LayoutFor(font, utf8, format, &box, smooth);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    Scope s(*m_impl, smooth);
    const INT flags = format ? format->GetFormatFlags() : 0;
    if (box.Width > 0 && box.Height > 0 && !(flags & StringFormatFlagsNoClip)) {
        cairo_rectangle(s.cr, box.X, box.Y, box.Width, box.Height);
        cairo_clip(s.cr);
    }
    double x = box.X, y = box.Y;
    const StringAlignment h = format ? format->GetAlignment() : StringAlignmentNear;
    const StringAlignment v = format ? format->GetLineAlignment() : StringAlignmentNear;
    if (box.Width > 0) {
        if (h == StringAlignmentCenter) x += (box.Width - logical.width) / 2.0;
        else if (h == StringAlignmentFar) x += box.Width - logical.width;
    }
    if (box.Height > 0) {
        if (v == StringAlignmentCenter) y += (box.Height - logical.height) / 2.0;
        else if (v == StringAlignmentFar) y += box.Height - logical.height;
    }
    UseBrush(s.cr, brush);
    cairo_move_to(s.cr, std::round(x - logical.x), std::round(y));
    pango_cairo_show_layout(s.cr, layout);
    return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& box,
                               const StringFormat* format, RectF* bounds, INT* fitted,
                               INT* lines) const {
    if (!text || !font || !bounds || font->family().empty()) return SetStatus(InvalidParameter);
    size_t n = length >= 0 ? size_t(length) : std::char_traits<char16_t>::length(text);
    std::lock_guard lock(gdi::TableMutex());
    const std::string utf8 = gdi::Utf8(text, n);
    PangoLayout* layout = LayoutFor(font, utf8, format, &box, true);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    *bounds = RectF(box.X, box.Y, REAL(logical.width), REAL(logical.height));
    if (fitted) *fitted = INT(n);
    if (lines) *lines = pango_layout_get_line_count(layout);
    return Ok;
}

namespace {
void ApplyClip(cairo_t* cr, CombineMode mode, const std::function<void()>& shape) {
    if (mode == CombineModeReplace) cairo_reset_clip(cr);
    shape();
    cairo_clip(cr);
}
}  // namespace

Status Graphics::SetClip(const RectF& r, CombineMode mode) {
    VL_NEED_CR();
    if (mode != CombineModeReplace && mode != CombineModeIntersect) return SetStatus(NotImplemented);
    ApplyClip(m_impl->cr, mode, [&] { cairo_rectangle(m_impl->cr, r.X, r.Y, r.Width, r.Height); });
    return Ok;
}

Status Graphics::SetClip(const Rect& r, CombineMode mode) {
    return SetClip(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), mode);
}

Status Graphics::SetClip(const Region* region, CombineMode mode) {
    VL_NEED_CR();
    if (!region) return SetStatus(InvalidParameter);
    if (mode != CombineModeReplace && mode != CombineModeIntersect) return SetStatus(NotImplemented);
    if (region->impl()->infinite) {
        if (mode == CombineModeReplace) cairo_reset_clip(m_impl->cr);
        return Ok;
    }
    ApplyClip(m_impl->cr, mode, [&] {
        for (const RECT& r : region->impl()->pixels.Rects()) {
            cairo_rectangle(m_impl->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        if (region->impl()->pixels.Empty()) cairo_rectangle(m_impl->cr, 0, 0, 0, 0);
    });
    return Ok;
}

Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
    VL_NEED_CR();
    if (!path) return SetStatus(InvalidParameter);
    if (mode != CombineModeReplace && mode != CombineModeIntersect) return SetStatus(NotImplemented);
    ApplyClip(m_impl->cr, mode, [&] {
        cairo_path_t* copy = cairo_copy_path(path->impl()->cr);
        cairo_new_path(m_impl->cr);
        cairo_append_path(m_impl->cr, copy);
        cairo_path_destroy(copy);
    });
    return Ok;
}

Status Graphics::ResetClip() {
    VL_NEED_CR();
    cairo_reset_clip(m_impl->cr);
    return Ok;
}

GraphicsState Graphics::Save() {
    if (!m_impl->cr) return 0;
    cairo_save(m_impl->cr);
    const GraphicsState id = m_impl->nextState++;
    m_impl->saved.push_back({id, m_impl->smoothing, m_impl->interpolation, m_impl->hint});
    return id;
}

Status Graphics::Restore(GraphicsState state) {
    VL_NEED_CR();
    auto it = std::find_if(m_impl->saved.begin(), m_impl->saved.end(),
                           [state](const Impl::Saved& s) { return s.id == state; });
    if (it == m_impl->saved.end()) return SetStatus(InvalidParameter);
    // Restoring a state also drops every state saved after it.
    while (!m_impl->saved.empty()) {
        const Impl::Saved top = m_impl->saved.back();
        m_impl->saved.pop_back();
        cairo_restore(m_impl->cr);
        if (top.id == state) {
            m_impl->smoothing = top.smoothing;
            m_impl->interpolation = top.interpolation;
            m_impl->hint = top.hint;
            break;
        }
    }
    return Ok;
}

Status Graphics::TranslateTransform(REAL dx, REAL dy) {
    VL_NEED_CR();
    cairo_translate(m_impl->cr, dx, dy);
    return Ok;
}

Status Graphics::ScaleTransform(REAL sx, REAL sy) {
    VL_NEED_CR();
    if (sx == 0 || sy == 0) return SetStatus(InvalidParameter);
    cairo_scale(m_impl->cr, sx, sy);
    return Ok;
}

Status Graphics::RotateTransform(REAL degrees) {
    VL_NEED_CR();
    cairo_rotate(m_impl->cr, degrees * M_PI / 180.0);
    return Ok;
}

Status Graphics::ResetTransform() {
    VL_NEED_CR();
    cairo_identity_matrix(m_impl->cr);
    return Ok;
}

HDC Graphics::GetHDC() {
    if (!m_impl->cr || m_impl->hdcOut) {
        SetStatus(m_impl->hdcOut ? ObjectBusy : InvalidParameter);
        return nullptr;
    }
    // What this Graphics drew must be in the pixels before GDI draws over them.
    cairo_surface_flush(m_impl->target);
    if (m_impl->sourceDC) {
        m_impl->hdcOut = m_impl->sourceDC;
    } else {
        const int w = cairo_image_surface_get_width(m_impl->target);
        const int h = cairo_image_surface_get_height(m_impl->target);
        m_impl->hdcOut = gdi::NewWindowDC(nullptr, m_impl->target, POINT{0, 0},
                                          plat::core::Region(RECT{0, 0, w, h}), false);
        m_impl->ownsHdcOut = true;
    }
    return m_impl->hdcOut;
}

void Graphics::ReleaseHDC(HDC dc) {
    if (!dc || dc != m_impl->hdcOut) {
        SetStatus(InvalidParameter);
        return;
    }
    if (m_impl->ownsHdcOut) DeleteDC(dc);
    cairo_surface_mark_dirty(m_impl->target);
    m_impl->hdcOut = nullptr;
    m_impl->ownsHdcOut = false;
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, void*) {
    if (!token) return InvalidParameter;
    *token = 1;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

}  // namespace Gdiplus
