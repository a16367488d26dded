#include "QVProto_Trd_HKCC_HeartBeat.h"

#include <Eventide/IMgr_TimerTask.h>
#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>
#include <Tallyhouse/ITallyhouse.h>

#include <algorithm>
#include <set>

#include "QVProto_Trd_HKCC_Comm.h"
#include "odr_sys_interface.pb.h"

namespace {

constexpr unsigned kCmdHeartBeat = 4700;
constexpr std::uint64_t kMinIntervalSec = 10;
constexpr std::uint64_t kQuietIntervalSec = 60;
constexpr unsigned kFirstIntervalMs = 1000;

bool IsFollowableMarket(QV_AccMarket enMarket) {
    return enMarket == QV_AccMarket_HK || enMarket == QV_AccMarket_US ||
           enMarket == QV_AccMarket_HKCC;
}

}  // namespace

std::atomic<unsigned> QVProto_Trd_HKCC_HeartBeat::ms_nArmedInterval{0};

QVProto_Trd_HKCC_HeartBeat::~QVProto_Trd_HKCC_HeartBeat() { KillTimer(); }

void QVProto_Trd_HKCC_HeartBeat::ArmTimer(unsigned nIntervalMs) {
    IMgr_TimerTask::KillTask(0, 0, &OnTimer);
    if (IMgr_TimerTask::SetTask(0, 0, nIntervalMs, &OnTimer, false, nullptr))
        ms_nArmedInterval = nIntervalMs;
    else
        ms_nArmedInterval = 0;
}

void QVProto_Trd_HKCC_HeartBeat::KillTimer() {
    IMgr_TimerTask::KillTask(0, 0, &OnTimer);
    ms_nArmedInterval = 0;
}

void QVProto_Trd_HKCC_HeartBeat::OnTimer(std::uint64_t, std::uint64_t, const OMLParam&) {
    if (!IQVInter_TCPProto::GetNetStatus()) return;
    IQVProto_Trd_HKCC_HeartBeat::SendHeartBeat();
}

bool QVProto_Trd_HKCC_HeartBeat::StartHeartBeat(std::uint64_t nAccID) {
    bool bAdded = false;
    {
        OMCriticalSectionAutoEL lock(&m_cs);
        auto add = [&](std::uint64_t nID) {
            if (std::find(m_vecAccID.begin(), m_vecAccID.end(), nID) != m_vecAccID.end()) return;
            m_vecAccID.push_back(nID);
            bAdded = true;
        };
        if (nAccID != 0) {
            if (!IsFollowableMarket(IQVData_Trd_AccList::GetAccTradeMktType(nAccID))) {
                OM_WARN();
                return false;
            }
            add(nAccID);
        } else {
            const std::set<QV_AccMarket> setMarket{QV_AccMarket_HK, QV_AccMarket_US,
                                                   QV_AccMarket_HKCC};
            Qdt_Trd_AccItem* pItems = nullptr;
            const int nCount =
                IQVData_Trd_AccList::GetAccList(IQVData_LoginUser::GetUserID(), setMarket, &pItems);
            for (int i = 0; i < nCount; ++i) add(pItems[i].accountId);
            if (pItems) ITallyhouse::DeleteArr(pItems);
        }
    }
    if (bAdded && IProtoforge::IsMain()) ArmTimer(kFirstIntervalMs);
    return true;
}

bool QVProto_Trd_HKCC_HeartBeat::StopHeartBeat(std::uint64_t nAccID) {
    bool bRet = true;
    bool bEmpty = false;
    {
        OMCriticalSectionAutoEL lock(&m_cs);
        if (nAccID != 0) {
            auto it = std::find(m_vecAccID.begin(), m_vecAccID.end(), nAccID);
            bRet = it != m_vecAccID.end();
            if (bRet) m_vecAccID.erase(it);
        } else {
            m_vecAccID.clear();
        }
        bEmpty = m_vecAccID.empty();
    }
    if (bEmpty) KillTimer();
    return bRet;
}

bool QVProto_Trd_HKCC_HeartBeat::CheckAccAlive(std::uint64_t nAccID) {
    OMCriticalSectionAutoEL lock(&m_cs);
    return std::find(m_vecAccID.begin(), m_vecAccID.end(), nAccID) != m_vecAccID.end();
}

bool QVProto_Trd_HKCC_HeartBeat::SendHeartBeat() {
    OMCriticalSectionAutoEL lock(&m_cs);
    order_sys_interface::HeartBeatReq req;
    for (auto it = m_vecAccID.begin(); it != m_vecAccID.end();) {
        Qdt_Trd_AccItem item;
        if (!IQVData_Trd_AccList::GetAccItem(*it, &item)) {
            it = m_vecAccID.erase(it);
            continue;
        }
        req.add_acc_id_list(*it);
        ++it;
    }
    if (m_vecAccID.empty()) {
        KillTimer();
        return false;
    }
    req.mutable_header()->set_req_id(IProtoforge::CreateReqID(m_vecAccID.front()));
    std::string strBody;
    QVProto_SerializeToString(req, strBody);
    m_nReqKey = QVProto_SendTrd(kCmdHeartBeat, strBody);
    if (m_nReqKey == 0)
        QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
            << "SendHeartBeat:" << kCmdHeartBeat << " nReqKey:" << 0 << OMLog_End;
    return m_nReqKey != 0;
}

void QVProto_Trd_HKCC_HeartBeat::OnHKCC_SendHeartBeat(unsigned nConnID, unsigned nSerialNo,
                                                      QV_ProtoRet enRet, const char* pData,
                                                      int nLen) {
    const std::uint64_t nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    bool bRKMatch = false;
    {
        OMCriticalSectionAutoEL lock(&m_cs);
        bRKMatch = nReqKey != 0 && nReqKey == m_nReqKey;
    }
    bool bRet = false;
    std::uint64_t nInterval = 0;
    int nResult = enRet;
    if (bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::HeartBeatRsp rsp;
        if (!QVProto_ParseFromArray(rsp, pData, nLen)) {
            nResult = QV_ProtoRet_BodyErr;
        } else if (rsp.has_timer_elapse()) {
            nInterval = std::max(rsp.timer_elapse(), kMinIntervalSec);
            // A server interval beyond what the timer holds is capped there.
            const std::uint64_t nMs = std::min<std::uint64_t>(nInterval * 1000, 0xFFFFFFFFu);
            if (IProtoforge::IsMain()) ArmTimer(static_cast<unsigned>(nMs));
            bRet = true;
            nResult = QV_ProtoRet_Succeed;
        } else {
            nResult = QV_ProtoRet_DataErr;
        }
        QVProto_HKCC_LogSvrReplyErr(kCmdHeartBeat, nResult, pData, nLen,
                                    "QVProto_Trd_HKCC_HeartBeat", __LINE__);
    }
    if (!bRet || nInterval > kQuietIntervalSec)
        QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
            << "OnHKCC_SendHeartBeat" << " RKMatch=" << bRKMatch << " Ret=" << bRet
            << " ProtoRet=" << nResult << " SvrRet=" << 0 << " UID=" << 0 << " AID=" << 0
            << " SNO=" << nSerialNo << " " << "nReqkey=" << nReqKey << " HeartBeat=" << kCmdHeartBeat
            << " nTimerElapse=" << nInterval << OMLog_End;
    if (!bRet) OM_WARN();
}
