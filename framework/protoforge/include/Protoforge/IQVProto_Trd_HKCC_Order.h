// HK and US orders of an account.
#pragma once

#include <Protoforge/ProtoforgeExport.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include <Crossway/QVInter_Proto.h>

// The trigger part of an order as the order store keeps it: kind, comparison,
// trigger price, trailing offset, reported trailing price (a double in
// nestedValue), order-price offset, trigger state, the server times, and the
// price and quantity of a trigger order.
using Qdt_Trd_TriggerInfo = Qdt_Trd_OrderCondition;

// A new order as the trading windows fill it. Quantity and price of a plain
// order are decimal texts; a trigger order carries them in stTrigger.
struct ProtoParam_Trd_HKCC_PlaceOrder {
    std::int32_t enTradeSide = 0;
    std::int32_t enOrderType = 0;
    std::int32_t enLotType = 2;
    std::int32_t enSecurityType = 1;
    WCHAR szCode[32]{};
    WCHAR szQty[64]{};
    WCHAR szPrice[64]{};
    Qdt_Trd_TriggerInfo stTrigger{};
};

struct ProtoParam_Trd_HKCC_ModifyOrder {
    std::int32_t enSecurityType = 1;
    std::uint64_t nNewQty = 0;
    std::int64_t nNewPrice = 0;  // 1/100000
    std::int32_t enOrderType = 0;
    Qdt_Trd_TriggerInfo stTrigger{};
};

// What the server asks the client to do after an order operation. The
// trading windows read it by this layout from the event's data block: all
// texts are error-description ids, padding is zero.
struct QVProto_HKCC_CltActionRecord {
    std::int32_t enCltActionType = -1;
    std::uint8_t pad4[4]{};
    std::uint64_t nOpenURLTitleID = 0;
    std::uint64_t nOpenURLContentID = 0;
    std::uint64_t nOpenURLConfirmTitleID = 0;
    std::uint32_t nTargetLinkUrlID = 0;
    std::uint8_t pad36[4]{};
    std::uint64_t nOpenURLCancelTitleID = 0;
    char szPriceTooFarOrderID[256]{};
    std::uint64_t nPriceTooFarTitleID = 0;
    std::uint64_t nPriceTooFarContentID = 0;
    std::uint64_t nPriceTooFarConfirmTitleID = 0;
    std::uint64_t nPriceTooFarCancelTitleID = 0;
    std::uint64_t nNoticeMsgID = 0;
    std::uint8_t enSecurityType = 0;
    std::uint8_t pad345[7]{};
};
static_assert(sizeof(QVProto_HKCC_CltActionRecord) == 352);
static_assert(offsetof(QVProto_HKCC_CltActionRecord, nOpenURLTitleID) == 8);
static_assert(offsetof(QVProto_HKCC_CltActionRecord, nTargetLinkUrlID) == 32);
static_assert(offsetof(QVProto_HKCC_CltActionRecord, nOpenURLCancelTitleID) == 40);
static_assert(offsetof(QVProto_HKCC_CltActionRecord, szPriceTooFarOrderID) == 48);
static_assert(offsetof(QVProto_HKCC_CltActionRecord, nPriceTooFarTitleID) == 304);
static_assert(offsetof(QVProto_HKCC_CltActionRecord, nNoticeMsgID) == 336);
static_assert(offsetof(QVProto_HKCC_CltActionRecord, enSecurityType) == 344);

// One settled order operation as the results reply delivers it; the records
// travel one after another as the data block of the results event.
struct QVProto_HKCC_OpResultRecord {
    char szReqID[33]{};
    std::uint8_t pad33[3]{};
    std::int32_t nResult = 0;
    WCHAR szErrMsg[256]{};
    QVProto_HKCC_CltActionRecord stCltAction{};
};
static_assert(sizeof(QVProto_HKCC_OpResultRecord) == 904);
static_assert(offsetof(QVProto_HKCC_OpResultRecord, nResult) == 36);
static_assert(offsetof(QVProto_HKCC_OpResultRecord, szErrMsg) == 40);
static_assert(offsetof(QVProto_HKCC_OpResultRecord, stCltAction) == 552);

