#include <Protoforge/IQVProto_Quote_Kline.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "QVProto_Facade.h"
#include "QVProto_QuoteKlineMerge.h"
#include "VLBitQta.pb.h"
#include "VLCmdKline.pb.h"

namespace {

constexpr unsigned kCmdKline = 6161;
constexpr unsigned kCmdTimeShare = 6160;
constexpr const char* kTag = "KlinePL__";
constexpr const char* kUndefinedResult =
    "The server returns undefined result(             1.Unpack PB Request Packet failed.             2.Stock "
    "does not exist.             3.Request time is wrong.             4.Request parameter is wrong.             "
    "5.The current market stock is not dealable.)";

std::atomic<unsigned> g_nMaxKlinePages{IQVProto_Quote_Kline::kDefaultMaxKlinePages};

// Local K-line type -> server value; 0 for none.
std::uint32_t ServerKlineType(QV_Quote_KlineType type) {
    switch (type) {
    case QV_Quote_KlineType_Day: return 2;
    case QV_Quote_KlineType_Week: return 3;
    case QV_Quote_KlineType_Month: return 4;
    case QV_Quote_KlineType_Quarter: return 11;
    case QV_Quote_KlineType_Year: return 5;
    case QV_Quote_KlineType_1Min: return 1;
    case QV_Quote_KlineType_3Min: return 10;
    case QV_Quote_KlineType_5Min: return 6;
    case QV_Quote_KlineType_15Min: return 7;
    case QV_Quote_KlineType_30Min: return 8;
    case QV_Quote_KlineType_60Min: return 9;
    case QV_Quote_KlineType_120Min: return 14;
    case QV_Quote_KlineType_240Min: return 15;
    default: return 0;
    }
}

bool LocalKlineType(std::uint32_t nServer, QV_Quote_KlineType* pType) {
    // The inverse of ServerKlineType: a pushed point names its series in the
    // numbering the requests use.
    static const std::map<std::uint32_t, QV_Quote_KlineType> kMap = {
        {1, QV_Quote_KlineType_1Min},    {2, QV_Quote_KlineType_Day},     {3, QV_Quote_KlineType_Week},
        {4, QV_Quote_KlineType_Month},   {5, QV_Quote_KlineType_Year},    {6, QV_Quote_KlineType_5Min},
        {7, QV_Quote_KlineType_15Min},   {8, QV_Quote_KlineType_30Min},   {9, QV_Quote_KlineType_60Min},
        {10, QV_Quote_KlineType_3Min},   {11, QV_Quote_KlineType_Quarter}, {14, QV_Quote_KlineType_120Min},
        {15, QV_Quote_KlineType_240Min}};
    const auto it = kMap.find(nServer);
    if (it == kMap.end()) return false;
    *pType = it->second;
    return true;
}

std::uint32_t WireExRight(QV_Quote_KlineExRightType type) {
    return type == QV_Quote_KlineExRightType_Forward || type == QV_Quote_KlineExRightType_Backword
               ? static_cast<std::uint32_t>(type)
               : 0;
}

// Local range type -> wire kind (1 begin-end, 2 begin-count, 3 end-count); 0 for none.
std::uint32_t WireRangeKind(QV_Quote_KlineReqRangeType type) {
    switch (type) {
    case QV_Quote_KlineReqRangeType_BeginEnd: return 1;
    case QV_Quote_KlineReqRangeType_BeginCount: return 2;
    case QV_Quote_KlineReqRangeType_EndCount: return 3;
    default: return 0;
    }
}

std::uint32_t WireTradeSection(QV_Quote_TimeShareReqTradeSection section) {
    switch (section) {
    case QV_TS_Full: return 1;
    case QV_TS_PerMarket: return 2;
    case QV_TS_AfterHours: return 3;
    default: return 0;
    }
}

constexpr double kPriceScale = 1e9;

Qdt_Quote_KlinePoint* NewKlinePoint(const VLCmdKline::KlineItem& item) {
    auto* p = new Qdt_Quote_KlinePoint(item.time(), item.time_zone());
    if (!item.has_close_price()) return p;
    p->bBlank = false;
    p->fClose = static_cast<double>(item.close_price()) / kPriceScale;
    p->fOpen = static_cast<double>(item.open_price()) / kPriceScale;
    p->fHigh = static_cast<double>(item.high_price()) / kPriceScale;
    p->fLow = static_cast<double>(item.low_price()) / kPriceScale;
    p->fLastClose = static_cast<double>(item.last_close_price()) / kPriceScale;
    p->fVolume = static_cast<double>(item.volume());
    p->fTurnover = static_cast<double>(item.turnover()) / 1000.0;
    p->fTurnoverRate = static_cast<double>(item.turnover_rate()) / 1e5;
    p->fPE = static_cast<double>(item.pe_ratio()) / 1000.0;
    p->fSV = static_cast<double>(item.value_sv());
    p->fSTR = static_cast<double>(item.value_str()) / 1000.0;
    p->fIV = static_cast<double>(item.value_iv()) / 1000.0;
    return p;
}

void FillTimeSharePoint(const VLCmdKline::TimeSharePoint& item, std::int32_t nZone, Qdt_Quote_TimeSharePoint* p) {
    p->SetTime(item.time(), nZone);
    if (!item.has_price()) return;
    p->bBlank = false;
    p->fPrice = static_cast<double>(item.price()) / kPriceScale;
    p->fVolume = static_cast<double>(item.volume());
    p->fTurnover = static_cast<double>(item.turnover()) / 1000.0;
    if (item.has_open_price()) p->fOpen = static_cast<double>(item.open_price()) / kPriceScale;
    if (item.has_high_price()) p->fHigh = static_cast<double>(item.high_price()) / kPriceScale;
    if (item.has_low_price()) p->fLow = static_cast<double>(item.low_price()) / kPriceScale;
    p->fIV = static_cast<double>(item.value_iv()) / 1000.0;
}

std::uint64_t KeyOf(unsigned nConnID, unsigned nSerialNo) {
    if (nConnID == 0 || nSerialNo == 0) {
        OM_WARN();
        return 0;
    }
    return QVProto_MakeReqKey(nConnID, nSerialNo);
}

struct KlineItem {
    explicit KlineItem(const Qdt_Quote_KlineReqPacket& r) : req(r) {}
    std::uint64_t nKey = 0;
    Qdt_Quote_KlineReqPacket req;
    std::unique_ptr<Qdt_Quote_KlineRspPacket> pRsp;               // pages only
    std::unique_ptr<std::vector<std::unique_ptr<KlineItem>>> pPages;  // roots only
};

Qdt_Quote_KlineRspPacket* NewFailure(const KlineItem& item, QV_Quote_KlineResponseResult enResult,
                                     const char* pszText) {
    return new Qdt_Quote_KlineRspPacket(item.req.stDataIdentifier, false, enResult, pszText, item.req, false,
                                        nullptr);
}

void FreePoints(Qdt_Quote_KlinePointVector* pVec) {
    if (!pVec) return;
    FreeItemVector(pVec);
    delete pVec;
}

}  // namespace

