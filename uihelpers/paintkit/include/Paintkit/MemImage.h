// Skin images rendered once into a memory DC as a row of equal states
// (normal, hover, pressed ...) and then drawn quickly, tiled or as a
// nine-part frame; and the process-wide cache of such images. User-interface
// thread only.
#pragma once

#include <Paintkit/PaintkitExport.h>
#include <platform/gdiplus.h>
#include <platform/windows.h>

#include <memory>
#include <vector>

// A memory DC with a compatible bitmap selected into it for the DC's life.
class PAINTKIT_EXPORT CBmpSaveDC {
public:
    CBmpSaveDC(HDC compatibleWith, int width, int height);
    virtual ~CBmpSaveDC();
    CBmpSaveDC(const CBmpSaveDC&) = delete;
    CBmpSaveDC& operator=(const CBmpSaveDC&) = delete;

    bool IsValid() const { return m_dc && m_bitmap; }
    HDC GetDC() const { return m_dc; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    int m_width = 0;
    int m_height = 0;
};

class PAINTKIT_EXPORT CMemImage {
public:
    static constexpr unsigned kValid = 0x494D5447;  // "GTMI"

    CMemImage();
    ~CMemImage();
    CMemImage(const CMemImage&) = delete;
    CMemImage& operator=(const CMemImage&) = delete;

    // Renders `count` states (at least 1) of `bitmap`, or of the background
    // colour without one; `size` (0, 0) keeps the bitmap's own state size.
    // Non-zero on success.
    int Create(Gdiplus::Bitmap* bitmap, int corner, int count, int fillCentre, SIZE size);

    // Opaque tiling of one state from `x` (or `y`) to the state's edge.
    void BltHorz(HDC dc, const RECT& rect, int state, int x) const;
    void BltVert(HDC dc, const RECT& rect, int state, int y) const;
    // BltHorz with per-pixel alpha.
    void AlphaHorz(HDC dc, const RECT& rect, int state, int x) const;
    // Per-pixel alpha, stretched (corner 0) or as a nine-part frame; a
    // negative source width or height means the state's.
    void AlphaDraw(HDC dc, const RECT& rect, int sx, int sy, int sw, int sh, int corner) const;

    void SetBkImage(CMemImage* image) { m_bkImage = image; }
    void SetBkColor(COLORREF color, BYTE alpha) {
        m_bkColor = color;
        m_bkAlpha = alpha;
    }

    int GetStateWidth() const { return m_stateWidth; }
    int GetStateHeight() const { return m_stateHeight; }
    int GetStateCount() const { return m_stateCount; }
    Gdiplus::Bitmap* GetImageBitmap() const { return m_bitmap; }
    // The rendered image's memory DC, or null.
    HDC GetSaveDC() const { return m_saved ? m_saved->GetDC() : nullptr; }

private:
    void DrawImage(const RECT& cell, Gdiplus::Bitmap* bitmap, bool stretch, int corner, int count,
                   int state, int fillCentre);
    bool Ready() const { return m_valid == kValid && m_saved && m_saved->IsValid(); }

    unsigned m_valid = kValid;
    int m_stateWidth = 0;
    int m_stateHeight = 0;
    int m_stateCount = 0;
    int m_bkAlpha = 0;
    COLORREF m_bkColor = RGB(255, 255, 255);
    CMemImage* m_bkImage = nullptr;
    Gdiplus::Bitmap* m_bitmap = nullptr;
    std::unique_ptr<CBmpSaveDC> m_saved;
};

// One cache entry: the key, the rendered image and the reset mark.
struct PAINTKIT_EXPORT tagMemImgInfo {
    Gdiplus::Bitmap* pBitmap = nullptr;
    int nCorner = 0;
    int nCount = 0;
    int bFillCentre = 1;
    int nStateWidth = 0;
    int nStateHeight = 0;
    CMemImage* pBkImage = nullptr;
    std::unique_ptr<CMemImage> pImage;
    bool bReset = false;
};

class PAINTKIT_EXPORT CMemImgMgr {
public:
    static CMemImgMgr* GetInstance();

    // The cached image for the key, rendered on first use or after a reset;
    // null when it cannot be rendered. Valid until the entry is cleared or
    // rendered again.
    CMemImage* GetImage(Gdiplus::Bitmap* bitmap, int corner, int count, int fillCentre, SIZE size,
                        CMemImage* bkImage = nullptr);
    tagMemImgInfo* InnerGetImage(Gdiplus::Bitmap* bitmap, int corner, int count, int fillCentre,
                                 SIZE size, CMemImage* bkImage);

    virtual void Clear();
    virtual void SetReset();
    virtual void ClearReset();

    virtual ~CMemImgMgr();

private:
    CMemImgMgr() = default;
    static bool Render(tagMemImgInfo& entry, SIZE size);

    std::vector<std::unique_ptr<tagMemImgInfo>> m_entries;
};
