#include <Protoforge/IQVBiz_Qot_StockConn.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>

#include <set>
#include <string>
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmd6644.pb.h"

namespace {

constexpr unsigned kCmdStockConn = 6644;
constexpr const char* kFile = "QVBiz_Qot_StockConn";
constexpr std::size_t kRecordSize = 36;

void PutRecord(char* pRecord, const VLCMD6644::LimitInfo& info) {
    OMBinSrz srz(pRecord, static_cast<unsigned>(kRecordSize), false);
    srz << static_cast<std::uint32_t>(info.quota_value_1()) << static_cast<std::uint64_t>(info.quota_value_2())
        << static_cast<std::uint64_t>(info.quota_value_3()) << static_cast<std::uint64_t>(info.quota_value_4())
        << static_cast<std::uint64_t>(info.quota_value_5());
    if (!srz.IsOK()) OM_WARN();
}

void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param);

}  // namespace

class QVBiz_Qot_StockConn {
public:
    std::uint64_t Pull(std::uint32_t nMask) {
        VLCMD6644::StockConnectLimit_Req req;
        req.set_market_type_mask(nMask);
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdStockConn, req, nullptr, 0);
        if (nKey != 0) {
            OMCriticalSectionAutoEL lock(&m_lock);
            if (!m_pending.insert(nKey).second) OM_WARN();
        } else {
            OM_WARN();
        }
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "RequestStockConnLimit 6644" << " Ret=" << (nKey != 0 ? 1 : 0)
            << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
            << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey) << " "
            << "MarketTypeMask:" << nMask << OMLog_End;
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    void OnReply(std::uint64_t nKey, unsigned nConnID, unsigned nSerialNo, int nRet, const char* pData, int nLen) {
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            if (!m_pending.erase(nKey)) return;
        }
        int nCode = nRet;
        int nSvrRet = 0;
        std::string block(QV_StockConnLimitBlockSize, '\0');
        if (nRet == QV_ProtoRet_SvrReply) {
            VLCMD6644::StockConnectLimit_Rsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen)) {
                if (rsp.result() != 0) {
                    nSvrRet = rsp.result();
                    IOMLog& log = QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
                                  << "OnReply_PullStockConnLimit 6644" << " nReqKey=" << QVProto_UInt64Text(nKey).c_str()
                                  << " nSenderID=" << nConnID << " nSerialNo=" << nSerialNo << " enProtoRet=" << -1
                                  << " nSvrRet=" << nSvrRet << " " << "Error:" << nSvrRet;
                    if (rsp.has_error_msg()) log << " ErrorMsg:" << rsp.error_msg().c_str();
                    log << OMLog_End;
                    nCode = -1;
                } else {
                    // Block order: the third and fourth channel first, then the first and second.
                    const VLCMD6644::LimitInfo* infos[4] = {
                        rsp.has_limit_info_3() ? &rsp.limit_info_3() : nullptr,
                        rsp.has_limit_info_4() ? &rsp.limit_info_4() : nullptr,
                        rsp.has_limit_info_1() ? &rsp.limit_info_1() : nullptr,
                        rsp.has_limit_info_2() ? &rsp.limit_info_2() : nullptr};
                    bool bAny = false;
                    for (std::size_t i = 0; i < 4; ++i)
                        if (infos[i]) {
                            PutRecord(block.data() + i * kRecordSize, *infos[i]);
                            bAny = true;
                        }
                    nCode = bAny ? 0 : QV_ProtoRet_DataErr;
                }
            }
            QVProto_LogSvrReplyErr(kCmdStockConn, nCode, pData, nLen, kFile, __LINE__);
        }
        OMLParam param(static_cast<std::int64_t>(nKey), 0, 0, 0, 0);
        if (nCode == 0) param.SetExData(block.data(), static_cast<int>(block.size()));
        IMgr_Event::NotifyEvent(QV_Event_StockConnLimit, static_cast<unsigned>(nCode), param, true);
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "OnReply_PullStockConnLimit 6644" << " nReqKey=" << QVProto_UInt64Text(nKey).c_str()
            << " nSenderID=" << nConnID << " nSerialNo=" << nSerialNo << " enProtoRet=" << nCode
            << " nSvrRet=" << nSvrRet << OMLog_End;
        if (nCode != 0) OM_WARN();
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return QVProto_KeysOnConn(m_pending, nConnID);
    }

private:
    OMCriticalSection m_lock;
    std::set<std::uint64_t> m_pending;  // under m_lock
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_StockConn, QVBiz_Qot_StockConn)

void IQVBiz_Qot_StockConn::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdStockConn, &IQVBiz_Qot_StockConn::OnReply_PullStockConnLimit);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_StockConn::OnClose);
}

std::uint64_t IQVBiz_Qot_StockConn::PullStockConnLimit(std::uint32_t nMarketMask) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    const std::uint32_t nMask = nMarketMask & 0xFu;
    if (nMask == 0) return 0;
    return ms_pImpl->Pull(nMask);
}

bool IQVBiz_Qot_StockConn::SetTimerPullStockConnLimit(std::uint64_t nOwner, std::uint32_t nMarketMask,
                                                      std::uint32_t nSeconds) {
    const OMLParam param(static_cast<std::int64_t>(nMarketMask), 0, 0, 0, 0);
    return IMgr_TimerTask::SetTask(nOwner, nMarketMask, nSeconds * 1000, &TimerPull, false, &param);
}

bool IQVBiz_Qot_StockConn::KillTimerPullStockConnLimit(std::uint64_t nOwner, std::uint32_t nMarketMask) {
    return IMgr_TimerTask::KillTask(nOwner, nMarketMask, &TimerPull);
}

void IQVBiz_Qot_StockConn::OnReply_PullStockConnLimit(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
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

void IQVBiz_Qot_StockConn::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    for (const std::uint64_t nKey : ms_pImpl->KeysOn(nConnID))
        ms_pImpl->OnReply(nKey, nConnID, QVProto_GetReqKeySNO(nKey), QV_ProtoRet_NetErr, nullptr, 0);
}

namespace {
void TimerPull(std::uint64_t, std::uint64_t, const OMLParam& param) {
    if (!IQVBiz_Qot_StockConn::IsInited()) {
        OM_WARN();
        return;
    }
    IQVBiz_Qot_StockConn::PullStockConnLimit(static_cast<std::uint32_t>(param.P1));
}
}  // namespace