QVProto_Quote_Kline_Delegate::QVProto_Quote_Kline_Delegate() = default;
QVProto_Quote_Kline_Delegate::QVProto_Quote_Kline_Delegate(const QVProto_Quote_Kline_Delegate&) = default;
QVProto_Quote_Kline_Delegate::~QVProto_Quote_Kline_Delegate() = default;

class QVProto_Quote_Kline {
public:
    ~QVProto_Quote_Kline() {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_roots.clear();
        m_timeShares.clear();
        m_pDelegate = nullptr;
    }

    void SetDelegate(QVProto_Quote_Kline_Delegate* p) {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_pDelegate = p;
    }

    std::size_t PendingCount() {
        OMCriticalSectionAutoEL lock(&m_lock);
        return m_roots.size() + m_timeShares.size();
    }

    // ---- K-line requests.

    std::uint64_t RequestKline(const Qdt_Quote_KlineReqPacket& req) {
        if (req.stDataIdentifier.IsTimeShare() || !req.stReqRange.IsValid()) {
            OM_WARN();
            return 0;
        }
        OMCriticalSectionAutoEL lock(&m_lock);
        auto root = std::make_unique<KlineItem>(req);
        root->pPages = std::make_unique<std::vector<std::unique_ptr<KlineItem>>>();
        root->pPages->push_back(std::make_unique<KlineItem>(req));
        const std::uint64_t nKey = SendPage(*root->pPages->back());
        root->nKey = nKey;
        // The joined answer carries the root request: its key names the
        // request to whoever receives the answer.
        root->req.SetReqKey(nKey);
        if (nKey != 0) m_roots.push_back(std::move(root));
        return nKey;
    }

