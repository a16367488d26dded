#include <Protoforge/IQVBiz_Qot_TickerStatistics.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <atomic>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmdTickerStatistic6365_6366.pb.h"

namespace {

constexpr unsigned kCmdSummary = 6365;
constexpr unsigned kCmdDetail = 6366;
constexpr const char* kFile = "QVBiz_Qot_TickerStatistics";
constexpr const char* kTag = "Proto|Quote|Ticker";

std::atomic<unsigned> g_nMaxDetailPages{1000};

struct Pending {
    std::uint64_t nKey, nHandle, nTaskID, nSecID;
};

struct DetailItem {
    std::int64_t nPrice;
    std::uint64_t nBuy, nSell, nVolume;
    double fRatio;
    std::uint64_t nValue6;
};

struct DetailState {
    std::uint64_t nKey = 0;
    std::uint64_t nHandle = 0, nTaskID = 0, nSecID = 0;
    QVBiz_Qot_TickerStatisticsDetailPullParam param{};
    std::uint32_t nCursor = 0;
    std::int32_t nRetCode = 0;
    std::uint64_t nTickerTime = 0;
    bool bHaveMore = false;
    double fMaxRatio = 0.0;
    unsigned nPages = 0;  // pages taken by the fetch under way
    std::vector<DetailItem> items;

    void Reset() {
        nKey = 0;
        nCursor = 0;
        nRetCode = 0;
        nTickerTime = 0;
        bHaveMore = false;
        fMaxRatio = 0.0;
        nPages = 0;
        items.clear();
    }
};

// "<t>(<YYYY-MM-DD HH:MM:SS at UTC+8>)", at most 63 characters.
std::string TimeText(std::int64_t t) {
    char date[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(t, date, OM::OMTimeFmt_YMD_HMS, "-", 8)) date[0] = '\0';
    std::string text = std::to_string(t) + "(" + date + ")";
    if (text.size() > 63) text.resize(63);
    return text;
}

// Market and the byte after it, as the quote server routes a request.
bool StockExtra(std::uint64_t nSecID, char extra[2]) {
    Qdt_StockBasicInfo info{};
    if (!IQVInter_StockInfo::GetBasicInfoByIDEx(nSecID, &info)) return false;
    extra[0] = static_cast<char>(info.nMarketType & 0xFFu);
    extra[1] = static_cast<char>((info.nMarketType >> 8) & 0xFFu);
    return true;
}

// nSecID is checked by the caller; the first failing test records its check.
bool ParamValid(const QVBiz_Qot_TickerStatisticsDetailPullParam& p) {
    if (p.nTimeStamp < 0) {
        OM_WARN();
        return false;
    }
    if (p.nDataRange < 0) {
        OM_WARN();
        return false;
    }
    if (p.nDataCountPerFetch <= 0) {
        OM_WARN();
        return false;
    }
    return true;
}

OMLParam EventParam(std::uint64_t nKey, std::uint64_t nSecID, std::uint64_t nHandle, std::uint64_t nTaskID) {
    OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nSecID),
                   static_cast<std::int64_t>(nHandle), static_cast<std::int64_t>(nTaskID), 0);
    param.Flag = false;
    return param;
}

}  // namespace

