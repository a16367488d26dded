// Messages, message queues, window classes, headless windows and timers with
// Win32 names and Win32 rules. Message ids are full 32-bit values; the
// layer's own messages never fall into 0..0x1FFFF.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_KEYLAST 0x0109
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSELAST 0x020E
#define WM_USER 0x0400
#define WM_APP 0x8000

// PeekMessage options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// SendMessageTimeout options.
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020

// MsgWaitForMultipleObjects wake masks.
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_ALLEVENTS 0x04BF
#define QS_ALLINPUT 0x04FF
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)

// PeekMessage: only these kinds of message (none given: all). Sent messages
// are handled whatever the kinds.
#define PM_QS_INPUT (QS_INPUT << 16)
#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16)
#define PM_QS_PAINT (QS_PAINT << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_NOACTIVATE 0x08000000L
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// Window and class fields.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Queues. A thread's queue exists from its first peek, get, wait for
// messages or window creation.
VLPLATFORM_EXPORT BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax,
                                    UINT removeMsg);
VLPLATFORM_EXPORT BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
VLPLATFORM_EXPORT BOOL WaitMessage();
VLPLATFORM_EXPORT BOOL TranslateMessage(const MSG* msg);
VLPLATFORM_EXPORT LRESULT DispatchMessageW(const MSG* msg);
VLPLATFORM_EXPORT BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VLPLATFORM_EXPORT BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam,
                                          LPARAM lParam);
VLPLATFORM_EXPORT void PostQuitMessage(int exitCode);
VLPLATFORM_EXPORT LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VLPLATFORM_EXPORT LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                              UINT flags, UINT timeout, PDWORD_PTR result);
VLPLATFORM_EXPORT DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                                  BOOL waitAll, DWORD milliseconds,
                                                  DWORD wakeMask);

// Classes and windows.
VLPLATFORM_EXPORT ATOM RegisterClassExW(const WNDCLASSEXW* wndClass);
VLPLATFORM_EXPORT BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
VLPLATFORM_EXPORT BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className,
                                       WNDCLASSEXW* wndClass);
VLPLATFORM_EXPORT HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                       DWORD style, int x, int y, int width, int height,
                                       HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID param);
VLPLATFORM_EXPORT BOOL DestroyWindow(HWND hwnd);
VLPLATFORM_EXPORT BOOL IsWindow(HWND hwnd);
VLPLATFORM_EXPORT DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
VLPLATFORM_EXPORT HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className,
                                     LPCWSTR windowName);
VLPLATFORM_EXPORT int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity);
VLPLATFORM_EXPORT LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VLPLATFORM_EXPORT LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam,
                                          LPARAM lParam);
VLPLATFORM_EXPORT LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
VLPLATFORM_EXPORT LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

// Timers. WM_TIMER is made when the owner reads its queue and nothing else is
// pending; periods missed meanwhile give one WM_TIMER.
VLPLATFORM_EXPORT UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
VLPLATFORM_EXPORT BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

// The window the user works in: the active top-level window of the process.
VLPLATFORM_EXPORT HWND GetForegroundWindow();

// Stock cursors and system-colour brushes: stable, non-null handles that are
// never freed. A class background may also be a system colour index plus one,
// `(HBRUSH)(COLOR_WINDOW + 1)`, kept as given.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
// With a null instance, one of the IDC_ cursors; anything else fails with
// ERROR_RESOURCE_NAME_NOT_FOUND (modules carry no resources here).
VLPLATFORM_EXPORT HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
// Null for an index outside 0..30 (25 included, which has no colour).
VLPLATFORM_EXPORT HBRUSH GetSysColorBrush(int index);

// The clipboard, process-wide and in memory. One thread at a time has it
// open (it may open it again while it holds it); another thread's open fails
// with ERROR_ACCESS_DENIED until CloseClipboard, and the clipboard closes by
// itself when the thread that holds it ends. Opening with a null window is
// allowed. Empty, set and get need the clipboard open by the calling thread
// (else ERROR_CLIPBOARD_NOT_OPEN). Data is a global memory block
// (GlobalAlloc), which the clipboard owns once set and frees when it is
// replaced or emptied; delayed rendering (a null block) is not supported.
// CF_TEXT and CF_UNICODETEXT stand in for each other: asking for the one that
// was not set converts the other through the ANSI code page.
#define CF_TEXT 1
#define CF_UNICODETEXT 13
VLPLATFORM_EXPORT BOOL OpenClipboard(HWND newOwner);
VLPLATFORM_EXPORT BOOL CloseClipboard();
VLPLATFORM_EXPORT BOOL EmptyClipboard();
// The block on success, which the clipboard owns from then on; null on failure
// (the block stays the caller's).
VLPLATFORM_EXPORT HANDLE SetClipboardData(UINT format, HANDLE memory);
// The clipboard's own block: read it (GlobalLock/GlobalUnlock) before
// CloseClipboard, since the next opener may empty it; never free it.
VLPLATFORM_EXPORT HANDLE GetClipboardData(UINT format);
VLPLATFORM_EXPORT BOOL IsClipboardFormatAvailable(UINT format);
// Changes with every EmptyClipboard and SetClipboardData (text converted on
// request is not a change), so a watcher can tell new contents apart.
VLPLATFORM_EXPORT DWORD GetClipboardSequenceNumber();

// Only the W names exist: unsuffixed macros would rename members of other
// libraries (GetMessage, SendMessage) behind their backs.
