#include <Protoforge/IQVBiz_Qot_Bulletin.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_CacheManager.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/ITallyhouse.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmd6518.pb.h"

namespace {

constexpr unsigned kCmdBulletin = 6518;
constexpr const char* kFile = "QVBiz_Qot_Bulletin";
constexpr unsigned kAllOnes = 4294967295u;
// Added to a timer's owner for its cache reference, so no other owner collides.
constexpr std::uint64_t kTimerOwnerSalt = 0x42554C4Eu;
std::atomic<unsigned> g_nMaxFillPages{IQVBiz_Qot_Bulletin::kDefaultMaxFillPages};

bool CacheHeld(std::uint64_t nSecID) {
    if (!IQVBiz_Qot_CacheManager::IsInited()) {
        OM_WARN();
        return false;
    }
    return IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, nSecID);
}

void ConvertText(const std::string& text, WCHAR* pField) {
    if (OM::UTF8ToTChar(text.c_str(), pField, 256) < 0) {
        std::fill(pField, pField + 256, WCHAR(0));
        OM_WARN();
    }
}

Qdt_Qot_Bulletin Record(const VLCMD6518::BulletinItem& item) {
    Qdt_Qot_Bulletin b{};
    b.nID = static_cast<std::int32_t>(item.bulletin_id());
    b.enType = item.type();
    b.nTime = item.time();
    b.bFlag1 = (item.flags() & 1u) != 0;
    b.bFlag2 = item.status() == 1;
    if (item.has_title()) ConvertText(item.title(), b.szText1);
    if (item.has_url()) ConvertText(item.url(), b.szText2);
    return b;
}

void RaiseRecords(std::uint64_t nKey, std::uint64_t nSecID, int nValue, const Qdt_Qot_Bulletin* pRecords,
                  std::size_t nCount) {
    OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nSecID),
                   static_cast<std::int64_t>(nCount), 0, 0);
    if (nValue == 0 && nCount > 0)
        param.SetExData(reinterpret_cast<const char*>(pRecords), static_cast<int>(nCount * sizeof(Qdt_Qot_Bulletin)));
    IMgr_Event::NotifyEvent(QV_Event_Bulletin, static_cast<unsigned>(nValue), param, true);
}

}  // namespace

class QVBiz_Qot_Bulletin {
public:
    struct Chain {
        std::uint64_t nSecID;
        QV_BulletinType enKind;
        std::int32_t nWanted;
        unsigned nEnd;
        unsigned nPages;
    };

