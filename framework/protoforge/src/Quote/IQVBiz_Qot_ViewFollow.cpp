#include <Protoforge/IQVBiz_Qot_ViewFollow.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>

#include <map>
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmd6517.pb.h"

namespace {

constexpr unsigned kCmdViewFollow = 6517;
constexpr const char* kFile = "IQVBiz_Qot_ViewFollow";

void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param);

}  // namespace

class QVBiz_Qot_ViewFollow {
public:
    std::uint64_t Pull(std::uint64_t nSecID) {
        VLCMD6517::StockLookOverData_Req req;
        req.set_stock_id(nSecID);
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdViewFollow, req, nullptr, 0);
        if (nKey != 0) {
            OMCriticalSectionAutoEL lock(&m_lock);
            m_pending[nKey] = nSecID;
        } else {
            OM_WARN();
        }
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "PullViewFollow 6517" << " Ret=" << (nKey != 0 ? 1 : 0)
            << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
            << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey) << " "
            << "SecID:" << QVProto_UInt64Text(nSecID).c_str() << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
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
        int nOutcome = nRet;
        int nSvrRet = 0;
        std::uint32_t nCounter1 = 0, nCounter2 = 0;
        if (nRet == QV_ProtoRet_SvrReply) {
            VLCMD6517::StockLookOverData_Res rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result()) {
                nSvrRet = rsp.result();
                nOutcome = -1;
                if (nSvrRet == 0) {
                    nCounter1 = rsp.view_count();
                    nCounter2 = rsp.follow_count();
                    nOutcome = 0;
                }
            }
            QVProto_LogSvrReplyErr(kCmdViewFollow, nOutcome, pData, nLen, kFile, __LINE__);
        }
        const OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nSecID), nCounter1,
                             nCounter2, 0);
        IMgr_Event::NotifyEvent(QV_Event_ViewFollow, static_cast<unsigned>(nOutcome), param, true);
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "OnReply_PullViewFollow 6517" << " nReqKey=" << QVProto_UInt64Text(nKey).c_str()
            << " nSenderID=" << nConnID << " nSerialNo=" << nSerialNo << " enProtoRet=" << nOutcome
            << " nSvrRet=" << nSvrRet << " " << "SecID:" << QVProto_UInt64Text(nSecID).c_str() << OMLog_End;
        if (nOutcome != 0) OM_WARN();
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return QVProto_KeysOnConn(m_pending, nConnID);
    }

private:
    OMCriticalSection m_lock;
    std::map<std::uint64_t, std::uint64_t> m_pending;  // request key -> security, under m_lock
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_ViewFollow, QVBiz_Qot_ViewFollow)

void IQVBiz_Qot_ViewFollow::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdViewFollow, &IQVBiz_Qot_ViewFollow::OnReply_PullViewFollow);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_ViewFollow::OnClose);
}

std::uint64_t IQVBiz_Qot_ViewFollow::PullViewFollow(std::uint64_t nSecID) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->Pull(nSecID);
}

bool IQVBiz_Qot_ViewFollow::SetTimerPullViewFollow(std::uint64_t nOwner, std::uint64_t nSecID, unsigned nSeconds) {
    const OMLParam param(static_cast<std::int64_t>(nSecID), 0, 0, 0, 0);
    return IMgr_TimerTask::SetTask(nOwner, nSecID, nSeconds * 1000, &TimerPull, false, &param);
}

bool IQVBiz_Qot_ViewFollow::KillTimerPullViewFollow(std::uint64_t nOwner, std::uint64_t nSecID) {
    return IMgr_TimerTask::KillTask(nOwner, nSecID, &TimerPull);
}

void IQVBiz_Qot_ViewFollow::OnReply_PullViewFollow(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                   const char* pData, int nLen) {
    const std::uint64_t nKey = nConnID != 0 && nSerialNo != 0 ? QVProto_MakeReqKey(nConnID, nSerialNo) : 0;
    if (nKey == 0) {
        OM_WARN();
        OM_WARN();
        return;
    }
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnReply(nKey, nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_ViewFollow::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    for (const std::uint64_t nKey : ms_pImpl->KeysOn(nConnID))
        ms_pImpl->OnReply(nKey, nConnID, QVProto_GetReqKeySNO(nKey), QV_ProtoRet_NetErr, nullptr, 0);
}

namespace {
void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!IQVBiz_Qot_ViewFollow::IsInited()) {
        OM_WARN();
        return;
    }
    IQVBiz_Qot_ViewFollow::PullViewFollow(static_cast<std::uint64_t>(param.P1));
}
}  // namespace
