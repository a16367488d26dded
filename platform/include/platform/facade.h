// The one implementation object behind a facade of static functions, for any
// library: "refused while absent" holds while other threads still call in.
//
//     plat::FacadeSlot<Impl> ms_pImpl;          // static member or global
//     void F::Init()   { ms_pImpl.Create(); }
//     void F::UnInit() { ms_pImpl.Destroy(); }
//     bool F::Op() {
//         const auto hold = ms_pImpl.Get();     // first statement
//         if (!hold) { OM_WARN(); return false; }
//         ... hold-> or ms_pImpl-> ...         // alive until `hold` goes
//     }
//
// Destroy refuses new callers at once, waits for the callers already inside,
// then deletes the object. Nothing here blocks a caller, so a facade whose
// operations wait for another thread must release its hold first (or that
// thread must never destroy the slot). A Destroy from inside a hold of the
// same slot on the same thread is refused (it would wait for itself).
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace plat {

template <class T>
class FacadeSlot {
public:
    // Keeps the object alive while it lives; empty when the slot was absent.
    class [[nodiscard]] Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept
            : m_slot(std::exchange(other.m_slot, nullptr)),
              m_obj(std::exchange(other.m_obj, nullptr)) {}
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        ~Hold() {
            if (m_slot) m_slot->Leave();
        }
        explicit operator bool() const { return m_obj != nullptr; }
        T* get() const { return m_obj; }
        T* operator->() const { return m_obj; }
        T& operator*() const { return *m_obj; }

    private:
        friend class FacadeSlot;
        Hold(const FacadeSlot* slot, T* obj) : m_slot(slot), m_obj(obj) {}
        const FacadeSlot* m_slot = nullptr;
        T* m_obj = nullptr;
    };

    constexpr FacadeSlot() = default;
    FacadeSlot(const FacadeSlot&) = delete;
    FacadeSlot& operator=(const FacadeSlot&) = delete;
    // Slots are process-wide and outlive every caller: the object is left to
    // the process at exit rather than destroyed under a late caller.
    ~FacadeSlot() = default;

    // Creates the object with `make()` (a T*) unless there is one. True when
    // the slot holds an object afterwards.
    template <class Make>
    bool Create(Make make) {
        std::lock_guard<std::mutex> life(m_life);
        if (m_open.load()) return true;
        T* obj = make();
        if (!obj) return false;
        m_obj.store(obj, std::memory_order_relaxed);
        m_open.store(true);
        return true;
    }
    bool Create() {
        return Create([] { return new T(); });
    }

    // Refuses new callers, waits for the callers inside, deletes the object.
    // False when there was none, or when the calling thread holds the slot
    // itself (the object then stays, and the slot stays open).
    bool Destroy() {
        std::lock_guard<std::mutex> life(m_life);
        if (!m_open.load()) return false;
        if (t_held > 0) return false;
        m_open.store(false);
        for (int spins = 0; m_users.load() != 0; ++spins) {
            if (spins < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        delete m_obj.exchange(nullptr, std::memory_order_relaxed);
        return true;
    }

    bool Exists() const { return m_open.load(); }

    // The object, alive until the result is dropped; empty while absent.
    Hold Get() const {
        m_users.fetch_add(1);
        if (!m_open.load()) {
            m_users.fetch_sub(1);
            return {};
        }
        ++t_held;
        return Hold(this, m_obj.load(std::memory_order_relaxed));
    }

    // The object for code that holds the slot already (a Hold of this slot is
    // alive on the calling thread); null otherwise.
    T* operator->() const { return m_obj.load(std::memory_order_relaxed); }
    T& operator*() const { return *m_obj.load(std::memory_order_relaxed); }
    T* Held() const { return m_obj.load(std::memory_order_relaxed); }

private:
    void Leave() const {
        --t_held;
        m_users.fetch_sub(1);
    }

    // Holds of slots of this type on the calling thread; a type serves one
    // slot in practice, and sharing would only make Destroy refuse more.
    static inline thread_local int t_held = 0;

    std::mutex m_life;  // Create and Destroy
    std::atomic<bool> m_open{false};
    std::atomic<T*> m_obj{nullptr};
    mutable std::atomic<int> m_users{0};
};

}  // namespace plat
