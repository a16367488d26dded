#include <Protoforge/IQVBiz_Qot_EventNotice.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Qot_EventNotice.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <cstring>
#include <set>
#include <string>

#include "QVProto_Facade.h"
#include "VLCmd6822.pb.h"
#include "VLCmd6823.pb.h"
#include "VLCommonQta.pb.h"

namespace {

constexpr unsigned kCmdRegister = 6822;
constexpr unsigned kCmdStatus = 6823;
constexpr unsigned kCmdPush = 6301;
constexpr const char* kFile = "IQVBiz_Qot_EventNotice";
constexpr int kRegisterTypes[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};
constexpr int kStatusTypes[] = {1, 2, 3, 6, 5, 7, 8, 9, 10};

QV_QuoteMktType TypeOf(std::uint32_t nMarketID) {
    return static_cast<QV_QuoteMktType>(QV_QuoteMarketTypeFromMarketID(static_cast<QV_QuoteMktID>(nMarketID)));
}

void SetText(const std::string& text, WCHAR* pField) {
    std::memset(pField, 0, 32 * sizeof(WCHAR));
    if (OM::UTF8ToTChar(text.c_str(), pField, 32) < 0) {
        std::memset(pField, 0, 32 * sizeof(WCHAR));
        OM_WARN();
    }
}

template <typename Record>
void Raise(unsigned nEvent, const Record& r, std::int64_t nP3) {
    OMLParam param(static_cast<std::int64_t>(r.enMarketID), static_cast<std::int64_t>(r.enMarketType), nP3, 0, 0);
    param.SetExData(reinterpret_cast<const char*>(&r), static_cast<int>(sizeof(Record)));
    IMgr_Event::NotifyEvent(nEvent, 0, param, true);
}

void RaiseState(const Qdt_Qot_MarketStateInfo& r) { Raise(QV_Event_MarketState, r, r.nState); }
void RaiseDate(const Qdt_Qot_MarketTradeDate& r) { Raise(QV_Event_MarketTradeDate, r, r.nTradeDate); }

}  // namespace

class QVBiz_Qot_EventNotice {
public:
    template <typename Req>
    bool SendAll(unsigned nCmd, const int (&types)[9]) {
        bool bAll = true;
        for (const int nType : types) {
            Req req;
            req.set_market_id(0);
            const char extra[2] = {static_cast<char>(nType), 0};
            const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, nCmd, req, extra, 2);
            if (nKey == 0) {
                bAll = false;
                continue;
            }
            OMCriticalSectionAutoEL lock(&m_lock);
            if (!m_pending.insert(nKey).second) OM_WARN();
        }
        return bAll;
    }

    bool Take(std::uint64_t nKey) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return m_pending.erase(nKey) != 0;
    }

    void Forget(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        for (auto it = m_pending.begin(); it != m_pending.end();)
            it = QVProto_GetReqKeyConnID(*it) == nConnID ? m_pending.erase(it) : std::next(it);
    }

    std::size_t Pending() {
        OMCriticalSectionAutoEL lock(&m_lock);
        return m_pending.size();
    }

private:
    OMCriticalSection m_lock;
    std::set<std::uint64_t> m_pending;  // 6822 and 6823 keys, under m_lock
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_EventNotice, QVBiz_Qot_EventNotice)

void IQVBiz_Qot_EventNotice::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnPush(kCmdPush, &IQVBiz_Qot_EventNotice::OnPush_EventNotice);
    IProtoforge::RegisterCallBack_OnReply(kCmdStatus, &IQVBiz_Qot_EventNotice::OnReply_PullEventNotice);
    IProtoforge::RegisterCallBack_OnReply(kCmdRegister, &IQVBiz_Qot_EventNotice::OnReply_SubEventNotice);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_EventNotice::OnClose);
}

bool IQVBiz_Qot_EventNotice::SubEventNotice() {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->SendAll<VLCmd6822::Register_Req>(kCmdRegister, kRegisterTypes);
}

bool IQVBiz_Qot_EventNotice::PullEventNotice() {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->SendAll<VLCmd6823::MarketStatus_Req>(kCmdStatus, kStatusTypes);
}

