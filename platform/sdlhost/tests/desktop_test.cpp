// The desktop host on a real X server: a private Xvfb started for the run.
// What the X server shows of the desktop window must be what the window
// system painted off-screen, and input typed and clicked through the X
// server (XTEST) must reach the window procedure.
#include <platform/sdlhost.h>
#include <platform/windows.h>
#include <Paintkit/IUI.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kScreenW = 240;
constexpr int kScreenH = 160;
constexpr RECT kWindow{30, 20, 190, 120};
constexpr COLORREF kFill = RGB(200, 40, 60);
constexpr COLORREF kFrame = RGB(20, 90, 220);

// A private X server on a display number it picks itself (-displayfd), so
// parallel runs never collide; stopped by its process id.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            // The server goes with the test, even when the test crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The server's output must not hold the test's own pipes open.
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten",
                   "tcp", "+extension", "XTEST", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (m_pid > 0 && poll(&p, 1, 20000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~Xvfb() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Xlib's default handler ends the process on any error; a window the server
// does not know yet is something to wait for, not a reason to stop.
int g_xErrors = 0;
int CountError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

struct Seen {
    std::vector<UINT> messages;
    std::vector<WPARAM> keys;
    POINT click{-1, -1};
};

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        seen = static_cast<Seen*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(seen));
    }
    if (seen) seen->messages.push_back(msg);
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT client;
            GetClientRect(hwnd, &client);
            IUI::FillRect(dc, client, kFill);
            RECT inner{10, 10, client.right - 10, client.bottom - 10};
            IUI::DrawRect(dc, inner, kFrame);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_KEYDOWN:
            if (seen) seen->keys.push_back(wParam);
            return 0;
        case WM_LBUTTONDOWN:
            if (seen) seen->click = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_xvfb.display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", m_xvfb.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        IUI::Init();
        m_host = plat::CreateDesktopHost(kScreenW, kScreenH);
        ASSERT_TRUE(m_host);
        m_xwin = plat::DesktopWindowIdForTesting(m_host.get());
        ASSERT_NE(m_xwin, 0u);
        XSetErrorHandler(CountError);
        m_x = XOpenDisplay(m_xvfb.display().c_str());
        ASSERT_NE(m_x, nullptr);

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"DesktopTestWindow";
        RegisterClassExW(&wc);
        m_hwnd = CreateWindowExW(0, u"DesktopTestWindow", u"", WS_POPUP, kWindow.left, kWindow.top,
                                 kWindow.right - kWindow.left, kWindow.bottom - kWindow.top, nullptr,
                                 nullptr, nullptr, &m_seen);
        ASSERT_NE(m_hwnd, nullptr);
        ShowWindow(m_hwnd, SW_SHOW);
        UpdateWindow(m_hwnd);
        // A window is only read back once the X server shows it: a frame
        // presented before the map is lost (Xvfb keeps no backing store).
        // SDL may replace its X window when it first sets up the window's
        // surface, so the id is asked for again until it is stable.
        ASSERT_TRUE(PumpUntil([&] {
            XWindowAttributes a;
            m_xwin = plat::DesktopWindowIdForTesting(m_host.get());
            return XGetWindowAttributes(m_x, m_xwin, &a) && a.map_state == IsViewable;
        }));
    }
    void TearDown() override {
        if (m_hwnd) DestroyWindow(m_hwnd);
        UnregisterClassW(u"DesktopTestWindow", nullptr);
        if (m_x) XCloseDisplay(m_x);
        m_host.reset();
        IUI::UnInit();
    }

    // Runs the client's loop (desktop events, queued messages, a presented
    // frame) until `done` or five seconds.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            m_host->WaitEvents(10);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            m_host->Present(RECT{0, 0, kScreenW, kScreenH});
            XSync(m_x, False);
            if (done()) return true;
        }
        return false;
    }

    // The desktop window's pixels as the X server holds them, 0x00RRGGBB.
    std::vector<uint32_t> Capture() {
        std::vector<uint32_t> out;
        XImage* img = XGetImage(m_x, m_xwin, 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
        if (!img) return out;
        out.reserve(kScreenW * kScreenH);
        for (int y = 0; y < kScreenH; ++y) {
            for (int x = 0; x < kScreenW; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
        }
        XDestroyImage(img);
        return out;
    }

    POINT RootOf(int x, int y) {
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(m_x, m_xwin, DefaultRootWindow(m_x), x, y, &rx, &ry, &child);
        return POINT{rx, ry};
    }

    // The messages the window saw, for a failure's message.
    std::string DumpSeen() const {
        std::string s = " (messages:";
        for (UINT m : m_seen.messages) s += " " + std::to_string(m);
        return s + ")";
    }
    Xvfb m_xvfb;
    std::unique_ptr<plat::Host> m_host;
    unsigned long m_xwin = 0;
    Display* m_x = nullptr;
    HWND m_hwnd = nullptr;
    Seen m_seen;
};

int Diff(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST_F(Desktop, XServerShowsWhatWasPaintedOffScreen) {
    std::vector<uint32_t> shown;
    const uint32_t centre = Rgb(kFill);
    ASSERT_TRUE(PumpUntil([&] {
        shown = Capture();
        const int cx = (kWindow.left + kWindow.right) / 2, cy = (kWindow.top + kWindow.bottom) / 2;
        return !shown.empty() && Diff(shown[cy * kScreenW + cx], centre) <= 2;
    })) << "the painted window never reached the X server";

    HDC screen = GetDC(nullptr);
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < kScreenH; ++y) {
        for (int x = 0; x < kScreenW; ++x) {
            const int d = Diff(shown[y * kScreenW + x], Rgb(GetPixel(screen, x, y)));
            if (d > worst) worst = d, worstX = x, worstY = y;
        }
    }
    ReleaseDC(nullptr, screen);
    EXPECT_LE(worst, 2) << "at " << worstX << "," << worstY;
    // The frame is really there, not just one flat colour on both sides.
    EXPECT_LE(Diff(shown[(kWindow.top + 10) * kScreenW + kWindow.left + 40], Rgb(kFrame)), 2);
    EXPECT_LE(Diff(shown[(kWindow.top + 5) * kScreenW + kWindow.left + 40], Rgb(kFill)), 2);
}

TEST_F(Desktop, XInputReachesTheWindowProcedure) {
    int events = 0, errors = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(m_x, &events, &errors, &major, &minor));
    // No window manager: the desktop window gets the keyboard by hand.
    XSetInputFocus(m_x, m_xwin, RevertToParent, CurrentTime);
    const POINT target = RootOf(kWindow.left + 25, kWindow.top + 15);
    XTestFakeMotionEvent(m_x, DefaultScreen(m_x), target.x, target.y, CurrentTime);
    XSync(m_x, False);
    ASSERT_TRUE(PumpUntil([&] {
        POINT p;
        return GetCursorPos(&p) && p.x == kWindow.left + 25 && p.y == kWindow.top + 15;
    })) << "pointer motion never reached the window system";

    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
    ASSERT_TRUE(PumpUntil([&] { return m_seen.click.x >= 0; })) << "the click never arrived" << DumpSeen();
    EXPECT_EQ(m_seen.click.x, 25);
    EXPECT_EQ(m_seen.click.y, 15);

    SetFocus(m_hwnd);
    const KeyCode a = XKeysymToKeycode(m_x, XK_a);
    const KeyCode ret = XKeysymToKeycode(m_x, XK_Return);
    for (KeyCode k : {a, ret}) {
        XTestFakeKeyEvent(m_x, k, True, CurrentTime);
        XTestFakeKeyEvent(m_x, k, False, CurrentTime);
    }
    XSync(m_x, False);
    ASSERT_TRUE(PumpUntil([&] { return m_seen.keys.size() >= 2; })) << "the keys never arrived";
    EXPECT_EQ(m_seen.keys[0], static_cast<WPARAM>('A'));
    EXPECT_EQ(m_seen.keys[1], static_cast<WPARAM>(VK_RETURN));
}