class QVBiz_Qot_TickerStatistics {
public:
    std::uint64_t PullSummary(std::uint64_t nHandle, std::uint64_t nTaskID, std::uint64_t nSecID, std::int32_t enType,
                              std::int64_t nTime, std::int32_t enState) {
        OMCriticalSectionAutoEL lock(&m_lock);
        QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::PullTickerStatistics", 57)
            << " Begin: nSecID:" << nSecID << " nHandle:" << nHandle << " type:" << enType
            << " time:" << TimeText(nTime).c_str() << " enMarketState:" << enState << OMLog_End;
        if (nSecID == 0) {
            OM_WARN();
            return 0;
        }
        char extra[2];
        if (!StockExtra(nSecID, extra)) {
            QVBase_LogBegin(2, 8, kTag, "QVBiz_Qot_TickerStatistics::PullTickerStatistics", 63)
                << "StockInfo not exist: nSecID:" << nSecID << OMLog_End;
            return 0;
        }
        for (const Pending& p : m_pending)
            if (p.nHandle == nHandle && p.nTaskID == nTaskID) return 0;
        VLCmdTickerStatistic::GetStockTickerStatisticInfoReq req;
        req.set_stock_id(nSecID);
        req.set_ticker_type(static_cast<VLCmdTickerStatistic::TickerType>(enType));
        req.set_ticker_time(static_cast<std::uint64_t>(nTime));
        req.set_market_state(static_cast<std::uint32_t>(enState));
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdSummary, req, extra, 2);
        if (nKey != 0) m_pending.push_back({nKey, nHandle, nTaskID, nSecID});
        QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::PullTickerStatistics", 93)
            << "End: nReqKey:" << nKey << OMLog_End;
        return nKey;
    }

    void OnSummaryReply(std::uint64_t nKey, int nRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL lock(&m_lock);
        QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::OnReply_PullTickerStatistics", 156)
            << "nReqKey:" << nKey << " enProtoRet:" << nRet << OMLog_End;
        auto it = m_pending.begin();
        while (it != m_pending.end() && it->nKey != nKey) ++it;
        if (it == m_pending.end()) return;
        const Pending rec = *it;
        // Success or not, the pair may pull again: a kept record would block
        // every later pull of it.
        m_pending.erase(it);
        int nCode = nRet;
        if (nCode == QV_ProtoRet_SvrReply && (!pData || nLen <= 0)) nCode = QV_ProtoRet_DataErr;
        std::string block;
        if (nCode == QV_ProtoRet_SvrReply) {
            VLCmdTickerStatistic::GetStockTickerStatisticInfoRsp rsp;
            if (!QVProto_ParseFromArray(rsp, pData, nLen)) {
                OM_WARN();
                nCode = QV_ProtoRet_DataErr;
            } else if (rsp.ret_code() != 0) {
                OM_WARN();
                nCode = QV_ProtoRet_DataErr;
            } else {
                block = SummaryBlock(rsp);
                nCode = 0;
            }
        }
        QVProto_LogSvrReplyErr(kCmdSummary, nCode, pData, nLen, kFile, 191);
        if (nCode != 0) {
            OM_WARN();
            return;
        }
        OMLParam param = EventParam(nKey, rec.nSecID, rec.nHandle, rec.nTaskID);
        param.SetExData(block.data(), static_cast<int>(block.size()));
        IMgr_Event::NotifyEvent(QV_Event_TickerStatistics, 0, param, true);
    }

    std::uint64_t PullDetail(std::uint64_t nHandle, std::uint64_t nTaskID,
                             const QVBiz_Qot_TickerStatisticsDetailPullParam& p) {
        OMCriticalSectionAutoEL lock(&m_lock);
        QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::PullTickerStatisticsDetail", 108)
            << " Begin: nSecID:" << p.nSecID << " nHandle:" << nHandle << " enType:" << p.enType
            << " nTimeStamp:" << p.nTimeStamp << " nDataRange:" << p.nDataRange
            << " nDataCountPerFetch:" << p.nDataCountPerFetch << " enMarketState" << p.enMarketState << OMLog_End;
        if (p.nSecID == 0) {
            OM_WARN();
            OM_WARN();
            return 0;
        }
        if (!ParamValid(p)) {
            OM_WARN();
            return 0;
        }
        char extra[2];
        if (!StockExtra(p.nSecID, extra)) {
            QVBase_LogBegin(2, 8, kTag, "QVBiz_Qot_TickerStatistics::PullTickerStatisticsDetail", 114)
                << "StockInfo not exist: nSecID:" << p.nSecID << OMLog_End;
            return 0;
        }
        DetailState* pState = FindState(nHandle, nTaskID);
        // Without a state there is nowhere to gather the pages: refused.
        if (!pState) {
            OM_WARN();
            return 0;
        }
        if (pState->nKey != 0) {
            OM_WARN();
            return 0;
        }
        pState->param = p;
        pState->nSecID = p.nSecID;
        VLCmdTickerStatistic::GetStockTickerStatisticDetailReq req;
        req.set_stock_id(p.nSecID);
        req.set_ticker_type(static_cast<VLCmdTickerStatistic::TickerType>(p.enType));
        req.set_select_num(static_cast<std::uint32_t>(p.nDataRange));
        req.set_data_from(pState->nCursor);
        req.set_data_max_count(static_cast<std::uint32_t>(p.nDataCountPerFetch));
        req.set_market_state(static_cast<std::uint32_t>(p.enMarketState));
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdDetail, req, extra, 2);
        if (nKey != 0) {
            pState->nKey = nKey;
            ++pState->nPages;
        }
        QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::PullTickerStatisticsDetail", 147)
            << "End: nReqKey:" << nKey << OMLog_End;
        return nKey;
    }

    void OnDetailReply(std::uint64_t nKey, int nRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL lock(&m_lock);
        QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::OnReply_PullTickerStatisticsDetail", 244)
            << " nReqKey:" << nKey << " enProtoRet:" << nRet << OMLog_End;
        DetailState* pState = nullptr;
        for (DetailState& s : m_states)
            if (s.nKey == nKey) pState = &s;
        if (!pState) return;
        if (!pData) {
            OM_WARN();
            pState->Reset();
            return;
        }
        if (nLen <= 0) {
            OM_WARN();
            pState->Reset();
            return;
        }
        if (nRet != QV_ProtoRet_SvrReply) {
            pState->Reset();
            return;
        }
        const std::size_t nHeld = pState->items.size();
        int nCode = 0;
        VLCmdTickerStatistic::GetStockTickerStatisticDetailRsp rsp;
        if (!QVProto_ParseFromArray(rsp, pData, nLen)) {
            OM_WARN();
            nCode = QV_ProtoRet_DataErr;
        } else {
            if (rsp.has_ret_code()) pState->nRetCode = rsp.ret_code();
            if (pState->nRetCode != 0) {
                OM_WARN();
                nCode = QV_ProtoRet_DataErr;
            } else {
                if (rsp.has_ticker_time()) pState->nTickerTime = rsp.ticker_time();
                for (const auto& d : rsp.items())
                    pState->items.push_back({static_cast<std::int64_t>(d.price()) * 1000000, d.buy_volume(),
                                             d.sell_volume(), d.volume(), static_cast<double>(d.ratio()) / 100000.0,
                                             d.uint64_6()});
                if (rsp.has_have_more()) pState->bHaveMore = rsp.have_more();
                if (rsp.has_max_ratio()) pState->fMaxRatio = static_cast<double>(rsp.max_ratio()) / 100000.0;
            }
        }
        QVProto_LogSvrReplyErr(kCmdDetail, nCode, pData, nLen, kFile, 269);
        if (nCode != 0) {
            pState->Reset();
            return;
        }
        if (pState->bHaveMore) {
            const std::size_t nAdded = pState->items.size() - nHeld;
            // A page that adds nothing would ask for the same cursor for ever,
            // and a server that never stops would grow the state without end.
            if (nAdded == 0 || pState->nPages >= g_nMaxDetailPages.load()) {
                OM_WARN();
                pState->Reset();
                return;
            }
            pState->nCursor += static_cast<std::uint32_t>(nAdded);
            pState->nKey = 0;
            const std::uint64_t nHandle = pState->nHandle, nTaskID = pState->nTaskID;
            const QVBiz_Qot_TickerStatisticsDetailPullParam param = pState->param;
            if (PullDetail(nHandle, nTaskID, param) == 0) {
                // The next page could not be sent: the fetch ends here.
                if (DetailState* pAgain = FindState(nHandle, nTaskID)) pAgain->Reset();
            }
            return;
        }
        const std::string block = DetailBlock(*pState);
        OMLParam param = EventParam(nKey, pState->nSecID, pState->nHandle, pState->nTaskID);
        param.SetExData(block.data(), static_cast<int>(block.size()));
        IMgr_Event::NotifyEvent(QV_Event_TickerStatisticsDetail, 0, param, true);
        pState->Reset();
    }

    // The fetch whose page is in flight ends as a failed page does.
    void EndDetail(std::uint64_t nKey) {
        OMCriticalSectionAutoEL lock(&m_lock);
        for (DetailState& s : m_states)
            if (s.nKey == nKey) s.Reset();
    }

    void KillSummary(std::uint64_t nHandle, std::uint64_t nTaskID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_pending.remove_if([&](const Pending& p) { return p.nHandle == nHandle && p.nTaskID == nTaskID; });
    }

    void ResetState(std::uint64_t nHandle, std::uint64_t nTaskID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        DetailState* pState = FindState(nHandle, nTaskID);
        if (!pState) {
            m_states.emplace_back();
            pState = &m_states.back();
            pState->nHandle = nHandle;
            pState->nTaskID = nTaskID;
        }
        pState->Reset();
    }

    void KillDetail(std::uint64_t nHandle, std::uint64_t nTaskID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_states.remove_if([&](const DetailState& s) { return s.nHandle == nHandle && s.nTaskID == nTaskID; });
    }

    // Keys of the summaries and detail pages in flight on the connection.
    void KeysOn(unsigned nConnID, std::vector<std::uint64_t>& summaries, std::vector<std::uint64_t>& details) {
        OMCriticalSectionAutoEL lock(&m_lock);
        for (const Pending& p : m_pending)
            if (static_cast<std::uint32_t>(p.nKey >> 32) == nConnID) summaries.push_back(p.nKey);
        for (const DetailState& s : m_states)
            if (s.nKey != 0 && static_cast<std::uint32_t>(s.nKey >> 32) == nConnID) details.push_back(s.nKey);
    }

