// Image encoders behind Image::Save: PNG through Cairo (libpng), JPEG through
// libjpeg-turbo, GIF through giflib, BMP of our own. Files are written to a
// through the platform's one atomic save, so a failed save never leaves a
// half-written image where a good one was.
#include "codecs.h"

#include <platform/atomicfile.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace plat::codecs {
namespace {

// Unpremultiplied RGBA rows (R, G, B, A bytes) of an ARGB32 surface.
std::vector<unsigned char> Rgba(cairo_surface_t* s, int w, int h) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<unsigned char> out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            auto un = [a](uint32_t c) { return a ? static_cast<unsigned char>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0; };
            unsigned char* o = &out[(size_t(y) * size_t(w) + size_t(x)) * 4];
            o[0] = un((p >> 16) & 0xFF);
            o[1] = un((p >> 8) & 0xFF);
            o[2] = un(p & 0xFF);
            o[3] = static_cast<unsigned char>(a);
        }
    }
    return out;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void Put16(std::vector<unsigned char>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<unsigned char>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// 32 bits per pixel, bottom-up, straight alpha in the fourth byte.
Result EncodeBmp(const std::vector<unsigned char>& rgba, int w, int h, std::vector<unsigned char>* out) {
    const uint32_t pixels = uint32_t(w) * uint32_t(h) * 4;
    out->clear();
    out->reserve(54 + pixels);
    out->push_back('B');
    out->push_back('M');
    Put32(*out, 54 + pixels);
    Put32(*out, 0);
    Put32(*out, 54);
    Put32(*out, 40);
    Put32(*out, uint32_t(w));
    Put32(*out, uint32_t(h));
    Put16(*out, 1);
    Put16(*out, 32);
    Put32(*out, 0);  // BI_RGB
    Put32(*out, pixels);
    Put32(*out, 3780);  // 96 dpi
    Put32(*out, 3780);
    Put32(*out, 0);
    Put32(*out, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            out->push_back(p[2]);
            out->push_back(p[1]);
            out->push_back(p[0]);
            out->push_back(p[3]);
        }
    }
    return Result::Ok;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// No alpha in JPEG: the image is composed over black, as its premultiplied
// colours already are.
Result EncodeJpeg(cairo_surface_t* s, int w, int h, int quality, std::vector<unsigned char>* out) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<unsigned char> row(size_t(w) * 3);
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        return Result::Damaged;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const auto* src = reinterpret_cast<const uint32_t*>(data + size_t(info.next_scanline) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 3] = uint8_t(src[x] >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(src[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out->assign(buffer, buffer + size);
    free(buffer);
    return Result::Ok;
}

int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// 256 colours chosen by giflib's median cut; pixels under half alpha become
// the transparent index.
Result EncodeGif(const std::vector<unsigned char>& rgba, int w, int h, std::vector<unsigned char>* out) {
    const size_t n = size_t(w) * size_t(h);
    std::vector<GifByteType> r(n), g(n), b(n), index(n);
    bool transparent = false;
    for (size_t i = 0; i < n; ++i) {
        r[i] = rgba[i * 4];
        g[i] = rgba[i * 4 + 1];
        b[i] = rgba[i * 4 + 2];
        transparent = transparent || rgba[i * 4 + 3] < 128;
    }
    int colours = transparent ? 255 : 256;
    GifColorType palette[256] = {};
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(), index.data(), palette) ==
        GIF_ERROR) {
        return Result::NoMemory;
    }
    const int key = colours;  // the first unused palette entry
    if (transparent) {
        for (size_t i = 0; i < n; ++i) {
            if (rgba[i * 4 + 3] < 128) index[i] = GifByteType(key);
        }
    }
    int bits = 1;
    while ((1 << bits) < (transparent ? colours + 1 : colours)) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, palette);
    if (!map) return Result::NoMemory;
    out->clear();
    int err = 0;
    GifFileType* gif = EGifOpen(out, AppendGif, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return Result::NoMemory;
    }
    bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK;
    if (ok && transparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = key;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, &index[size_t(y) * size_t(w)], w) == GIF_OK;
    ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? Result::Ok : Result::Damaged;
}

}  // namespace

Result Encode(cairo_surface_t* surface, Format format, int quality, std::vector<unsigned char>* out) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return Result::Unknown;
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return Result::Unknown;
    switch (format) {
        case Format::Png:
            out->clear();
            return cairo_surface_write_to_png_stream(surface, AppendPng, out) == CAIRO_STATUS_SUCCESS
                       ? Result::Ok
                       : Result::NoMemory;
        case Format::Jpeg: return EncodeJpeg(surface, w, h, quality, out);
        case Format::Bmp: return EncodeBmp(Rgba(surface, w, h), w, h, out);
        case Format::Gif:
            if (w > 0xFFFF || h > 0xFFFF) return Result::Unknown;
            return EncodeGif(Rgba(surface, w, h), w, h, out);
    }
    return Result::Unknown;
}

bool WriteFileReplacing(const char16_t* path, const std::vector<unsigned char>& bytes) {
    // An exported image is the user's file: a new one gets the umask's mode.
    return static_cast<bool>(plat::SaveFileAtomic(Utf8Path(path), bytes.data(), bytes.size(),
                                                  plat::kSaveModeKeepOrUmask));
}

}  // namespace plat::codecs
