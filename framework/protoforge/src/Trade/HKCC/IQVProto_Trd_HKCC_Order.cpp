#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_Comm.h"
#include "QVProto_Trd_HKCC_Order.h"

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_Order, QVProto_Trd_HKCC_Order)

using Op = QVProto_Trd_HKCC_Order::Op;

void IQVProto_Trd_HKCC_Order::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(4701, &OnReply_PlaceOrder);
    IProtoforge::RegisterCallBack_OnReply(4702, &OnReply_ModifyOrder);
    IProtoforge::RegisterCallBack_OnReply(4703, &OnReply_CancelOrder);
    IProtoforge::RegisterCallBack_OnReply(4707, &OnReply_QueryOrdersByBatch);
    IProtoforge::RegisterCallBack_OnReply(4708, &OnReply_QueryOrderList);
    IProtoforge::RegisterCallBack_OnReply(4711, &OnReply_QueryHistoryOrderList);
    IProtoforge::RegisterCallBack_OnReply(4717, &OnReply_QueryHistoryDatesInYear);
    IProtoforge::RegisterCallBack_OnReply(4718, &OnReply_QueryOrdersOpResult);
    IProtoforge::RegisterCallBack_OnReply(4719, &OnReply_EnableOrder);
    IProtoforge::RegisterCallBack_OnReply(4720, &OnReply_DiableOrder);
    IProtoforge::RegisterCallBack_OnReply(4725, &OnReply_DeleteOrder);
    IProtoforge::RegisterCallBack_OnReply(4728, &OnReply_ConfirmOrder);
    IProtoforge::RegisterCallBack_OnClose(&OnClose_Connection);
}

#define QV_ORDER_REQUIRE_INIT(ret) \
    if (!ms_bInited) {             \
        OM_WARN();                 \
        return ret;                \
    }

std::uint64_t IQVProto_Trd_HKCC_Order::PlaceOrder(std::uint64_t nAccID, const ProtoParam_Trd_HKCC_PlaceOrder& param) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->PlaceOrder(param);
}

std::uint64_t IQVProto_Trd_HKCC_Order::ModifyOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                                   const ProtoParam_Trd_HKCC_ModifyOrder& param) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->ModifyOrder(nOrderIDHash, param);
}

std::uint64_t IQVProto_Trd_HKCC_Order::CancelOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                                   std::int32_t enSecurityType, bool IsForAll) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->SwitchOrder(Op::Cancel, nOrderIDHash, enSecurityType, IsForAll);
}

std::uint64_t IQVProto_Trd_HKCC_Order::EnableOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                                   std::int32_t enSecurityType, bool IsForAll) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->SwitchOrder(Op::Enable, nOrderIDHash, enSecurityType, IsForAll);
}

std::uint64_t IQVProto_Trd_HKCC_Order::DisableOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                                    std::int32_t enSecurityType, bool IsForAll) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->SwitchOrder(Op::Disable, nOrderIDHash, enSecurityType, IsForAll);
}

std::uint64_t IQVProto_Trd_HKCC_Order::DeleteOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                                   std::int32_t enSecurityType, bool bIsTriggerOrder) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->DeleteOrder(nOrderIDHash, enSecurityType, bIsTriggerOrder);
}

std::uint64_t IQVProto_Trd_HKCC_Order::ConfirmOrder(std::uint64_t nAccID, const char* pszOrderID,
                                                    std::int32_t enSecurityType, std::int32_t enConfirmType) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->ConfirmOrder(pszOrderID, enSecurityType, enConfirmType);
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryOrdersOpResult(std::uint64_t nAccID,
                                                           const std::list<std::string>& lstReqID,
                                                           std::int32_t enSecurityType) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->QueryOrdersOpResult(lstReqID, enSecurityType);
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryOrderList(std::uint64_t nAccID) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->QueryOrderList();
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryCondOrderList(std::uint64_t nAccID) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->QueryCondOrderList();
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryOrdersByBatch(std::uint64_t nAccID,
                                                          const std::list<std::string>& lstOrderID,
                                                          std::int32_t enSecurityType) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->QueryOrdersByBatch(lstOrderID, enSecurityType);
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryHistoryOrderList(std::uint64_t nAccID, double dStart, double dEnd,
                                                             bool bDealt) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->QueryHistoryOrderList(dStart, dEnd, bDealt);
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryHistoryOrderListByPage(std::uint64_t nAccID, double dStart, double dEnd,
                                                                   const char* pszPageFlag, unsigned nPageCount,
                                                                   std::int32_t enTradeSide, bool bDealt) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->QueryHistoryOrderListPage(33569, dStart, dEnd, pszPageFlag, nPageCount, enTradeSide,
                                                      nullptr, bDealt);
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryHistoryOrderListOfStock(std::uint64_t nAccID, const WCHAR* pszCode,
                                                                    const char* pszPageFlag, unsigned nPageCount,
                                                                    double dStart, double dEnd, bool bDealt) {
    QV_ORDER_REQUIRE_INIT(0)
    if (!pszCode || !pszCode[0]) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryHistoryOrderListPage(33570, dStart, dEnd, pszPageFlag, nPageCount, 0, pszCode,
                                                      bDealt);
}