private:
    DetailState* FindState(std::uint64_t nHandle, std::uint64_t nTaskID) {
        for (DetailState& s : m_states)
            if (s.nHandle == nHandle && s.nTaskID == nTaskID) return &s;
        return nullptr;
    }

    static std::string SummaryBlock(const VLCmdTickerStatistic::GetStockTickerStatisticInfoRsp& rsp) {
        const std::size_t n = static_cast<std::size_t>(rsp.date_list_size());
        std::string block(QV_TickerStatisticsSummaryBlockSize + 8 * n, '\0');
        OMBinSrz srz(block.data(), static_cast<unsigned>(block.size()), false);
        srz << std::int32_t{0} << static_cast<unsigned long long>(rsp.ticker_time())
            << static_cast<unsigned long long>(rsp.avg_price() * 10000)
            << static_cast<unsigned long long>(rsp.trade_volume()) << static_cast<unsigned long long>(rsp.trade_num())
            << static_cast<unsigned long long>(rsp.buy_volume()) << static_cast<unsigned long long>(rsp.sell_volume())
            << static_cast<unsigned long long>(rsp.neutral_volume())
            << static_cast<unsigned long long>(rsp.last_close_price() * 1000000) << static_cast<std::int32_t>(n);
        for (const std::uint64_t nDate : rsp.date_list()) srz << static_cast<unsigned long long>(nDate);
        if (!srz.IsOK()) OM_WARN();
        return block;
    }

    static std::string DetailBlock(const DetailState& s) {
        const std::size_t n = s.items.size();
        std::string block(QV_TickerStatisticsDetailBlockSize + QV_TickerStatisticsDetailItemSize * n, '\0');
        OMBinSrz srz(block.data(), static_cast<unsigned>(block.size()), false);
        srz << std::int32_t{s.nRetCode} << static_cast<unsigned long long>(s.nTickerTime) << s.fMaxRatio
            << static_cast<std::int32_t>(n);
        for (const DetailItem& item : s.items)
            srz << static_cast<long long>(item.nPrice) << static_cast<unsigned long long>(item.nBuy)
                << static_cast<unsigned long long>(item.nSell) << static_cast<unsigned long long>(item.nVolume)
                << item.fRatio << static_cast<unsigned long long>(item.nValue6);
        if (!srz.IsOK()) OM_WARN();
        return block;
    }

    OMCriticalSection m_lock;
    std::list<Pending> m_pending;     // under m_lock, in the order sent
    std::list<DetailState> m_states;  // under m_lock, one per (handle, task id)
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_TickerStatistics, QVBiz_Qot_TickerStatistics)

