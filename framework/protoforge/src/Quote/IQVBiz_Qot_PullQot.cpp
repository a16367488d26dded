#include <Protoforge/IQVBiz_Qot_PullQot.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QVBiz_Qot_StockQuotePbParser.h"
#include "QVProto_Facade.h"
#include "QVQuote_SubBitMgr.h"
#include "VLCmdPlate6700_6719.pb.h"
#include "VLCmdStockQuoteFetch.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdTick.pb.h"

namespace {

constexpr unsigned kCmdSubData = 6824;
constexpr unsigned kCmdTicker = 6128;
constexpr unsigned kCmdPlate = 6700;
constexpr unsigned kCmdRelated = 6701;
constexpr int kPageSize = 100;
constexpr const char* kFile = "QVBiz_Qot_PullQot";

unsigned ConnOf(std::uint64_t nKey) { return static_cast<unsigned>(nKey >> 32); }

std::uint64_t ReplyKey(unsigned nConnID, unsigned nSerialNo) {
    return QVProto_MakeReqKey(nConnID, nSerialNo);
}

void RaiseIds(unsigned nEvent, std::int64_t nP2, const std::vector<std::uint64_t>& ids, bool bAsync) {
    OMLParam param(static_cast<std::int64_t>(ids.size()), nP2, 0, 0, 0);
    param.SetExData(reinterpret_cast<const char*>(ids.data()),
                    static_cast<int>(ids.size() * sizeof(std::uint64_t)));
    IMgr_Event::NotifyEvent(nEvent, 0, param, bAsync);
}

// Raises 45734 for every announced bit of a parse result.
void RaiseChanged(const QVQuote_ChangedMap& changed) {
    for (const auto& [nBit, ids] : changed)
        if (!ids.empty() && IQVBiz_Qot_PushQot::GetPushTypeEventID(static_cast<std::int32_t>(nBit)) != -1)
            RaiseIds(QV_Event_QotPushChanged, nBit, ids, true);
}

template <typename Req>
void AddBits(Req& req, const std::uint64_t* pBits, unsigned nBitCount) {
    for (unsigned i = 0; i < nBitCount; ++i)
        req.add_bit_info_list()->set_bit(static_cast<std::uint32_t>(pBits[i] & 0xFFFFFFFFu));
}

}  // namespace

class QVBiz_Qot_PullQot {
public:
    // ---- Blocks (6824).

