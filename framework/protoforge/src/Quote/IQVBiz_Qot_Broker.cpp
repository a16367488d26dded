#include <Protoforge/IQVBiz_Qot_Broker.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>

#include <map>
#include <string>
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmd6621_6640.pb.h"

namespace {

constexpr unsigned kCmdBroker = 6621;
constexpr const char* kFile = "IQVBiz_Qot_Broker";

// The event's records: group value (4), item value 1 (8), item value 2 (4),
// little-endian and unpadded.
bool PackRecords(const VLCMD6621_6640::BrokerOrder_Rsp& rsp, std::size_t nCount, std::string* pOut) {
    pOut->assign(nCount * QV_BrokerMonitorRecordSize, '\0');
    OMBinSrz srz(pOut->data(), static_cast<unsigned>(pOut->size()), false);
    for (const auto& group : rsp.orders())
        for (const auto& item : group.items())
            srz << static_cast<std::uint32_t>(group.broker_id()) << static_cast<std::uint64_t>(item.item_id())
                << static_cast<std::uint32_t>(item.item_value());
    return srz.IsOK();
}

void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param);

}  // namespace

class QVBiz_Qot_Broker {
public:
    std::uint64_t Pull(std::uint64_t nBrokerID, QV_TradeDirection enDirection) {
        VLCMD6621_6640::BrokerOrder_Req req;
        req.set_stock_id(nBrokerID);
        req.set_order_direct(static_cast<std::uint32_t>(enDirection));
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdBroker, req, nullptr, 0);
        if (nKey != 0) {
            OMCriticalSectionAutoEL lock(&m_lock);
            m_pending[nKey] = nBrokerID;
        } else {
            OM_WARN();
        }
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "PullBrokerMonitor 6621" << " Ret=" << (nKey != 0 ? 1 : 0)
            << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
            << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey) << " "
            << "BrokerID:" << QVProto_UInt64Text(nBrokerID).c_str()
            << " OrderDirect:" << static_cast<std::uint32_t>(enDirection) << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    void OnReply(std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo, int nRet, const char* pData, int nLen) {
        std::uint64_t nBrokerID = 0;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            const auto it = m_pending.find(nKey);
            if (it == m_pending.end()) return;
            nBrokerID = it->second;
            m_pending.erase(it);
        }
        int nResult = nRet;
        int nSvrRet = 0;
        std::size_t nCount = 0;
        std::string records;
        if (nRet == QV_ProtoRet_SvrReply) {
            VLCMD6621_6640::BrokerOrder_Rsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result()) {
                nSvrRet = rsp.result();
                nResult = -1;
                if (nSvrRet == 0) {
                    for (const auto& group : rsp.orders()) nCount += static_cast<std::size_t>(group.items_size());
                    if (nCount > 0 && !PackRecords(rsp, nCount, &records)) {
                        OM_WARN();
                        nCount = 0;
                        records.clear();
                    }
                    nResult = 0;
                }
            }
            QVProto_LogSvrReplyErr(kCmdBroker, nResult, pData, nLen, kFile, __LINE__);
        }
        OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nBrokerID),
                       nResult == 0 ? static_cast<std::int64_t>(nCount) : 0, 0, 0);
        if (nResult == 0 && !records.empty()) param.SetExData(records.data(), static_cast<int>(records.size()));
        IMgr_Event::NotifyEvent(QV_Event_BrokerMonitor, static_cast<unsigned>(nResult), param, true);
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "OnReply_PullBrokerMonitor 6621" << " nReqKey=" << QVProto_UInt64Text(nKey).c_str()
            << " nSenderID=" << nConnID << " nSerialNo=" << nSerialNo << " enProtoRet=" << nResult
            << " nSvrRet=" << nSvrRet << " " << "BrokerID:" << QVProto_UInt64Text(nBrokerID).c_str() << OMLog_End;
        if (nResult != 0) OM_WARN();
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return QVProto_KeysOnConn(m_pending, nConnID);
    }

private:
    OMCriticalSection m_lock;
    std::map<std::uint64_t, std::uint64_t> m_pending;  // request key -> broker id, under m_lock
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Broker, QVBiz_Qot_Broker)

void IQVBiz_Qot_Broker::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdBroker, &IQVBiz_Qot_Broker::OnReply_PullBrokerMonitor);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_Broker::OnClose);
}

std::uint64_t IQVBiz_Qot_Broker::PullBrokerMonitor(std::uint64_t nBrokerID, QV_TradeDirection enDirection) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->Pull(nBrokerID, enDirection);
}

std::uint64_t IQVBiz_Qot_Broker::TimerTaskID(std::uint64_t nBrokerID, QV_TradeDirection enDirection) {
    const std::string text = QVProto_UInt64Text(nBrokerID) + std::to_string(static_cast<std::uint32_t>(enDirection));
    return OM::HashStrToUInt64(text.c_str());
}

bool IQVBiz_Qot_Broker::SetTimerPullBrokerMonitor(std::uint64_t nOwner, std::uint64_t nBrokerID,
                                                  QV_TradeDirection enDirection, unsigned nSeconds) {
    const OMLParam param(static_cast<std::int64_t>(nBrokerID), static_cast<std::int64_t>(enDirection), 0, 0, 0);
    return IMgr_TimerTask::SetTask(nOwner, TimerTaskID(nBrokerID, enDirection), nSeconds * 1000, &TimerPull, false,
                                   &param);
}

bool IQVBiz_Qot_Broker::KillTimerPullBrokerMonitor(std::uint64_t nOwner, std::uint64_t nBrokerID,
                                                   QV_TradeDirection enDirection) {
    return IMgr_TimerTask::KillTask(nOwner, TimerTaskID(nBrokerID, enDirection), &TimerPull);
}

void IQVBiz_Qot_Broker::OnReply_PullBrokerMonitor(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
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

void IQVBiz_Qot_Broker::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    for (const std::uint64_t nKey : ms_pImpl->KeysOn(nConnID))
        ms_pImpl->OnReply(nKey, nConnID, QVProto_GetReqKeySNO(nKey), QV_ProtoRet_NetErr, nullptr, 0);
}

namespace {
void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!IQVBiz_Qot_Broker::IsInited()) {
        OM_WARN();
        return;
    }
    IQVBiz_Qot_Broker::PullBrokerMonitor(static_cast<std::uint64_t>(param.P1),
                                         static_cast<QV_TradeDirection>(param.P2));
}
}  // namespace