void IQVBiz_Qot_TickerStatistics::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdSummary, &IQVBiz_Qot_TickerStatistics::OnReply_PullTickerStatistics);
    IProtoforge::RegisterCallBack_OnReply(kCmdDetail,
                                          &IQVBiz_Qot_TickerStatistics::OnReply_PullTickerStatisticsDetail);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_TickerStatistics::OnClose);
}

std::uint64_t IQVBiz_Qot_TickerStatistics::PullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID,
                                                                std::uint64_t nSecID,
                                                                QV_QuoteTickerStatisticsType enType, std::int64_t nTime,
                                                                QV_QuoteTickerMarketState enMarketState) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->PullSummary(nHandle, nTaskID, nSecID, enType, nTime, enMarketState);
}

std::uint64_t IQVBiz_Qot_TickerStatistics::PullTickerStatisticsDetail(
    std::uint64_t nHandle, std::uint64_t nTaskID, const QVBiz_Qot_TickerStatisticsDetailPullParam& param) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->PullDetail(nHandle, nTaskID, param);
}

bool IQVBiz_Qot_TickerStatistics::SetTimerPullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID,
                                                               std::uint64_t nSecID,
                                                               QV_QuoteTickerStatisticsType enType, std::int64_t nTime,
                                                               QV_QuoteTickerMarketState enMarketState,
                                                               std::uint32_t nSeconds, bool bOnce) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::SetTimerPullTickerStatistics", 346)
        << " nHandle:" << nHandle << " nSecID:" << nSecID << " enType:" << enType
        << " nTimeStamp:" << TimeText(nTime).c_str() << " enMarketState:" << enMarketState
        << " nInterval:" << nSeconds << " bOnce:" << bOnce << OMLog_End;
    OMLParam param(static_cast<std::int64_t>(nSecID), enType, nTime, enMarketState, 0);
    param.Flag = false;
    return IMgr_TimerTask::SetTask(nHandle, nTaskID, nSeconds * 1000, &OnTimerTask_PullTickerStatistics, bOnce,
                                   &param);
}