    bool PullLot(const std::uint64_t* pSecIDs, int nCount, const std::vector<std::uint32_t>& bits,
                 unsigned nParam) {
        if (!pSecIDs) return false;
        if (nCount <= 0) {
            OM_WARN();
            return false;
        }
        std::map<std::int32_t, std::vector<std::uint64_t>> groups;
        for (int i = 0; i < nCount; ++i) {
            std::int32_t nMarket = 0;
            if (!QVQuote_GetMarket(pSecIDs[i], &nMarket)) {
                OM_WARN();
                return false;
            }
            groups[nMarket].push_back(pSecIDs[i]);
        }
        bool bAll = true;
        for (const auto& [nMarket, ids] : groups) {
            std::set<std::uint32_t> serverBits;
            for (const std::uint32_t b : bits) {
                const auto s = QVQuote_GetServerSubBits(nMarket, static_cast<std::int32_t>(b));
                serverBits.insert(s.begin(), s.end());
            }
            VLCmdStockQuoteSub::SubscribeSetReq req;
            for (const std::uint64_t id : ids) {
                auto* pSec = req.add_security_list();
                pSec->set_stock_id(id);
                for (const std::uint32_t b : serverBits) {
                    auto* pInfo = pSec->add_bit_info_list();
                    pInfo->set_bit(b);
                    if (QVQuote_IsParamBit(static_cast<std::int32_t>(b))) {
                        unsigned nProb = nParam;
                        if (nProb == 0) {
                            OM_WARN();
                            nProb = 2;
                        }
                        pInfo->set_prob(nProb);
                    }
                }
            }
            const std::string extra = QVQuote_MarketExtra(nMarket);
            const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdSubData, req,
                                                       extra.data(), static_cast<int>(extra.size()));
            if (nKey == 0) {
                bAll = false;
                continue;
            }
            OMCriticalSectionAutoEL lock(&m_subLock);
            m_subKeys.insert(nKey);
        }
        return bAll;
    }

    void OnReplySubData(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                        int nLen) {
        const std::uint64_t nKey = ReplyKey(nConnID, nSerialNo);
        if (nKey == 0) {
            OM_WARN();
            return;
        }
        {
            OMCriticalSectionAutoEL lock(&m_subLock);
            if (!m_subKeys.erase(nKey)) return;
        }
        if (enRet != QV_ProtoRet_SvrReply) {
            OM_WARN();
            return;
        }
        int nCode = 0;
        VLCmdStockQuoteFetch::FetchQuoteRsp rsp;
        QVQuote_ChangedMap changed;
        if (!QVProto_ParseFromArray(rsp, pData, nLen))
            nCode = QV_ProtoRet_BodyErr;
        else if (!QVBiz_Qot_StockQuotePbParser::ParsePullStockList(rsp, &changed))
            nCode = QV_ProtoRet_DataErr;
        RaiseChanged(changed);
        QVProto_LogSvrReplyErr(kCmdSubData, nCode, pData, nLen, kFile, __LINE__);
        if (nCode != 0) OM_WARN();
    }

    // ---- Tickers (6128).

    bool PullTicker(std::uint64_t nSecID, unsigned nCount, bool bNewest, bool bOlder) {
        if (nSecID == 0 || nCount == 0) {
            OM_WARN();
            return false;
        }
        std::uint64_t nCursor = ~std::uint64_t{0};
        std::uint32_t nAux = 0xFFFFFFFFu;
        if (bOlder) {
            Qdt_Qot_SecQot_PullTickerInfo info;
            if (!IQVData_Qot_SecQot::GetTickerPullInfo(nSecID, &info, true)) {
                QVBase_LogBeginWarn("Proto|Quote|Ticker", "QVBiz_Qot_PullQot::PullOlderTickerList", __LINE__)
                    << "GetTickerPullInfo: false" << OMLog_End;
                OM_WARN();
                return false;
            }
            nCursor = info.nOlderDataPos;
            nAux = static_cast<std::uint32_t>(info.nValue2);
        } else if (IsTickerAllPull(nSecID)) {
            return false;
        }
        OMCriticalSectionAutoEL lock(&m_tickLock);
        const auto it = m_tickStates.find(nSecID);
        if (it != m_tickStates.end() && it->second.nWanted < static_cast<std::int64_t>(nCount)) {
            DropTickerKeysOf(nSecID);
            m_tickStates.erase(it);
        }
        const std::uint64_t nKey = SendTicker(nSecID, nCount, nCursor, nAux);
        if (nKey == 0) return false;
        m_tickKeys[nKey] = TickReq{nSecID, nCursor};
        m_tickStates[nSecID] = TickState{static_cast<std::int64_t>(nCount), 0, bNewest && !bOlder, 1};
        return true;
    }

    bool IsTickerAllPull(std::uint64_t nSecID) {
        std::int32_t nMarket = 0;
        if (!QVQuote_GetMarket(nSecID, &nMarket)) {
            OM_WARN();
            return false;
        }
        Qdt_Qot_SecQot_PullTickerInfo info;
        if (!IQVData_Qot_SecQot::GetTickerPullInfo(nSecID, &info, true)) {
            OM_WARN();
            return false;
        }
        return info.nOlderDataPos == 0;
    }

    void OnReplyTicker(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                       int nLen) {
        const std::uint64_t nKey = ReplyKey(nConnID, nSerialNo);
        if (nKey == 0) {
            OM_WARN();
            return;
        }
        OMCriticalSectionAutoEL lock(&m_tickLock);
        const auto itKey = m_tickKeys.find(nKey);
        if (itKey == m_tickKeys.end()) return;
        const TickReq sent = itKey->second;
        std::uint64_t nSecID = sent.nSecID;
        m_tickKeys.erase(itKey);
        const auto itState = m_tickStates.find(nSecID);
        const bool bNewest = itState != m_tickStates.end() && itState->second.bNewest;

        int nCode = enRet;
        int n = 0;
        VLCmdTick::TickRsp rsp;
        if (enRet != QV_ProtoRet_SvrReply) {
            OM_WARN();
        } else if (!QVProto_ParseFromArray(rsp, pData, nLen)) {
            nCode = QV_ProtoRet_BodyErr;
        } else {
            if (rsp.has_stock_id()) nSecID = rsp.stock_id();
            if (!rsp.has_result() || rsp.result() != 0) {
                nCode = -1;
            } else {
                nCode = 0;
                n = static_cast<int>(rsp.tick_count());
                if (n < 0 || n > rsp.tick_list_size()) {
                    OM_WARN();
                    n = rsp.tick_list_size();
                }
                if (n > 0) {
                    std::vector<Qdt_Qot_SecQot_Ticker> tickers(static_cast<std::size_t>(n));
                    for (int i = 0; i < n; ++i) {
                        const VLCmdTick::TickItem& item = rsp.tick_list(i);
                        Qdt_Qot_SecQot_Ticker& t = tickers[static_cast<std::size_t>(i)];
                        if (item.has_sequence()) t.nSequence = item.sequence();
                        if (item.has_direction()) t.nTickValue2 = item.direction();
                        if (item.has_time()) t.nTickValue3 = static_cast<std::int64_t>(item.time());
                        if (item.has_price()) t.nTickValue4 = static_cast<std::int64_t>(item.price());
                        if (item.has_volume()) t.nTickValue5 = static_cast<std::int64_t>(item.volume());
                        if (!item.trade_type().empty()) t.nTradeType = item.trade_type()[0];
                        t.nBlockValue1 = static_cast<std::int64_t>(rsp.uint64_3());
                        t.bNewestPull = bNewest ? 1 : 0;
                    }
                    Qdt_Qot_SecQot_PullTickerInfo info;
                    info.nOlderDataPos = rsp.next_pull_cursor();
                    info.nValue2 = static_cast<std::int32_t>(rsp.next_pull_cursor_aux());
                    if (IQVData_Qot_SecQot::AddTickerList(nSecID, &info, tickers.data(),
                                                          static_cast<unsigned>(n)))
                        RaiseIds(QV_Event_QotPushChanged, 35, {nSecID}, true);
                }
            }
        }
        QVProto_LogSvrReplyErr(kCmdTicker, nCode, pData, nLen, kFile, __LINE__);
        if (nCode != 0) OM_WARN();

        // Continue while the server delivers and its cursor moves, within the cap.
        const std::uint64_t nNext = rsp.next_pull_cursor();
        if (n > 0 && nNext != 0 && nNext != sent.nCursor) {
            const auto it = m_tickStates.find(sent.nSecID);
            if (it != m_tickStates.end() && it->second.nPages < IQVBiz_Qot_PullQot::kMaxTickerPages) {
                it->second.nReceived += n;
                const std::int64_t nLeft = it->second.nWanted - it->second.nReceived;
                if (nLeft > 0) {
                    const std::uint64_t nNextKey = SendTicker(
                        sent.nSecID, static_cast<unsigned>(nLeft), nNext, rsp.next_pull_cursor_aux());
                    if (nNextKey != 0) {
                        m_tickKeys[nNextKey] = TickReq{sent.nSecID, nNext};
                        ++it->second.nPages;
                        return;
                    }
                }
            }
        }
        m_tickStates.erase(sent.nSecID);
    }

    // ---- Plates (6700, 6701).

    bool PullPlate(std::int64_t nPlate, const std::uint64_t* pBits, unsigned nBitCount, int nSort1,
                   int nSort2, int nStart, int nWanted) {
        if (!pBits || nBitCount == 0 || nPlate == 0) return false;
        OMCriticalSectionAutoEL lock(&m_plateLock);
        m_plates.erase(static_cast<std::uint64_t>(nPlate));
        PlateState state;
        state.bits.assign(pBits, pBits + nBitCount);
        state.nSort1 = nSort1;
        state.nSort2 = nSort2;
        state.nStart = nStart;
        state.nWanted = nWanted;
        state.nKey = SendPlate(static_cast<std::uint64_t>(nPlate), state);
        if (state.nKey == 0) return false;
        m_plates[static_cast<std::uint64_t>(nPlate)] = std::move(state);
        return true;
    }

    void OnReplyPlate(unsigned nConnID, unsigned nSerialNo, const char* pData, int nLen) {
        const std::uint64_t nKey = ReplyKey(nConnID, nSerialNo);
        if (nKey == 0) return;
        OMCriticalSectionAutoEL lock(&m_plateLock);
        auto it = FindPlate(nKey);
        if (it == m_plates.end()) return;
        VLCmdHPPlate::Plate_PullMemberInfo_Rsp rsp;
        if (!QVProto_ParseFromArray(rsp, pData, nLen)) {
            OM_WARN();
            return;
        }
        if (rsp.has_result() && rsp.result() != 0) {
            QVBase_LogBeginWarn("Quote", "OnReply_PullPlateInfo", __LINE__)
                << "OnReply_PullPlateInfo error " << "true" << "|" << rsp.result() << OMLog_End;
            return;
        }
        const bool bFinished = !(rsp.has_if_last_page() && rsp.if_last_page() == 0);
        std::vector<std::uint64_t> page;
        const QVQuote_ParseContext ctx{OM::GetMicroTimeStamp(), 0};
        for (const auto& sec : rsp.quote_list()) {
            if (sec.has_stock_id()) page.push_back(sec.stock_id());
            QVQuote_ChangedMap discarded;
            QVBiz_Qot_StockQuotePbParser::ParseOneStock(sec, &discarded, ctx);
        }
        PlateState& state = it->second;
        state.members.insert(state.members.end(), page.begin(), page.end());
        ++state.nPages;
        if (bFinished || state.members.size() >= static_cast<std::size_t>(static_cast<unsigned>(state.nWanted))) {
            const std::vector<std::uint64_t> members = state.members;
            m_plates.erase(it);
            RaiseIds(QV_Event_PlateMembersPulled, 0, members, false);
            return;
        }
        // A page that adds nothing, or too many pages: the server would keep
        // us paging for ever. End the pull without an event.
        if (page.empty() || state.nPages >= IQVBiz_Qot_PullQot::kMaxPlatePages) {
            OM_WARN();
            m_plates.erase(it);
            return;
        }
        state.nStart += kPageSize;
        state.nKey = SendPlate(it->first, state);
        if (state.nKey == 0) {
            OM_WARN();
            m_plates.erase(it);
        }
    }

    bool PullRelated(std::int64_t nSecID, const std::uint64_t* pBits, unsigned nBitCount) {
        std::int32_t nMarket = 0;
        if (!pBits || nBitCount == 0 || nSecID == 0 ||
            !QVQuote_GetMarket(static_cast<std::uint64_t>(nSecID), &nMarket))
            return false;
        VLCmdHPPlate::Plate_USFutrue_RelatedList_Req req;
        req.set_stock_id(static_cast<std::uint64_t>(nSecID));
        AddBits(req, pBits, nBitCount);
        const std::string extra = QVQuote_MarketExtra(nMarket);
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdRelated, req,
                                                   extra.data(), static_cast<int>(extra.size()));
        OMCriticalSectionAutoEL lock(&m_relatedLock);
        m_nRelatedKey = nKey;
        return nKey != 0;
    }

    void OnReplyRelated(unsigned nConnID, unsigned nSerialNo, const char* pData, int nLen) {
        const std::uint64_t nKey = ReplyKey(nConnID, nSerialNo);
        {
            OMCriticalSectionAutoEL lock(&m_relatedLock);
            if (nKey == 0 || nKey != m_nRelatedKey) return;
        }
        VLCmdHPPlate::Plate_USFutrue_RelatedList_Rsp rsp;
        if (!QVProto_ParseFromArray(rsp, pData, nLen)) {
            OM_WARN();
            return;
        }
        if (rsp.result() != 0) {
            QVBase_LogBeginWarn("Quote", "OnReply_PullRelatedPlateInfo", __LINE__)
                << "OnReply_PullRelatedPlateInfo error " << "true" << "|" << rsp.result() << OMLog_End;
            return;
        }
        std::vector<std::uint64_t> ids;
        const QVQuote_ParseContext ctx{OM::GetMicroTimeStamp(), 0};
        for (const auto& sec : rsp.quote_list()) {
            if (sec.has_stock_id()) ids.push_back(sec.stock_id());
            QVQuote_ChangedMap discarded;
            QVBiz_Qot_StockQuotePbParser::ParseOneStock(sec, &discarded, ctx);
        }
        RaiseIds(QV_Event_RelatedPlatesPulled, 0, ids, false);
    }

    void OnClose(unsigned nConnID) {
        {
            OMCriticalSectionAutoEL lock(&m_subLock);
            for (auto it = m_subKeys.begin(); it != m_subKeys.end();)
                it = ConnOf(*it) == nConnID ? m_subKeys.erase(it) : std::next(it);
        }
        {
            OMCriticalSectionAutoEL lock(&m_tickLock);
            for (auto it = m_tickKeys.begin(); it != m_tickKeys.end();) {
                if (ConnOf(it->first) == nConnID) {
                    m_tickStates.erase(it->second.nSecID);
                    it = m_tickKeys.erase(it);
                } else {
                    ++it;
                }
            }
        }
        {
            OMCriticalSectionAutoEL lock(&m_plateLock);
            for (auto it = m_plates.begin(); it != m_plates.end();)
                it = ConnOf(it->second.nKey) == nConnID ? m_plates.erase(it) : std::next(it);
        }
        OMCriticalSectionAutoEL lock(&m_relatedLock);
        if (ConnOf(m_nRelatedKey) == nConnID) m_nRelatedKey = 0;
    }

    std::size_t PendingCount() {
        std::size_t n = 0;
        {
            OMCriticalSectionAutoEL lock(&m_subLock);
            n += m_subKeys.size();
        }
        {
            OMCriticalSectionAutoEL lock(&m_tickLock);
            n += m_tickKeys.size() + m_tickStates.size();
        }
        OMCriticalSectionAutoEL lock(&m_plateLock);
        return n + m_plates.size();
    }

