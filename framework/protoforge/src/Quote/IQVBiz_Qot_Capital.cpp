#include <Protoforge/IQVBiz_Qot_Capital.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmd6514.pb.h"
#include "VLCmd6516.pb.h"

namespace {

constexpr unsigned kCmdDistribution = 6514;
constexpr unsigned kCmdFlow = 6516;
constexpr const char* kFile = "QVBiz_Qot_Capital";

std::string FlowBlock(const VLCMD6516::CapitalFlowTrend_Res& rsp) {
    std::string block(12 + 12 * static_cast<std::size_t>(rsp.items_size()), '\0');
    OMBinSrz srz(block.data(), static_cast<unsigned>(block.size()), false);
    srz << static_cast<std::int32_t>(rsp.seq()) << static_cast<std::int32_t>(rsp.last_time())
        << static_cast<std::int32_t>(rsp.items_size());
    for (const auto& item : rsp.items())
        srz << static_cast<std::uint32_t>(item.time()) << static_cast<std::uint64_t>(item.amount());
    if (!srz.IsOK()) OM_WARN();
    return block;
}

std::string DistributionBlock(const VLCMD6514::CapitalDistribution& d) {
    std::string block(QV_CapitalDistributionBlockSize, '\0');
    OMBinSrz srz(block.data(), static_cast<unsigned>(block.size()), false);
    for (int i = 0; i < 3; ++i) srz << static_cast<std::uint64_t>(i < d.capital_in_size() ? d.capital_in(i) : 0);
    for (int i = 0; i < 3; ++i) srz << static_cast<std::uint64_t>(i < d.capital_out_size() ? d.capital_out(i) : 0);
    srz << static_cast<std::uint32_t>(d.update_time());
    if (!srz.IsOK()) OM_WARN();
    return block;
}

void TimerPullFlow(std::uint64_t, std::uint64_t, const OMLParam& param);
void TimerPullDistribution(std::uint64_t, std::uint64_t, const OMLParam& param);

}  // namespace

class QVBiz_Qot_Capital {
public:
    std::uint64_t PullFlow(std::uint64_t nSecID, std::int32_t nSeq) {
        VLCMD6516::CapitalFlowTrend_Req req;
        req.set_stock_id(nSecID);
        req.set_seq(nSeq);
        const std::uint64_t nKey = Send(kCmdFlow, req, nSecID);
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "PullCapitalFlow 6516" << " Ret=" << (nKey != 0 ? 1 : 0)
            << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
            << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey) << " "
            << "SecID:" << QVProto_UInt64Text(nSecID).c_str() << " Seq:" << nSeq << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    std::uint64_t PullDistribution(std::uint64_t nSecID) {
        VLCMD6514::CapitalFlow_Req req;
        req.set_stock_id(nSecID);
        const std::uint64_t nKey = Send(kCmdDistribution, req, nSecID);
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "RequestCapitalDistribution 6514" << " Ret=" << (nKey != 0 ? 1 : 0)
            << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
            << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey) << " "
            << "SecID:" << QVProto_UInt64Text(nSecID).c_str() << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    void OnReply(unsigned nCmd, std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo, int nRet,
                 const char* pData, int nLen) {
        std::uint64_t nSecID = 0;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            const auto it = m_pending.find(nKey);
            if (it == m_pending.end() || it->second.first != nCmd) return;
            nSecID = it->second.second;
            m_pending.erase(it);
        }
        int nCode = nRet;
        int nSvrRet = 0;
        std::string block;
        if (nRet == QV_ProtoRet_SvrReply) {
            if (nCmd == kCmdFlow) {
                VLCMD6516::CapitalFlowTrend_Res rsp;
                if (QVProto_ParseFromArray(rsp, pData, nLen)) {
                    nSvrRet = rsp.result();
                    nCode = nSvrRet != 0 ? -1 : 0;
                    if (nCode == 0) block = FlowBlock(rsp);
                }
            } else {
                VLCMD6514::CapitalFlow_Rsp rsp;
                if (QVProto_ParseFromArray(rsp, pData, nLen)) {
                    nSvrRet = rsp.result();
                    if (nSvrRet != 0) {
                        nCode = -1;
                    } else if (rsp.has_distribution()) {
                        block = DistributionBlock(rsp.distribution());
                        nCode = 0;
                    } else {
                        nCode = QV_ProtoRet_DataErr;
                    }
                }
            }
            QVProto_LogSvrReplyErr(nCmd, nCode, pData, nLen, kFile, __LINE__);
        }
        OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nSecID), 0, 0, 0);
        if (nCode == 0) param.SetExData(block.data(), static_cast<int>(block.size()));
        IMgr_Event::NotifyEvent(nCmd == kCmdFlow ? QV_Event_CapitalFlow : QV_Event_CapitalDistribution,
                                static_cast<unsigned>(nCode), param, true);
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << (nCmd == kCmdFlow ? "OnReply_PullCapitalFlow 6516" : "OnReply_PullCapitalDistribution 6514")
            << " nReqKey=" << QVProto_UInt64Text(nKey).c_str() << " nSenderID=" << nConnID
            << " nSerialNo=" << nSerialNo << " enProtoRet=" << nCode << " nSvrRet=" << nSvrRet << " "
            << "SecID:" << QVProto_UInt64Text(nSecID).c_str() << OMLog_End;
        if (nCode != 0) OM_WARN();
    }

    std::vector<std::pair<std::uint64_t, unsigned>> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        std::vector<std::pair<std::uint64_t, unsigned>> keys;
        for (const auto& [nKey, entry] : m_pending)
            if (QVProto_GetReqKeyConnID(nKey) == nConnID) keys.emplace_back(nKey, entry.first);
        return keys;
    }