void IQVBiz_Qot_TickerStatistics::KillTimerPullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::KillTimerPullTickerStatistics", 355)
        << " nHandle:" << nHandle << " nTaskID:" << nTaskID << OMLog_End;
    IMgr_TimerTask::KillTask(nHandle, nTaskID, &OnTimerTask_PullTickerStatistics);
    ms_pImpl->KillSummary(nHandle, nTaskID);
}

bool IQVBiz_Qot_TickerStatistics::SetTimerPullTickerStatisticsDetail(
    std::uint64_t nHandle, std::uint64_t nTaskID, const QVBiz_Qot_TickerStatisticsDetailPullParam& p,
    std::uint32_t nSeconds, bool bOnce) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::SetTimerPullTickerStatisticsDetail", 376)
        << " nHandle:" << nHandle << " nTaskID:" << nTaskID << " nInterval:" << nSeconds << " bOnce:" << bOnce
        << " nSecID:" << p.nSecID << " enType:" << p.enType << " nTimeStamp:" << TimeText(p.nTimeStamp).c_str()
        << " nDataRange:" << p.nDataRange << " nCountPerFetch:" << p.nDataCountPerFetch
        << " enMarketState:" << p.enMarketState << OMLog_End;
    if (p.nSecID == 0) {
        OM_WARN();
        OM_WARN();
        return false;
    }
    if (!ParamValid(p)) {
        OM_WARN();
        return false;
    }
    ms_pImpl->ResetState(nHandle, nTaskID);
    OMLParam param(0, 0, 0, 0, 0);
    param.Flag = false;
    param.SetExData(reinterpret_cast<const char*>(&p), static_cast<int>(sizeof(p)));
    return IMgr_TimerTask::SetTask(nHandle, nTaskID, nSeconds * 1000, &OnTimerTask_PullTickerStatisticsDetail,
                                   bOnce, &param);
}

