#include <Dealhouse/IQVBusiness_Quote_Subscribe.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Protoforge/IQVProto_Quote_Subscribe.h>

#include <map>

namespace {
using Records = std::map<std::uint64_t, Qdt_SecuritySubscribe>;  // by security id
}  // namespace

class QVBusiness_Quote_Subscribe {
public:
    void Clear() {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_owners.clear();
    }

    void Add(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Records records = m_owners[nOwner];
        for (int i = 0; i < nCount; ++i) {
            const Qdt_SecuritySubscribe& given = pRecords[i];
            const auto it = records.find(given.nSecID);
            if (it == records.end()) {
                records.emplace(given.nSecID, given);
                continue;
            }
            for (const auto& item : given.items)
                if (!it->second.items.insert(item).second) OM_WARN();
        }
        m_owners[nOwner] = std::move(records);
        SendMerged();
    }

    void Remove(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto owner = m_owners.find(nOwner);
        if (owner == m_owners.end()) return;
        Records records = owner->second;
        bool bRemoved = false;
        for (int i = 0; i < nCount; ++i) {
            const auto it = records.find(pRecords[i].nSecID);
            if (it == records.end()) continue;
            for (const auto& item : pRecords[i].items) {
                if (it->second.items.erase(item))
                    bRemoved = true;
                else
                    OM_WARN();
            }
            if (it->second.items.empty()) records.erase(it);
        }
        if (!bRemoved) return;
        if (records.empty())
            m_owners.erase(owner);
        else
            owner->second = std::move(records);
        SendMerged();
    }

    void Replace(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner, bool bDropOthers) {
        OMCriticalSectionAutoEL lock(&m_lock);
        if (bDropOthers) m_owners.clear();
        Records records;
        for (int i = 0; i < nCount; ++i)
            if (!records.emplace(pRecords[i].nSecID, pRecords[i]).second) OM_WARN();
        m_owners[nOwner] = std::move(records);
        SendMerged();
    }

    void RemoveAll(std::uint64_t nOwner) {
        OMCriticalSectionAutoEL lock(&m_lock);
        if (nOwner == 0) {
            m_owners.clear();
        } else if (!m_owners.erase(nOwner)) {
            OM_WARN();
            return;
        }
        SendMerged();
    }

    void ResubscribeAll() {
        OMCriticalSectionAutoEL lock(&m_lock);
        SendMerged();
    }

    std::vector<Qdt_SecuritySubscribe> Merged() {
        OMCriticalSectionAutoEL lock(&m_lock);
        return MergeLocked();
    }

private:
    // Owners in key order: the first record met for a security gives its market.
    std::vector<Qdt_SecuritySubscribe> MergeLocked() const {
        Records merged;
        for (const auto& [nOwner, records] : m_owners)
            for (const auto& [nSecID, record] : records) {
                const auto [it, bNew] = merged.emplace(nSecID, record);
                if (!bNew) it->second.items.insert(record.items.begin(), record.items.end());
            }
        std::vector<Qdt_SecuritySubscribe> out;
        out.reserve(merged.size());
        for (auto& [nSecID, record] : merged) out.push_back(std::move(record));
        return out;
    }

    // Under m_lock: the send too, so two merges never overtake each other.
    void SendMerged() {
        const std::vector<Qdt_SecuritySubscribe> merged = MergeLocked();
        if (merged.empty())
            IQVProto_Quote_Subscribe::Subscribe(nullptr, 0);
        else
            IQVProto_Quote_Subscribe::Subscribe(merged.data(), static_cast<int>(merged.size()));
    }

    OMCriticalSection m_lock;
    std::map<std::uint64_t, Records> m_owners;  // under m_lock; no owner without records, none keyed 0
};

QVBusiness_Quote_Subscribe* IQVBusiness_Quote_Subscribe::ms_pImpl = nullptr;

void IQVBusiness_Quote_Subscribe::Init() {
    if (!ms_pImpl) ms_pImpl = new QVBusiness_Quote_Subscribe();
}

void IQVBusiness_Quote_Subscribe::UnInit() {
    QVBusiness_Quote_Subscribe* p = ms_pImpl;
    ms_pImpl = nullptr;
    delete p;
}

bool IQVBusiness_Quote_Subscribe::IsInited() {
    return ms_pImpl != nullptr;
}

#define QV_SUBSET_IMPL_OR(result) \
    if (!ms_pImpl) {              \
        OM_WARN();                \
        return result;            \
    }

namespace {
bool ArgsOK(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner) {
    if (nOwner == 0 || nCount < 1 || !pRecords) {
        OM_WARN();
        return false;
    }
    return true;
}
}  // namespace

void IQVBusiness_Quote_Subscribe::Clear() {
    QV_SUBSET_IMPL_OR();
    ms_pImpl->Clear();
}

void IQVBusiness_Quote_Subscribe::Add(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner) {
    QV_SUBSET_IMPL_OR();
    if (ArgsOK(pRecords, nCount, nOwner)) ms_pImpl->Add(pRecords, nCount, nOwner);
}

void IQVBusiness_Quote_Subscribe::Add(const Qdt_SecuritySubscribe& record, std::uint64_t nOwner) {
    Add(&record, 1, nOwner);
}

void IQVBusiness_Quote_Subscribe::Remove(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner) {
    QV_SUBSET_IMPL_OR();
    if (ArgsOK(pRecords, nCount, nOwner)) ms_pImpl->Remove(pRecords, nCount, nOwner);
}

void IQVBusiness_Quote_Subscribe::Remove(const Qdt_SecuritySubscribe& record, std::uint64_t nOwner) {
    Remove(&record, 1, nOwner);
}

void IQVBusiness_Quote_Subscribe::Replace(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner,
                                          bool bDropOthers) {
    QV_SUBSET_IMPL_OR();
    if (ArgsOK(pRecords, nCount, nOwner)) ms_pImpl->Replace(pRecords, nCount, nOwner, bDropOthers);
}

void IQVBusiness_Quote_Subscribe::Replace(const Qdt_SecuritySubscribe& record, std::uint64_t nOwner,
                                          bool bDropOthers) {
    Replace(&record, 1, nOwner, bDropOthers);
}

void IQVBusiness_Quote_Subscribe::RemoveAll(std::uint64_t nOwner) {
    QV_SUBSET_IMPL_OR();
    ms_pImpl->RemoveAll(nOwner);
}

void IQVBusiness_Quote_Subscribe::ResubscribeAll() {
    QV_SUBSET_IMPL_OR();
    ms_pImpl->ResubscribeAll();
}

std::vector<Qdt_SecuritySubscribe> IQVBusiness_Quote_Subscribe::MergedForTesting() {
    QV_SUBSET_IMPL_OR({});
    return ms_pImpl->Merged();
}
