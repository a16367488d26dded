#include <Tallyhouse/IQVData_Trd_AccList.h>

#include "QVData_Log.h"
#include "Trade/Comm/LoginResultJson.h"
#include "Trade/Comm/TrdStoreSupport.h"

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

using namespace qv_trade;

namespace {

using OM::SecureWipe;

// Market filter of the list getters: a set holding 0 passes everything.
bool Passes(const std::set<QV_AccMarket>& markets, std::int32_t market) {
    return markets.count(QV_AccMarket_None) || markets.count(static_cast<QV_AccMarket>(market));
}

template <class T>
int CopyByMarket(QVData_Trd_AccListDataBase<T>& lists, std::uint64_t userId, const std::set<QV_AccMarket>& markets,
                 T** out, std::int32_t T::*marketField) {
    if (!out || *out || markets.empty()) {
        OM_WARN();
        return 0;
    }
    std::list<T> passing;
    lists.WithList(userId, [&](const std::list<T>& list) {
        for (const T& item : list)
            if (Passes(markets, item.*marketField)) passing.push_back(item);
    });
    return qv_data::HandOut(passing, out);
}

}  // namespace

class QVData_Trd_AccList {
public:
    ~QVData_Trd_AccList() { Clear(); }

    // Logout: the next user must not find the last one's unlocked accounts
    // or partner login token, so lock states and login results go too.
    void Clear() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_accLists.Clear();
        for (auto& entry : m_ciphers) SecureWipe(entry.second);
        m_ciphers.clear();
        m_lockStates.clear();
        for (auto& entry : m_pingAn) SecureWipe(entry.second.loginToken);
        m_pingAn.clear();
    }

    // The one store lock guards every map, the two lists included.
    OMCriticalSection m_lock;
    QVData_Trd_AccListDataBase<Qdt_Trd_AccItem> m_accLists{&m_lock};       // by user id
    std::map<std::uint64_t, std::string> m_ciphers;                        // by account id
    std::map<std::uint64_t, bool> m_lockStates;                            // by account id
    std::map<std::uint64_t, Qdt_Trd_LoginRetInfo_PingAn> m_pingAn;         // by account id
    QVData_Trd_AccListDataBase<Qdt_Trd_FundAccItem> m_fundLists{&m_lock};  // by user id

    // Copied straight into the stored (wiped) string: no temporary copy of
    // the cipher is made, so none is left behind.
    void SetCipher(std::uint64_t accountId, const char* data, std::size_t len) {
        OMCriticalSectionAutoEL guard(&m_lock);
        std::string& stored = m_ciphers[accountId];
        SecureWipe(stored);
        if (data && len > 0) stored.assign(data, len);
    }

    // The old token is wiped before its buffer is reused or freed.
    Qdt_Trd_LoginRetInfo_PingAn& LoginResultSlot(std::uint64_t accountId) {
        Qdt_Trd_LoginRetInfo_PingAn& slot = m_pingAn[accountId];
        SecureWipe(slot.loginToken);
        return slot;
    }

    // Empty when the account has no cipher.
    bool CopyCipher(std::uint64_t accountId, char* buf, int* len) {
        *len = 0;
        OMCriticalSectionAutoEL guard(&m_lock);
        auto it = m_ciphers.find(accountId);
        if (it == m_ciphers.end() || it->second.size() > IQVData_Trd_AccList::kCipherBufLen) return false;
        std::memcpy(buf, it->second.data(), it->second.size());
        *len = static_cast<int>(it->second.size());
        return true;
    }

    bool FindAccount(std::uint64_t accountId, Qdt_Trd_AccItem* out) {
        *out = Qdt_Trd_AccItem{};
        return m_accLists.FindFirst([&](const Qdt_Trd_AccItem& item) { return item.accountId == accountId; }, out);
    }
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Trd_AccList, QVData_Trd_AccList)

void IQVData_Trd_AccList::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Clear();
}

void IQVData_Trd_AccList::SetAccList(std::uint64_t userId, const std::list<Qdt_Trd_AccItem>& list) {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->m_accLists.SetItemList(userId, list);
}

int IQVData_Trd_AccList::GetAccList(std::uint64_t userId, QV_AccMarket market, Qdt_Trd_AccItem** out) {
    return GetAccList(userId, std::set<QV_AccMarket>{market}, out);
}

int IQVData_Trd_AccList::GetAccList(std::uint64_t userId, const std::set<QV_AccMarket>& markets,
                                    Qdt_Trd_AccItem** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return CopyByMarket(ms_pImpl->m_accLists, userId, markets, out, &Qdt_Trd_AccItem::tradeMarket);
}

bool IQVData_Trd_AccList::GetAccItem(std::uint64_t accountId, Qdt_Trd_AccItem* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    return ms_pImpl->FindAccount(accountId, out);
}

QV_AccMarket IQVData_Trd_AccList::GetAccTradeMktType(std::uint64_t accountId) {
    Qdt_Trd_AccItem item;
    return GetAccItem(accountId, &item) ? static_cast<QV_AccMarket>(item.tradeMarket) : QV_AccMarket_None;
}

QV_BrokerID IQVData_Trd_AccList::GetAccBrokerID(std::uint64_t accountId) {
    Qdt_Trd_AccItem item;
    return GetAccItem(accountId, &item) ? item.brokerId : 0;
}