void IQVBiz_Qot_TickerStatistics::KillTimerPullTickerStatisticsDetail(std::uint64_t nHandle, std::uint64_t nTaskID) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    QVBase_LogBegin(2, 4, kTag, "QVBiz_Qot_TickerStatistics::KillTimerPullTickerStatisticsDetail", 394)
        << " nHandle:" << nHandle << " nTaskID:" << nTaskID << OMLog_End;
    IMgr_TimerTask::KillTask(nHandle, nTaskID, &OnTimerTask_PullTickerStatisticsDetail);
    ms_pImpl->KillDetail(nHandle, nTaskID);
}

void IQVBiz_Qot_TickerStatistics::OnReply_PullTickerStatistics(unsigned nConnID, unsigned nSerialNo,
                                                               QV_ProtoRet enRet, const char* pData, int nLen) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    const std::uint64_t nKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    if (nKey == 0) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnSummaryReply(nKey, enRet, pData, nLen);
}

void IQVBiz_Qot_TickerStatistics::OnReply_PullTickerStatisticsDetail(unsigned nConnID, unsigned nSerialNo,
                                                                     QV_ProtoRet enRet, const char* pData, int nLen) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    const std::uint64_t nKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    if (nKey == 0) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnDetailReply(nKey, enRet, pData, nLen);
}

void IQVBiz_Qot_TickerStatistics::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    std::vector<std::uint64_t> summaries, details;
    ms_pImpl->KeysOn(nConnID, summaries, details);
    for (const std::uint64_t nKey : summaries) ms_pImpl->OnSummaryReply(nKey, QV_ProtoRet_NetErr, nullptr, 0);
    for (const std::uint64_t nKey : details) ms_pImpl->EndDetail(nKey);
}

void IQVBiz_Qot_TickerStatistics::SetMaxDetailPages(unsigned nPages) {
    g_nMaxDetailPages.store(nPages == 0 ? 1 : nPages);
}

void IQVBiz_Qot_TickerStatistics::OnTimerTask_PullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID,
                                                                   const OMLParam& param) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->PullSummary(nHandle, nTaskID, static_cast<std::uint64_t>(param.P1),
                          static_cast<std::int32_t>(param.P2), param.P3, static_cast<std::int32_t>(param.P4));
}

void IQVBiz_Qot_TickerStatistics::OnTimerTask_PullTickerStatisticsDetail(std::uint64_t nHandle,
                                                                         std::uint64_t nTaskID,
                                                                         const OMLParam& param) {
    int nLen = 0;
    const char* pData = param.GetExData(&nLen);
    if (!pData || nLen != static_cast<int>(sizeof(QVBiz_Qot_TickerStatisticsDetailPullParam))) {
        OM_WARN();
        return;
    }
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    QVBiz_Qot_TickerStatisticsDetailPullParam p;
    std::memcpy(&p, pData, sizeof(p));
    ms_pImpl->PullDetail(nHandle, nTaskID, p);
}
