// PNG through Cairo's reader (libpng), JPEG through libjpeg-turbo, GIF
// through giflib, BMP and ICO of our own.
#include "codecs.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <csetjmp>
#include <cstdio>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace plat::codecs {
namespace {

uint32_t Be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool SizeAllowed(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

struct Reader {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
};

cairo_status_t ReadChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (length > r->size - r->at) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

Result DecodePng(const unsigned char* data, size_t size, Decoded* out) {
    // The header chunk gives the size: refuse what is too large before the
    // decoder allocates for it.
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) return Result::Damaged;
    if (!SizeAllowed(Be32(data + 16), Be32(data + 20))) return Result::Damaged;
    Reader reader{data, size};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadChunk, &reader);
    const cairo_status_t status = cairo_surface_status(s);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return status == CAIRO_STATUS_NO_MEMORY ? Result::NoMemory : Result::Damaged;
    }
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        // Opaque images come as RGB24: give every image the same format.
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb;
    }
    out->surface = s;
    out->frames.push_back(Frame{Own(cairo_surface_reference(s)), 0});
    return Result::Ok;
}

Result DecodeBmp(const unsigned char* data, size_t size, Decoded* out) {
    if (size < 54) return Result::Damaged;
    const uint32_t offset = Le32(data + 10);
    const uint32_t headerSize = Le32(data + 14);
    if (headerSize < 40 || headerSize > size - 14) return Result::Damaged;
    const int32_t width = static_cast<int32_t>(Le32(data + 18));
    const int32_t rawHeight = static_cast<int32_t>(Le32(data + 22));
    const uint16_t bpp = Le16(data + 28);
    const uint32_t compression = Le32(data + 30);
    uint32_t colors = Le32(data + 46);
    if (rawHeight == INT32_MIN) return Result::Damaged;
    const bool topDown = rawHeight < 0;
    const long long height = topDown ? -static_cast<long long>(rawHeight) : rawHeight;
    if (!SizeAllowed(width, height)) return Result::Damaged;
    if (compression != 0 && !(compression == 3 && bpp == 32)) return Result::Unknown;
    if (bpp != 8 && bpp != 24 && bpp != 32) return Result::Unknown;
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (offset > size || stride * static_cast<size_t>(height) > size - offset) return Result::Damaged;
    const unsigned char* palette = data + 14 + headerSize;
    if (bpp == 8) {
        if (colors == 0) colors = 256;
        if (colors > 256 || static_cast<size_t>(palette - data) + colors * 4 > offset) {
            return Result::Damaged;
        }
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, static_cast<int>(height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return Result::NoMemory;
    }
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int dstride = cairo_image_surface_get_stride(s);
    for (long long y = 0; y < height; ++y) {
        const unsigned char* row = data + offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        auto* line = reinterpret_cast<uint32_t*>(dst + y * dstride);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t b, g, r;
            if (bpp == 8) {
                const unsigned index = row[x];
                if (index >= colors) {
                    b = g = r = 0;
                } else {
                    b = palette[index * 4];
                    g = palette[index * 4 + 1];
                    r = palette[index * 4 + 2];
                }
            } else {
                const unsigned char* p = row + static_cast<size_t>(x) * (bpp / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            }
            line[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    out->surface = s;
    out->frames.push_back(Frame{Own(cairo_surface_reference(s)), 0});
    return Result::Ok;
}

// JPEG. libjpeg reports errors by longjmp: nothing with a destructor lives
// between the setjmp and the calls that may jump.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
void JpegNoMessage(j_common_ptr) {}

Result DecodeJpeg(const unsigned char* data, size_t size, Decoded* out) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegQuiet;
    error.mgr.output_message = JpegNoMessage;
    cairo_surface_t* volatile surface = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return Result::Damaged;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return Result::Damaged;
    }
    info.out_color_space = JCS_EXT_BGRA;  // the byte order of ARGB32 here
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        return Result::NoMemory;
    }
    unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows + static_cast<size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    out->surface = surface;
    out->frames.push_back(Frame{Own(cairo_surface_reference(surface)), 0});
    return Result::Ok;
}

// GIF: read record by record, so each frame's size is checked before its
// pixels are read; frames are composed on the logical screen with their
// disposal methods.
int ReadGif(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    if (length < 0) return 0;
    const size_t n = std::min(static_cast<size_t>(length), r->size - r->at);
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

Result DecodeGif(const unsigned char* data, size_t size, Decoded* out) {
    Reader reader{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
    if (!gif) return Result::Damaged;
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            int e;
            DGifCloseFile(gif, &e);
        }
    } closer{gif};
    const int W = gif->SWidth, H = gif->SHeight;
    if (!SizeAllowed(W, H)) return Result::Damaged;
    std::vector<uint32_t> canvas(static_cast<size_t>(W) * H, 0), saved;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    long long pixels = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;  // keep the frames read so far
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return out->frames.empty() ? Result::Damaged : Result::Ok;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxSide || d.Height > kMaxSide || !map ||
            out->frames.size() >= kMaxFrames) {
            break;
        }
        pixels += static_cast<long long>(W) * H;
        if (pixels > kMaxFramePixels) break;
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
        std::vector<int> order;
        if (d.Interlace) {
            for (int start : {0, 4, 2, 1}) {
                const int step = start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2;
                for (int y = start; y < d.Height; y += step) order.push_back(y);
            }
        } else {
            for (int y = 0; y < d.Height; ++y) order.push_back(y);
        }
        bool ok = true;
        for (int y : order) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                ok = false;
                break;
            }
            const int cy = d.Top + y;
            if (cy < 0 || cy >= H) continue;
            for (int x = 0; x < d.Width; ++x) {
                const int cx = d.Left + x;
                const int index = line[static_cast<size_t>(x)];
                if (cx < 0 || cx >= W || index == gcb.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                canvas[static_cast<size_t>(cy) * W + cx] =
                    0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        if (!ok && out->frames.empty()) return Result::Damaged;
        cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
        if (cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(frame);
            return Result::NoMemory;
        }
        unsigned char* dst = cairo_image_surface_get_data(frame);
        const int stride = cairo_image_surface_get_stride(frame);
        for (int y = 0; y < H; ++y) {
            std::memcpy(dst + static_cast<size_t>(y) * stride, &canvas[static_cast<size_t>(y) * W],
                        static_cast<size_t>(W) * 4);
        }
        cairo_surface_mark_dirty(frame);
        out->frames.push_back(Frame{Own(frame), static_cast<unsigned>(gcb.DelayTime)});
        if (!ok) break;
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(H, d.Top + d.Height); ++y) {
                for (int x = std::max(0, d.Left); x < std::min(W, d.Left + d.Width); ++x) {
                    canvas[static_cast<size_t>(y) * W + x] = 0;
                }
            }
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && !saved.empty()) {
            canvas.swap(saved);
        }
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (out->frames.empty()) return Result::Damaged;
    out->surface = cairo_surface_reference(out->frames.front().surface.get());
    return Result::Ok;
}

