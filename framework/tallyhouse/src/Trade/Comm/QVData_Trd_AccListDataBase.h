// One list of fixed-size records per trading account, under one lock: the
// shape shared by the positions, deals, orders, bank-transfer and securities
// account stores. Lists keep the order in which records were stored; records
// are found by a linear scan from the front.
#pragma once

#include "QVData_Facade.h"

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <map>

// How a store finds "the same" record. Stores that look records up by key
// specialise it with Key() and Same(); records without a key use neither
// SetItem nor GetItem.
template <class T>
struct QVTrdItemKey {};

class QVData_Trd_AccListCommon {
public:
    // A store that keeps further maps under one lock with its lists passes
    // that lock in; otherwise the lists have a lock of their own.
    explicit QVData_Trd_AccListCommon(OMCriticalSection* shared = nullptr) : m_lock(shared ? shared : &m_ownLock) {}
    QVData_Trd_AccListCommon(const QVData_Trd_AccListCommon&) = delete;
    QVData_Trd_AccListCommon& operator=(const QVData_Trd_AccListCommon&) = delete;
    virtual ~QVData_Trd_AccListCommon() = default;
    virtual void Clear() = 0;
    virtual void ClearAccData(std::uint64_t account) = 0;

    OMCriticalSection* Lock() { return m_lock; }

protected:
    OMCriticalSection m_ownLock;
    OMCriticalSection* m_lock;
};

template <class T>
class QVData_Trd_AccListDataBase : public QVData_Trd_AccListCommon {
public:
    using List = std::list<T>;

    explicit QVData_Trd_AccListDataBase(OMCriticalSection* shared = nullptr) : QVData_Trd_AccListCommon(shared) {}

    // True when the account got a new entry. The outcome equals replacing the
    // list; no merge with the old records takes place.
    bool SetItemList(std::uint64_t account, const List& items) {
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        if (it == m_accounts.end()) {
            m_accounts.emplace(account, items);
            return true;
        }
        if (&it->second != &items) it->second = items;
        return false;
    }

    // A null flag stores nothing. Otherwise the first record that matches is
    // overwritten in place (*isNew = false) or the record is appended.
    void SetItem(std::uint64_t account, const T& item, bool* isNew) {
        if (!isNew) {
            OM_WARN();
            return;
        }
        OMCriticalSectionAutoEL guard(m_lock);
        List& list = m_accounts[account];
        for (T& stored : list) {
            if (QVTrdItemKey<T>::Same(stored, item)) {
                stored = item;
                *isNew = false;
                return;
            }
        }
        list.push_back(item);
        *isNew = true;
    }

    // Copies the first record with that key; the output is all zero when none.
    bool GetItem(std::uint64_t account, std::uint64_t key, T* out) {
        if (!out) {
            OM_WARN();
            return false;
        }
        *out = T{};
        OMCriticalSectionAutoEL guard(m_lock);
        const T* found = Find(account, key);
        if (!found) return false;
        *out = *found;
        return true;
    }

    bool HasItem(std::uint64_t account, std::uint64_t key) {
        OMCriticalSectionAutoEL guard(m_lock);
        return Find(account, key) != nullptr;
    }

    // Removes the first record with that key.
    bool DeleteItem(std::uint64_t account, std::uint64_t key) {
        OMCriticalSectionAutoEL guard(m_lock);
        auto acc = m_accounts.find(account);
        if (acc == m_accounts.end()) return false;
        for (auto it = acc->second.begin(); it != acc->second.end(); ++it) {
            if (QVTrdItemKey<T>::Key(*it) == key) {
                acc->second.erase(it);
                return true;
            }
        }
        return false;
    }

    // A new array (array new) of the account's records in list order, owned
    // by the caller; nothing is allocated for an empty list. A null out, or
    // one that already points at an array, is refused.
    int GetItemList(std::uint64_t account, T** out) {
        if (!out || *out) {
            OM_WARN();
            return 0;
        }
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        if (it == m_accounts.end()) return 0;
        return qv_data::HandOut(it->second, out);
    }

    int GetItemCount(std::uint64_t account) {
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        return it == m_accounts.end() ? 0 : static_cast<int>(it->second.size());
    }

    // Visits every account in ascending id with a copy of its list, under the
    // lock, so a visitor sees every list as it stood at one moment.
    template <class Visit>
    void ForEachAccount(Visit&& visit) {
        OMCriticalSectionAutoEL guard(m_lock);
        for (const auto& [account, list] : m_accounts) {
            const List copy = list;
            visit(account, copy);
        }
    }

    // Copies the first record, going through the accounts in ascending id
    // and each list from the front, for which match(record) holds.
    template <class Match>
    bool FindFirst(Match&& match, T* out) {
        OMCriticalSectionAutoEL guard(m_lock);
        for (const auto& entry : m_accounts) {
            for (const T& item : entry.second) {
                if (match(item)) {
                    *out = item;
                    return true;
                }
            }
        }
        return false;
    }

    // Runs fn(list) on the account's list under the lock; an account without
    // an entry is skipped and fn is not called.
    template <class Fn>
    void WithList(std::uint64_t account, Fn&& fn) {
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        if (it != m_accounts.end()) fn(it->second);
    }

    void Clear() override {
        OMCriticalSectionAutoEL guard(m_lock);
        m_accounts.clear();
    }

    // The entry stays, with an empty list; an unknown account is ignored.
    void ClearAccData(std::uint64_t account) override {
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        if (it != m_accounts.end()) it->second.clear();
    }

private:
    const T* Find(std::uint64_t account, std::uint64_t key) const {
        auto acc = m_accounts.find(account);
        if (acc == m_accounts.end()) return nullptr;
        for (const T& item : acc->second)
            if (QVTrdItemKey<T>::Key(item) == key) return &item;
        return nullptr;
    }

    std::map<std::uint64_t, List> m_accounts;
};

// Keyed records compare by key unless a store says otherwise.
template <class T>
struct QVTrdItemKeyByField {
    static bool Same(const T& stored, const T& incoming) {
        return QVTrdItemKey<T>::Key(stored) == QVTrdItemKey<T>::Key(incoming);
    }
};
