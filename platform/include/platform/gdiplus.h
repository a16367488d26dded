// A GDI+ subset over the same Cairo canvas as GDI: graphics with smoothing,
// clip, save and restore and transforms; pens, solid and linear-gradient
// brushes; fonts and string formats drawn through Pango; bitmaps decoded
// from PNG and BMP. Every object keeps its last status; GetLastStatus
// returns it and resets it to Ok.
#pragma once

#include <platform/gdi.h>
#include <platform/ipc.h>
#include <platform/objidl.h>
#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

#include <memory>
#include <string>
#include <vector>

using CLSID = GUID;

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2, SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeLowQuality = 1, InterpolationModeHighQuality = 2, InterpolationModeBilinear = 3, InterpolationModeBicubic = 4, InterpolationModeNearestNeighbor = 5, InterpolationModeHighQualityBilinear = 6, InterpolationModeHighQualityBicubic = 7 };
enum TextRenderingHint { TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1, TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3, TextRenderingHintAntiAlias = 4, TextRenderingHintClearTypeGridFit = 5 };
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3 };
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3, FontStyleUnderline = 4, FontStyleStrikeout = 8 };
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringFormatFlags { StringFormatFlagsNoWrap = 0x1000, StringFormatFlagsNoClip = 0x4000, StringFormatFlagsLineLimit = 0x2000 };
enum StringTrimming { StringTrimmingNone = 0, StringTrimmingCharacter = 1, StringTrimmingWord = 2, StringTrimmingEllipsisCharacter = 3, StringTrimmingEllipsisWord = 4, StringTrimmingEllipsisPath = 5 };
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3, DashStyleCustom = 5 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
// Curves become lines no farther than this from them (pixels).
constexpr REAL FlatnessDefault = 0.25f;
// Transforms of paths are not kept: the calls that take one accept null only
// (NotImplemented otherwise).
class Matrix;
enum CombineMode { CombineModeReplace = 0, CombineModeIntersect = 1, CombineModeUnion = 2, CombineModeXor = 3, CombineModeExclude = 4 };
enum LinearGradientMode { LinearGradientModeHorizontal = 0, LinearGradientModeVertical = 1 };
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2 };
using PixelFormat = INT;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;

class Color {
public:
    Color() : m_argb(0xFF000000) {}
    Color(BYTE r, BYTE g, BYTE b) : m_argb(0xFF000000u | (DWORD(r) << 16) | (DWORD(g) << 8) | b) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b)
        : m_argb((DWORD(a) << 24) | (DWORD(r) << 16) | (DWORD(g) << 8) | b) {}
    explicit Color(ARGB argb) : m_argb(argb) {}
    BYTE GetA() const { return BYTE(m_argb >> 24); }
    BYTE GetR() const { return BYTE(m_argb >> 16); }
    BYTE GetG() const { return BYTE(m_argb >> 8); }
    BYTE GetB() const { return BYTE(m_argb); }
    ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB argb) { m_argb = argb; }
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
    void SetFromCOLORREF(COLORREF c) { m_argb = 0xFF000000u | (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c); }

private:
    ARGB m_argb;
};

struct Point {
    INT X = 0, Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct SizeF {
    REAL Width = 0, Height = 0;
};
struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};

struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
VLPLATFORM_EXPORT Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                        void* output);
VLPLATFORM_EXPORT void GdiplusShutdown(ULONG_PTR token);

// The status every object keeps.
class VLPLATFORM_EXPORT GdiplusBase {
public:
    Status GetLastStatus() const {
        const Status s = m_status;
        m_status = Ok;
        return s;
    }

protected:
    Status SetStatus(Status s) const {
        if (s != Ok) m_status = s;
        return s;
    }
    mutable Status m_status = Ok;
};

class VLPLATFORM_EXPORT Brush : public GdiplusBase {
public:
    virtual ~Brush();
    struct Impl;
    const Impl* impl() const { return m_impl.get(); }

protected:
    std::unique_ptr<Impl> m_impl;
};

class VLPLATFORM_EXPORT SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color);
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);
};

class VLPLATFORM_EXPORT LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
    LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
};

class VLPLATFORM_EXPORT Pen : public GdiplusBase {
public:
    Pen(const Color& color, REAL width = 1.0f);
    ~Pen();
    Status SetDashStyle(DashStyle style);
    Status SetDashPattern(const REAL* pattern, INT count);
    Status SetWidth(REAL width);
    REAL GetWidth() const { return m_width; }
    Status SetColor(const Color& color);
    Color color() const { return m_color; }
    DashStyle dashStyle() const { return m_dash; }
    const std::vector<REAL>& dashPattern() const { return m_pattern; }

private:
    Color m_color;
    REAL m_width;
    DashStyle m_dash = DashStyleSolid;
    std::vector<REAL> m_pattern;
};

