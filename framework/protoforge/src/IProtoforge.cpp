#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_Broker.h>
#include <Protoforge/IQVBiz_Qot_Bulletin.h>
#include <Protoforge/IQVBiz_Qot_CacheManager.h>
#include <Protoforge/IQVBiz_Qot_Capital.h>
#include <Protoforge/IQVBiz_Qot_EventNotice.h>
#include <Protoforge/IQVBiz_Qot_Forecast.h>
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/IQVBiz_Qot_PullQot.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/IQVBiz_Qot_StockConn.h>
#include <Protoforge/IQVBiz_Qot_TickerStatistics.h>
#include <Protoforge/IQVBiz_Qot_ViewFollow.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Protoforge/IQVProto_Quote_Subscribe.h>
#include <Protoforge/IQVProto_Trd_AccList.h>
#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/IQVProto_Trd_CN_Acc.h>
#include <Protoforge/IQVProto_Trd_CN_BankTrans.h>
#include <Protoforge/IQVProto_Trd_CN_Bind.h>
#include <Protoforge/IQVProto_Trd_CN_Deal.h>
#include <Protoforge/IQVProto_Trd_CN_Login.h>
#include <Protoforge/IQVProto_Trd_CN_MaxQty.h>
#include <Protoforge/IQVProto_Trd_CN_Order.h>
#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Protoforge/IQVProto_Trd_HKCC_Deal.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrder.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrderFill.h>
#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>
#include <Protoforge/IQVProto_Trd_HKCC_MaxQty.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_HKCC_Push.h>
#include <Protoforge/IQVProto_Trd_HKCC_Statistics.h>
#include <Protoforge/IQVProto_Trd_UnlockTrade.h>
#include <Protoforge/IQVProto_UserProfile.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "QVProtoReceiverImpl.h"
#include "QVProtoReqKeyAccIDPair.h"

namespace {

struct ModuleRow {
    const char* pszName;
    void (*lpInit)();
    void (*lpUnInit)();
};

// The module table: start-up and shut-down both run in this order.
constexpr ModuleRow kModuleTable[] = {
#define QV_PROTO_MODULE(F) {#F, &F::Init, &F::UnInit},
#include "QVProto_ModuleTable.inc"
#undef QV_PROTO_MODULE
};
static_assert(std::size(kModuleTable) == 34);

IProtoforge::ModuleObserver g_moduleObserver = nullptr;

// The store lives as long as the process; ms_pProtoReqKeyAccIDPair says
// whether it is open, so a caller that raced UnInitAll still uses a live
// object.
QVProtoReqKeyAccIDPair& TheReqKeyStore() {
    static QVProtoReqKeyAccIDPair* pStore = new QVProtoReqKeyAccIDPair;
    return *pStore;
}

}  // namespace

QVProtoReceiverImpl_TCP* IProtoforge::ms_pProtoReceiverImpl_TCP = nullptr;
QVProtoReceiverImpl_HTTP* IProtoforge::ms_pProtoReceiverImpl_HTTP = nullptr;
std::atomic<QVProtoReqKeyAccIDPair*> IProtoforge::ms_pProtoReqKeyAccIDPair{nullptr};
std::atomic<bool> IProtoforge::ms_bIsMain{false};
std::atomic<QVProto_NotifyEventFunc> IProtoforge::ms_lpFuncCallBackNotifyEvent{nullptr};
std::map<unsigned, QVProto_OnReplyFunc>& IProtoforge::ms_mapCallBack_OnReply =
    *new std::map<unsigned, QVProto_OnReplyFunc>;
std::map<unsigned, QVProto_OnPushFunc>& IProtoforge::ms_mapCallBack_OnPush =
    *new std::map<unsigned, QVProto_OnPushFunc>;
std::vector<QVProto_OnCloseFunc>& IProtoforge::ms_vecCallBack_OnClose =
    *new std::vector<QVProto_OnCloseFunc>;
OMCriticalSection& IProtoforge::ms_safe = *new OMCriticalSection;
OMCriticalSection& IProtoforge::ms_safe_serialNo = *new OMCriticalSection;
std::uint32_t IProtoforge::ms_nSerialNo = 0;
std::vector<IProtoforge::ModuleEntry>& IProtoforge::ms_vecModuleInit =
    *new std::vector<IProtoforge::ModuleEntry>;
std::vector<IProtoforge::ModuleEntry>& IProtoforge::ms_vecModuleUnInit =
    *new std::vector<IProtoforge::ModuleEntry>;

// ---- Life cycle.