private:
    struct TickReq {
        std::uint64_t nSecID = 0;
        std::uint64_t nCursor = 0;  // the position this request asked from
    };
    struct TickState {
        std::int64_t nWanted = 0;
        std::int64_t nReceived = 0;
        bool bNewest = false;
        int nPages = 0;
    };
    struct PlateState {
        std::vector<std::uint64_t> bits;
        int nSort1 = 0, nSort2 = 0, nStart = 0, nWanted = 0;
        std::uint64_t nKey = 0;
        std::vector<std::uint64_t> members;
        int nPages = 0;
    };

    std::uint64_t SendTicker(std::uint64_t nSecID, unsigned nCount, std::uint64_t nCursor,
                             std::uint32_t nAux) {
        std::int32_t nMarket = 0;
        if (nCount == 0 || !QVQuote_GetMarket(nSecID, &nMarket)) {
            OM_WARN();
            return 0;
        }
        VLCmdTick::TickReq req;
        req.set_stock_id(nSecID);
        req.set_pull_cursor_aux(nAux);
        req.set_pull_cursor(nCursor);
        req.set_count(nCount);
        const std::string extra = QVQuote_MarketExtra(nMarket);
        return QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdTicker, req, extra.data(),
                               static_cast<int>(extra.size()));
    }

    void DropTickerKeysOf(std::uint64_t nSecID) {
        for (auto it = m_tickKeys.begin(); it != m_tickKeys.end(); ++it)
            if (it->second.nSecID == nSecID) {
                m_tickKeys.erase(it);
                return;
            }
    }

    std::uint64_t SendPlate(std::uint64_t nPlate, const PlateState& state) {
        std::int32_t nMarket = 0;
        if (!QVQuote_GetMarket(nPlate, &nMarket)) return 0;
        VLCmdHPPlate::Plate_PullMemberInfo_Req req;
        req.set_plate_id(nPlate);
        AddBits(req, state.bits.data(), static_cast<unsigned>(state.bits.size()));
        req.set_sort_type(state.nSort1);
        req.set_sort_id(state.nSort2);
        req.set_data_from(state.nStart);
        req.set_data_max_count(kPageSize);
        const std::string extra = QVQuote_MarketExtra(nMarket);
        return QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdPlate, req, extra.data(),
                               static_cast<int>(extra.size()));
    }

    std::map<std::uint64_t, PlateState>::iterator FindPlate(std::uint64_t nKey) {
        for (auto it = m_plates.begin(); it != m_plates.end(); ++it)
            if (it->second.nKey == nKey) return it;
        return m_plates.end();
    }

    OMCriticalSection m_subLock;
    std::set<std::uint64_t> m_subKeys;
    OMCriticalSection m_tickLock;
    std::map<std::uint64_t, TickReq> m_tickKeys;
    std::map<std::uint64_t, TickState> m_tickStates;
    OMCriticalSection m_plateLock;
    std::map<std::uint64_t, PlateState> m_plates;
    OMCriticalSection m_relatedLock;
    std::uint64_t m_nRelatedKey = 0;
};