    bool Cancel(std::uint64_t nKey) {
        if (nKey == 0) {
            OM_WARN();
            return false;
        }
        const char* pszType = "";
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            if (m_timeShares.erase(nKey)) {
                pszType = "TimeShare";
            } else {
                std::size_t nPage = 0;
                const auto it = FindRoot(nKey, &nPage);
                if (it != m_roots.end()) {
                    m_roots.erase(it);
                    pszType = "Kline";
                }
            }
        }
        const bool bDone = *pszType != '\0';
        char szLine[128] = {};
        std::snprintf(szLine, sizeof(szLine), "request cancel: reqKey=%llu; success=%d; type=%s;",
                      static_cast<unsigned long long>(nKey), bDone ? 1 : 0, pszType);
        QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::CancelRequest", __LINE__) << szLine << OMLog_End;
        return bDone;
    }

    void OnReplyKline(std::uint64_t nKey, QV_ProtoRet enRet, const char* pData, int nLen) {
        m_lock.EnterCriticalSection();
        std::size_t nPage = 0;
        const auto itRoot = FindRoot(nKey, &nPage);
        if (itRoot == m_roots.end()) {
            m_lock.LeaveCriticalSection();
            char szLine[96] = {};
            std::snprintf(szLine, sizeof(szLine), "\n<Kline 6161 [RECV] ReqKey:%llu, No matched rsp item, %d %d> ",
                          static_cast<unsigned long long>(nKey), 1, 1);
            QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::OnReply_RequestKline", __LINE__)
                << szLine << "null reqPacket." << OMLog_End;
            return;
        }
        KlineItem& root = **itRoot;
        KlineItem* pPage = (*root.pPages)[nPage].get();
        const char* pszText = "";
        QV_Quote_KlineResponseResult enResult = QV_Quote_KlineResponseResult_Other;
        switch (enRet) {
        case QV_ProtoRet_SvrReply: {
            VLCmdKline::KlineRsp rsp;
            if (!QVProto_ParseFromArray(rsp, pData, nLen) || !rsp.has_result()) {
                pszText = "Unknown error.";
            } else if (rsp.result() == -1) {
                pszText = "The server failed to return.";
                enResult = QV_Quote_KlineResponseResult_Failed;
            } else if (rsp.result() != 0) {
                pszText = kUndefinedResult;
                enResult = QV_Quote_KlineResponseResult_Ret9999;
            } else {
                Qdt_Quote_KlineRspPacket* pRsp = BuildPageResponse(rsp, *pPage);
                const bool bGood = pRsp->bIsSuccess;
                const std::size_t nPoints = pRsp->pVectPoints ? pRsp->pVectPoints->size() : 0;
                if (!AttachResponse(root, nKey, pRsp)) {
                    delete pRsp;
                    pszText = "Root SetChildRspPacket failed.";
                } else if (bGood && rsp.has_next_page() && nPoints > 0) {
                    Qdt_Quote_KlineReqRange next;
                    if (NextRange(rsp, *pPage, nPoints, &next)) {
                        if (root.pPages->size() >= g_nMaxKlinePages.load()) {
                            // A server that keeps asking for pages never ends the request otherwise.
                            pszText = "too many pages, paging stopped.";
                            pPage->pRsp.reset();
                        } else {
                            Qdt_Quote_KlineReqPacket nextReq(pPage->req.stDataIdentifier, next);
                            root.pPages->push_back(std::make_unique<KlineItem>(nextReq));
                            KlineItem& nextPage = *root.pPages->back();
                            if (SendPage(nextPage) != 0) {
                                m_lock.LeaveCriticalSection();
                                return;
                            }
                            nextPage.pRsp.reset(NewFailure(nextPage, QV_Quote_KlineResponseResult_NotSent,
                                                           "send next request failed, serial key is zero."));
                        }
                    }
                }
            }
            break;
        }
        case QV_ProtoRet_TimeOut:
            pszText = "Return timeout.";
            enResult = QV_Quote_KlineResponseResult_TimeOut;
            break;
        case QV_ProtoRet_NetErr:
            pszText = "Send Failed.";
            enResult = QV_Quote_KlineResponseResult_NotSent;
            break;
        default: pszText = "Unknown error."; break;
        }
        if (*pszText != '\0' && !pPage->pRsp) pPage->pRsp.reset(NewFailure(*pPage, enResult, pszText));
        Qdt_Quote_KlineRspPacket* pFinal = Join(root);
        QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::OnReply_RequestKline", __LINE__)
            << "\n<Kline 6161 [RECV] ReqKey:" << QVProto_UInt64Text(nKey).c_str() << "> " << OMLog_End;
        pFinal->PrintLog(QV_LogLevel_Warning);
        const std::uint64_t nRootKey = root.nKey;
        m_roots.erase(itRoot);
        QVProto_Quote_Kline_Delegate* pDelegate = m_pDelegate;
        m_lock.LeaveCriticalSection();
        if (pDelegate)
            pDelegate->OnKlineResponse(nRootKey, pFinal);
        else
            delete pFinal;
    }

    // ---- Time-share requests.

    std::uint64_t RequestTimeShare(const Qdt_Quote_TimeShareReqPacket& req) {
        QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::RequestTimeShare", __LINE__) << "Begin request" << OMLog_End;
        req.PrintLog(QV_LogLevel_Warning);
        const std::uint32_t nSpan =
            static_cast<std::uint32_t>(req.stReqRange.nEndOffset) - static_cast<std::uint32_t>(req.stReqRange.nBeginOffset);
        if (nSpan > 10 || req.stDataIdentifier.nStockID == 0) {
            OM_WARN();
            return 0;
        }
        OMCriticalSectionAutoEL lock(&m_lock);
        VLCmdKline::TimeShareReq msg;
        msg.set_stock_id(req.stDataIdentifier.nStockID);
        msg.set_base_time(req.stReqRange.nBaseTime);
        msg.set_begin_day_offset(req.stReqRange.nBeginOffset);
        msg.set_end_day_offset(req.stReqRange.nEndOffset);
        msg.set_trade_section(WireTradeSection(req.enTradeSection));
        const char cMarket = static_cast<char>(req.stDataIdentifier.nMarketType);
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdTimeShare, msg, &cMarket, 1);
        QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::RequestTimeShare", __LINE__)
            << "\n<Kline 6160 [SEND] ReqKey:" << QVProto_UInt64Text(nKey).c_str() << "> " << OMLog_End;
        if (nKey == 0) {
            OM_WARN();
            return 0;
        }
        Qdt_Quote_TimeShareReqPacket copy(req);
        copy.SetReqKey(nKey);
        if (!m_timeShares.emplace(nKey, copy).second) OM_WARN();
        return nKey;
    }

    void OnReplyTimeShare(std::uint64_t nKey, QV_ProtoRet enRet, const char* pData, int nLen) {
        m_lock.EnterCriticalSection();
        const auto it = m_timeShares.find(nKey);
        if (it == m_timeShares.end()) {
            m_lock.LeaveCriticalSection();
            QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::OnReply_RequestTimeShare", __LINE__)
                << "Corresponding request packet was not found." << OMLog_End;
            return;
        }
        const Qdt_Quote_TimeShareReqPacket& req = it->second;
        bool bSuccess = false;
        const char* pszText = "";
        QV_Quote_KlineResponseResult enResult = QV_Quote_KlineResponseResult_Other;
        Qdt_Quote_TimeShareDayVector* pDays = nullptr;
        switch (enRet) {
        case QV_ProtoRet_SvrReply: {
            VLCmdKline::TimeShareRsp rsp;
            if (!QVProto_ParseFromArray(rsp, pData, nLen) || !rsp.has_result()) {
                pszText = "The server return, unpack and has no result.";
            } else if (rsp.result() == -1) {
                pszText = "The server failed to return.";
                enResult = QV_Quote_KlineResponseResult_Failed;
            } else if (rsp.result() != 0) {
                pszText = "The server returns undefined results.";
                enResult = QV_Quote_KlineResponseResult_Ret9999;
            } else if (rsp.stock_id() == 0 || rsp.stock_id() != req.stDataIdentifier.nStockID) {
                pszText = "The server returned successfully, but the fields were problematic.";
                enResult = QV_Quote_KlineResponseResult_Ret2000;
            } else if ((pDays = BuildDays(rsp, req)) != nullptr) {
                bSuccess = true;
                enResult = QV_Quote_KlineResponseResult_Success;
            } else {
                pszText = "The server returned successfully, unpack content failed.";
                enResult = QV_Quote_KlineResponseResult_Ret2000;
            }
            break;
        }
        case QV_ProtoRet_TimeOut:
            pszText = "Return timeout.";
            enResult = QV_Quote_KlineResponseResult_TimeOut;
            break;
        case QV_ProtoRet_NetErr:
            pszText = "Send failed.";
            enResult = QV_Quote_KlineResponseResult_NotSent;
            break;
        default: pszText = "Unknown error."; break;
        }
        auto* pRsp = new Qdt_Quote_TimeShareRspPacket(req.stDataIdentifier, bSuccess, enResult, pszText, req, pDays);
        QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::OnReply_RequestTimeShare", __LINE__)
            << "\n<Kline 6160 [RECV] ReqKey:" << QVProto_UInt64Text(nKey).c_str() << "> " << OMLog_End;
        pRsp->PrintLog(QV_LogLevel_Warning);
        m_timeShares.erase(it);
        QVProto_Quote_Kline_Delegate* pDelegate = m_pDelegate;
        m_lock.LeaveCriticalSection();
        if (pDelegate)
            pDelegate->OnTimeShareResponse(nKey, pRsp);
        else
            delete pRsp;
    }

    // ---- Pushes.

    bool OnPushKline(std::uint64_t nSecID, const std::string& strData) {
        VLBitQta::Kline msg;
        std::map<std::uint64_t, std::pair<Qdt_Quote_KlineDataIdentifier, Qdt_Quote_KlinePoint>> kept;
        m_lock.EnterCriticalSection();
        if (!QVProto_ParseFromArray(msg, strData.data(), static_cast<int>(strData.size()))) {
            m_lock.LeaveCriticalSection();
            OM_WARN();
            return false;
        }
        for (const auto& point : msg.points()) {
            QV_Quote_KlineType enType = QV_Quote_KlineType_Unknown;
            if (!LocalKlineType(point.kline_type(), &enType) || point.exright_type() > 2) {
                m_lock.LeaveCriticalSection();
                return false;
            }
            const Qdt_Quote_KlineDataIdentifier id(nSecID, enType,
                                                   static_cast<QV_Quote_KlineExRightType>(point.exright_type()),
                                                   false, QV_QuoteMktID(0), "", QV_QuoteSecurityType(0));
            std::unique_ptr<Qdt_Quote_KlinePoint> p(NewKlinePoint(point.kline_item()));
            if (!p->IsPriceValid()) continue;
            kept.insert_or_assign(id.Hash(), std::make_pair(id, *p));
        }
        QVProto_Quote_Kline_Delegate* pDelegate = m_pDelegate;
        m_lock.LeaveCriticalSection();
        if (pDelegate)
            for (const auto& [nHash, entry] : kept) pDelegate->OnKlinePush(entry.first, entry.second);
        return true;
    }

    bool OnPushTimeShare(std::uint64_t nSecID, const std::string& strData) {
        VLBitQta::TimeSharingPlans msg;
        if (!QVProto_ParseFromArray(msg, strData.data(), static_cast<int>(strData.size()))) {
            OM_WARN();
            return false;
        }
        const Qdt_Quote_KlineDataIdentifier id(nSecID, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_None,
                                               false, QV_QuoteMktID(0), "", QV_QuoteSecurityType(0));
        Qdt_Quote_TimeSharePoint point;
        FillTimeSharePoint(msg.time_share_point(), 8, &point);
        if (!point.IsPriceValid()) return false;
        QVProto_Quote_Kline_Delegate* pDelegate = nullptr;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            pDelegate = m_pDelegate;
        }
        if (pDelegate) pDelegate->OnTimeSharePush(id, point);
        return true;
    }

    // ---- Closes.

    // The keys still waiting for an answer on the connection: unanswered
    // pages of K-line requests and time-share requests.
    void InFlightOn(unsigned nConnID, std::vector<std::uint64_t>* pKline, std::vector<std::uint64_t>* pTimeShare) {
        OMCriticalSectionAutoEL lock(&m_lock);
        for (const auto& root : m_roots)
            for (const auto& page : *root->pPages)
                if (!page->pRsp && page->nKey != 0 && QVProto_GetReqKeyConnID(page->nKey) == nConnID)
                    pKline->push_back(page->nKey);
        for (const auto& [nKey, req] : m_timeShares)
            if (QVProto_GetReqKeyConnID(nKey) == nConnID) pTimeShare->push_back(nKey);
    }

