#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_K7R_Ex.h>
#include <Ledgerbank/LedgerbankGroupSync.h>
#include <Logbook/Logbook.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "LedgerbankFacade.h"

namespace {

constexpr unsigned kMessage = 53;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::uint32_t kFirst = 1;
constexpr std::uint32_t kLater = 2;
constexpr std::uint32_t kLast = 4;

std::atomic<std::int32_t> g_cookie{1};

std::mutex g_applyLock;
std::function<bool(QV_IPCSetDataModule, const OMLParam&)> g_apply;

std::int32_t NextCookie() {
    std::int32_t last = g_cookie.load();
    std::int32_t next = 0;
    do {
        next = last == 0x7FFFFFFF ? 1 : last + 1;
    } while (!g_cookie.compare_exchange_weak(last, next));
    return next;
}

void PutLE32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetLE32(const char* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return v;
}

// The account-list change carries the partner login token.
bool Secret(QV_IPCSetDataModule module) {
    return module == QV_IPCSetDataModule_TrdAccList;
}

void Forget(std::string& data, bool secret) {
    if (secret)
        OM::SecureWipe(data);
    else
        std::string().swap(data);
}

// The data center's forwarding callback: one change as fragments of message 53.
bool ForwardChange(const QV_IPCSetDataModule& module, const OMLParam& change,
                   std::uint64_t target) {
    int length = 0;
    const char* data = change.GetExData(&length);
    const bool hasData = data && length >= 1;
    const std::size_t total = hasData ? static_cast<std::size_t>(length) : 0;
    const auto cookie = static_cast<std::uint32_t>(NextCookie());
    const bool secret = change.IsSecret() || Secret(module);
    auto& group = ledgerbank::CurrentGroupSync();
    std::size_t offset = 0;
    bool first = true;
    do {
        const std::size_t n =
            std::min(total - offset, static_cast<std::size_t>(IData_K7R_Ex::kFragmentBytes));
        ledgerbank::GroupMessage fragment;
        fragment.id = kMessage;
        fragment.p[0] = static_cast<std::uint64_t>(change.P1);
        fragment.p[1] = static_cast<std::uint64_t>(change.P2);
        fragment.p[2] = static_cast<std::uint64_t>(change.P3);
        fragment.p[3] = static_cast<std::uint64_t>(change.P4);
        fragment.p[4] = static_cast<std::uint64_t>(change.P5);
        if (hasData) {
            fragment.hasExData = true;
            fragment.exData.assign(data + offset, n);
        }
        std::uint32_t flags = first ? kFirst : kLater;
        if (offset + n == total) flags |= kLast;
        fragment.hasExParam = true;
        fragment.exParam.resize(kHeaderBytes);
        PutLE32(&fragment.exParam[0], static_cast<std::uint32_t>(module));
        PutLE32(&fragment.exParam[4], cookie);
        PutLE32(&fragment.exParam[8], flags);
        group.Post(fragment, static_cast<std::uint32_t>(target));
        Forget(fragment.exData, secret);
        offset += n;
        first = false;
    } while (offset < total);
    return true;
}

void RegisterForwarding() {
    // Once per process: the callback keeps no state of the store, and the
    // data center reports every replacement of its callback.
    static const bool registered = ITallyhouse::RegisterCallBack_IPCSetData(&ForwardChange);
    (void)registered;
}

}  // namespace

class Data_K7R_Ex {
public:
    Data_K7R_Ex();
    virtual ~Data_K7R_Ex();

    bool OnTabIPC_MT2OTradeData(const ledgerbank::GroupMessage& body);

    struct Pending {
        std::string data;
        bool secret = false;
    };
    using Key = std::pair<std::uint32_t, std::uint32_t>;  // (cookie, sender process)

    OMCriticalSection lock;
    std::map<Key, Pending> transfers;

private:
    void DropDeparted();
};

Data_K7R_Ex::Data_K7R_Ex() {
    RegisterForwarding();
    ledgerbank::CurrentGroupSync().Bind(
        kMessage,
        [this](const ledgerbank::GroupMessage& body) { return OnTabIPC_MT2OTradeData(body); },
        this);
}

Data_K7R_Ex::~Data_K7R_Ex() {
    ledgerbank::CurrentGroupSync().UnBind(this);
    for (auto& [key, pending] : transfers) Forget(pending.data, pending.secret);
}

