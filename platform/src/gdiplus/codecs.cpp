// PNG through Cairo's reader (libpng) and BMP of our own.
#include "codecs.h"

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
    out->frames.push_back(Frame{});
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
    out->frames.push_back(Frame{});
    return Result::Ok;
}

}  // namespace

Result Decode(const unsigned char* data, size_t size, Decoded* out) {
    if (!data || !out) return Result::Unknown;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return DecodePng(data, size, out);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out);
    return Result::Unknown;
}

bool ReadFile(const char16_t* path, std::vector<unsigned char>* out) {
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
    std::ifstream in(utf8, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace plat::codecs