private:
    using RootList = std::vector<std::unique_ptr<KlineItem>>;

    // Under m_lock.
    RootList::iterator FindRoot(std::uint64_t nKey, std::size_t* pPage) {
        for (auto it = m_roots.begin(); it != m_roots.end(); ++it)
            for (std::size_t i = 0; i < (*it)->pPages->size(); ++i)
                if ((*(*it)->pPages)[i]->nKey == nKey) {
                    *pPage = i;
                    return it;
                }
        return m_roots.end();
    }

    // Under m_lock (the switchboard's send lock is taken inside it).
    std::uint64_t SendPage(KlineItem& page) {
        const Qdt_Quote_KlineReqPacket& req = page.req;
        VLCmdKline::KlineReq msg;
        msg.set_stock_id(req.stDataIdentifier.nStockID);
        const std::uint32_t nType = ServerKlineType(req.stDataIdentifier.enKlineType);
        if (nType != 0) msg.set_kline_type(nType);
        msg.set_ex_right_type(WireExRight(req.stDataIdentifier.enExRightType));
        msg.set_is_snapshot(req.stDataIdentifier.bIsSnapshot ? 1 : 0);
        const std::uint32_t nKind = WireRangeKind(req.stReqRange.enRangeType);
        if (nKind != 0) msg.set_range_type(nKind);
        msg.set_begin_time(req.stReqRange.nBeginTime);
        msg.set_end_time(req.stReqRange.nEndTime);
        msg.set_count(req.stReqRange.nCount);
        msg.set_offset(req.stReqRange.nOffset);
        const char cMarket = static_cast<char>(req.stDataIdentifier.nMarketType);
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdKline, msg, &cMarket, 1);
        QVBase_LogBeginWarn(kTag, "QVProto_Quote_Kline::RequestKlineRspItem", __LINE__)
            << "\n<Kline 6161 [SEND] ReqKey:" << QVProto_UInt64Text(nKey).c_str() << "> " << OMLog_End;
        req.PrintLog(QV_LogLevel_Warning);
        if (page.nKey != 0 || nKey == 0 || nType == 0 || nKind == 0) OM_WARN();
        page.nKey = nKey;
        page.req.SetReqKey(nKey);
        return nKey;
    }

    static Qdt_Quote_KlineRspPacket* BuildPageResponse(const VLCmdKline::KlineRsp& rsp, const KlineItem& page) {
        const Qdt_Quote_KlineReqPacket& req = page.req;
        const Qdt_Quote_KlineDataIdentifier& id = req.stDataIdentifier;
        const bool bMatch = rsp.stock_id() == id.nStockID && rsp.kline_type() == ServerKlineType(id.enKlineType) &&
                            rsp.ex_right_type() == WireExRight(id.enExRightType) &&
                            rsp.is_snapshot() == (id.bIsSnapshot ? 1u : 0u) &&
                            rsp.range_type() == WireRangeKind(req.stReqRange.enRangeType);
        if (!bMatch)
            return new Qdt_Quote_KlineRspPacket(id, false, QV_Quote_KlineResponseResult_Other,
                                                "local parameters don't match with server response package.", req,
                                                rsp.has_more_data(), nullptr);
        Qdt_Quote_KlinePointVector* pPoints = nullptr;
        if (rsp.items_size() > 0) {
            pPoints = new Qdt_Quote_KlinePointVector();
            pPoints->reserve(static_cast<std::size_t>(rsp.items_size()));
            for (const auto& item : rsp.items()) pPoints->push_back(NewKlinePoint(item));
        }
        return new Qdt_Quote_KlineRspPacket(id, true, QV_Quote_KlineResponseResult_Success, "", req,
                                            rsp.has_more_data(), pPoints);
    }

    static bool AttachResponse(KlineItem& root, std::uint64_t nKey, Qdt_Quote_KlineRspPacket* pRsp) {
        if (!pRsp || !root.pPages) {
            OM_WARN();
            return false;
        }
        for (auto& page : *root.pPages)
            if (page->nKey == nKey) {
                if (page->pRsp) break;
                page->pRsp.reset(pRsp);
                return true;
            }
        OM_WARN();
        return false;
    }

    static bool NextRange(const VLCmdKline::KlineRsp& rsp, const KlineItem& page, std::size_t nPoints,
                          Qdt_Quote_KlineReqRange* pNext) {
        const Qdt_Quote_KlineReqRange& cur = page.req.stReqRange;
        const std::uint64_t nAnchor = rsp.next_time();
        const std::uint32_t nRemaining =
            nPoints >= cur.nCount ? 0 : cur.nCount - static_cast<std::uint32_t>(nPoints);
        *pNext = cur;
        pNext->nInvisible = 0;
        switch (rsp.range_type()) {
        case 1:
            if (!(cur.nBeginTime < nAnchor && nAnchor < cur.nEndTime)) return false;
            pNext->nBeginTime = nAnchor;
            return true;
        case 2:
            if (!(nAnchor > cur.nBeginTime && nRemaining != cur.nCount) || nRemaining == 0) return false;
            pNext->nBeginTime = nAnchor;
            pNext->nCount = nRemaining;
            return true;
        case 3:
            if (!(nAnchor < cur.nEndTime && nRemaining != cur.nCount && rsp.has_more_data()) || nRemaining == 0)
                return false;
            pNext->nEndTime = nAnchor;
            pNext->nCount = nRemaining;
            return true;
        default: return false;
        }
    }

    // One response of all the root's pages: the latest failure, or every
    // page's points merged.
    static Qdt_Quote_KlineRspPacket* Join(KlineItem& root) {
        const auto makeDefault = [&root](QV_Quote_KlineResponseResult enResult, const char* pszText) {
            return new Qdt_Quote_KlineRspPacket(root.req.stDataIdentifier, false, enResult, pszText, root.req, false,
                                                nullptr);
        };
        if (!root.pPages || root.pPages->empty() || root.pRsp) {
            OM_WARN();
            return makeDefault(QV_Quote_KlineResponseResult_Other, "");
        }
        bool bFailed = false;
        bool bTextTaken = false;
        std::string strText;
        QV_Quote_KlineResponseResult enResult = QV_Quote_KlineResponseResult_Other;
        std::vector<Qdt_Quote_KlinePointVector*> taken;  // latest page first
        for (auto it = root.pPages->rbegin(); it != root.pPages->rend(); ++it) {
            Qdt_Quote_KlineRspPacket* pRsp = (*it)->pRsp.get();
            if (!pRsp) {
                bFailed = true;
                enResult = QV_Quote_KlineResponseResult_Other;
                continue;
            }
            if (!pRsp->bIsSuccess) {
                bFailed = true;
                if (!bTextTaken) {
                    bTextTaken = true;
                    strText.assign(pRsp->szError, strnlen(pRsp->szError, sizeof(pRsp->szError)));
                    enResult = pRsp->enResult;
                } else {
                    enResult = QV_Quote_KlineResponseResult_Other;
                }
            }
            if (pRsp->pVectPoints) {
                taken.push_back(pRsp->pVectPoints);
                pRsp->pVectPoints = nullptr;
            }
        }
        if (bFailed) {
            for (auto* pVec : taken) FreePoints(pVec);
            return makeDefault(enResult, strText.c_str());
        }
        Qdt_Quote_KlinePointVector* pTarget = nullptr;
        if (!QVProto_JoinPageVectors(taken, &pTarget))
            return makeDefault(QV_Quote_KlineResponseResult_Other, "MergeItemVectorSteadily failed.");
        const bool bHasOlder = root.pPages->back()->pRsp->bHasOlderItem;
        return new Qdt_Quote_KlineRspPacket(root.req.stDataIdentifier, true, QV_Quote_KlineResponseResult_Success, "",
                                            root.req, bHasOlder, pTarget);
    }

    static Qdt_Quote_TimeShareDayVector* BuildDays(const VLCmdKline::TimeShareRsp& rsp,
                                                   const Qdt_Quote_TimeShareReqPacket& req) {
        if (rsp.days_size() == 0) return nullptr;
        const bool bUseClose = req.stDataIdentifier.UseClosePriceForTimeShareAverageCalculation();
        auto* pDays = new Qdt_Quote_TimeShareDayVector();
        for (const auto& day : rsp.days()) {
            auto* pDay = new Qdt_Quote_TimeShareDay();
            pDay->SetTime(day.day_time());
            for (const auto& section : day.sections()) {
                const std::uint32_t n = section.section_type();
                const std::int32_t nBit = n >= 1 && n <= 10 ? (1 << (n - 1)) : 0;
                const std::int32_t nZone = section.time_zone();
                pDay->SetTimeZone(nZone);
                Qdt_Quote_TimeSharePointVector points;
                points.reserve(static_cast<std::size_t>(section.points_size()));
                for (const auto& item : section.points()) {
                    auto* p = new Qdt_Quote_TimeSharePoint();
                    FillTimeSharePoint(item, nZone, p);
                    points.push_back(p);
                }
                const double fLastClose = static_cast<double>(section.last_close_price()) / kPriceScale;
                if (!pDay->AppendSectionWithPoints(nBit, fLastClose, nZone, &points, bUseClose))
                    FreeItemVector(&points);
            }
            pDay->MarkFinishReqStatusForSectionTypes(QV_Quote_TimeShareSectionTypeFromReqSection(req.enTradeSection));
            pDays->push_back(pDay);
        }
        return pDays;
    }

    OMCriticalSection m_lock;
    std::map<std::uint64_t, Qdt_Quote_TimeShareReqPacket> m_timeShares;  // under m_lock
    RootList m_roots;                                                     // under m_lock, in request order
    QVProto_Quote_Kline_Delegate* m_pDelegate = nullptr;                  // under m_lock
};

