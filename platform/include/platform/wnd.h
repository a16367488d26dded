// The window model: geometry, z-order, showing, enabling, activation, focus,
// capture, input and painting, with Win32 names and Windows values. Every
// window lives on one virtual screen per process (see plat::host).
#pragma once

#include <platform/types.h>
#include <platform/user.h>
#include <vlplatform/vlplatformExport.h>

#define ERROR_TLW_WITH_WSCHILD 1406L

// Messages.
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_ERASEBKGND 0x0014
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_SIZING 0x0214
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MOUSELEAVE 0x02A3
#define WM_PRINTCLIENT 0x0318

// Window styles not in user.h.
#define WS_TABSTOP 0x00010000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_APPWINDOW 0x00040000L
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_SAVEBITS 0x0800
#define CS_DROPSHADOW 0x00020000

// SetWindowPos.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// WM_SIZE kinds.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WM_ACTIVATE and WM_MOUSEACTIVATE.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// Hit-test codes.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20

// Mouse and key state bits in wParam.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define WHEEL_DELTA 120

// Virtual keys (Windows values).
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_F12 0x7B

// GetWindow, GetAncestor.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// RedrawWindow.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// TrackMouseEvent.
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_CANCEL 0x80000000

// GetSystemMetrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CMONITORS 80
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79

// Monitors.
#define MONITOR_DEFAULTTONULL 0
#define MONITOR_DEFAULTTOPRIMARY 1
#define MONITOR_DEFAULTTONEAREST 2
#define MONITORINFOF_PRIMARY 1
#define SPI_GETWORKAREA 0x0030

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(HIWORD(lp))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<SHORT>(HIWORD(wp)))

using WNDENUMPROC = BOOL(CALLBACK*)(HWND, LPARAM);

// Geometry. A top-level window's rectangle is in screen coordinates, a
// child's in its parent's client coordinates; the client area is the whole
// window unless WM_NCCALCSIZE makes it smaller.
VLPLATFORM_EXPORT BOOL GetWindowRect(HWND hwnd, LPRECT rect);
VLPLATFORM_EXPORT BOOL GetClientRect(HWND hwnd, LPRECT rect);
VLPLATFORM_EXPORT BOOL ClientToScreen(HWND hwnd, LPPOINT point);
VLPLATFORM_EXPORT BOOL ScreenToClient(HWND hwnd, LPPOINT point);
VLPLATFORM_EXPORT int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
VLPLATFORM_EXPORT BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                                    UINT flags);
VLPLATFORM_EXPORT BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);

// The tree.
VLPLATFORM_EXPORT HWND GetParent(HWND hwnd);
VLPLATFORM_EXPORT HWND SetParent(HWND child, HWND newParent);
VLPLATFORM_EXPORT HWND GetAncestor(HWND hwnd, UINT flags);
VLPLATFORM_EXPORT HWND GetWindow(HWND hwnd, UINT cmd);
VLPLATFORM_EXPORT BOOL IsChild(HWND parent, HWND hwnd);
VLPLATFORM_EXPORT HWND GetDesktopWindow();
VLPLATFORM_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
VLPLATFORM_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
VLPLATFORM_EXPORT HWND WindowFromPoint(POINT point);
VLPLATFORM_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT point);

// Showing and enabling.
VLPLATFORM_EXPORT BOOL ShowWindow(HWND hwnd, int command);
VLPLATFORM_EXPORT BOOL IsWindowVisible(HWND hwnd);
VLPLATFORM_EXPORT BOOL EnableWindow(HWND hwnd, BOOL enable);
VLPLATFORM_EXPORT BOOL IsWindowEnabled(HWND hwnd);

// Activation, focus, capture. One active window, one focus and one capture
// per process: the process's UI threads share them as if their input were
// attached.
VLPLATFORM_EXPORT HWND SetActiveWindow(HWND hwnd);
VLPLATFORM_EXPORT HWND GetActiveWindow();
VLPLATFORM_EXPORT BOOL SetForegroundWindow(HWND hwnd);
VLPLATFORM_EXPORT HWND SetFocus(HWND hwnd);
VLPLATFORM_EXPORT HWND GetFocus();
VLPLATFORM_EXPORT HWND SetCapture(HWND hwnd);
VLPLATFORM_EXPORT BOOL ReleaseCapture();
VLPLATFORM_EXPORT HWND GetCapture();
VLPLATFORM_EXPORT BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
VLPLATFORM_EXPORT HCURSOR SetCursor(HCURSOR cursor);
VLPLATFORM_EXPORT HCURSOR GetCursor();
VLPLATFORM_EXPORT BOOL GetCursorPos(LPPOINT point);
VLPLATFORM_EXPORT SHORT GetKeyState(int key);
VLPLATFORM_EXPORT SHORT GetAsyncKeyState(int key);
VLPLATFORM_EXPORT UINT GetDoubleClickTime();