// Text the client puts on its clipboard is what another X client gets when
// it asks for the desktop's clipboard.
TEST_F(Desktop, ClientClipboardTextReachesTheDesktop) {
    const std::u16string text = u"600519 \u8d35\u5dde";  // a code and two CJK characters
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    ASSERT_TRUE(CloseClipboard());

    const Atom clipboard = XInternAtom(m_x, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(m_x, "UTF8_STRING", False);
    const Atom target = XInternAtom(m_x, "VL_TEST_PASTE", False);
    const ::Window requestor = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
    std::string pasted;
    bool asked = false;
    ASSERT_TRUE(PumpUntil([&] {
        if (XGetSelectionOwner(m_x, clipboard) == 0) return false;  // not handed over yet
        if (!asked) {
            XConvertSelection(m_x, clipboard, utf8, target, requestor, CurrentTime);
            XFlush(m_x);
            asked = true;
        }
        XEvent e;
        if (!XCheckTypedWindowEvent(m_x, requestor, SelectionNotify, &e)) return false;
        if (e.xselection.property == 0) {
            asked = false;  // refused while the owner was still settling: ask again
            return false;
        }
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_x, requestor, target, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                           &count, &left, &data);
        if (data) {
            pasted.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return true;
    })) << "no X client could read the clipboard";
    XDestroyWindow(m_x, requestor);
    EXPECT_EQ(pasted, "600519 \xE8\xB4\xB5\xE5\xB7\x9E");
}

}  // namespace