// ICO: the largest image of the directory, stored as PNG or as a 32-bit
// DIB (height doubled for the mask, alpha in the pixels).
Result DecodeIco(const unsigned char* data, size_t size, Decoded* out) {
    const unsigned count = Le16(data + 4);
    if (count == 0 || 6 + static_cast<size_t>(count) * 16 > size) return Result::Damaged;
    size_t best = 0;
    long long bestArea = -1;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = data + 6 + i * 16;
        const long long w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        if (w * h > bestArea) {
            bestArea = w * h;
            best = i;
        }
    }
    const unsigned char* e = data + 6 + best * 16;
    const uint32_t length = Le32(e + 8), offset = Le32(e + 12);
    if (offset > size || length > size - offset || length < 40) return Result::Damaged;
    const unsigned char* img = data + offset;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(img, png, 8) == 0) return DecodePng(img, length, out);
    const uint32_t header = Le32(img);
    const int32_t width = static_cast<int32_t>(Le32(img + 4));
    const int32_t doubled = static_cast<int32_t>(Le32(img + 8));
    const uint16_t bpp = Le16(img + 14);
    if (header < 40 || header > length || bpp != 32 || doubled <= 0 || doubled % 2) return Result::Unknown;
    const int32_t height = doubled / 2;
    if (!SizeAllowed(width, height)) return Result::Damaged;
    const size_t stride = static_cast<size_t>(width) * 4;
    if (stride * static_cast<size_t>(height) > length - header) return Result::Damaged;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return Result::NoMemory;
    }
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int dstride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < height; ++y) {
        const unsigned char* row = img + header + stride * static_cast<size_t>(height - 1 - y);
        auto* line = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstride);
        for (int32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + static_cast<size_t>(x) * 4;
            const uint32_t a = p[3];
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            line[x] = (a << 24) | (pm(p[2]) << 16) | (pm(p[1]) << 8) | pm(p[0]);
        }
    }
    cairo_surface_mark_dirty(s);
    out->surface = s;
    out->frames.push_back(Frame{Own(cairo_surface_reference(s)), 0});
    return Result::Ok;
}

}  // namespace

std::shared_ptr<cairo_surface_t> Own(cairo_surface_t* surface) {
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}


Result Decode(const unsigned char* data, size_t size, Decoded* out) {
    if (!data || !out) return Result::Unknown;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return DecodePng(data, size, out);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out);
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        return DecodeGif(data, size, out);
    }
    if (size >= 6 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0) {
        return DecodeIco(data, size, out);
    }
    return Result::Unknown;
}

std::string Utf8Path(const char16_t* path) {
    std::string utf8;
    for (const char16_t* p = path; *p; ++p) {
        char32_t c = *p == u'\\' ? u'/' : *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

bool ReadFile(const char16_t* path, std::vector<unsigned char>* out) {
    const std::string utf8 = Utf8Path(path);
    std::ifstream in(utf8, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace plat::codecs
