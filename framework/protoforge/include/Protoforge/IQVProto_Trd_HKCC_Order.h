// HK and US orders of an account.
#pragma once

#include <Protoforge/ProtoforgeExport.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstddef>
#include <cstdint>
#include <map>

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

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_HKCC_Order* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_HKCC_Order*>& ms_mapImpl;
};