    std::uint64_t Pull(std::uint64_t nSecID, QV_BulletinType enKind, unsigned nStart, unsigned nEnd, unsigned nCount,
                       bool bTimer) {
        if (CacheHeld(nSecID)) {
            Qdt_Qot_Bulletin newest{}, oldest{};
            IQVData_Qot_Bulletin::GetItemNewest(nSecID, enKind, &newest);
            IQVData_Qot_Bulletin::GetItemOldest(nSecID, enKind, &oldest);
            if (nEnd <= newest.nTime && nStart >= oldest.nTime) {
                Qdt_Qot_Bulletin* pItems = nullptr;
                const int n = IQVData_Qot_Bulletin::GetItemList(nSecID, enKind, nStart, nEnd, &pItems);
                if (n > 0 && pItems) {
                    const std::uint64_t nKey = OM::GetRand_UInt64();
                    RaiseRecords(nKey, nSecID, 0, pItems, std::min<std::size_t>(nCount, static_cast<std::size_t>(n)));
                    ITallyhouse::DeleteArr(pItems);
                    return nKey;
                }
                if (pItems) ITallyhouse::DeleteArr(pItems);
            }
        }
        VLCMD6518::Bulletin_Req req;
        req.set_stock_id(nSecID);
        req.set_start_time(nStart);
        req.set_end_time(nEnd);
        req.set_type(static_cast<VLCMD6518::BulletinType>(enKind));
        req.set_count(nCount);
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdBulletin, req, nullptr, 0);
        if (nKey != 0) {
            OMCriticalSectionAutoEL lock(&m_lock);
            m_pending[nKey] = nSecID;
            if (bTimer && !m_timerKeys.insert(nKey).second) OM_WARN();
        } else {
            OM_WARN();
        }
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "PullBulletin 6518" << " Ret=" << (nKey != 0 ? 1 : 0)
            << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
            << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey) << " "
            << "SecID:" << QVProto_UInt64Text(nSecID).c_str() << " Type:" << static_cast<int>(enKind)
            << " StartTime:" << nStart << " EndTime:" << nEnd << " Count:" << nCount << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    // The next request of a fill chain; false when it could not be sent.
    bool FillNext(Chain chain) {
        const std::uint64_t nKey = Pull(chain.nSecID, chain.enKind, 0, chain.nEnd, 100, false);
        if (nKey == 0) return false;
        ++chain.nPages;
        OMCriticalSectionAutoEL lock(&m_lock);
        m_chains[nKey] = chain;
        return true;
    }

    bool ChainRuns(std::uint64_t nSecID, QV_BulletinType enKind) {
        OMCriticalSectionAutoEL lock(&m_lock);
        for (const auto& [nKey, c] : m_chains)
            if (c.nSecID == nSecID && c.enKind == enKind) return true;
        return false;
    }

    void OnReply(std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo, int nRet, const char* pData, int nLen) {
        std::uint64_t nSecID = 0;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            const auto it = m_pending.find(nKey);
            if (it == m_pending.end()) return;
            nSecID = it->second;
            m_pending.erase(it);
        }
        int nResult = nRet;
        int nSvrRet = 0;
        std::vector<Qdt_Qot_Bulletin> records;
        bool bDecoded = false;
        if (nRet == QV_ProtoRet_SvrReply) {
            VLCMD6518::Bulletin_Rsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result()) {
                bDecoded = true;
                nSvrRet = rsp.result();
                if (nSvrRet == 0) {
                    for (const auto& item : rsp.items()) records.push_back(Record(item));
                    nResult = 0;
                } else {
                    nResult = nSvrRet == 1 ? 0 : -1;
                }
            }
            QVProto_LogSvrReplyErr(kCmdBulletin, nResult, pData, nLen, kFile, __LINE__);
        }
        if (!records.empty() && CacheHeld(nSecID))
            IQVData_Qot_Bulletin::AddItemList(nSecID, static_cast<QV_BulletinType>(records[0].enType), records.data(),
                                              static_cast<unsigned>(records.size()));
        ContinueChain(nKey, records);
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            const bool bTimer = m_timerKeys.erase(nKey) != 0;
            if (!bTimer || !records.empty())
                RaiseRecords(nKey, nSecID, nResult, records.data(), nResult == 0 ? records.size() : 0);
        }
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "OnReply_PullBulletin 6518" << " nReqKey=" << QVProto_UInt64Text(nKey).c_str()
            << " nSenderID=" << nConnID << " nSerialNo=" << nSerialNo << " enProtoRet=" << nResult
            << " nSvrRet=" << nSvrRet << " " << "SecID:" << QVProto_UInt64Text(nSecID).c_str() << OMLog_End;
        if (!(bDecoded && nResult == 0)) OM_WARN();
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return QVProto_KeysOnConn(m_pending, nConnID);
    }

    OMCriticalSection m_lock;

private:
    void ContinueChain(std::uint64_t nKey, const std::vector<Qdt_Qot_Bulletin>& records) {
        Chain chain{};
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            const auto it = m_chains.find(nKey);
            if (it == m_chains.end()) return;
            chain = it->second;
            m_chains.erase(it);
        }
        const auto nGot = static_cast<std::int32_t>(records.size());
        if (records.empty() || chain.nWanted <= nGot) return;
        const unsigned nOldest = records.back().nTime;
        // A server that repeats the same page, or pages without end, would
        // keep the chain asking for ever.
        if (nOldest >= chain.nEnd || chain.nPages >= g_nMaxFillPages.load()) {
            QVBase_LogBeginWarn("Quote", "QVBiz_Qot_Bulletin::FillChain", __LINE__)
                << "fill chain stopped: oldest " << nOldest << " end " << chain.nEnd << " pages " << chain.nPages
                << OMLog_End;
            OM_WARN();
            return;
        }
        chain.nEnd = nOldest;
        chain.nWanted -= nGot;
        FillNext(chain);
    }

    std::map<std::uint64_t, std::uint64_t> m_pending;  // key -> security, under m_lock
    std::set<std::uint64_t> m_timerKeys;               // under m_lock
    std::map<std::uint64_t, Chain> m_chains;           // key -> its fill chain, under m_lock
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Bulletin, QVBiz_Qot_Bulletin)

