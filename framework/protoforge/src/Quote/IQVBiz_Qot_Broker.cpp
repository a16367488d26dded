#include <Protoforge/IQVBiz_Qot_Broker.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>

#include <string>
#include <vector>

#include "QVBiz_Qot_RecordPull.h"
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

std::size_t CountRecords(const VLCMD6621_6640::BrokerOrder_Rsp& rsp) {
    std::size_t nCount = 0;
    for (const auto& group : rsp.orders()) nCount += static_cast<std::size_t>(group.items_size());
    return nCount;
}

void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param);

}  // namespace

class QVBiz_Qot_Broker {
public:
    std::uint64_t Pull(std::uint64_t nBrokerID, QV_TradeDirection enDirection) {
        VLCMD6621_6640::BrokerOrder_Req req;
        req.set_stock_id(nBrokerID);
        req.set_order_direct(static_cast<std::uint32_t>(enDirection));
        const std::uint64_t nKey = m_pulls.Send(kCmdBroker, req, nBrokerID);
        QVBiz_Qot_LogPull("PullBrokerMonitor 6621", nKey)
            << "BrokerID:" << QVProto_UInt64Text(nBrokerID).c_str()
            << " OrderDirect:" << static_cast<std::uint32_t>(enDirection) << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    void OnReply(std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo, int nRet, const char* pData, int nLen) {
        std::uint64_t nBrokerID = 0;
        if (!m_pulls.Take(nKey, &nBrokerID)) return;
        const QVBiz_Qot_RecordReply reply = QVBiz_Qot_ReadRecordReply<VLCMD6621_6640::BrokerOrder_Rsp>(
            kCmdBroker, kFile, __LINE__, nRet, pData, nLen, &CountRecords, &PackRecords);
        QVBiz_Qot_NotifyRecords(QV_Event_BrokerMonitor, nKey, nBrokerID, reply);
        QVBiz_Qot_LogRecordReply("OnReply_PullBrokerMonitor 6621", nKey, nConnID, nSerialNo, reply, "BrokerID", nBrokerID);
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) { return m_pulls.KeysOn(nConnID); }

private:
    QVBiz_Qot_RecordPulls m_pulls;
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
    QVBiz_Qot_RouteReply(ms_pImpl, nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_Broker::OnClose(unsigned nConnID) { QVBiz_Qot_RouteClose(ms_pImpl, nConnID); }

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