void IProtoforge::InitAll() {
    if (!ms_pProtoReceiverImpl_TCP) {
        ms_pProtoReceiverImpl_TCP = new QVProtoReceiverImpl_TCP;
        ms_pProtoReceiverImpl_HTTP = new QVProtoReceiverImpl_HTTP;
        TheReqKeyStore().Clear();
        ms_pProtoReqKeyAccIDPair.store(&TheReqKeyStore());
        IQVInter_TCPProto::AddImpl_Receiver(ms_pProtoReceiverImpl_TCP);
        IQVInter_HTTPProto::AddImpl_Receiver(ms_pProtoReceiverImpl_HTTP);
    }
    // Not cleared first: a second InitAll runs every Init again (each is
    // harmless when repeated) and its UnInitAll every UnInit twice.
    for (const ModuleRow& row : kModuleTable) {
        ms_vecModuleInit.push_back({row.pszName, row.lpInit});
        ms_vecModuleUnInit.push_back({row.pszName, row.lpUnInit});
    }
    RunList(ms_vecModuleInit, true);
    IQVProto_Trd_CN::SetTrdEnv_PingAn(IQVProto_Trd_CN::GetTrdEnvSetting_PingAn());
}

void IProtoforge::UnInitAll() {
    if (ms_pProtoReceiverImpl_TCP) {
        // Waits for a delivery in progress, so no reply reaches a module
        // once it stops.
        IQVInter_HTTPProto::RemoveImpl_Receiver(ms_pProtoReceiverImpl_HTTP);
        IQVInter_TCPProto::RemoveImpl_Receiver(ms_pProtoReceiverImpl_TCP);
        ms_pProtoReqKeyAccIDPair.store(nullptr);
        TheReqKeyStore().Clear();
        delete ms_pProtoReceiverImpl_HTTP;
        ms_pProtoReceiverImpl_HTTP = nullptr;
        delete ms_pProtoReceiverImpl_TCP;
        ms_pProtoReceiverImpl_TCP = nullptr;
    }
    RunList(ms_vecModuleUnInit, false);
    ms_vecModuleInit.clear();
    ms_vecModuleUnInit.clear();
    // The protobuf runtime is not shut down: every library of the process
    // shares it, and no message class could be used after that.
}

void IProtoforge::RunList(const std::vector<ModuleEntry>& list, bool bInit) {
    for (const ModuleEntry& entry : list) {
        if (g_moduleObserver) g_moduleObserver(entry.pszName, bInit);
        entry.lpFunc();
    }
}

bool IProtoforge::IsMain() {
    return ms_bIsMain.load();
}

void IProtoforge::SetMain(bool bIsMain) {
    ms_bIsMain.store(bIsMain);
}

// ---- Event callback.

bool IProtoforge::RegisterCallBack_NotifyEventideent(QVProto_NotifyEventFunc lpFunc) {
    if (!lpFunc) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL lock(&ms_safe);
    if (ms_lpFuncCallBackNotifyEvent.load()) OM_WARN();
    ms_lpFuncCallBackNotifyEvent.store(lpFunc);
    return true;
}

bool IProtoforge::NotifyEventideent(unsigned nEventID, unsigned nValue, const OMLParam& param,
                                    bool bAsync) {
    const QVProto_NotifyEventFunc lpFunc = ms_lpFuncCallBackNotifyEvent.load();
    if (!lpFunc) {
        OM_WARN();
        return false;
    }
    lpFunc(nEventID, nValue, param, bAsync);
    return true;
}

QVProto_NotifyEventFunc IProtoforge::SwapNotifyEventForTesting(QVProto_NotifyEventFunc lpFunc) {
    OMCriticalSectionAutoEL lock(&ms_safe);
    return ms_lpFuncCallBackNotifyEvent.exchange(lpFunc);
}

// ---- Routing.

bool IProtoforge::RegisterCallBack_OnReply(unsigned nCmd, QVProto_OnReplyFunc lpFunc) {
    if (!lpFunc) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL lock(&ms_safe);
    if (!ms_mapCallBack_OnReply.emplace(nCmd, lpFunc).second) {
        OM_WARN();
        return false;
    }
    return true;
}

bool IProtoforge::RegisterCallBack_OnPush(unsigned nCmd, QVProto_OnPushFunc lpFunc) {
    if (!lpFunc) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL lock(&ms_safe);
    return ms_mapCallBack_OnPush.emplace(nCmd, lpFunc).second;
}

bool IProtoforge::UnRegisterCallBack_OnPush(unsigned nCmd, QVProto_OnPushFunc lpFunc) {
    if (!lpFunc) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL lock(&ms_safe);
    return ms_mapCallBack_OnPush.erase(nCmd) > 0;
}

bool IProtoforge::RegisterCallBack_OnClose(QVProto_OnCloseFunc lpFunc) {
    if (!lpFunc) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL lock(&ms_safe);
    if (std::find(ms_vecCallBack_OnClose.begin(), ms_vecCallBack_OnClose.end(), lpFunc) !=
        ms_vecCallBack_OnClose.end())
        return false;
    ms_vecCallBack_OnClose.push_back(lpFunc);
    return true;
}

