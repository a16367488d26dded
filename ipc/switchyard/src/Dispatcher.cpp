// Moves calls from any thread onto the one owner thread, through a hidden
// window of that thread, a registered message and a 300 ms safety timer.
#include <platform/user.h>

#include <atomic>
#include <deque>
#include <mutex>

#include <Switchyard/SwitchyardTypes.h>

namespace switchyard {
namespace {

constexpr WCHAR kClassName[] = u"{12D9000B-B906-4138-836C-79E4AA51BBE2}";
constexpr UINT_PTR kTimerId = 1008;
constexpr UINT kTimerPeriod = 300;

UINT ApcMessage() {
    static const UINT id =
        RegisterWindowMessageW(u"{12D9000B-B906-4138-836C-79E4AA51BBE2}_WM_APC");
    return id;
}

class CBDMApcDispatcher final : public IBDMApcDispatcher {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IBDMApcDispatcher) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The process-wide instance lives until the library goes.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT Init() override {
        std::lock_guard guard(lock_);
        if (window_) return S_OK;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &CBDMApcDispatcher::WindowProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);  // an existing class is fine
        HWND window = CreateWindowExW(0, kClassName, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr,
                                      nullptr, nullptr, nullptr);
        if (!window) return E_FAIL;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        window_ = window;
        owner_ = GetCurrentThreadId();
        queue_.clear();
        SetTimer(window, kTimerId, kTimerPeriod, nullptr);
        return S_OK;
    }

    HRESULT Uninit() override {
        HWND window;
        {
            std::lock_guard guard(lock_);
            window = window_;
            if (!window) return S_OK;
            window_ = nullptr;
            owner_ = 0;
        }
        KillTimer(window, kTimerId);
        DestroyWindow(window);
        return S_OK;
    }

    HRESULT Post(ApcFunction function, UINT_PTR user, UINT_PTR a, UINT_PTR b, UINT_PTR c,
                 UINT_PTR d) override {
        HWND window;
        {
            std::lock_guard guard(lock_);
            if (function && owner_ != 0 && owner_ == GetCurrentThreadId()) {
                window = nullptr;
            } else {
                if (!window_ || !function) return E_FAIL;
                queue_.push_back({function, user, a, b, c, d});
                if (queue_.size() != 1) return S_OK;
                window = window_;
            }
        }
        if (!window) {
            function(user, a, b, c, d);
            return S_OK;
        }
        PostMessageW(window, ApcMessage(), 0, 0);  // failure: the timer drains
        return S_OK;
    }

    HRESULT Cancel(UINT_PTR user) override {
        std::lock_guard guard(lock_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            it = it->user == user ? queue_.erase(it) : std::next(it);
        }
        return S_OK;
    }

private:
    struct Call {
        ApcFunction function;
        UINT_PTR user, a, b, c, d;
    };

    void Drain() {
        bool first = true;
        for (;;) {
            Call call;
            HWND repost = nullptr;
            {
                std::lock_guard guard(lock_);
                if (queue_.empty()) return;
                call = queue_.front();
                queue_.pop_front();
                if (first) repost = window_;
            }
            // One more post, so calls queued while this one runs are not
            // left waiting for the timer should this drain be cut short.
            if (first && repost) PostMessageW(repost, ApcMessage(), 0, 0);
            first = false;
            call.function(call.user, call.a, call.b, call.c, call.d);
        }
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == ApcMessage() || msg == WM_TIMER) {
            auto* self =
                reinterpret_cast<CBDMApcDispatcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (self) {
                self->Drain();
                return 0;
            }
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    std::mutex lock_;
    HWND window_ = nullptr;
    DWORD owner_ = 0;
    std::deque<Call> queue_;
};

}  // namespace
}  // namespace switchyard

IBDMApcDispatcher* GetBDMApcDispatcher() {
    static auto* dispatcher = new switchyard::CBDMApcDispatcher;  // never destroyed
    return dispatcher;
}