void IQVBiz_Qot_Bulletin::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdBulletin, &IQVBiz_Qot_Bulletin::OnReply_PullBulletin);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_Bulletin::OnClose);
}

std::uint64_t IQVBiz_Qot_Bulletin::PullBulletin(std::uint64_t nSecID, QV_BulletinType enKind, unsigned nStart,
                                                unsigned nEnd, unsigned nCount) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->Pull(nSecID, enKind, nStart, nEnd, nCount, false);
}

namespace {
std::uint64_t TaskID(std::uint64_t nSecID, QV_BulletinType enKind) {
    return (nSecID << 4) | (static_cast<std::uint64_t>(enKind) & 15u);
}
}  // namespace

bool IQVBiz_Qot_Bulletin::SetTimerPullBulletin(std::uint64_t nOwner, std::uint64_t nSecID, QV_BulletinType enKind,
                                               unsigned nCount, unsigned nSeconds) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    if (IQVBiz_Qot_CacheManager::IsInited())
        IQVBiz_Qot_CacheManager::AddRef(nOwner + kTimerOwnerSalt, QV_QuoteCache_Bulletin, nSecID);
    else
        OM_WARN();
    if (!ms_pImpl->ChainRuns(nSecID, enKind)) {
        Qdt_Qot_Bulletin* pItems = nullptr;
        const int n = IQVData_Qot_Bulletin::GetItemList(nSecID, enKind, 0, kAllOnes, &pItems);
        if (pItems) ITallyhouse::DeleteArr(pItems);
        if (n <= 0 || static_cast<unsigned>(n) < nCount)
            ms_pImpl->FillNext({nSecID, enKind, nCount == 0 ? 1 : static_cast<std::int32_t>(nCount), kAllOnes, 0});
    }
    // The task names the security and kind; it reaches the module through
    // ms_pImpl, so an expiry after UnInit finds nothing to use.
    const OMLParam param(0, static_cast<std::int64_t>(nSecID), static_cast<std::int64_t>(enKind), 0, 0);
    return IMgr_TimerTask::SetTask(nOwner, TaskID(nSecID, enKind), nSeconds * 1000, &IQVBiz_Qot_Bulletin::OnTimer_PullBulletin, false, &param);
}

bool IQVBiz_Qot_Bulletin::KillTimerPullBulletin(std::uint64_t nOwner, std::uint64_t nSecID, QV_BulletinType enKind) {
    if (IQVBiz_Qot_CacheManager::IsInited())
        IQVBiz_Qot_CacheManager::DelRef(nOwner + kTimerOwnerSalt, QV_QuoteCache_Bulletin, nSecID);
    else
        OM_WARN();
    return IMgr_TimerTask::KillTask(nOwner, TaskID(nSecID, enKind), &IQVBiz_Qot_Bulletin::OnTimer_PullBulletin);
}

void IQVBiz_Qot_Bulletin::SetMaxFillPages(unsigned nPages) {
    g_nMaxFillPages.store(nPages == 0 ? 1 : nPages);
}

void IQVBiz_Qot_Bulletin::OnReply_PullBulletin(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                               const char* pData, int nLen) {
    if (nConnID == 0 || nSerialNo == 0) {
        OM_WARN();
        OM_WARN();
        return;
    }
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnReply(QVProto_MakeReqKey(nConnID, nSerialNo), nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_Bulletin::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    for (const std::uint64_t nKey : ms_pImpl->KeysOn(nConnID))
        ms_pImpl->OnReply(nKey, nConnID, QVProto_GetReqKeySNO(nKey), QV_ProtoRet_NetErr, nullptr, 0);
}

void IQVBiz_Qot_Bulletin::OnTimer_PullBulletin(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    const auto nSecID = static_cast<std::uint64_t>(param.P2);
    const auto enKind = static_cast<QV_BulletinType>(param.P3);
    if (!CacheHeld(nSecID)) return;
    Qdt_Qot_Bulletin newest{};
    if (!IQVData_Qot_Bulletin::GetItemNewest(nSecID, enKind, &newest)) return;
    ms_pImpl->Pull(nSecID, enKind, newest.nTime, kAllOnes, 50, true);
}