class QVProto_Trd_HKCC_Order;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_Order {
public:
    IQVProto_Trd_HKCC_Order() {}
    IQVProto_Trd_HKCC_Order& operator=(const IQVProto_Trd_HKCC_Order&) { return *this; }

    // Opens the module and registers its reply and push callbacks; each
    // account gets its implementation on first use.
    static void Init();
    // Destroys every account's implementation. The callbacks stay registered
    // and find the module closed.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Order operations; each returns the request key, 0 when nothing was sent.
    static std::uint64_t PlaceOrder(std::uint64_t nAccID, const ProtoParam_Trd_HKCC_PlaceOrder& param);
    static std::uint64_t ModifyOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                     const ProtoParam_Trd_HKCC_ModifyOrder& param);
    static std::uint64_t CancelOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                     std::int32_t enSecurityType, bool IsForAll);
    static std::uint64_t EnableOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                     std::int32_t enSecurityType, bool IsForAll);
    static std::uint64_t DisableOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                      std::int32_t enSecurityType, bool IsForAll);
    // A placeholder that the server never named is removed locally: the key
    // is a local one and nothing is sent.
    static std::uint64_t DeleteOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash,
                                     std::int32_t enSecurityType, bool bIsTriggerOrder);
    static std::uint64_t ConfirmOrder(std::uint64_t nAccID, const char* pszOrderID,
                                      std::int32_t enSecurityType, std::int32_t enConfirmType);
    static std::uint64_t QueryOrdersOpResult(std::uint64_t nAccID, const std::list<std::string>& lstReqID,
                                             std::int32_t enSecurityType);
    static std::uint64_t QueryOrderList(std::uint64_t nAccID);
    static std::uint64_t QueryCondOrderList(std::uint64_t nAccID);
    static std::uint64_t QueryOrdersByBatch(std::uint64_t nAccID, const std::list<std::string>& lstOrderID,
                                            std::int32_t enSecurityType);
    // History: all pages collected (33568), one page for a window that pages
    // itself (33569), one code's page (33570); times are seconds since 1970.
    static std::uint64_t QueryHistoryOrderList(std::uint64_t nAccID, double dStart, double dEnd, bool bDealt);
    static std::uint64_t QueryHistoryOrderListByPage(std::uint64_t nAccID, double dStart, double dEnd,
                                                     const char* pszPageFlag, unsigned nPageCount,
                                                     std::int32_t enTradeSide, bool bDealt);
    static std::uint64_t QueryHistoryOrderListOfStock(std::uint64_t nAccID, const WCHAR* pszCode,
                                                      const char* pszPageFlag, unsigned nPageCount, double dStart,
                                                      double dEnd, bool bDealt);
    // The days of the year with history (33571), as seconds.
    static std::uint64_t QueryHistoryDatesInYear(std::uint64_t nAccID, std::uint16_t nYear);
    static void OnReply_QueryHistoryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_QueryHistoryDatesInYear(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);

    // Pages of one order list at most (setting; 100 by default).
    static void SetPageCapSetting(int nPages);
    // The trade connection carries requests again (the heartbeat's answer,
    // a push): lists an uncertain placing left to re-read are asked for.
    static void OnTradeConnectionUsable();

    static void OnReply_PlaceOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_ModifyOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_CancelOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_EnableOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_DiableOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_DeleteOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_ConfirmOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_QueryOrdersOpResult(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_QueryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_QueryOrdersByBatch(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnClose_Connection(unsigned nConnID);

    // For tests: requests of the account still waiting for their reply, and
    // operations still waiting for their result.
    PROTOFORGE_TEST_ONLY static std::size_t PendingCountForTesting(std::uint64_t nAccID);
    PROTOFORGE_TEST_ONLY static std::size_t OpResultReqIDCountForTesting(std::uint64_t nAccID);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_HKCC_Order* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_HKCC_Order*>& ms_mapImpl;
};