std::uint64_t IQVProto_Trd_HKCC_Order::QueryHistoryDatesInYear(std::uint64_t nAccID, std::uint16_t nYear) {
    QV_ORDER_REQUIRE_INIT(0)
    return GetImpl(nAccID)->QueryHistoryDatesInYear(nYear);
}

void IQVProto_Trd_HKCC_Order::SetPageCapSetting(int nPages) { QVProto_Trd_HKCC_Order::SetPageCapSetting(nPages); }

void IQVProto_Trd_HKCC_Order::OnTradeConnectionUsable() {
    if (!ms_bInited) return;
    for (auto& item : ms_mapImpl) item.second->OnConnectionUsable();
}

std::size_t IQVProto_Trd_HKCC_Order::PendingCountForTesting(std::uint64_t nAccID) {
    auto it = ms_mapImpl.find(nAccID);
    return it == ms_mapImpl.end() ? 0 : it->second->PendingCountForTesting();
}

std::size_t IQVProto_Trd_HKCC_Order::OpResultReqIDCountForTesting(std::uint64_t nAccID) {
    auto it = ms_mapImpl.find(nAccID);
    return it == ms_mapImpl.end() ? 0 : it->second->OpResultReqIDCountForTesting();
}

namespace {

QVProto_Trd_HKCC_Order* ImplOfReply(QVProto_Trd_HKCC_Order* (*getImpl)(std::uint64_t), unsigned nConnID,
                                    unsigned nSerialNo) {
    const std::uint64_t nAccID = IProtoforge::FindAccIDByReqKey(QVProto_MakeReqKey(nConnID, nSerialNo), true);
    return getImpl(nAccID);
}

}  // namespace

#define QV_ORDER_REPLY(Name, Call)                                                                         \
    void IQVProto_Trd_HKCC_Order::Name(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,           \
                                       const char* pData, int nLen) {                                     \
        QV_ORDER_REQUIRE_INIT()                                                                            \
        QVProto_Trd_HKCC_Order* pImpl = ImplOfReply(&GetImpl, nConnID, nSerialNo);                         \
        pImpl->Call;                                                                                       \
    }

QV_ORDER_REPLY(OnReply_PlaceOrder, OnReply_Op(Op::Place, nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_ModifyOrder, OnReply_Op(Op::Modify, nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_CancelOrder, OnReply_Op(Op::Cancel, nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_EnableOrder, OnReply_Op(Op::Enable, nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_DiableOrder, OnReply_Op(Op::Disable, nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_DeleteOrder, OnReply_Op(Op::Delete, nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_ConfirmOrder, OnReply_Op(Op::Confirm, nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_QueryOrdersOpResult,
               OnHKCC_Order_QueryOrdersOpResult(nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_QueryHistoryOrderList, OnReply_History(nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_QueryHistoryDatesInYear,
               OnHKCC_Order_QueryHistoryDatesInYear(nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_QueryOrderList, OnHKCC_Order_QueryOrderList(nConnID, nSerialNo, enRet, pData, nLen))
QV_ORDER_REPLY(OnReply_QueryOrdersByBatch, OnHKCC_Order_QueryOrdersByBatch(nConnID, nSerialNo, enRet, pData, nLen))

void IQVProto_Trd_HKCC_Order::OnClose_Connection(unsigned nConnID) {
    if (!ms_bInited) return;
    for (auto& item : ms_mapImpl) item.second->OnClose(nConnID);
}
