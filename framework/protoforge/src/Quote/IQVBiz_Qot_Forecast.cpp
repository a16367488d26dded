#include <Protoforge/IQVBiz_Qot_Forecast.h>

#include <Bedrock/OMBinSrz.h>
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

std::size_t CountRecords(const VLCmd6205_6209::StockForecast_Rsp& rsp) {
    std::size_t nCount = 0;
    for (const auto& info : rsp.forecast_infos()) nCount += static_cast<std::size_t>(info.range_items_size());
    return nCount;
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
        const std::uint64_t nKey = m_pulls.Send(kCmdForecast, req, nStockID);
        QVBiz_Qot_LogPull("PullSecForecast 6206", nKey)
            << "SecID:" << QVProto_UInt64Text(nStockID).c_str() << " TypeSet:" << szKinds << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    void OnReply(std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo, int nRet, const char* pData, int nLen) {
        std::uint64_t nStockID = 0;
        if (!m_pulls.Take(nKey, &nStockID)) return;
        const QVBiz_Qot_RecordReply reply = QVBiz_Qot_ReadRecordReply<VLCmd6205_6209::StockForecast_Rsp>(
            kCmdForecast, kFile, __LINE__, nRet, pData, nLen, &CountRecords, &PackRecords);
        QVBiz_Qot_NotifyRecords(QV_Event_SecForecast, nKey, nStockID, reply);
        QVBiz_Qot_LogRecordReply("OnReply_PullSecForecast 6206", nKey, nConnID, nSerialNo, reply, "SecID", nStockID);
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) { return m_pulls.KeysOn(nConnID); }

private:
    QVBiz_Qot_RecordPulls m_pulls;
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
    QVBiz_Qot_RouteReply(ms_pImpl, nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_Forecast::OnClose(unsigned nConnID) { QVBiz_Qot_RouteClose(ms_pImpl, nConnID); }

namespace {
void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!IQVBiz_Qot_Forecast::IsInited()) {
        OM_WARN();
        return;
    }
    IQVBiz_Qot_Forecast::PullSecForecast(static_cast<std::uint64_t>(param.P1), static_cast<unsigned>(param.P2));
}
}  // namespace
