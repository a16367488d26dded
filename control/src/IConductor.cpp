#include <Conductor/IConductor.h>

#include <Bedrock/OMWarn.h>
#include <Logbook/Logbook.h>
#include <Protoforge/IProtoforge.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>

#include <atomic>
#include <map>

#include "CC_ConductorTableInternal.h"

namespace {

// Main thread only, as the callers are; no lock.
std::map<std::uint32_t, std::uint64_t>& DataConnMap() {
    static auto* map = new std::map<std::uint32_t, std::uint64_t>;  // never destroyed
    return *map;
}
std::map<std::uint32_t, std::uint64_t>& TradeConnMap() {
    static auto* map = new std::map<std::uint32_t, std::uint64_t>;  // never destroyed
    return *map;
}

void AddPair(std::map<std::uint32_t, std::uint64_t>& map, std::uint32_t cookie,
             std::uint64_t accId) {
    if (cookie == 0) return;
    if (!map.emplace(cookie, accId).second) OM_WARN();
}

std::uint64_t TakePair(std::map<std::uint32_t, std::uint64_t>& map, std::uint32_t cookie) {
    const auto found = map.find(cookie);
    if (found == map.end()) {
        OM_WARN();
        return 0;
    }
    const std::uint64_t accId = found->second;
    map.erase(found);
    if (accId == 0) OM_WARN();
    return accId;
}

void RunPlaces(std::span<cc_table::StepPlace> places) {
    for (const cc_table::StepPlace& step : places)
        if (step.fn) step.fn();
}

template <class Facade>
void Register(const cc_table::BindPlace& row) {
    switch (row.kind) {
    case cc_table::Kind::Answer:
        Facade::AddCallBack_Answer(row.cmd, row.handler.answer);
        break;
    case cc_table::Kind::BinAnswer:
        // The quote connection takes no binary bindings.
        if constexpr (requires { Facade::AddCallBack_Bin_Answer(row.cmd, row.handler.binAnswer); })
            Facade::AddCallBack_Bin_Answer(row.cmd, row.handler.binAnswer);
        else
            OM_WARN();
        break;
    case cc_table::Kind::Push:
        Facade::AddCallBack_Push(row.cmd, row.handler.push);
        break;
    case cc_table::Kind::BinPush:
        if constexpr (requires { Facade::AddCallBack_Bin_Push(row.cmd, row.handler.binPush); })
            Facade::AddCallBack_Bin_Push(row.cmd, row.handler.binPush);
        else
            OM_WARN();
        break;
    }
}

// Framework events the protocol center raises go to the whole main/tab group.
void ForwardEvent(unsigned eventId, unsigned value, const OMLParam& param, bool async) {
    ITabIPCMsgDispatch::NotifyEventideent(eventId, value, param, async);
}

class CC_K7R_Ex {
public:
    CC_K7R_Ex() {
        IProtoforge::SetMain(ITabIPCMgr::IsMain());
        // The callback stays with the protocol center after UnInit; a second
        // registration would only replace it with itself (and a failed check).
        static std::atomic<bool> registered{false};
        if (!registered.exchange(true)) IProtoforge::RegisterCallBack_NotifyEventideent(&ForwardEvent);
    }
    virtual ~CC_K7R_Ex() = default;
};

CC_K7R_Ex* g_pK7R = nullptr;  // main thread only

}  // namespace

IConductor::~IConductor() = default;

void IConductor::Init() {
    if (Logbook::IsLevelEnable(2))
        Logbook(2, "MAIN", "IConductor", "IConductor::Init", __LINE__) << "IConductor::Init - 1";
    RunPlaces(cc_table::StartPlaces());
}

void IConductor::UnInit() { RunPlaces(cc_table::StopPlaces()); }

void IConductor::ClearCSQuoteReqOnClose() { RunPlaces(cc_table::ClearOnClosePlaces()); }

void IConductor::InitNetCallBackImpl() {
    // A refused registration (its connection facade not there yet) is left
    // to the next call, at the next login.
    for (const cc_table::BindPlace& row : cc_table::BindPlaces()) {
        if (row.handler.Empty()) continue;
        switch (row.conn) {
        case cc_table::Conn::Login:
            Register<ICS_LoginProtocolInterface>(row);
            break;
        case cc_table::Conn::Trade:
            Register<ICS_TradeProtocolInterface>(row);
            break;
        case cc_table::Conn::Quote:
            Register<ICS_QuoteProtocolInterface>(row);
            break;
        }
    }
}

void IConductor::AddCookieAccIDPair_DataConn(std::uint32_t cookie, std::uint64_t accId) {
    AddPair(DataConnMap(), cookie, accId);
}
void IConductor::AddCookieAccIDPair_TradeConn(std::uint32_t cookie, std::uint64_t accId) {
    AddPair(TradeConnMap(), cookie, accId);
}
std::uint64_t IConductor::GetAccIDByCookie_DataConn(std::uint32_t cookie) {
    return TakePair(DataConnMap(), cookie);
}
std::uint64_t IConductor::GetAccIDByCookie_TradeConn(std::uint32_t cookie) {
    return TakePair(TradeConnMap(), cookie);
}
void IConductor::ClearCookieAccIDMap() {
    TradeConnMap().clear();
    DataConnMap().clear();
}

void ICC_K7R_Ex::Init() {
    if (!g_pK7R) g_pK7R = new CC_K7R_Ex;
}

void ICC_K7R_Ex::UnInit() {
    delete g_pK7R;
    g_pK7R = nullptr;
}

bool ICC_K7R_Ex::ExistsForTesting() { return g_pK7R != nullptr; }
