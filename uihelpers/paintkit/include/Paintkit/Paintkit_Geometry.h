// Points, sizes and rectangles in device pixels: the Windows structures with
// the arithmetic layout code needs. Nothing clamps, normalises or checks
// overflow; sums wrap as 32-bit integers do.
#pragma once

#include <Paintkit/PaintkitExport.h>
#include <platform/types.h>

#include <cstdint>

namespace paintkit_detail {
inline LONG Wrap(std::int64_t v) { return static_cast<LONG>(static_cast<std::uint32_t>(v)); }
inline LONG Add(LONG a, LONG b) { return Wrap(std::int64_t(a) + b); }
inline LONG Sub(LONG a, LONG b) { return Wrap(std::int64_t(a) - b); }
}  // namespace paintkit_detail

class PAINTKIT_EXPORT Paintkit_Point : public POINT {
public:
    Paintkit_Point() : POINT{0, 0} {}
    Paintkit_Point(const POINT& p) : POINT(p) {}
    Paintkit_Point(LONG x0, LONG y0) : POINT{x0, y0} {}
    Paintkit_Point(const Paintkit_Point&) = default;
    Paintkit_Point& operator=(const Paintkit_Point&) = default;
    virtual ~Paintkit_Point();
    void SetPoint(LONG x0, LONG y0) { x = x0, y = y0; }
    void MoveTo(LONG x0, LONG y0) { SetPoint(x0, y0); }
    void Move(LONG dx, LONG dy) {
        x = paintkit_detail::Add(x, dx);
        y = paintkit_detail::Add(y, dy);
    }
    void Reset() { x = y = 0; }
    bool operator==(const POINT& p) const { return x == p.x && y == p.y; }
    bool operator!=(const POINT& p) const { return !(*this == p); }
};

class PAINTKIT_EXPORT Paintkit_Size : public SIZE {
public:
    Paintkit_Size() : SIZE{0, 0} {}
    Paintkit_Size(const SIZE& s) : SIZE(s) {}
    Paintkit_Size(LONG w, LONG h) : SIZE{w, h} {}
    Paintkit_Size(const Paintkit_Size&) = default;
    Paintkit_Size& operator=(const Paintkit_Size&) = default;
    virtual ~Paintkit_Size();
    void SetSize(LONG w, LONG h) { cx = w, cy = h; }
    void InflateSize(LONG dx, LONG dy) {
        cx = paintkit_detail::Add(cx, dx);
        cy = paintkit_detail::Add(cy, dy);
    }
    void DeflateSize(LONG dx, LONG dy) {
        cx = paintkit_detail::Sub(cx, dx);
        cy = paintkit_detail::Sub(cy, dy);
    }
    void Reset() { cx = cy = 0; }
    bool IsEmpty() const { return cx == 0 || cy == 0; }
    Paintkit_Size operator+(const SIZE& s) const {
        return Paintkit_Size(paintkit_detail::Add(cx, s.cx), paintkit_detail::Add(cy, s.cy));
    }
    Paintkit_Size operator-(const SIZE& s) const {
        return Paintkit_Size(paintkit_detail::Sub(cx, s.cx), paintkit_detail::Sub(cy, s.cy));
    }
    bool operator==(const SIZE& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const SIZE& s) const { return !(*this == s); }
};

class PAINTKIT_EXPORT Paintkit_Rect : public RECT {
public:
    Paintkit_Rect() : RECT{0, 0, 0, 0} {}
    Paintkit_Rect(const RECT& r) : RECT(r) {}
    Paintkit_Rect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    Paintkit_Rect(const POINT& origin, const SIZE& size) { SetRect(origin, size); }
    Paintkit_Rect(const POINT& topLeft, const POINT& bottomRight) { SetRect(topLeft, bottomRight); }
    Paintkit_Rect(const Paintkit_Rect&) = default;
    Paintkit_Rect& operator=(const Paintkit_Rect&) = default;
    virtual ~Paintkit_Rect();

    void SetRect(LONG l, LONG t, LONG r, LONG b) { left = l, top = t, right = r, bottom = b; }
    void SetRect(const POINT& origin, const SIZE& size) {
        SetRect(origin.x, origin.y, paintkit_detail::Add(origin.x, size.cx),
                paintkit_detail::Add(origin.y, size.cy));
    }
    void SetRect(const POINT& tl, const POINT& br) { SetRect(tl.x, tl.y, br.x, br.y); }
    LONG Width() const { return paintkit_detail::Sub(right, left); }
    LONG Height() const { return paintkit_detail::Sub(bottom, top); }
    Paintkit_Size Size() const { return Paintkit_Size(Width(), Height()); }
    bool PtInRect(const POINT& p) const { return PtInRect(p.x, p.y); }
    bool PtInRect(LONG x, LONG y) const { return left <= x && x < right && top <= y && y < bottom; }
    bool IsEmpty() const { return Width() < 1 || Height() < 1; }
    bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    void InflateRect(LONG l, LONG t, LONG r, LONG b) {
        left = paintkit_detail::Sub(left, l);
        top = paintkit_detail::Sub(top, t);
        right = paintkit_detail::Add(right, r);
        bottom = paintkit_detail::Add(bottom, b);
    }
    void DeflateRect(LONG l, LONG t, LONG r, LONG b) {
        left = paintkit_detail::Add(left, l);
        top = paintkit_detail::Add(top, t);
        right = paintkit_detail::Sub(right, r);
        bottom = paintkit_detail::Sub(bottom, b);
    }
    void InflateSize(LONG dx, LONG dy) {
        right = paintkit_detail::Add(right, dx);
        bottom = paintkit_detail::Add(bottom, dy);
    }
    void DeflateSize(LONG dx, LONG dy) {
        right = paintkit_detail::Sub(right, dx);
        bottom = paintkit_detail::Sub(bottom, dy);
    }
    void ChangeSize(LONG w, LONG h) {
        right = paintkit_detail::Add(left, w);
        bottom = paintkit_detail::Add(top, h);
    }
    void ChangeSize(const SIZE& s) { ChangeSize(s.cx, s.cy); }
    void MoveTo(LONG x, LONG y) {
        const LONG w = Width(), h = Height();
        left = x;
        top = y;
        ChangeSize(w, h);
    }
    void MoveTo(const POINT& p) { MoveTo(p.x, p.y); }
    void Move(LONG dx, LONG dy) {
        left = paintkit_detail::Add(left, dx);
        right = paintkit_detail::Add(right, dx);
        top = paintkit_detail::Add(top, dy);
        bottom = paintkit_detail::Add(bottom, dy);
    }
    void Reset() { left = top = right = bottom = 0; }
    bool operator==(const RECT& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const RECT& r) const { return !(*this == r); }
};
