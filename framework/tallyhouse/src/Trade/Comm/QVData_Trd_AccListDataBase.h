// One list of fixed-size records per trading account, under one lock: the
// shape shared by the positions, deals, orders, bank-transfer and securities
// account stores. Lists keep the order in which records were stored. Keyed
// records are also indexed by key, so finding, replacing and removing one
// costs the same for a list of ten and of ten thousand; "the first record
// with that key" still means the first in list order.
#pragma once

#include "QVData_Facade.h"

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <iterator>
#include <map>
#include <type_traits>
#include <unordered_map>

// How a store finds "the same" record. Stores that look records up by key
// specialise it with Key() and Same(); records without a key use neither
// SetItem nor GetItem.
template <class T>
struct QVTrdItemKey {};

template <class T>
struct QVTrdItemKeyByField;

template <class T>
concept KeyedRecord = requires(const T& item) { QVTrdItemKey<T>::Key(item); };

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
            Entry& entry = m_accounts[account];
            entry.list = items;
            Reindex(entry);
            return true;
        }
        if (&it->second.list != &items) {
            it->second.list = items;
            Reindex(it->second);
        }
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
        Entry& entry = m_accounts[account];
        const auto match = FindSame(entry, item);
        if (match != entry.list.end()) {
            const std::uint64_t oldKey = QVTrdItemKey<T>::Key(*match);
            *match = item;
            const std::uint64_t newKey = QVTrdItemKey<T>::Key(item);
            if (oldKey != newKey) {
                RescanKey(entry, oldKey);
                RescanKey(entry, newKey);
            }
            *isNew = false;
            return;
        }
        entry.list.push_back(item);
        IndexAppended(entry, std::prev(entry.list.end()));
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
        Entry& entry = acc->second;
        auto slot = entry.index.find(key);
        if (slot == entry.index.end()) return false;
        const auto next = entry.list.erase(slot->second.first);
        if (--slot->second.count == 0) {
            entry.index.erase(slot);
        } else {
            // A later twin becomes the first; it can only lie behind the one
            // just removed.
            auto it = next;
            while (QVTrdItemKey<T>::Key(*it) != key) ++it;
            slot->second.first = it;
        }
        return true;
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
        return qv_data::HandOut(it->second.list, out);
    }

    int GetItemCount(std::uint64_t account) {
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        return it == m_accounts.end() ? 0 : static_cast<int>(it->second.list.size());
    }

    // Visits every account in ascending id with a copy of its list, under the
    // lock, so a visitor sees every list as it stood at one moment.
    template <class Visit>
    void ForEachAccount(Visit&& visit) {
        OMCriticalSectionAutoEL guard(m_lock);
        for (const auto& [account, entry] : m_accounts) {
            const List copy = entry.list;
            visit(account, copy);
        }
    }

    // Copies the first record, going through the accounts in ascending id
    // and each list from the front, for which match(record) holds.
    template <class Match>
    bool FindFirst(Match&& match, T* out) {
        OMCriticalSectionAutoEL guard(m_lock);
        for (const auto& entry : m_accounts) {
            for (const T& item : entry.second.list) {
                if (match(item)) {
                    *out = item;
                    return true;
                }
            }
        }
        return false;
    }

    // Runs fn(list) on the account's list under the lock; an account without
    // an entry is skipped and fn is not called. The list is read-only: every
    // change goes through the setters, which keep the key index in step.
    template <class Fn>
    void WithList(std::uint64_t account, Fn&& fn) {
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        if (it != m_accounts.end()) fn(static_cast<const List&>(it->second.list));
    }

    void Clear() override {
        OMCriticalSectionAutoEL guard(m_lock);
        m_accounts.clear();
    }

    // The entry stays, with an empty list; an unknown account is ignored.
    void ClearAccData(std::uint64_t account) override {
        OMCriticalSectionAutoEL guard(m_lock);
        auto it = m_accounts.find(account);
        if (it != m_accounts.end()) {
            it->second.list.clear();
            it->second.index.clear();
        }
    }

private:
    using Iter = typename List::iterator;

    // The first record with a key, in list order, and how many records share
    // it. Twins are rare (a replaced list may repeat an id), so only removing
    // or re-keying one of them walks the list.
    struct Slot {
        Iter first;
        std::size_t count = 0;
    };

    struct Entry {
        List list;
        std::unordered_map<std::uint64_t, Slot> index;  // empty for records without a key
    };

    static void IndexAppended(Entry& entry, Iter it) {
        if constexpr (KeyedRecord<T>) {
            auto [slot, inserted] = entry.index.try_emplace(QVTrdItemKey<T>::Key(*it), Slot{it, 0});
            ++slot->second.count;
        }
    }

    static void Reindex(Entry& entry) {
        entry.index.clear();
        if constexpr (KeyedRecord<T>) {
            entry.index.reserve(entry.list.size());
            for (auto it = entry.list.begin(); it != entry.list.end(); ++it) IndexAppended(entry, it);
        }
    }

    // Rebuilds one key's slot from the list.
    static void RescanKey(Entry& entry, std::uint64_t key) {
        Slot slot;
        for (auto it = entry.list.begin(); it != entry.list.end(); ++it) {
            if (QVTrdItemKey<T>::Key(*it) != key) continue;
            if (slot.count++ == 0) slot.first = it;
        }
        if (slot.count == 0)
            entry.index.erase(key);
        else
            entry.index[key] = slot;
    }

    // The first stored record that is "the same" as item. Where sameness is
    // the key itself the index answers; otherwise the list is walked.
    static Iter FindSame(Entry& entry, const T& item) {
        if constexpr (std::is_base_of_v<QVTrdItemKeyByField<T>, QVTrdItemKey<T>>) {
            auto slot = entry.index.find(QVTrdItemKey<T>::Key(item));
            return slot == entry.index.end() ? entry.list.end() : slot->second.first;
        } else {
            for (auto it = entry.list.begin(); it != entry.list.end(); ++it)
                if (QVTrdItemKey<T>::Same(*it, item)) return it;
            return entry.list.end();
        }
    }

    const T* Find(std::uint64_t account, std::uint64_t key) const {
        auto acc = m_accounts.find(account);
        if (acc == m_accounts.end()) return nullptr;
        auto slot = acc->second.index.find(key);
        return slot == acc->second.index.end() ? nullptr : &*slot->second.first;
    }

    std::map<std::uint64_t, Entry> m_accounts;
};

// Keyed records compare by key unless a store says otherwise.
template <class T>
struct QVTrdItemKeyByField {
    static bool Same(const T& stored, const T& incoming) {
        return QVTrdItemKey<T>::Key(stored) == QVTrdItemKey<T>::Key(incoming);
    }
};
