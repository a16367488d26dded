// Order records between the order system's wire form and the order store:
// the translation tables of orders and triggers, the local id of a placed
// order, the trigger part of a request, a received order and the client
// action the server attaches to an order reply.
#pragma once

#include <Protoforge/IQVProto_Trd_HKCC_Order.h>

#include <cstdint>
#include <string>

#include "QVProto_Trd_HKCC_Comm.h"

// ---- Translation tables (unknown values: failed check and the fallback).

PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_TradeSideToWire(std::int32_t nSide);        // 1..4 kept; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_LotTypeFromWire(std::uint32_t nWire);       // 1,2 kept; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_TriggerTypeToWire(std::int32_t nKind);      // 0,1,2 kept; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_TriggerTypeFromWire(std::int64_t nWire);    // 0,1,2 kept; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_CompareTypeToWire(std::int32_t nType);      // 1,2 kept; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_CompareTypeFromWire(std::uint32_t nWire);   // 1,2 kept; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_TriggerStateFromWire(std::uint32_t nWire);  // 0,1,2,11 -> 0,1,2,3; else -1
// 0,1,2,3,4,6,101 kept; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_CltActionTypeFromWire(std::int64_t nWire);
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_ConfirmOrderTypeToWire(std::int32_t nType);  // 0 -> 1; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_ConfirmTypeFromWire(std::uint32_t nWire);    // 1 -> 0; else -1
// 1,2,3 kept; anything else 0 (no log).
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_ListKindFromWire(std::uint32_t nWire);

// ---- Local ids of orders placed from this client.

// "PC|<digits>|"
PROTOFORGE_TEST_EXPORT std::string QVProto_HKCC_LocalIDText(std::uint64_t nLocalID);
// The hash of the decimal digits: the key of the placeholder in the store.
PROTOFORGE_TEST_EXPORT std::uint64_t QVProto_HKCC_LocalIDHash(std::uint64_t nLocalID);
// The local id a received order names in its text; 0 when the text is not a
// local id of this kind.
PROTOFORGE_TEST_EXPORT std::uint64_t QVProto_HKCC_LocalIDFromText(const std::string& text);
// The placeholder test: the order id text is still the local id's digits.
PROTOFORGE_TEST_EXPORT bool QVProto_HKCC_IsLocalOrder(const Qdt_Trd_Order& order);

// ---- Trigger part and orders.

// A trigger kind of 1 or 2 makes a trigger order.
inline bool QVProto_HKCC_IsTriggerKind(std::int32_t nKind) { return nKind == 1 || nKind == 2; }
PROTOFORGE_TEST_EXPORT double QVProto_HKCC_TrailingPrice(const Qdt_Trd_TriggerInfo& info);
PROTOFORGE_TEST_EXPORT void QVProto_HKCC_SetTrailingPrice(Qdt_Trd_TriggerInfo& info, double dValue);

// False (with a failed check) for a kind outside 0..2.
PROTOFORGE_TEST_EXPORT bool QVProto_HKCC_TriggerToWire(odr_sys_cmn::TriggerInfo& wire, const Qdt_Trd_TriggerInfo& info,
                                bool bOmitPrice);
PROTOFORGE_TEST_EXPORT bool QVProto_HKCC_TriggerFromWire(const odr_sys_cmn::TriggerInfo& wire, Qdt_Trd_TriggerInfo& info);

// Fills the record from a received order. pCondList, when given, tells which
// list the order came in (for the consistency checks); with bNotify the
// order's update time is announced (33601, value 20) for a plain order or a
// triggered trigger order.
PROTOFORGE_TEST_EXPORT bool QVProto_HKCC_OrderFromWire(const odr_sys_cmn::Order& wire, Qdt_Trd_Order& out,
                                std::uint64_t nAccID, std::int32_t enAccMarket,
                                const bool* pCondList, bool bNotify);

PROTOFORGE_TEST_EXPORT bool QVProto_HKCC_CltActionFromWire(const odr_sys_cmn::CltAction& wire,
                                    QVProto_HKCC_CltActionRecord& out, std::uint32_t nWireSecType);

struct QVProto_HKCC_PriceConfirmRecord {
    char szOrderID[256]{};
    std::uint64_t nOrderIDHash = 0;
    std::uint64_t nLocalID = 0;
};
PROTOFORGE_TEST_EXPORT bool QVProto_HKCC_PriceConfirmFromWire(const odr_sys_cmn::PriceConfirm& wire,
                                       QVProto_HKCC_PriceConfirmRecord& out);

// Raises an event in this process before the call returns (the timing
// notices around order requests).
PROTOFORGE_TEST_EXPORT void QVProto_HKCC_NotifyEventSync(unsigned nEventID, int nResult, const OMLParam& param);
