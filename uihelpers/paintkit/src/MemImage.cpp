// Memory images: a skin image rendered once as a row of states, drawn many
// times with BitBlt or AlphaBlend; and the process-wide cache of them.
#include <Bedrock/OMWarn.h>
#include <Paintkit/IUI.h>
#include <Paintkit/MemImage.h>

#include <algorithm>

CBmpSaveDC::CBmpSaveDC(HDC compatibleWith, int width, int height) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(compatibleWith);
    if (!m_dc) return;
    m_bitmap = CreateCompatibleBitmap(compatibleWith, width, height);
    if (m_bitmap) m_old = SelectObject(m_dc, m_bitmap);
}

CBmpSaveDC::~CBmpSaveDC() {
    if (m_dc && m_old) SelectObject(m_dc, m_old);
    if (m_bitmap) DeleteObject(m_bitmap);
    if (m_dc) DeleteDC(m_dc);
}

CMemImage::CMemImage() = default;

CMemImage::~CMemImage() {
    m_saved.reset();
    m_valid = 0;
}

int CMemImage::Create(Gdiplus::Bitmap* bitmap, int corner, int count, int fillCentre, SIZE size) {
    if (m_valid != kValid) return 0;
    m_saved.reset();
    const int naturalW = bitmap ? static_cast<int>(bitmap->GetWidth()) : size.cx;
    const int naturalH = bitmap ? static_cast<int>(bitmap->GetHeight()) : size.cy;
    m_bitmap = bitmap;
    m_stateCount = count > 0 ? count : 1;
    const bool stretch =
        !(size.cx == 0 && size.cy == 0) && !(size.cx == naturalW / m_stateCount && size.cy == naturalH);
    m_stateWidth = size.cx ? size.cx : naturalW / m_stateCount;
    m_stateHeight = size.cy ? size.cy : naturalH;
    const int w = m_stateWidth, h = m_stateHeight;
    if (w <= 0 || h <= 0) return 1;  // nothing to render; drawing does nothing

    HDC base = IUI::GetBaseDC();
    if (!base) {
        OM_WARN();
        return 0;
    }
    m_saved = std::make_unique<CBmpSaveDC>(base, m_stateCount * w, h);
    if (!m_saved->IsValid()) {
        m_saved.reset();
        OM_WARN();
        return 0;
    }
    HDC dc = m_saved->GetDC();
    for (int i = 0; i < m_stateCount; ++i) {
        const RECT cell{i * w, 0, (i + 1) * w, h};
        if (m_bkImage) m_bkImage->BltHorz(dc, cell, std::min(i, m_bkImage->GetStateCount() - 1), 0);
        if (bitmap) {
            DrawImage(cell, bitmap, stretch, std::max(corner, 0), m_stateCount, i, fillCentre);
        } else if (m_bkAlpha == 255) {
            ::SetBkColor(dc, m_bkColor);
            ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, nullptr, 0, nullptr);
        } else {
            Gdiplus::Graphics g(dc);
            Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<BYTE>(m_bkAlpha), GetRValue(m_bkColor),
                                                     GetGValue(m_bkColor), GetBValue(m_bkColor)));
            g.FillRectangle(&brush, cell.left, cell.top, w, h);
        }
    }
    return 1;
}