// ---- Facade.

QV_PROTO_FACADE_ONE(IQVBiz_Qot_PullQot, QVBiz_Qot_PullQot)

void IQVBiz_Qot_PullQot::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdSubData, &IQVBiz_Qot_PullQot::OnReply_PullSubData);
    IProtoforge::RegisterCallBack_OnReply(kCmdTicker, &IQVBiz_Qot_PullQot::OnReply_PullTickerList);
    IProtoforge::RegisterCallBack_OnReply(kCmdPlate, &IQVBiz_Qot_PullQot::OnReply_PullPlateInfo);
    IProtoforge::RegisterCallBack_OnReply(kCmdRelated, &IQVBiz_Qot_PullQot::OnReply_PullRelatedPlateInfo);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_PullQot::OnClose);
}

#define QV_PULL_IMPL_OR(result) \
    if (!ms_pImpl) {            \
        OM_WARN();              \
        return result;          \
    }

namespace {
const std::vector<std::uint32_t> kMostBits = {0, 1, 2, 4, 5, 6, 8, 10, 11, 12, 13, 16};
const std::vector<std::uint32_t> kPrimaryBits = {0, 1};

std::vector<std::uint32_t> LowBits(const std::uint64_t* pBits, unsigned nBitCount) {
    std::vector<std::uint32_t> bits;
    for (unsigned i = 0; i < nBitCount; ++i) bits.push_back(static_cast<std::uint32_t>(pBits[i] & 0xFFFFFFFFu));
    return bits;
}
}  // namespace