class VLPLATFORM_EXPORT FontFamily : public GdiplusBase {
public:
    FontFamily(const WCHAR* name, void* collection = nullptr);
    bool IsAvailable() const { return m_available; }
    const std::u16string& name() const { return m_name; }

private:
    std::u16string m_name;
    bool m_available = false;
};

class VLPLATFORM_EXPORT Font : public GdiplusBase {
public:
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Font(const WCHAR* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    // Takes the face and height of the DC's selected font.
    Font(HDC dc);
    ~Font();
    REAL GetSize() const { return m_size; }
    INT GetStyle() const { return m_style; }
    Unit GetUnit() const { return m_unit; }
    const std::u16string& family() const { return m_family; }
    // The size in pixels at 96 dpi.
    REAL PixelSize() const;

private:
    std::u16string m_family;
    REAL m_size;
    INT m_style;
    Unit m_unit;
};

class VLPLATFORM_EXPORT StringFormat : public GdiplusBase {
public:
    StringFormat(INT flags = 0, LANGID language = 0);
    Status SetAlignment(StringAlignment a) { m_align = a; return Ok; }
    Status SetLineAlignment(StringAlignment a) { m_lineAlign = a; return Ok; }
    Status SetFormatFlags(INT flags) { m_flags = flags; return Ok; }
    Status SetTrimming(StringTrimming t) { m_trimming = t; return Ok; }
    StringAlignment GetAlignment() const { return m_align; }
    StringAlignment GetLineAlignment() const { return m_lineAlign; }
    INT GetFormatFlags() const { return m_flags; }
    StringTrimming GetTrimming() const { return m_trimming; }

private:
    StringAlignment m_align = StringAlignmentNear;
    StringAlignment m_lineAlign = StringAlignmentNear;
    INT m_flags = 0;
    StringTrimming m_trimming = StringTrimmingCharacter;
};

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    INT PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

using PROPID = ULONG;
constexpr PROPID PropertyTagFrameDelay = 0x5100;
constexpr WORD PropertyTagTypeLong = 4;

struct PropertyItem {
    ULONG id;
    ULONG length;
    WORD type;
    void* value;
};

// Encoders for Image::Save, found by MIME type ("image/bmp", "image/jpeg",
// "image/gif", "image/png") in the list GetImageEncoders fills. The strings
// point into the library, not into the caller's buffer.
struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};
VLPLATFORM_EXPORT Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
VLPLATFORM_EXPORT Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

enum EncoderParameterValueType { EncoderParameterValueTypeLong = 4 };
struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};
struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};
// JPEG quality, one ULONG 0..100 (75 when not given).
VLPLATFORM_EXPORT extern const GUID EncoderQuality;

class VLPLATFORM_EXPORT Image : public GdiplusBase {
public:
    virtual ~Image();
    UINT GetWidth() const;
    UINT GetHeight() const;
    // Frames of an animation (1 for a still image); the dimension is
    // accepted for its callers' sake and not looked at.
    UINT GetFrameCount(const void* dimension = nullptr) const;
    Status SelectActiveFrame(const void* dimension, UINT index);
    // PropertyTagFrameDelay: one LONG per frame, in hundredths of a second.
    // Other properties are not kept (PropertyNotFound).
    UINT GetPropertyItemSize(PROPID id) const;
    Status GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer) const;
    // Encodes the active frame with the encoder `clsid` names and replaces
    // the file whole (InvalidParameter for an unknown encoder or an empty
    // image, Win32Error when the file cannot be written).
    Status Save(const WCHAR* filename, const CLSID* clsid, const EncoderParameters* params = nullptr);
    // The same bytes written at the stream's position (Win32Error when the
    // stream refuses them).
    Status Save(IStream* stream, const CLSID* clsid, const EncoderParameters* params = nullptr);
    struct Impl;
    Impl* impl() const { return m_impl.get(); }

protected:
    Image();
    std::unique_ptr<Impl> m_impl;

private:
    Status Encode(const CLSID* clsid, const EncoderParameters* params, std::vector<unsigned char>* bytes);
};

