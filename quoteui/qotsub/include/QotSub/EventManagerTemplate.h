// A keyed delegate table: each key holds a list of shared handlers in attach
// order. Used on one thread (the user-interface thread); firing a key walks a
// copy of its list, so a handler may attach or detach handlers, itself
// included, while it runs: a detached handler still in the copy is skipped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class EeventHandlerIdentifier {
public:
    static constexpr std::int64_t kDetached = -1;

    virtual ~EeventHandlerIdentifier() = default;
    virtual void Invoke(std::uint64_t first, std::uint64_t second) = 0;

    std::int64_t m_nHandle = kDetached;
};

// One counter per module that includes this header (each shared library has
// its own hidden copy); the first handle is 1.
inline std::int64_t EventManagerNextHandle() {
    static std::atomic<std::int64_t> counter{0};
    return ++counter;
}

template <class T, class R, class A1, class A2>
class InvokeDelegate : public EeventHandlerIdentifier {
public:
    using Member = R (T::*)(A1, A2);

    InvokeDelegate(T* object, Member member) : m_pObject(object), m_pMember(member) {}

    bool IsBound(const T* object, Member member) const {
        return m_pObject == object && m_pMember == member;
    }
    void Invoke(std::uint64_t first, std::uint64_t second) override {
        Call(static_cast<A1>(first), static_cast<A2>(second));
    }

protected:
    virtual R Call(A1 first, A2 second) { return (m_pObject->*m_pMember)(first, second); }

private:
    T* m_pObject;
    Member m_pMember;
};

template <class Key, int Tag>
class EventManagerTemplate {
public:
    using Handler = std::shared_ptr<EeventHandlerIdentifier>;

    virtual ~EventManagerTemplate() = default;

    int _AttachEvent(const std::vector<Key>& keys, const Handler& handler) {
        for (const Key& key : keys) m_mapHandlers[key].push_back(handler);
        return 0;
    }

    std::int64_t DettachEvent(std::int64_t handle) {
        std::int64_t found = EeventHandlerIdentifier::kDetached;
        for (auto& [key, list] : m_mapHandlers) {
            for (auto it = list.begin(); it != list.end();) {
                if ((*it)->m_nHandle == handle && handle != EeventHandlerIdentifier::kDetached) {
                    (*it)->m_nHandle = EeventHandlerIdentifier::kDetached;
                    found = handle;
                    it = list.erase(it);
                } else {
                    ++it;
                }
            }
        }
        return found;
    }

    template <class T>
    std::int64_t AttachDelegate(const Key& key, T* object,
                                void (T::*member)(std::uint64_t, std::uint64_t)) {
        auto delegate = std::make_shared<InvokeDelegate<T, void, std::uint64_t, std::uint64_t>>(
            object, member);
        delegate->m_nHandle = EventManagerNextHandle();
        _AttachEvent({key}, delegate);
        return delegate->m_nHandle;
    }

    template <class T>
    std::int64_t DettachDelegate(const Key& key, T* object,
                                 void (T::*member)(std::uint64_t, std::uint64_t)) {
        using Delegate = InvokeDelegate<T, void, std::uint64_t, std::uint64_t>;
        auto found = m_mapHandlers.find(key);
        if (found == m_mapHandlers.end()) return EeventHandlerIdentifier::kDetached;
        std::int64_t last = EeventHandlerIdentifier::kDetached;
        auto& list = found->second;
        for (auto it = list.begin(); it != list.end();) {
            auto* delegate = dynamic_cast<Delegate*>(it->get());
            if (delegate && delegate->IsBound(object, member)) {
                last = delegate->m_nHandle;
                delegate->m_nHandle = EeventHandlerIdentifier::kDetached;
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        return last;
    }

    // Returns the number of handlers called.
    int InvokeEvent(const Key& key, std::uint64_t first, std::uint64_t second) {
        auto found = m_mapHandlers.find(key);
        if (found == m_mapHandlers.end()) return 0;
        const std::vector<Handler> copy = found->second;
        int called = 0;
        for (const Handler& handler : copy) {
            if (handler->m_nHandle == EeventHandlerIdentifier::kDetached) continue;
            handler->Invoke(first, second);
            ++called;
        }
        return called;
    }

private:
    std::unordered_map<Key, std::vector<Handler>> m_mapHandlers;
};
