#include "QVProto_Trd_CN_Comm_Velnor.h"

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_Proto.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include <cstring>

#include "QVProto_Trd_CN_Comm.h"

void CNTrd_Velnor_AddHeader(std::uint64_t nAccID, QVJsonWriter& req) {
    req.SetUInt64("UserId", CNTrd_GetAccUserID(nAccID));
    req.SetInt("AppId", CNTrd_GetAccBrokerID(nAccID));
    req.SetUInt64("AccountID", nAccID);
}

std::string CNTrd_Velnor_MakeFrame(std::string_view json) {
    const auto n = static_cast<std::uint32_t>(json.size());
    std::string frame;
    frame.reserve(json.size() + 4);
    frame.push_back(static_cast<char>((n >> 24) & 0xFF));
    frame.push_back(static_cast<char>((n >> 16) & 0xFF));
    frame.push_back(static_cast<char>((n >> 8) & 0xFF));
    frame.push_back(static_cast<char>(n & 0xFF));
    frame.append(json);
    return frame;
}

bool CNTrd_Velnor_IsSecretCmd(unsigned nCmd) {
    return nCmd == 2613 || nCmd == 2611 || nCmd == 2644;
}

std::uint64_t CNTrd_Velnor_Send(unsigned nCmd, std::uint64_t nAccID, const QVJsonWriter& req, bool bRemember) {
    const bool bSecret = CNTrd_Velnor_IsSecretCmd(nCmd);
    // A password never crosses the wire in the clear.
    if (bSecret && IQVInter_TCPProto::IsUnencryptedProto(nCmd)) {
        OM_WARN();
        return 0;
    }
    std::string json = req.Write(true);
    std::string frame = CNTrd_Velnor_MakeFrame(json);
    if (bSecret) OM::SecureWipe(json);
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    const bool bSent =
        IQVInter_TCPProto::Send(QV_TCPProtoCategory_Trade, nCmd, &nConnID, &nSerialNo, frame.data(),
                                static_cast<int>(frame.size()), nullptr, 0);
    if (bSecret) OM::SecureWipe(frame);
    if (!bSent) return 0;
    if (nConnID == 0 || nSerialNo == 0) {
        OM_WARN();
        return 0;
    }
    const std::uint64_t nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    if (bRemember && !IProtoforge::AddReqKeyAccIDPair(nReqKey, nAccID)) OM_WARN();
    return nReqKey;
}