namespace {
// The pending key of a reply, or 0 (then nothing more happens).
std::uint64_t PendingKey(QVBiz_Qot_EventNotice* pImpl, unsigned nConnID, unsigned nSerialNo) {
    if (nConnID == 0 || nSerialNo == 0) {
        OM_WARN();
        OM_WARN();
        return 0;
    }
    if (!pImpl) {
        OM_WARN();
        return 0;
    }
    const std::uint64_t nKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    return pImpl->Take(nKey) ? nKey : 0;
}

void LogReply(const char* pszWhat, unsigned nCmd, std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo,
              int nResult, int nSvrRet) {
    QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
        << pszWhat << nCmd << " nReqKey=" << QVProto_UInt64Text(nKey).c_str() << " nSenderID=" << nConnID
        << " nSerialNo=" << nSerialNo << " enProtoRet=" << nResult << " nSvrRet=" << nSvrRet << OMLog_End;
    if (nResult != 0) OM_WARN();
}
}  // namespace

void IQVBiz_Qot_EventNotice::OnReply_SubEventNotice(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                    const char* pData, int nLen) {
    const std::uint64_t nKey = PendingKey(ms_pImpl, nConnID, nSerialNo);
    if (nKey == 0) return;
    int nResult = enRet;
    int nSvrRet = -1;
    if (enRet == QV_ProtoRet_SvrReply) {
        VLCmd6822::Register_Res rsp;
        nResult = -1;
        if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result()) {
            nSvrRet = rsp.result();
            nResult = nSvrRet == 0 ? 0 : -1;
        }
    }
    LogReply("OnReply_SubEventNotice: ", kCmdRegister, nKey, nConnID, nSerialNo, nResult, nSvrRet);
}

void IQVBiz_Qot_EventNotice::OnReply_PullEventNotice(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                     const char* pData, int nLen) {
    const std::uint64_t nKey = PendingKey(ms_pImpl, nConnID, nSerialNo);
    if (nKey == 0) return;
    int nResult = enRet;
    int nSvrRet = -1;
    if (enRet == QV_ProtoRet_SvrReply) {
        VLCmd6823::MarketStatus_Rsp rsp;
        const bool bParsed = QVProto_ParseFromArray(rsp, pData, nLen);
        if (bParsed) {
            for (const auto& status : rsp.market_statuses()) {
                Qdt_Qot_MarketStateInfo state{};
                state.enMarketID = static_cast<QV_QuoteMktID>(status.market_id());
                state.enMarketType = TypeOf(status.market_id());
                if (status.has_status()) state.nState = static_cast<std::int32_t>(status.status());
                if (status.has_status_text()) SetText(status.status_text(), state.szText1);
                if (status.has_status_text_alt()) SetText(status.status_text_alt(), state.szText2);
                Qdt_Qot_MarketStateInfo stored{};
                IQVData_Qot_EventNotice::GetMarketStateInfo(state.enMarketID, &stored);
                if (std::memcmp(&state, &stored, sizeof(state)) != 0) {
                    IQVData_Qot_EventNotice::SetMarketStateInfo(state);
                    RaiseState(state);
                }
                Qdt_Qot_MarketTradeDate date{};
                date.enMarketID = state.enMarketID;
                date.enMarketType = state.enMarketType;
                date.nTradeDate = status.has_trade_date() ? status.trade_date() : 0;
                Qdt_Qot_MarketTradeDate storedDate{};
                IQVData_Qot_EventNotice::GetMarketTradeDate(date.enMarketID, &storedDate);
                if (std::memcmp(&date, &storedDate, sizeof(date)) != 0) {
                    IQVData_Qot_EventNotice::SetMarketTradeDate(date);
                    RaiseDate(date);
                }
            }
        }
        nResult = bParsed && rsp.market_statuses_size() > 0 ? 0 : -1;
        nSvrRet = nResult;
    }
    LogReply("OnReply_PullEventNotice: ", kCmdStatus, nKey, nConnID, nSerialNo, nResult, nSvrRet);
}

