#include <Protoforge/IQVProto_Quote_Subscribe.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "QVProto_Facade.h"
#include "QVProto_QuoteSubscribeHandover.h"
#include "VLCmdSub.pb.h"

namespace {

constexpr unsigned kCmdSub = 6211;
constexpr const char* kFile = "QVProto_Quote_Subscribe";

}  // namespace

class QVProto_Quote_Subscribe;
// The live module for the quote push module's handover (the facade's pointer
// is private to it). Replies and closes run on the thread that creates and
// destroys the module.
static std::atomic<QVProto_Quote_Subscribe*> g_pLive{nullptr};

class QVProto_Quote_Subscribe {
public:
    QVProto_Quote_Subscribe() { g_pLive.store(this); }
    ~QVProto_Quote_Subscribe() { g_pLive.store(nullptr); }
    QVProto_Quote_Subscribe(const QVProto_Quote_Subscribe&) = delete;
    QVProto_Quote_Subscribe& operator=(const QVProto_Quote_Subscribe&) = delete;

    std::uint64_t Subscribe(const Qdt_SecuritySubscribe* pItems, int nCount) {
        OMCriticalSectionAutoEL lock(&m_lock);
        if (!pItems || nCount <= 0) {
            for (const std::int32_t m : m_sent) SendClear(m);
            return 0;
        }
        std::vector<std::int32_t> previous;
        previous.swap(m_sent);
        std::map<std::int32_t, std::vector<const Qdt_SecuritySubscribe*>> byMarket;
        for (int i = 0; i < nCount; ++i) byMarket[pItems[i].nMktType].push_back(&pItems[i]);
        for (const auto& [nMarket, items] : byMarket) {
            if (!IsPermitted(nMarket)) continue;
            m_sent.push_back(nMarket);
            previous.erase(std::remove(previous.begin(), previous.end(), nMarket), previous.end());
            VLCmdSub::SubscribeSetReq req;
            for (const Qdt_SecuritySubscribe* pItem : items) {
                VLCmdSub::SecuritySubscribe* pSec = req.add_security_list();
                pSec->set_stock_id(pItem->nSecID);
                // One BitInfo per push type, its parameters OR-ed together.
                std::map<int, std::uint64_t> bits;
                for (const auto& [nBit, nParam] : pItem->items) bits[nBit] |= nParam;
                for (const auto& [nBit, nParam] : bits) {
                    VLCmdSub::BitInfo* pInfo = pSec->add_bit_info_list();
                    pInfo->set_bit(static_cast<std::uint32_t>(nBit));
                    pInfo->set_prob(static_cast<std::int64_t>(nParam));
                }
            }
            Send(nMarket, req);
        }
        for (const std::int32_t m : previous) SendClear(m);
        return 0;
    }

    bool TakeReply(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                   int nLen) {
        if (nConnID == 0 || nSerialNo == 0) return false;
        const std::uint64_t nKey = (std::uint64_t{nConnID} << 32) | nSerialNo;
        OMCriticalSectionAutoEL lock(&m_lock);
        if (!m_keys.erase(nKey)) return false;
        int nCode = enRet;
        if (enRet == QV_ProtoRet_SvrReply) {
            VLCmdSub::SubscribeSetRsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result())
                nCode = rsp.result() == 0 ? 0 : -1;
        }
        QVProto_LogSvrReplyErr(kCmdSub, nCode, pData, nLen, kFile, __LINE__);
        return true;
    }

    void OnClose(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        for (auto it = m_keys.begin(); it != m_keys.end();)
            it = static_cast<unsigned>(*it >> 32) == nConnID ? m_keys.erase(it) : std::next(it);
    }

    std::size_t PendingCount() {
        OMCriticalSectionAutoEL lock(&m_lock);
        return m_keys.size();
    }

private:
    static bool IsPermitted(std::int32_t nMarket) {
        const bool bNeedsPermission =
            nMarket == 1 || nMarket == 2 || nMarket == 5 || nMarket == 6 || nMarket == 7 || nMarket == 9;
        if (!bNeedsPermission) return true;
        if (!IQVBiz_Qot_Permission::IsInited()) {
            OM_WARN();
            return false;
        }
        switch (nMarket) {
        case 2: return IQVData_Qot_Permission::GetUSQotStatus() == 1;
        case 7: return IQVData_Qot_Permission::HasUSOptionsQotAuth();
        default: return IQVData_Qot_Permission::GetHKQotStatus() == 1;
        }
    }

    void SendClear(std::int32_t nMarket) {
        VLCmdSub::SubscribeSetReq req;
        req.set_empty_set(1);
        Send(nMarket, req);
    }

    void Send(std::int32_t nMarket, const VLCmdSub::SubscribeSetReq& req) {
        const char extra = static_cast<char>(nMarket & 0xFF);
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdSub, req, &extra, 1);
        if (nKey != 0 && !m_keys.insert(nKey).second) OM_WARN();
    }

    OMCriticalSection m_lock;
    std::set<std::uint64_t> m_keys;
    std::vector<std::int32_t> m_sent;
};

QV_PROTO_FACADE_ONE(IQVProto_Quote_Subscribe, QVProto_Quote_Subscribe)

void IQVProto_Quote_Subscribe::RegisterCallBack() {}

std::uint64_t IQVProto_Quote_Subscribe::Subscribe(const Qdt_SecuritySubscribe* pItems, int nCount) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->Subscribe(pItems, nCount);
}

void IQVProto_Quote_Subscribe::OnReply_Subscribe(unsigned nConnID, unsigned nSerialNo,
                                                 QV_ProtoRet enRet, const char* pData, int nLen) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->TakeReply(nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVProto_Quote_Subscribe::OnPush_QuotePush(unsigned, const char* pData, int nLen) {
    if (!pData || nLen <= 0) {
        OM_WARN();
        return;
    }
    VLCmdSub::QtaPush msg;
    if (!QVProto_ParseFromArray(msg, pData, nLen) || msg.quote_list_size() == 0) {
        QVProto_LogSvrPushErr(6212, pData, nLen, kFile, __LINE__);
        OM_WARN();
        return;
    }
    for (const auto& stock : msg.quote_list()) {
        for (const auto& bq : stock.bit_quote_list()) {
            if (!bq.has_data()) continue;
            const std::uint32_t nBit = bq.bit();
            if (nBit == 20 || nBit == 32)
                IQVProto_Quote_Kline::OnPush_TimeShare(stock.stock_id(), static_cast<QV_SubscribeBit>(nBit),
                                                       bq.data());
            else if ((nBit >= 21 && nBit <= 31) || nBit == 36 || nBit == 37)
                IQVProto_Quote_Kline::OnPush_Kline(stock.stock_id(), static_cast<QV_SubscribeBit>(nBit),
                                                   bq.data());
        }
    }
}

std::size_t IQVProto_Quote_Subscribe::PendingCountForTesting() {
    return ms_pImpl ? ms_pImpl->PendingCount() : 0;
}

bool QVProto_QuoteSubscribe_TakeReply(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                      const char* pData, int nLen) {
    QVProto_Quote_Subscribe* pLive = g_pLive.load();
    return pLive && pLive->TakeReply(nConnID, nSerialNo, enRet, pData, nLen);
}

void QVProto_QuoteSubscribe_OnClose(unsigned nConnID) {
    if (QVProto_Quote_Subscribe* pLive = g_pLive.load()) pLive->OnClose(nConnID);
}