bool IQVBiz_Qot_PullQot::PullLot(const std::uint64_t* pSecIDs, int nCount, const std::uint64_t* pBits,
                                 unsigned nBitCount, unsigned nParam) {
    QV_PULL_IMPL_OR(false);
    if (!pBits) return false;
    return ms_pImpl->PullLot(pSecIDs, nCount, LowBits(pBits, nBitCount), nParam);
}

bool IQVBiz_Qot_PullQot::PullAlone(std::uint64_t nSecID, const std::uint64_t* pBits, unsigned nBitCount,
                                   unsigned nParam) {
    return PullLot(&nSecID, 1, pBits, nBitCount, nParam);
}

bool IQVBiz_Qot_PullQot::PullMost_Lot(const std::uint64_t* pSecIDs, int nCount, unsigned nParam) {
    QV_PULL_IMPL_OR(false);
    return ms_pImpl->PullLot(pSecIDs, nCount, kMostBits, nParam);
}

bool IQVBiz_Qot_PullQot::PullMost(std::uint64_t nSecID, unsigned nParam) {
    return PullMost_Lot(&nSecID, 1, nParam);
}

bool IQVBiz_Qot_PullQot::PullPrimary_Lot(const std::uint64_t* pSecIDs, int nCount, unsigned nParam) {
    QV_PULL_IMPL_OR(false);
    return ms_pImpl->PullLot(pSecIDs, nCount, kPrimaryBits, nParam);
}