QV_PROTO_FACADE_ONE(IQVProto_Quote_Kline, QVProto_Quote_Kline)

void IQVProto_Quote_Kline::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdKline, &IQVProto_Quote_Kline::OnReply_RequestKline);
    IProtoforge::RegisterCallBack_OnReply(kCmdTimeShare, &IQVProto_Quote_Kline::OnReply_RequestTimeShare);
    IProtoforge::RegisterCallBack_OnClose(&IQVProto_Quote_Kline::OnClose);
}

#define QV_KLINE_IMPL_OR(result) \
    if (!ms_pImpl) {             \
        OM_WARN();               \
        return result;           \
    }

std::uint64_t IQVProto_Quote_Kline::RequestKline(const Qdt_Quote_KlineReqPacket& req) {
    QV_KLINE_IMPL_OR(0);
    return ms_pImpl->RequestKline(req);
}

std::uint64_t IQVProto_Quote_Kline::RequestTimeShare(const Qdt_Quote_TimeShareReqPacket& req) {
    QV_KLINE_IMPL_OR(0);
    return ms_pImpl->RequestTimeShare(req);
}

bool IQVProto_Quote_Kline::CancelRspPacket(std::uint64_t nReqKey) {
    QV_KLINE_IMPL_OR(false);
    return ms_pImpl->Cancel(nReqKey);
}