// Properties.
VLPLATFORM_EXPORT BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
VLPLATFORM_EXPORT HANDLE GetPropW(HWND hwnd, LPCWSTR name);
VLPLATFORM_EXPORT HANDLE RemovePropW(HWND hwnd, LPCWSTR name);

// Painting. Update regions are in client coordinates; WM_PAINT is made when
// the owner reads its queue and neither sent nor posted messages wait, before
// timers, parents before their children.
VLPLATFORM_EXPORT BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
VLPLATFORM_EXPORT BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
VLPLATFORM_EXPORT BOOL ValidateRect(HWND hwnd, const RECT* rect);
VLPLATFORM_EXPORT BOOL ValidateRgn(HWND hwnd, HRGN region);
VLPLATFORM_EXPORT BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
VLPLATFORM_EXPORT BOOL UpdateWindow(HWND hwnd);
VLPLATFORM_EXPORT BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
VLPLATFORM_EXPORT int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
VLPLATFORM_EXPORT HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
VLPLATFORM_EXPORT BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
VLPLATFORM_EXPORT HDC GetDC(HWND hwnd);
VLPLATFORM_EXPORT HDC GetWindowDC(HWND hwnd);
VLPLATFORM_EXPORT int ReleaseDC(HWND hwnd, HDC dc);
// The window keeps its own copy of `region` (window coordinates); the
// caller's handle is the system's from then on and is deleted.
VLPLATFORM_EXPORT int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
VLPLATFORM_EXPORT int GetWindowRgn(HWND hwnd, HRGN region);

// System facts. One primary monitor of the configured screen size (1920x1080
// by default) at 96 dpi; the work area leaves a 40-pixel task bar at the
// bottom.
VLPLATFORM_EXPORT int GetSystemMetrics(int index);
VLPLATFORM_EXPORT HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
VLPLATFORM_EXPORT HMONITOR MonitorFromPoint(POINT point, DWORD flags);
VLPLATFORM_EXPORT BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
VLPLATFORM_EXPORT BOOL SystemParametersInfoW(UINT action, UINT param, PVOID value, UINT winIni);

// Rectangles.
VLPLATFORM_EXPORT BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
VLPLATFORM_EXPORT BOOL SetRectEmpty(LPRECT rect);
VLPLATFORM_EXPORT BOOL IsRectEmpty(const RECT* rect);
VLPLATFORM_EXPORT BOOL PtInRect(const RECT* rect, POINT point);
VLPLATFORM_EXPORT BOOL OffsetRect(LPRECT rect, int dx, int dy);
VLPLATFORM_EXPORT BOOL InflateRect(LPRECT rect, int dx, int dy);
VLPLATFORM_EXPORT BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
VLPLATFORM_EXPORT BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);
VLPLATFORM_EXPORT BOOL EqualRect(const RECT* a, const RECT* b);
VLPLATFORM_EXPORT int MulDiv(int number, int numerator, int denominator);

namespace plat {
// Input as the host delivers it, in screen coordinates; it takes the real
// input path (capture, hit test, mouse activation, double clicks, cursor,
// key state, focus) and is posted to the target window's thread.
enum class MouseButton { NoButton, Left, Right, Middle };
VLPLATFORM_EXPORT void InputMouseMove(POINT screen);
VLPLATFORM_EXPORT void InputMouseButton(POINT screen, MouseButton button, bool down);
VLPLATFORM_EXPORT void InputMouseWheel(POINT screen, int delta);
// `vk` is a VK_ code; key-downs of keys that type ASCII also make WM_CHAR
// when TranslateMessage sees them.
VLPLATFORM_EXPORT void InputKey(UINT vk, bool down);
// Text typed through an input method: one WM_CHAR per UTF-16 unit.
VLPLATFORM_EXPORT void InputText(const char16_t* text);
// The screen's size, as the desktop host sets it from its window. Resets
// nothing else.
VLPLATFORM_EXPORT void SetScreenSize(int width, int height);
}  // namespace plat

// Layered windows.
#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002
#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004
struct BLENDFUNCTION;
VLPLATFORM_EXPORT BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha,
                                                  DWORD flags);
// Takes the source DC's pixels as the window's whole picture (per-pixel alpha
// with ULW_ALPHA and AC_SRC_ALPHA), moving and sizing it when given.
VLPLATFORM_EXPORT BOOL UpdateLayeredWindow(HWND hwnd, HDC screenDC, POINT* position, SIZE* size,
                                           HDC source, POINT* sourcePoint, COLORREF key,
                                           const BLENDFUNCTION* blend, DWORD flags);

namespace plat {
// Writes a PNG of one window as it shows on the screen (its root's surface,
// cut to the window) or, with a null window, of the whole screen. False when
// the file cannot be written.
VLPLATFORM_TEST_EXPORT bool DumpPngForTesting(HWND hwnd, const char* path);
}  // namespace plat