bool IQVBiz_Qot_PullQot::PullPrimary(std::uint64_t nSecID, unsigned nParam) {
    return PullPrimary_Lot(&nSecID, 1, nParam);
}

bool IQVBiz_Qot_PullQot::PullNewestTickerList(std::uint64_t nSecID, unsigned nCount, bool bNewest) {
    QV_PULL_IMPL_OR(false);
    return ms_pImpl->PullTicker(nSecID, nCount, bNewest, false);
}

bool IQVBiz_Qot_PullQot::PullOlderTickerList(std::uint64_t nSecID, unsigned nCount) {
    QV_PULL_IMPL_OR(false);
    return ms_pImpl->PullTicker(nSecID, nCount, false, true);
}

bool IQVBiz_Qot_PullQot::IsTickerAllPull(std::uint64_t nSecID) {
    QV_PULL_IMPL_OR(false);
    if (nSecID == 0) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->IsTickerAllPull(nSecID);
}

bool IQVBiz_Qot_PullQot::PullPlateInfo(std::int64_t nPlateID, const std::uint64_t* pBits, unsigned nBitCount,
                                       int nSort1, int nSort2, int nStart, int nWanted) {
    QV_PULL_IMPL_OR(false);
    return ms_pImpl->PullPlate(nPlateID, pBits, nBitCount, nSort1, nSort2, nStart, nWanted);
}

