// The partner broker's member codes: every value in its bodies is a JSON
// string (numbers, flags, market and side codes, dates), converted here to
// and from the client's values.
#pragma once

#include <Protoforge/ProtoforgeExport.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstdint>
#include <string>

#include "QVJson.h"

PROTOFORGE_TEST_EXPORT QV_MktType_CN CNTrd_PingAn_MarketFromSvr(const std::string& strCode);
// "" with a failed check for a market without a request code.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_MarketToSvr(QV_MktType_CN enMkt);
PROTOFORGE_TEST_EXPORT QV_MktType_CN CNTrd_PingAn_ReadMarket(QVJsonReader& item);

// "0B" buy, "0S" sell; "" with a failed check for any other side.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_SideToSvr(std::int32_t nSide);
// "TRD_ID": the side, and for other trade ids the UTF-8 order-type text
// (new-share subscription, placement, other).
struct CNTrd_PingAn_TradeID {
    std::int32_t nSide = 0;
    std::string strTypeText;
};
PROTOFORGE_TEST_EXPORT CNTrd_PingAn_TradeID CNTrd_PingAn_TradeIDFromSvr(const std::string& strCode);
// "ORDER_TYPE" (optional): plain unless it names another type; never plain
// when the trade id gave a type text.
PROTOFORGE_TEST_EXPORT bool CNTrd_PingAn_ReadPlainOrderFlag(QVJsonReader& item, bool bHaveTypeText);

// The status of a partner order from its flags and quantities; -1 with a
// failed check for flags outside the table.
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_PingAn_OrderStatus(const std::string& strValid,
                                                        const std::string& strDcl,
                                                        const std::string& strWithdrawn,
                                                        const std::string& strCanWithdraw,
                                                        std::int64_t nMatchedQty, std::int64_t nQty);
// Reads the four flags, "MATCHED_QTY" and "QTY" of an item.
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_PingAn_ReadOrderStatus(QVJsonReader& item);

// Required numeric texts; an empty or malformed text invalidates the item
// and gives 0.
PROTOFORGE_TEST_EXPORT std::int64_t CNTrd_PingAn_ReadIntText(QVJsonReader& item, const char* pszName);
PROTOFORGE_TEST_EXPORT double CNTrd_PingAn_ReadDecimalText(QVJsonReader& item, const char* pszName);
// "PRICE" in thousandths of a yuan, truncated toward zero.
PROTOFORGE_TEST_EXPORT std::int64_t CNTrd_PingAn_ReadPrice(QVJsonReader& item);
// A price in thousandths as yuan text, rounded half away from zero to three
// decimals ("12.345", "10.000", "0.001").
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_PriceText(std::int64_t nThousandths);
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_QtyText(std::int64_t nQty);

// "2017-03-15": the date of a time stamp in UTC+8.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_DateText(std::int64_t nTimeStamp);
// "ORDER_DATE" (first 19 characters) as seconds; 0 invalidates the item.
PROTOFORGE_TEST_EXPORT double CNTrd_PingAn_ReadOrderTime(QVJsonReader& item);
// The first 11 characters of "ORDER_DATE" followed by "MATCHED_TIME".
PROTOFORGE_TEST_EXPORT double CNTrd_PingAn_ReadDealTime(QVJsonReader& item);

// "ORDER_ID" / "MATCHED_SN": the id text (at most 31 characters) and its
// hash; 0 when missing or empty.
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_PingAn_ReadOrderID(QVJsonReader& item, char* pText,
                                                         int nCapacity);
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_PingAn_ReadMatchedSN(QVJsonReader& item, char* pText,
                                                           int nCapacity);

// True when the stored order exists and carries a server id.
PROTOFORGE_TEST_EXPORT bool CNTrd_PingAn_GetOrderItemByRealOrderIDHash(Qdt_Trd_Order* pOut,
                                                                  std::uint64_t nAccID,
                                                                  std::uint64_t nOrderIDHash);

// "MAC_ADDR", "HD_ID" and "TRD_TERMCODE" of requests that change something.
PROTOFORGE_TEST_EXPORT void CNTrd_PingAn_AddTerminalMembers(QVJsonWriter& body);

// Bank transfers.
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_PingAn_TransStatusFromSvr(const std::string& strCode);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_PingAn_CptlFlowFromSvr(const std::string& strCode);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_PingAn_CurrencyFromSvr(const std::string& strCode);
// The UTF-8 name of a bank by its code; "" for an unknown code.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_BankName(const std::string& strCode);