void IQVBiz_Qot_EventNotice::OnPush_EventNotice(unsigned, const char* pData, int nLen) {
    if (!pData || nLen <= 0) {
        OM_WARN();
        return;
    }
    OMBinDeSrz srz(pData, static_cast<unsigned>(nLen), false);
    std::uint16_t nEntries = 0;
    srz >> nEntries;
    bool bRunning = srz.IsOK();
    for (std::uint16_t e = 0; e < nEntries && srz.IsOK(); ++e) {
        std::uint16_t nType = 0, nEntryLen = 0;
        srz >> nType >> nEntryLen;
        if (!srz.IsOK()) {
            bRunning = false;
            break;
        }
        const unsigned nContent = srz.GetDeSrzPos();
        bool bEntry = true;
        if (nType == 5) {
            bEntry = srz.IsOK();
            std::uint8_t nMarkets = 0;
            srz >> nMarkets;
            std::set<std::int32_t> switched;
            for (std::uint8_t m = 0; m < nMarkets && srz.IsOK(); ++m) {
                std::uint8_t nMarketID = 0;
                std::uint32_t nDate = 0;
                srz >> nMarketID >> nDate;
                if (!srz.IsOK()) break;  // a cut entry stores nothing half-read
                Qdt_Qot_MarketTradeDate date{};
                date.enMarketID = static_cast<QV_QuoteMktID>(nMarketID);
                date.enMarketType = TypeOf(nMarketID);
                date.nTradeDate = static_cast<std::int64_t>(nDate);
                Qdt_Qot_MarketTradeDate stored{};
                IQVData_Qot_EventNotice::GetMarketTradeDate(date.enMarketID, &stored);
                IQVData_Qot_EventNotice::SetMarketTradeDate(date);
                if (stored.enMarketID != 0 && std::memcmp(&stored, &date, sizeof(date)) != 0) {
                    RaiseDate(date);
                    switched.insert(date.enMarketType);
                    QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
                        << "EventNotice MarketTradeDate Id:" << static_cast<int>(nMarketID)
                        << " Type:" << static_cast<int>(date.enMarketType) << " Date:" << nDate << OMLog_End;
                }
            }
            for (const std::int32_t nMarketType : switched) {
                if (nMarketType == -1) continue;
                if (!IQVBiz_Qot_PushQot::IsInited()) {
                    OM_WARN();
                    continue;
                }
                IQVBiz_Qot_PushQot::SwitchTradeDate(static_cast<QV_QuoteMktType>(nMarketType));
            }
            if (!bEntry) OM_WARN();
        } else if (nType == 9) {
            VLCommonQta::MarketStatusList list;
            if (nEntryLen == 0 || !srz.IsOK() || nContent + nEntryLen > static_cast<unsigned>(nLen) ||
                !QVProto_ParseFromArray(list, pData + nContent, nEntryLen)) {
                OM_WARN();
                bEntry = false;
            } else {
                for (const auto& item : list.item_list()) {
                    Qdt_Qot_MarketStateInfo state{};
                    state.enMarketID = static_cast<QV_QuoteMktID>(item.market_id());
                    IQVData_Qot_EventNotice::GetMarketStateInfo(state.enMarketID, &state);
                    state.enMarketID = static_cast<QV_QuoteMktID>(item.market_id());
                    state.enMarketType = TypeOf(item.market_id());
                    if (item.has_status()) state.nState = static_cast<std::int32_t>(item.status());
                    if (item.has_status_text()) SetText(item.status_text(), state.szText1);
                    if (item.has_status_text_alt()) SetText(item.status_text_alt(), state.szText2);
                    IQVData_Qot_EventNotice::SetMarketStateInfo(state);
                    RaiseState(state);
                }
            }
        } else {
            QVBase_LogBegin(2, 4, "Quote", nullptr, 0) << "EventNotice Unparsed Type:" << nType << OMLog_End;
            bRunning = true;
        }
        if (nType == 5 || nType == 9) {
            bRunning = bRunning && bEntry;
            if (!bRunning) QVBase_LogBegin(2, 4, "Quote", nullptr, 0) << "EventNotice error Type:" << nType << OMLog_End;
        }
        if (srz.GetDeSrzPos() != nContent + nEntryLen) srz.MoveDeSrzPos(nContent + nEntryLen);
    }
    if (!bRunning) {
        QVProto_LogSvrPushErr(kCmdPush, pData, nLen, kFile, __LINE__);
        OM_WARN();
    }
}

void IQVBiz_Qot_EventNotice::OnClose(unsigned nConnID) {
    if (ms_pImpl) ms_pImpl->Forget(nConnID);
}

std::size_t IQVBiz_Qot_EventNotice::PendingCountForTesting() {
    return ms_pImpl ? ms_pImpl->Pending() : 0;
}