void CMemImage::DrawImage(const RECT& cell, Gdiplus::Bitmap* bitmap, bool stretch, int k, int count, int state,
                          int fillCentre) {
    if (m_valid != kValid || !m_saved || !m_saved->IsValid() || !bitmap) return;
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return;  // reading the status clears it
    const int w = static_cast<int>(bitmap->GetWidth()) / std::max(count, 1);
    const int h = static_cast<int>(bitmap->GetHeight());
    const int sx = state * w;
    Gdiplus::Graphics g(m_saved->GetDC());
    // Parts that come out empty or negative (a cell smaller than two
    // corners) are left out rather than drawn mirrored.
    auto part = [&](int dx, int dy, int dw, int dh, int srcX, int srcY, int srcW, int srcH) {
        if (dw <= 0 || dh <= 0 || srcW <= 0 || srcH <= 0) return;
        g.DrawImage(bitmap, Gdiplus::Rect(dx, dy, dw, dh), srcX, srcY, srcW, srcH, Gdiplus::UnitPixel);
    };
    const int L = cell.left, T = cell.top, W = cell.right - cell.left, H = cell.bottom - cell.top;
    if (!stretch) {
        part(L, T, w, h, sx, 0, w, h);
    } else if (k <= 0) {
        part(L, T, W, H, sx, 0, w - 1, h);
    } else {
        part(L, T, k, k, sx, 0, k, k);
        part(L + W - k, T, k, k, sx + w - k, 0, k, k);
        part(L, T + H - k, k, k, sx, h - k, k, k);
        part(L + W - k, T + H - k, k, k, sx + w - k, h - k, k, k);
        part(L, T + k, k, H - 2 * k, sx, k, k, h - 2 * k);
        part(L + W - k, T + k, k, H - 2 * k, sx + w - k, k, k, h - 2 * k);
        part(L + k, T, W - 2 * k, k, sx + k, 0, w - 2 * k, k);
        part(L + k, T + H - k, W - 2 * k, k, sx + k, h - k, w - 2 * k, k);
        if (fillCentre) part(L + k, T + k, W - 2 * k, H - 2 * k, sx + k, k, w - 2 * k, h - 2 * k);
    }
}

namespace {

const BLENDFUNCTION kPerPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// Repeats a tile of one state along the rectangle; `copy` draws one piece.
template <typename Copy>
void TileHorz(const RECT& rect, int stateW, int stateH, int state, int count, int x, Copy copy) {
    const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    if (rw <= 0 || rh <= 0 || stateW <= 0) return;
    x = std::clamp(x, 0, stateW - 1);
    const int tile = std::min(std::max(1, stateW - x), rw);
    const int srcX = x + stateW * std::min(state, count - 1);
    const int height = std::min(rh, stateH);
    for (int dx = rect.left; dx < rect.right; dx += tile) copy(dx, rect.top, std::min(tile, rect.right - dx), height, srcX, 0);
}

}  // namespace

void CMemImage::BltHorz(HDC dc, const RECT& rect, int state, int x) const {
    if (!Ready() || !dc) return;
    HDC src = m_saved->GetDC();
    TileHorz(rect, m_stateWidth, m_stateHeight, std::max(state, 0), m_stateCount, x,
             [&](int dx, int dy, int w, int h, int sx, int sy) { BitBlt(dc, dx, dy, w, h, src, sx, sy, SRCCOPY); });
}

void CMemImage::AlphaHorz(HDC dc, const RECT& rect, int state, int x) const {
    if (!Ready() || !dc) return;
    HDC src = m_saved->GetDC();
    SetStretchBltMode(dc, COLORONCOLOR);
    TileHorz(rect, m_stateWidth, m_stateHeight, std::max(state, 0), m_stateCount, x,
             [&](int dx, int dy, int w, int h, int sx, int sy) {
                 AlphaBlend(dc, dx, dy, w, h, src, sx, sy, w, h, kPerPixel);
             });
}

void CMemImage::BltVert(HDC dc, const RECT& rect, int state, int y) const {
    if (!Ready() || !dc) return;
    const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    if (rw <= 0 || rh <= 0) return;
    y = std::clamp(y, 0, m_stateHeight - 1);
    const int tile = std::min(std::max(1, m_stateHeight - y), rh);
    const int srcX = m_stateWidth * std::min(std::max(state, 0), m_stateCount - 1) + std::max(0, (m_stateWidth - rw) / 2);
    const int width = std::min(rw, m_stateWidth);
    HDC src = m_saved->GetDC();
    for (int dy = rect.top; dy < rect.bottom; dy += tile) {
        BitBlt(dc, rect.left, dy, width, std::min(tile, rect.bottom - dy), src, srcX, y, SRCCOPY);
    }
}