bool IQVBiz_Qot_PullQot::PullRelatedPlateInfo(std::int64_t nSecID, const std::uint64_t* pBits,
                                              unsigned nBitCount) {
    QV_PULL_IMPL_OR(false);
    return ms_pImpl->PullRelated(nSecID, pBits, nBitCount);
}

void IQVBiz_Qot_PullQot::OnReply_PullSubData(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                             const char* pData, int nLen) {
    QV_PULL_IMPL_OR();
    ms_pImpl->OnReplySubData(nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_PullQot::OnReply_PullTickerList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                const char* pData, int nLen) {
    QV_PULL_IMPL_OR();
    ms_pImpl->OnReplyTicker(nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_PullQot::OnReply_PullPlateInfo(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet,
                                               const char* pData, int nLen) {
    QV_PULL_IMPL_OR();
    ms_pImpl->OnReplyPlate(nConnID, nSerialNo, pData, nLen);
}

void IQVBiz_Qot_PullQot::OnReply_PullRelatedPlateInfo(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet,
                                                      const char* pData, int nLen) {
    QV_PULL_IMPL_OR();
    ms_pImpl->OnReplyRelated(nConnID, nSerialNo, pData, nLen);
}

void IQVBiz_Qot_PullQot::OnClose(unsigned nConnID) {
    if (ms_pImpl) ms_pImpl->OnClose(nConnID);
}
