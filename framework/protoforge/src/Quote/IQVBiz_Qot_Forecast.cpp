#include <Protoforge/IQVBiz_Qot_Forecast.h>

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
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmd6205_6209.pb.h"

namespace {

constexpr unsigned kCmdForecast = 6206;
constexpr const char* kFile = "IQVBiz_Qot_Forecast";

bool PackRecords(const VLCmd6205_6209::StockForecast_Rsp& rsp, std::size_t nCount, std::string* pOut) {
    pOut->assign(nCount * QV_SecForecastRecordSize, '\0');
    OMBinSrz srz(pOut->data(), static_cast<unsigned>(pOut->size()), false);
    for (const auto& info : rsp.forecast_infos()) {
        const std::uint32_t nKindBit = info.has_forecast_type() ? (1u << (info.forecast_type() & 31)) : 0;
        for (const auto& item : info.range_items())
            srz << nKindBit << static_cast<std::uint64_t>(item.range_begin()) * 1000000u
                << static_cast<std::uint64_t>(item.range_end()) * 1000000u
                << static_cast<double>(item.ratio()) / 100000.0;
    }
    return srz.IsOK();
}

void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param);

}  // namespace

class QVBiz_Qot_Forecast {
public:
    std::uint64_t Pull(std::uint64_t nStockID, unsigned nFlags) {
        VLCmd6205_6209::StockForecast_Req req;
        req.set_stock_id(nStockID);
        char szKinds[4] = {'0', '0', '0', '\0'};
        for (std::uint32_t nKind = 1; nKind <= 3; ++nKind)
            if (nFlags & (1u << nKind)) {
                req.add_forecast_types(nKind);
                szKinds[nKind - 1] = static_cast<char>('0' + nKind);
            }
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdForecast, req, nullptr, 0);
        if (nKey != 0) {
            OMCriticalSectionAutoEL lock(&m_lock);
            m_pending[nKey] = nStockID;
        } else {
            OM_WARN();
        }
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "PullSecForecast 6206" << " Ret=" << (nKey != 0 ? 1 : 0)
            << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
            << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey) << " "
            << "SecID:" << QVProto_UInt64Text(nStockID).c_str() << " TypeSet:" << szKinds << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    void OnReply(std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo, int nRet, const char* pData, int nLen) {
        std::uint64_t nStockID = 0;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            const auto it = m_pending.find(nKey);
            if (it == m_pending.end()) return;
            nStockID = it->second;
            m_pending.erase(it);
        }
        int nResult = nRet;
        int nSvrRet = 0;
        std::size_t nCount = 0;
        std::string records;
        if (nRet == QV_ProtoRet_SvrReply) {
            VLCmd6205_6209::StockForecast_Rsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result()) {
                nSvrRet = rsp.result();
                nResult = -1;
                if (nSvrRet == 0) {
                    for (const auto& info : rsp.forecast_infos())
                        nCount += static_cast<std::size_t>(info.range_items_size());
                    if (nCount > 0 && !PackRecords(rsp, nCount, &records)) {
                        OM_WARN();
                        nCount = 0;
                        records.clear();
                    }
                    nResult = 0;
                }
            }
            QVProto_LogSvrReplyErr(kCmdForecast, nResult, pData, nLen, kFile, __LINE__);
        }
        OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nStockID),
                       nResult == 0 ? static_cast<std::int64_t>(nCount) : 0, 0, 0);
        if (nResult == 0 && !records.empty()) param.SetExData(records.data(), static_cast<int>(records.size()));
        IMgr_Event::NotifyEvent(QV_Event_SecForecast, static_cast<unsigned>(nResult), param, true);
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "OnReply_PullSecForecast 6206" << " nReqKey=" << QVProto_UInt64Text(nKey).c_str()
            << " nSenderID=" << nConnID << " nSerialNo=" << nSerialNo << " enProtoRet=" << nResult
            << " nSvrRet=" << nSvrRet << " " << "SecID:" << QVProto_UInt64Text(nStockID).c_str() << OMLog_End;
        if (nResult != 0) OM_WARN();
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return QVProto_KeysOnConn(m_pending, nConnID);
    }

private:
    OMCriticalSection m_lock;
    std::map<std::uint64_t, std::uint64_t> m_pending;  // request key -> stock id, under m_lock
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Forecast, QVBiz_Qot_Forecast)

void IQVBiz_Qot_Forecast::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdForecast, &IQVBiz_Qot_Forecast::OnReply_PullSecForecast);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_Forecast::OnClose);
}

std::uint64_t IQVBiz_Qot_Forecast::PullSecForecast(std::uint64_t nStockID, unsigned nFlags) {
    if (nStockID == 0 || nFlags == 0) return 0;
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->Pull(nStockID, nFlags);
}

bool IQVBiz_Qot_Forecast::SetTimerPullSecForecast(std::uint64_t nOwner, std::uint64_t nStockID, unsigned nFlags,
                                                  unsigned nSeconds) {
    const OMLParam param(static_cast<std::int64_t>(nStockID), static_cast<std::int64_t>(nFlags), 0, 0, 0);
    return IMgr_TimerTask::SetTask(nOwner, nStockID, nSeconds * 1000, &TimerPull, false, &param);
}

bool IQVBiz_Qot_Forecast::KillTimerPullSecForecast(std::uint64_t nOwner, std::uint64_t nStockID) {
    return IMgr_TimerTask::KillTask(nOwner, nStockID, &TimerPull);
}

void IQVBiz_Qot_Forecast::OnReply_PullSecForecast(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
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

void IQVBiz_Qot_Forecast::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    for (const std::uint64_t nKey : ms_pImpl->KeysOn(nConnID))
        ms_pImpl->OnReply(nKey, nConnID, QVProto_GetReqKeySNO(nKey), QV_ProtoRet_NetErr, nullptr, 0);
}

namespace {
void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!IQVBiz_Qot_Forecast::IsInited()) {
        OM_WARN();
        return;
    }
    IQVBiz_Qot_Forecast::PullSecForecast(static_cast<std::uint64_t>(param.P1), static_cast<unsigned>(param.P2));
}
}  // namespace