void CMemImage::AlphaDraw(HDC dc, const RECT& rect, int sx, int sy, int sw, int sh, int k) const {
    if (!Ready() || !dc) return;
    if (sw < 0) sw = m_stateWidth;
    if (sh < 0) sh = m_stateHeight;
    HDC src = m_saved->GetDC();
    SetStretchBltMode(dc, COLORONCOLOR);
    auto part = [&](int dx, int dy, int dw, int dh, int srcX, int srcY, int srcW, int srcH) {
        if (dw <= 0 || dh <= 0 || srcW <= 0 || srcH <= 0) return;
        AlphaBlend(dc, dx, dy, dw, dh, src, srcX, srcY, srcW, srcH, kPerPixel);
    };
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    if (k == 0) {
        part(L, T, R - L, B - T, sx, sy, sw, sh);
        return;
    }
    const int w = m_stateWidth, h = m_stateHeight;
    part(L, T, k, k, sx, sy, k, k);
    part(R - k, T, k, k, sx + w - k, sy, k, k);
    part(L, B - k, k, k, sx, sy + h - k, k, k);
    part(R - k, B - k, k, k, sx + w - k, sy + h - k, k, k);
    part(L, T + k, k, B - T - 2 * k, sx, sy + k, k, h - 2 * k);
    part(R - k, T + k, k, B - T - 2 * k, sx + w - k, sy + k, k, h - 2 * k);
    part(L + k, T, R - L - 2 * k, k, sx + k, sy, w - 2 * k, k);
    part(L + k, B - k, R - L - 2 * k, k, sx + k, sy + h - k, w - 2 * k, k);
    part(L + k, T + k, R - L - 2 * k, B - T - 2 * k, sx + k, sy + k, w - 2 * k, h - 2 * k);
}

CMemImgMgr* CMemImgMgr::GetInstance() {
    static CMemImgMgr instance;
    return &instance;
}

CMemImgMgr::~CMemImgMgr() = default;

bool CMemImgMgr::Render(tagMemImgInfo& entry, SIZE size) {
    entry.pImage.reset();
    auto image = std::make_unique<CMemImage>();
    if (entry.pBkImage) image->SetBkImage(entry.pBkImage);
    if (!image->Create(entry.pBitmap, entry.nCorner, entry.nCount, entry.bFillCentre, size)) return false;
    entry.nStateWidth = image->GetStateWidth();
    entry.nStateHeight = image->GetStateHeight();
    entry.pImage = std::move(image);
    return true;
}

tagMemImgInfo* CMemImgMgr::InnerGetImage(Gdiplus::Bitmap* bitmap, int corner, int count, int fillCentre,
                                         SIZE size, CMemImage* bkImage) {
    const bool anySize = size.cx == 0 && size.cy == 0;
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) {
        return e->pBitmap == bitmap && e->nCorner == corner && e->bFillCentre == fillCentre &&
               e->pBkImage == bkImage && (anySize || (e->nStateWidth == size.cx && e->nStateHeight == size.cy));
    });
    if (it != m_entries.end()) {
        tagMemImgInfo& entry = **it;
        if (!entry.bReset) return &entry;
        entry.bReset = false;
        if (Render(entry, size)) return &entry;
        m_entries.erase(it);  // a failed re-render leaves no dead entry behind
        return nullptr;
    }
    auto entry = std::make_unique<tagMemImgInfo>();
    entry->pBitmap = bitmap;
    entry->nCorner = corner;
    entry->nCount = count;
    entry->bFillCentre = fillCentre;
    entry->pBkImage = bkImage;
    if (!Render(*entry, size)) return nullptr;
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

CMemImage* CMemImgMgr::GetImage(Gdiplus::Bitmap* bitmap, int corner, int count, int fillCentre, SIZE size,
                                CMemImage* bkImage) {
    tagMemImgInfo* entry = InnerGetImage(bitmap, corner, count, fillCentre, size, bkImage);
    return entry ? entry->pImage.get() : nullptr;
}

void CMemImgMgr::Clear() { m_entries.clear(); }

void CMemImgMgr::SetReset() {
    for (auto& e : m_entries) e->bReset = true;
}

void CMemImgMgr::ClearReset() {
    std::erase_if(m_entries, [](const auto& e) { return e->bReset; });
}