bool CNTrd_Velnor_ParseReply(QVJsonReader& reader, const char* pData, int nLen) {
    if (!pData || nLen <= 4) {
        OM_WARN();
        reader.Invalidate();
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(pData);
    const std::uint32_t n = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                            (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    if (n == 0 || (n & 0x80000000u) != 0 || static_cast<std::uint64_t>(n) + 4 != static_cast<std::uint64_t>(nLen)) {
        OM_WARN();
        reader.Invalidate();
        return false;
    }
    if (!reader.Parse(pData + 4, static_cast<int>(n))) {
        OM_WARN();
        return false;
    }
    return true;
}

namespace {

void CheckAccountID(std::uint64_t nAccID, std::uint64_t nReplyAccID) {
    if (nAccID != 0 && nReplyAccID != nAccID) OM_WARN();
}

}  // namespace

std::int32_t CNTrd_Velnor_ReadError(QVJsonReader& reader, std::uint64_t nAccID,
                                    CNTrd_Velnor_Head& head) {
    std::uint64_t nReplyAccID = 0;
    reader.GetUInt64("UserId", head.nUserID);
    if (reader.GetUInt64("AccountID", nReplyAccID)) CheckAccountID(nAccID, nReplyAccID);
    std::string text;
    reader.GetString("ErrDesc", text);
    if (!reader.IsValid() || text.empty()) return QV_ProtoRet_SvrRefuse;
    head.nErrDescID = IQVData_ErrDesc::AddErrDesc(text.c_str());
    return QV_ProtoRet_Failed;
}

std::int32_t CNTrd_Velnor_ReadHead(QVJsonReader& reader, std::uint64_t nAccID,
                                   CNTrd_Velnor_Head& head) {
    if (!reader.IsValid() || !reader.GetInt32("Result", head.nResult)) return QV_ProtoRet_SvrReply;
    head.bHaveResult = true;
    if (head.nResult == -1) return CNTrd_Velnor_ReadError(reader, nAccID, head);
    if (head.nResult != 0) return QV_ProtoRet_BodyErr;
    std::uint64_t nReplyAccID = 0;
    reader.GetUInt64("UserId", head.nUserID);
    if (reader.GetUInt64("AccountID", nReplyAccID)) CheckAccountID(nAccID, nReplyAccID);
    return reader.IsValid() ? QV_ProtoRet_Succeed : QV_ProtoRet_DataErr;
}

QV_MktType_CN CNTrd_Velnor_MarketFromSvr(std::int32_t nMarket) {
    switch (nMarket) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 5: return 21;
        case 6:
        case 7: return 10;
        case 20: return 22;
        default: return 0;
    }
}

std::int32_t CNTrd_Velnor_MarketToSvr(QV_MktType_CN enMkt) {
    if (enMkt >= 1 && enMkt <= 4) return enMkt - 1;
    OM_WARN();
    return -1;
}

std::int32_t CNTrd_Velnor_SideFromSvr(std::int32_t nSide) {
    return (nSide == 1 || nSide == 2) ? nSide : 0;
}

std::int32_t CNTrd_Velnor_SideToSvr(std::int32_t nSide) {
    if (nSide == 1 || nSide == 2) return nSide;
    OM_WARN();
    return -1;
}

std::int32_t CNTrd_Velnor_OrderStatusFromSvr(std::int32_t nStatus) {
    return nStatus < 10 ? nStatus : -1;
}

std::int32_t CNTrd_Velnor_BankTransStatusFromSvr(std::int32_t nStatus) {
    return (nStatus >= 0 && nStatus <= 8) ? nStatus : -1;
}

std::int32_t CNTrd_Velnor_BankTranIdFromSvr(std::int32_t nID) {
    return (nID == 1 || nID == 2) ? nID : 0;
}

std::int32_t CNTrd_Velnor_CcyFromSvr(std::int32_t nCcy) {
    return (nCcy >= 0 && nCcy <= 2) ? nCcy + 1 : 0;
}

std::int32_t CNTrd_Velnor_TransDirToSvr(std::int32_t nDir) {
    if (nDir == 1 || nDir == 2) return nDir;
    OM_WARN();
    return -1;
}

QV_MktType_CN CNTrd_Velnor_ReadMarket(QVJsonReader& item, bool bRequired) {
    // An optional member that is missing reads as 0, which is the server's
    // code for Shenzhen.
    if (!bRequired) return CNTrd_Velnor_MarketFromSvr(item.GetInt32Opt("Market"));
    std::int32_t n = 0;
    if (!item.GetInt32("Market", n)) return 0;
    return CNTrd_Velnor_MarketFromSvr(n);
}

std::int32_t CNTrd_Velnor_ReadSide(QVJsonReader& item) {
    std::int32_t n = 0;
    if (!item.GetInt32("Side", n)) return 0;
    return CNTrd_Velnor_SideFromSvr(n);
}

std::int32_t CNTrd_Velnor_ReadOrderStatus(QVJsonReader& item) {
    std::int32_t n = 0;
    if (!item.GetInt32("OrderStatus", n)) return -1;
    return CNTrd_Velnor_OrderStatusFromSvr(n);
}

std::int32_t CNTrd_Velnor_ReadCcy(QVJsonReader& item, bool bRequired) {
    if (!bRequired) return CNTrd_Velnor_CcyFromSvr(item.GetInt32Opt("Ccy"));
    std::int32_t n = 0;
    if (!item.GetInt32("Ccy", n)) return 0;
    return CNTrd_Velnor_CcyFromSvr(n);
}

namespace {

// Server numbers run past 32 bits; they are read and kept whole.
std::uint64_t ReadIDMember(QVJsonReader& item, const char* pszName, char* pText, int nCapacity) {
    std::uint64_t nID = 0;
    if (!item.GetUInt64(pszName, nID)) return 0;
    char buf[OM::kNumberTextBufLen] = {};
    std::uint64_t nHash = 0;
    return CNTrd_HashOrderID(pText, OM::UInt64ToStr_Fast(nID, buf), std::min(nCapacity, 32),
                             &nHash);
}

}  // namespace

std::uint64_t CNTrd_Velnor_ReadOrderID(QVJsonReader& item, char* pText, int nCapacity) {
    return ReadIDMember(item, "OrderId", pText, nCapacity);
}

std::uint64_t CNTrd_Velnor_ReadOrderFillID(QVJsonReader& item, char* pText, int nCapacity) {
    return ReadIDMember(item, "OrderFillId", pText, nCapacity);
}

std::uint32_t CNTrd_Velnor_DateOf(std::int64_t nTimeStamp) {
    OM::OMTime t{};
    OM::TimeStampToOMTime(nTimeStamp, &t, 8);
    return static_cast<std::uint32_t>(t.year * 10000 + (t.month + 1) * 100 + (t.day + 1));
}

std::uint64_t CNTrd_Velnor_GetOrderItemByRealOrderIDHash(Qdt_Trd_Order* pOut,
                                                         std::uint64_t nAccID,
                                                         std::uint64_t nOrderIDHash) {
    if (!pOut) {
        OM_WARN();
        return 0;
    }
    *pOut = Qdt_Trd_Order{};
    if (!IQVData_Trd_Order::GetOrder(nAccID, nOrderIDHash, pOut)) {
        QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
            << "Call_CNTrd_Velnor_GetOrderItemByRealOrderIDHash AccID=" << nAccID
            << " OrderIDHash=" << nOrderIDHash << OMLog_End;
        OM_WARN();
        return 0;
    }
    pOut->orderIdText[sizeof(pOut->orderIdText) - 1] = 0;
    char localBuf[OM::kNumberTextBufLen] = {};
    const char* local = OM::UInt64ToStr_Fast(pOut->localId, localBuf);
    std::uint64_t nOrderNo = 0;
    if (std::strcmp(pOut->orderIdText, local) != 0 && pOut->orderIdText[0] &&
        OM::StrToUInt64(pOut->orderIdText, &nOrderNo) && nOrderNo != 0)
        return nOrderNo;
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "Call_CNTrd_Velnor_GetOrderItemByRealOrderIDHash OrderID=" << pOut->orderIdText
        << " LocalID=" << pOut->localId << OMLog_End;
    OM_WARN();
    return 0;
}

bool CNTrd_Velnor_BeginReply(CNTrd_ReplyInfo& info, QVJsonReader& reader, const char* pData, int nLen) {
    if (info.nProtoRet != QV_ProtoRet_SvrReply) return false;
    if (!CNTrd_Velnor_ParseReply(reader, pData, nLen)) return false;
    CNTrd_Velnor_Head head;
    info.nProtoRet = CNTrd_Velnor_ReadHead(reader, info.nAccID, head);
    info.nUserID = head.nUserID;
    info.nErrDescID = head.nErrDescID;
    if (head.bHaveResult) info.strSvrRet = std::to_string(head.nResult);
    return info.nProtoRet == QV_ProtoRet_Succeed;
}