bool IProtoforge::UnRegisterCallBack_OnClose(QVProto_OnCloseFunc lpFunc) {
    OMCriticalSectionAutoEL lock(&ms_safe);
    const auto it = std::find(ms_vecCallBack_OnClose.begin(), ms_vecCallBack_OnClose.end(), lpFunc);
    if (it == ms_vecCallBack_OnClose.end()) return false;
    ms_vecCallBack_OnClose.erase(it);
    return true;
}

bool IProtoforge::OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                              QV_ProtoRet enRet, const char* pData, int nLen, int /*nExtra*/) {
    OMCriticalSectionAutoEL lock(&ms_safe);
    switch (enRet) {
        case QV_ProtoRet_SvrReply:
        case QV_ProtoRet_TimeOut:
        case QV_ProtoRet_NetErr:
        case QV_ProtoRet_OtherErr:
            break;
        default:
            OM_WARN();
            enRet = QV_ProtoRet_Unknown;
            break;
    }
    const auto it = ms_mapCallBack_OnReply.find(nCmd);
    if (it == ms_mapCallBack_OnReply.end()) return false;
    if (!it->second) {
        OM_WARN();
        return false;
    }
    // Held while the handler runs: every reply and push of the protocol
    // center is handled one at a time.
    it->second(nConnID, nSerialNo, enRet, pData, nLen);
    return true;
}

bool IProtoforge::OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&ms_safe);
    const auto it = ms_mapCallBack_OnPush.find(nCmd);
    if (it == ms_mapCallBack_OnPush.end()) return false;
    if (!it->second) {
        OM_WARN();
        return false;
    }
    it->second(nConnID, pData, nLen);
    return true;
}

void IProtoforge::OnClose(unsigned nConnID) {
    if (QVProtoReqKeyAccIDPair* pStore = ms_pProtoReqKeyAccIDPair.load())
        pStore->EraseConn(nConnID);
    else
        OM_WARN();
    std::vector<QVProto_OnCloseFunc> vecHooks;
    {
        OMCriticalSectionAutoEL lock(&ms_safe);
        vecHooks = ms_vecCallBack_OnClose;
    }
    for (QVProto_OnCloseFunc lpFunc : vecHooks) lpFunc(nConnID);
}

// ---- Keys.

std::uint64_t IProtoforge::CreateLocalReqkey() {
    std::uint32_t nSerialNo;
    {
        OMCriticalSectionAutoEL lock(&ms_safe_serialNo);
        // A wrapped serial skips 0: a key with a zero half names no request.
        if (++ms_nSerialNo == 0) ++ms_nSerialNo;
        nSerialNo = ms_nSerialNo;
    }
    return (std::uint64_t{QVProto_LocalReqKeyHigh} << 32) | nSerialNo;
}

std::string IProtoforge::CreateReqID(std::uint64_t nAccID) {
    std::string strText = "PC|";
    char szBlock[24] = {};
    {
        OMCriticalSectionAutoEL lock(&ms_safe_serialNo);
        const std::int64_t nTime = OM::GetSvrTimeStamp();
        const std::uint32_t nRand = OM::GetRand_UInt32();
        const std::uint32_t nSerialNo = ms_nSerialNo++;
        // The _Fast forms write right-aligned and return where the digits start.
        char szNum[OM::kNumberTextBufLen] = {};
        strText += OM::Int64ToStr_Fast(nTime, szNum);
        strText += OM::UInt32ToStr_Fast(nSerialNo, szNum);
        strText += OM::UInt64ToStr_Fast(nAccID, szNum);
        strText += OM::UInt32ToStr_Fast(nRand, szNum);
        const std::uint64_t nHash = OM::HashStrToUInt64(strText.c_str());
        std::memcpy(szBlock, &nHash, sizeof nHash);
        OM::GetRand_UniqueID(szBlock + sizeof nHash);
    }
    char szID[33] = {};
    if (OM::Base64_Encode(szBlock, sizeof szBlock, szID, sizeof szID) != 32) OM_WARN();
    return szID;
}

bool IProtoforge::AddReqKeyAccIDPair(std::uint64_t nReqKey, std::uint64_t nAccID) {
    QVProtoReqKeyAccIDPair* pStore = ms_pProtoReqKeyAccIDPair.load();
    if (!pStore) {
        OM_WARN();
        return false;
    }
    return pStore->Add(nReqKey, nAccID);
}

std::uint64_t IProtoforge::FindAccIDByReqKey(std::uint64_t nReqKey, bool bErase) {
    QVProtoReqKeyAccIDPair* pStore = ms_pProtoReqKeyAccIDPair.load();
    if (!pStore) {
        OM_WARN();
        return 0;
    }
    return pStore->Find(nReqKey, bErase);
}

// ---- Test hooks.

void IProtoforge::SetModuleObserverForTesting(ModuleObserver observer) {
    g_moduleObserver = observer;
}

std::size_t IProtoforge::StartListSizeForTesting() {
    return ms_vecModuleInit.size();
}

std::size_t IProtoforge::StopListSizeForTesting() {
    return ms_vecModuleUnInit.size();
}