private:
    std::uint64_t Send(unsigned nCmd, const google::protobuf::MessageLite& req, std::uint64_t nSecID) {
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, nCmd, req, nullptr, 0);
        if (nKey != 0) {
            OMCriticalSectionAutoEL lock(&m_lock);
            m_pending[nKey] = {nCmd, nSecID};
        } else {
            OM_WARN();
        }
        return nKey;
    }

    OMCriticalSection m_lock;
    // request key -> (command, security), under m_lock; both commands share it.
    std::map<std::uint64_t, std::pair<unsigned, std::uint64_t>> m_pending;
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Capital, QVBiz_Qot_Capital)

void IQVBiz_Qot_Capital::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdDistribution, &IQVBiz_Qot_Capital::OnReply_PullCapitalDistribution);
    IProtoforge::RegisterCallBack_OnReply(kCmdFlow, &IQVBiz_Qot_Capital::OnReply_PullCapitalFlow);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_Capital::OnClose);
}

std::uint64_t IQVBiz_Qot_Capital::PullCapitalFlow(std::uint64_t nSecID, std::int32_t nSeq) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->PullFlow(nSecID, nSeq);
}

std::uint64_t IQVBiz_Qot_Capital::PullCapitalDistribution(std::uint64_t nSecID) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->PullDistribution(nSecID);
}

bool IQVBiz_Qot_Capital::SetTimerPullCapitalFlow(std::uint64_t nOwner, std::uint64_t nSecID, std::int32_t nSeq,
                                                 std::uint32_t nSeconds) {
    const OMLParam param(static_cast<std::int64_t>(nSecID), nSeq, 0, 0, 0);
    return IMgr_TimerTask::SetTask(nOwner, nSecID, nSeconds * 1000, &TimerPullFlow, false, &param);
}

bool IQVBiz_Qot_Capital::KillTimerPullCapitalFlow(std::uint64_t nOwner, std::uint64_t nSecID) {
    return IMgr_TimerTask::KillTask(nOwner, nSecID, &TimerPullFlow);
}

bool IQVBiz_Qot_Capital::SetTimerPullCapitalDistribution(std::uint64_t nOwner, std::uint64_t nSecID,
                                                         std::uint32_t nSeconds) {
    const OMLParam param(static_cast<std::int64_t>(nSecID), 0, 0, 0, 0);
    return IMgr_TimerTask::SetTask(nOwner, nSecID, nSeconds * 1000, &TimerPullDistribution, false, &param);
}

bool IQVBiz_Qot_Capital::KillTimerPullCapitalDistribution(std::uint64_t nOwner, std::uint64_t nSecID) {
    return IMgr_TimerTask::KillTask(nOwner, nSecID, &TimerPullDistribution);
}

namespace {
void Reply(QVBiz_Qot_Capital* pImpl, unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
           const char* pData, int nLen) {
    if (nConnID == 0 || nSerialNo == 0) {
        OM_WARN();
        OM_WARN();
        return;
    }
    if (!pImpl) {
        OM_WARN();
        return;
    }
    pImpl->OnReply(nCmd, QVProto_MakeReqKey(nConnID, nSerialNo), nConnID, nSerialNo, enRet, pData, nLen);
}
}  // namespace

void IQVBiz_Qot_Capital::OnReply_PullCapitalFlow(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                 const char* pData, int nLen) {
    Reply(ms_pImpl, kCmdFlow, nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_Capital::OnReply_PullCapitalDistribution(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                         const char* pData, int nLen) {
    Reply(ms_pImpl, kCmdDistribution, nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_Capital::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    for (const auto& [nKey, nCmd] : ms_pImpl->KeysOn(nConnID))
        ms_pImpl->OnReply(nCmd, nKey, nConnID, QVProto_GetReqKeySNO(nKey), QV_ProtoRet_NetErr, nullptr, 0);
}

namespace {
void TimerPullFlow(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!IQVBiz_Qot_Capital::IsInited()) {
        OM_WARN();
        return;
    }
    IQVBiz_Qot_Capital::PullCapitalFlow(static_cast<std::uint64_t>(param.P1), static_cast<std::int32_t>(param.P2));
}

void TimerPullDistribution(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!IQVBiz_Qot_Capital::IsInited()) {
        OM_WARN();
        return;
    }
    IQVBiz_Qot_Capital::PullCapitalDistribution(static_cast<std::uint64_t>(param.P1));
}
}  // namespace
