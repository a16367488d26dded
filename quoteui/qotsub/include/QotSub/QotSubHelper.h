// Subscription helpers that a window or handler embeds: they keep the
// push types (and stocks) the owner wants, register with the subscription
// manager as an observer, and pass the owner the events that are its own.
//
// Mgr is the subscription manager's facade; it provides
//   static auto* Impl();  // the implementation or null, with
//                         // AddObserver(IQotSubObserver*) and
//                         // RemoveObserver(IQotSubObserver*)
//   static bool SubLot(std::int64_t owner, const std::uint64_t* stocks, int count,
//                      const std::uint64_t* types, int typeCount, int probSet);
//   static bool UnSubLot(...same arguments...);
// Owner provides OnQotSubEvent(const QotSub::QotSubEventType&).
#pragma once

#include <QotSub/QotSubEventType.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace QotSub {

template <class Owner, class Mgr>
class CQotSubHelper : public IQotSubObserver {
public:
    explicit CQotSubHelper(Owner* owner) : m_pOwner(owner) {
        // A helper built before the manager exists stays unregistered for
        // good: the manager keeps no list of would-be observers.
        if (auto* impl = Mgr::Impl()) {
            impl->AddObserver(this);
            m_bRegistered = true;
        }
    }
    ~CQotSubHelper() override {
        if (!m_bRegistered) return;
        if (auto* impl = Mgr::Impl()) impl->RemoveObserver(this);
    }
    CQotSubHelper(const CQotSubHelper&) = delete;
    CQotSubHelper& operator=(const CQotSubHelper&) = delete;

    void SetSubTypes(const std::uint64_t* types, int count, int probSet) {
        m_setTypes.clear();
        for (int i = 0; types && i < count; ++i) m_setTypes.insert(types[i]);
        m_nProbSet = probSet;
    }

    virtual bool IsMine(std::uint64_t stock, int pushType) const {
        return stock != 0 && stock == m_nStockId && HasType(pushType);
    }

    virtual std::shared_ptr<void> GetExtraData(std::uint64_t) { return {}; }

    void OnQotSub(std::uint64_t stock, int pushType) override {
        if (!IsMine(stock, pushType) || !m_pOwner) return;
        const QotSubEventType event(
            static_cast<std::uint64_t>(static_cast<std::int64_t>(pushType)), stock);
        m_pOwner->OnQotSubEvent(event);
    }

protected:
    bool HasType(int pushType) const {
        return m_setTypes.count(static_cast<std::uint64_t>(static_cast<std::int64_t>(pushType))) != 0;
    }
    std::vector<std::uint64_t> TypeArray() const { return {m_setTypes.begin(), m_setTypes.end()}; }
    std::int64_t OwnerKey() const {
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
    }

    std::uint64_t m_nStockId = 0;
    std::shared_ptr<void> m_pExtraData;
    std::set<std::uint64_t> m_setTypes;
    int m_nProbSet = 0;
    Owner* m_pOwner;
    bool m_bNotifyAtOnce = false;
    std::uint32_t m_nDelayId = 0;
    bool m_bRegistered = false;
};

template <class Owner, class Mgr>
class CQotSubMultiHelper : public CQotSubHelper<Owner, Mgr> {
    using Base = CQotSubHelper<Owner, Mgr>;

public:
    using Base::Base;

    bool IsMine(std::uint64_t stock, int pushType) const override {
        return m_mapStocks.count(stock) != 0 && this->HasType(pushType);
    }

    std::vector<std::uint64_t> GetStockList() {
        m_vtStocks.clear();
        for (const auto& entry : m_mapStocks) m_vtStocks.push_back(entry.first);
        return m_vtStocks;
    }

    // Replaces the stock list: the new list is subscribed (also when empty),
    // then whatever left it is unsubscribed, in the old list's order.
    bool SubLot(const std::uint64_t* stocks, int count) {
        const std::vector<std::uint64_t> old = GetStockList();
        m_mapStocks.clear();
        for (int i = 0; stocks && i < count; ++i)
            m_mapStocks.emplace(stocks[i], this->GetExtraData(stocks[i]));
        const std::vector<std::uint64_t> types = this->TypeArray();
        const std::uint64_t* typePtr = types.empty() ? nullptr : types.data();
        const int typeCount = static_cast<int>(types.size());
        if (!Mgr::Impl()) return false;
        const bool result = Mgr::SubLot(this->OwnerKey(), stocks, count, typePtr, typeCount,
                                        this->m_nProbSet);
        std::vector<std::uint64_t> removed;
        for (const std::uint64_t stock : old)
            if (!m_mapStocks.count(stock)) removed.push_back(stock);
        Mgr::UnSubLot(this->OwnerKey(), removed.empty() ? nullptr : removed.data(),
                      static_cast<int>(removed.size()), typePtr, typeCount, this->m_nProbSet);
        return result;
    }

private:
    std::map<std::uint64_t, std::shared_ptr<void>> m_mapStocks;
    std::vector<std::uint64_t> m_vtStocks;
};

}  // namespace QotSub