void Data_K7R_Ex::DropDeparted() {
    auto& group = ledgerbank::CurrentGroupSync();
    for (auto it = transfers.begin(); it != transfers.end();) {
        if (group.IsPeerRunning(it->first.second)) {
            ++it;
            continue;
        }
        // Its sender left the group: the rest will never come.
        Forget(it->second.data, it->second.secret);
        it = transfers.erase(it);
    }
}

bool Data_K7R_Ex::OnTabIPC_MT2OTradeData(const ledgerbank::GroupMessage& body) {
    OMLParam param(static_cast<std::int64_t>(body.p[0]), static_cast<std::int64_t>(body.p[1]),
                   static_cast<std::int64_t>(body.p[2]), static_cast<std::int64_t>(body.p[3]),
                   static_cast<std::int64_t>(body.p[4]));
    if (!body.hasExParam || body.exParam.size() != kHeaderBytes) {
        OM_WARN();
        return false;
    }
    const auto module = static_cast<QV_IPCSetDataModule>(GetLE32(&body.exParam[0]));
    const std::uint32_t cookie = GetLE32(&body.exParam[4]);
    const std::uint32_t flags = GetLE32(&body.exParam[8]);
    if (!(flags & (kFirst | kLater))) {
        OM_WARN();  // neither the start nor a later part of any transfer
        return false;
    }
    const bool last = (flags & kLast) != 0;
    const bool secret = Secret(module);
    if (secret) param.MarkSecret();
    const Key key{cookie, body.wParam};
    const bool hasData = body.hasExData && !body.exData.empty();
    {
        CAutoOMCriticalSection guard(&lock);
        DropDeparted();
        auto start = [&] {
            if (hasData) param.SetExData(body.exData.data(), static_cast<int>(body.exData.size()));
            if (!last) transfers[key] = Pending{hasData ? body.exData : std::string(), secret};
        };
        auto found = transfers.find(key);
        if (flags & kFirst) {
            if (found != transfers.end()) {
                OM_WARN();  // a new start drops the unfinished one
                Forget(found->second.data, found->second.secret);
                transfers.erase(found);
            }
            start();
        } else if (found == transfers.end()) {
            OM_WARN();  // a later fragment without its start begins anew
            start();
        } else {
            Pending& pending = found->second;
            if (pending.data.empty()) OM_WARN();
            if (!body.hasExData) OM_WARN();
            pending.data.append(body.exData);
            if (!pending.data.empty())
                param.SetExData(pending.data.data(), static_cast<int>(pending.data.size()));
            if (last) {
                Forget(pending.data, pending.secret);
                transfers.erase(found);
            }
        }
    }
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "MAIN", "Data_K7R_Ex", "Data_K7R_Ex::OnTabIPC_MT2OTradeData", __LINE__)
            << "Data_K7R_Ex::OnTabIPC_MT2OTradeData p1=" << param.P1 << " p2=" << param.P2
            << " p3=" << param.P3 << " p4=" << param.P4 << " p5=" << param.P5
            << " nDataLen=" << static_cast<unsigned long long>(body.exData.size())
            << " nProcessID=" << body.wParam << " nCookie=" << cookie
            << " enIPCSetDataModule=" << static_cast<int>(module) << " nTradeDataPeriod=" << flags;
    if (last) {
        std::function<bool(QV_IPCSetDataModule, const OMLParam&)> apply;
        {
            std::lock_guard guard(g_applyLock);
            apply = g_apply;
        }
        if (apply)
            apply(module, param);
        else
            ITallyhouse::OnIPCSetData(module, param);
    }
    return true;
}

LB_FACADE_LIFECYCLE(IData_K7R_Ex, Data_K7R_Ex)

IData_K7R_Ex::~IData_K7R_Ex() = default;

void IData_K7R_Ex::Clear() {
    if (!ms_pImpl.Exists()) Init();
}

QV_AccMarket IData_K7R_Ex::TradeMarketType2QVAccMarket(TradeMarketType market) {
    switch (market) {
        case TradeMarket_HK:
            return QV_AccMarket_HK;
        case TradeMarket_US:
            return QV_AccMarket_US;
        case TradeMarket_A:
            return QV_AccMarket_CN;
        case TradeMarket_AConnect:
            return QV_AccMarket_HKCC;
        default:
            return QV_AccMarket_None;
    }
}

void IData_K7R_Ex::SetLastCookieForTesting(std::int32_t cookie) {
    g_cookie = cookie;
}

void IData_K7R_Ex::SetApplyForTesting(
    std::function<bool(QV_IPCSetDataModule, const OMLParam&)> apply) {
    std::lock_guard guard(g_applyLock);
    g_apply = std::move(apply);
}