class VLPLATFORM_EXPORT Bitmap : public Image {
public:
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    // Decodes PNG, JPEG, GIF (all frames), BMP or ICO; a damaged or unknown
    // file leaves the bitmap empty with UnknownImageFormat (or FileNotFound,
    // OutOfMemory).
    Bitmap(const WCHAR* file, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromFile(const WCHAR* file, BOOL useEmbeddedColorManagement = FALSE);
    // Decodes an image held in memory.
    static Bitmap* FromMemory(const void* data, size_t size);
    // Decodes the image that runs from the stream's position to its end.
    static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    // Copies a GDI bitmap's pixels.
    static Bitmap* FromHBITMAP(HBITMAP bitmap, void* palette);
    Status GetPixel(INT x, INT y, Color* color) const;
    Status SetPixel(INT x, INT y, const Color& color);
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
    Status UnlockBits(BitmapData* data);

private:
    Bitmap();
    std::vector<unsigned char> m_locked;
    Rect m_lockedRect;
    UINT m_lockFlags = 0;
};

class VLPLATFORM_EXPORT GraphicsPath : public GdiplusBase {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate);
    ~GraphicsPath();
    Status SetFillMode(FillMode fillMode);
    FillMode GetFillMode() const;
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLines(const PointF* points, INT count);
    Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
    Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle);
    Status AddRectangle(const RectF& rect);
    Status AddEllipse(const RectF& rect);
    Status AddCurve(const PointF* points, INT count, REAL tension = 0.5f);
    Status StartFigure();
    Status CloseFigure();
    Status GetBounds(RectF* bounds) const;
    // Curves replaced by lines.
    Status Flatten(const Matrix* matrix = nullptr, REAL flatness = FlatnessDefault);
    // The path becomes the area the pen covers when it draws the path
    // (width, dashes, mitred corners, flat ends), filled by the winding rule.
    Status Widen(const Pen* pen, const Matrix* matrix = nullptr, REAL flatness = FlatnessDefault);
    // Flattened; the filled area (by the path's fill mode) is kept.
    Status Outline(const Matrix* matrix = nullptr, REAL flatness = FlatnessDefault);
    // Whether a point lies inside the filled path (by its fill mode).
    BOOL IsVisible(REAL x, REAL y) const;
    // Whether a point lies on the outline drawn with the pen.
    BOOL IsOutlineVisible(REAL x, REAL y, const Pen* pen) const;
    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

class VLPLATFORM_EXPORT Region : public GdiplusBase {
public:
    Region();
    explicit Region(const Rect& rect);
    explicit Region(const GraphicsPath* path);
    ~Region();
    // A GDI region of the same pixels (the caller deletes it).
    HRGN GetHRGN(const class Graphics* g) const;
    BOOL IsVisible(INT x, INT y) const;
    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

using GraphicsState = UINT;

class VLPLATFORM_EXPORT Graphics : public GdiplusBase {
public:
    explicit Graphics(HDC dc);
    explicit Graphics(Image* image);
    static Graphics* FromHDC(HDC dc);
    static Graphics* FromImage(Image* image);
    ~Graphics();

    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const;
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const;

    Status Clear(const Color& color);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h);
    Status FillRectangle(const Brush* brush, const Rect& r);
    Status FillRectangle(const Brush* brush, const RectF& r);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT w, INT h);
    Status DrawRectangle(const Pen* pen, const Rect& r);
    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawEllipse(const Pen* pen, const RectF& r);
    Status FillEllipse(const Brush* brush, const RectF& r);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count);
    Status DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension = 0.5f);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status FillRegion(const Brush* brush, const Region* region);

    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, const Rect& dest);
    // Source rectangle in pixels, scaled into the destination.
    Status DrawImage(Image* image, const Rect& dest, INT sx, INT sy, INT sw, INT sh, Unit unit);
    Status DrawImage(Image* image, const RectF& dest, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit);

    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                      const StringFormat* format, const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                      const Brush* brush);
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                         const StringFormat* format, RectF* bounds, INT* codepointsFitted = nullptr,
                         INT* linesFilled = nullptr) const;

    Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
    Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
    Status ResetClip();
    GraphicsState Save();
    Status Restore(GraphicsState state);
    Status TranslateTransform(REAL dx, REAL dy);
    Status ScaleTransform(REAL sx, REAL sy);
    Status RotateTransform(REAL degrees);
    Status ResetTransform();
    // A DC over the same pixels for GDI drawing: the DC itself for a
    // Graphics made from one, a memory DC over the image for one made from an
    // image. Until ReleaseHDC, this Graphics' own drawing answers ObjectBusy
    // and a second GetHDC gives null.
    HDC GetHDC();
    void ReleaseHDC(HDC dc);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Gdiplus