std::uint64_t IQVData_Trd_AccList::GetAccUserID(std::uint64_t accountId) {
    Qdt_Trd_AccItem item;
    return GetAccItem(accountId, &item) ? item.ownerUserId : 0;
}

void IQVData_Trd_AccList::SetFundAccList(std::uint64_t userId, const std::list<Qdt_Trd_FundAccItem>& list) {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->m_fundLists.SetItemList(userId, list);
}

int IQVData_Trd_AccList::GetFundAccList(std::uint64_t userId, QV_AccMarket market, Qdt_Trd_FundAccItem** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return CopyByMarket(ms_pImpl->m_fundLists, userId, std::set<QV_AccMarket>{market}, out,
                        &Qdt_Trd_FundAccItem::market);
}

bool IQVData_Trd_AccList::GetFundAccItem(std::uint64_t fundAccountId, Qdt_Trd_FundAccItem* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    *out = Qdt_Trd_FundAccItem{};
    const bool found = ms_pImpl->m_fundLists.FindFirst(
        [&](const Qdt_Trd_FundAccItem& item) { return item.fundAccountId == fundAccountId; }, out);
    if (!found) OM_WARN();
    return found;
}

void IQVData_Trd_AccList::SetAccTrdLockState(std::uint64_t accountId, bool locked) {
    QV_DATA_REQUIRE_IMPL();
    QV_DATA_REQUIRE_OUT(accountId, );
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    if (locked) ms_pImpl->SetCipher(accountId, nullptr, 0);
    ms_pImpl->m_lockStates[accountId] = locked;
}

bool IQVData_Trd_AccList::GetAccTrdLockState(std::uint64_t accountId) {
    QV_DATA_REQUIRE_IMPL(true);
    if (accountId == 0) return true;
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    auto it = ms_pImpl->m_lockStates.find(accountId);
    return it == ms_pImpl->m_lockStates.end() || it->second;
}

void IQVData_Trd_AccList::SetAccCipher(std::uint64_t accountId, const char* data, int len) {
    qv_data::WriteLog(1, QV_LogLevel_Warning, "Trade", nullptr, 0,
                      "Call_QVData_Trd_AccList_SetAccCipher nAccID=" + std::to_string(accountId) +
                          " pData.empty=" + ((!data || data[0] == 0) ? "1" : "0") +
                          " DataLen=" + std::to_string(len));
    QV_DATA_REQUIRE_IMPL();
    QV_DATA_REQUIRE_OUT(accountId, );
    ms_pImpl->SetCipher(accountId, data, len > 0 ? static_cast<std::size_t>(len) : 0);
}

int IQVData_Trd_AccList::GetAccCipher(std::uint64_t accountId, char* buf) {
    QV_DATA_REQUIRE_IMPL(0);
    if (accountId == 0 || !buf) {
        OM_WARN();
        return 0;
    }
    std::memset(buf, 0, kCipherBufLen);
    int len = 0;
    ms_pImpl->CopyCipher(accountId, buf, &len);
    return len;
}

bool IQVData_Trd_AccList::GetAccCipherBase64(std::uint64_t accountId, char* out) {
    QV_DATA_REQUIRE_IMPL(false);
    if (accountId == 0 || !out) {
        OM_WARN();
        return false;
    }
    std::memset(out, 0, kCipherBufLen);
    char cipher[kCipherBufLen] = {};
    int len = 0;
    ms_pImpl->CopyCipher(accountId, cipher, &len);
    const bool ok = len > 0 && OM::Base64_Encode(cipher, len, out, kCipherBufLen) > 0;
    SecureWipe(cipher, sizeof cipher);
    return ok;
}

void IQVData_Trd_AccList::SetLoginRetInfoPingAn(std::uint64_t accountId, const Qdt_Trd_LoginRetInfo_PingAn& info) {
    std::string text = LoginResultToJson(info);
    {
        OMLParam param(static_cast<std::int64_t>(accountId), 0, static_cast<std::int64_t>(text.size()), 0, 0);
        param.MarkSecret();
        param.SetExData(text.data(), static_cast<int>(text.size()));
        Forward(QV_IPCSetDataModule_TrdAccList, param);
    }
    SecureWipe(text);

    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->LoginResultSlot(accountId) = info;
}

bool IQVData_Trd_AccList::GetLoginRetInfoPingAn(std::uint64_t accountId, Qdt_Trd_LoginRetInfo_PingAn* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    auto it = ms_pImpl->m_pingAn.find(accountId);
    if (it == ms_pImpl->m_pingAn.end()) return false;
    *out = it->second;
    return true;
}

bool IQVData_Trd_AccList::OnIPCSetData(const OMLParam& param) { return OnIPCSetData_SetLoginRetInfoPingAn(param); }

bool IQVData_Trd_AccList::OnIPCSetData_SetLoginRetInfoPingAn(const OMLParam& param) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(param.P1, false);
    // The text travels without a terminating zero: read it by its length.
    int len = 0;
    const char* text = param.GetExData(&len);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const auto account = static_cast<std::uint64_t>(param.P1);
    const bool known = ms_pImpl->m_pingAn.count(account) > 0;
    Qdt_Trd_LoginRetInfo_PingAn& slot = ms_pImpl->m_pingAn[account];
    if (!text || len <= 0 || !LoginResultFromJson(text, static_cast<std::size_t>(len), &slot)) {
        if (!known) ms_pImpl->m_pingAn.erase(account);
        OM_WARN();
        OM_WARN();
        return false;
    }
    return true;
}