void IQVProto_Quote_Kline::DeleteRspPacket(const Qdt_Quote_KlineRspBasePacket* pRsp) {
    if (!pRsp) return;
    QV_KLINE_IMPL_OR();
    delete pRsp;
}

void IQVProto_Quote_Kline::SetQuoteKlineDelegate(QVProto_Quote_Kline_Delegate* pDelegate) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->SetDelegate(pDelegate);
}

void IQVProto_Quote_Kline::SetMaxKlinePages(unsigned nPages) {
    g_nMaxKlinePages.store(nPages == 0 ? 1 : nPages);
}

unsigned IQVProto_Quote_Kline::GetMaxKlinePages() {
    return g_nMaxKlinePages.load();
}

std::size_t IQVProto_Quote_Kline::PendingCountForTesting() {
    return ms_pImpl ? ms_pImpl->PendingCount() : 0;
}

bool IQVProto_Quote_Kline::OnPush_TimeShare(std::uint64_t nSecID, QV_SubscribeBit enBit, const std::string& strData) {
    QV_KLINE_IMPL_OR(false);
    if ((enBit != 20 && enBit != 32) || strData.empty()) return false;
    return ms_pImpl->OnPushTimeShare(nSecID, strData);
}

bool IQVProto_Quote_Kline::OnPush_Kline(std::uint64_t nSecID, QV_SubscribeBit enBit, const std::string& strData) {
    QV_KLINE_IMPL_OR(false);
    if (enBit < 21 || enBit > 37 || (enBit >= 32 && enBit <= 35) || strData.empty()) return false;
    return ms_pImpl->OnPushKline(nSecID, strData);
}

void IQVProto_Quote_Kline::OnReply_RequestKline(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                const char* pData, int nLen) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->OnReplyKline(KeyOf(nConnID, nSerialNo), enRet, pData, nLen);
}

void IQVProto_Quote_Kline::OnReply_RequestTimeShare(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                    const char* pData, int nLen) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->OnReplyTimeShare(KeyOf(nConnID, nSerialNo), enRet, pData, nLen);
}

void IQVProto_Quote_Kline::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    std::vector<std::uint64_t> kline, timeShare;
    ms_pImpl->InFlightOn(nConnID, &kline, &timeShare);
    // Each ends as its reply would had the send failed, so no caller waits for ever.
    for (const std::uint64_t nKey : kline) ms_pImpl->OnReplyKline(nKey, QV_ProtoRet_NetErr, nullptr, 0);
    for (const std::uint64_t nKey : timeShare) ms_pImpl->OnReplyTimeShare(nKey, QV_ProtoRet_NetErr, nullptr, 0);
}
