// GDI over Cairo against bare Cairo and Pango doing the same work: a full
// 1920x1080 frame filled and blitted, 1,000 grid cells of mixed Latin and
// Chinese text, and five chart panes of 50,000-point polylines.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <platform/windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TimeCollector.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct MemDC {
    MemDC(int w, int h) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
        old = SelectObject(dc, bmp);
    }
    ~MemDC() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

void BM_FillBlit_Platform(benchmark::State& state) {
    MemDC back(kW, kH), front(kW, kH);
    HBRUSH brush = CreateSolidBrush(RGB(20, 30, 40));
    const RECT all{0, 0, kW, kH};
    for (auto _ : state) {
        FillRect(back.dc, &all, brush);
        BitBlt(front.dc, 0, 0, kW, kH, back.dc, 0, 0, SRCCOPY);
    }
    DeleteObject(brush);
}

void BM_FillBlit_Baseline(benchmark::State& state) {
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_surface_t* front = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    for (auto _ : state) {
        cairo_t* b = cairo_create(back);
        cairo_set_source_rgb(b, 20 / 255.0, 30 / 255.0, 40 / 255.0);
        cairo_rectangle(b, 0, 0, kW, kH);
        cairo_fill(b);
        cairo_destroy(b);
        cairo_t* f = cairo_create(front);
        cairo_set_source_surface(f, back, 0, 0);
        cairo_set_operator(f, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(f, 0, 0, kW, kH);
        cairo_fill(f);
        cairo_destroy(f);
    }
    cairo_surface_destroy(back);
    cairo_surface_destroy(front);
}

std::vector<std::u16string> Cells() {
    std::vector<std::u16string> cells;
    const char16_t* names[] = {u"平安银行", u"Tencent", u"腾讯控股 0700", u"AAPL 苹果", u"+3.25%", u"12,345.67"};
    for (int i = 0; i < 1000; ++i) cells.push_back(names[i % 6]);
    return cells;
}

void BM_GridText_Platform(benchmark::State& state) {
    MemDC frame(kW, kH);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    const char16_t face[] = u"Microsoft YaHei";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(frame.dc, font);
    SetBkMode(frame.dc, TRANSPARENT);
    const auto cells = Cells();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            RECT r{(i % 10) * 120, (i / 10) * 10, (i % 10) * 120 + 118, (i / 10) * 10 + 20};
            DrawTextW(frame.dc, cells[static_cast<size_t>(i)].c_str(), -1, &r,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
    SelectObject(frame.dc, GetStockObject(DEFAULT_GUI_FONT));
    DeleteObject(font);
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return out;
}

void BM_GridText_Baseline(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(d, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    std::vector<std::string> cells;
    for (const auto& c : Cells()) cells.push_back(Utf8(c));
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            pango_layout_set_text(layout, cells[static_cast<size_t>(i)].data(), -1);
            int w, h;
            pango_layout_get_pixel_size(layout, &w, &h);
            cairo_save(cr);
            cairo_rectangle(cr, (i % 10) * 120, (i / 10) * 10, 118, 20);
            cairo_clip(cr);
            cairo_move_to(cr, (i % 10) * 120, (i / 10) * 10 + (20 - h) / 2);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
    }
    pango_font_description_free(d);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

std::vector<POINT> Series() {
    std::vector<POINT> pts(50000);
    for (int i = 0; i < 50000; ++i) {
        pts[static_cast<size_t>(i)] = POINT{i * kW / 50000, 100 + ((i * 7919) % 200)};
    }
    return pts;
}

void BM_Polylines_Platform(benchmark::State& state) {
    MemDC frame(kW, kH);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 80, 0));
    SelectObject(frame.dc, pen);
    const auto pts = Series();
    for (auto _ : state) {
        for (int pane = 0; pane < 5; ++pane) {
            SetViewportOrgEx(frame.dc, 0, pane * 210, nullptr);
            Polyline(frame.dc, pts.data(), static_cast<int>(pts.size()));
        }
        SetViewportOrgEx(frame.dc, 0, 0, nullptr);
    }
    SelectObject(frame.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

void BM_Polylines_Baseline(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 1, 80 / 255.0, 0);
    const auto pts = Series();
    for (auto _ : state) {
        for (int pane = 0; pane < 5; ++pane) {
            const double dy = pane * 210 + 0.5;
            cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + dy);
            for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + dy);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

BENCHMARK(BM_FillBlit_Platform)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBlit_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridText_Platform)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridText_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polylines_Platform)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polylines_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Line {
        const char* name;
        const char* bench;
        double limit;
    };
    for (Line l : {Line{"gdi_fill_blit_1080p", "BM_FillBlit", 1.2}, Line{"gdi_drawtext_grid", "BM_GridText", 1.5},
                   Line{"gdi_polylines_5x50k", "BM_Polylines", 1.2}}) {
        const double ratio = reporter.Ratio(std::string(l.bench) + "_Platform/real_time",
                                            std::string(l.bench) + "_Baseline/real_time");
        if (ratio > 0) std::printf("RATIO %s %.3f %.1f\n", l.name, ratio, l.limit);
    }
    benchmark::Shutdown();
    return 0;
}
