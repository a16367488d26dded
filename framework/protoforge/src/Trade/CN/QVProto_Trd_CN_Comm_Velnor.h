// The own broker's A-share channel: one compact JSON object per body, framed
// by its 4-byte big-endian length, on the trade connection.
//
//   [N: u32 big-endian][N bytes: JSON text ending in one line feed]
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "QVJson.h"

// Adds "UserId", "AppId" and "AccountID" of the account.
PROTOFORGE_TEST_EXPORT void CNTrd_Velnor_AddHeader(std::uint64_t nAccID, QVJsonWriter& req);

// The frame of a JSON text.
PROTOFORGE_TEST_EXPORT std::string CNTrd_Velnor_MakeFrame(std::string_view json);

// Commands whose bodies carry a password: they go out only on a connection
// that enciphers them, their bodies are wiped once sent and never dumped.
PROTOFORGE_TEST_EXPORT bool CNTrd_Velnor_IsSecretCmd(unsigned nCmd);

// Serialises (with the line feed), frames and sends the request on the trade
// connection; remembers key -> account. Returns the key, 0 when not sent. A
// password command is refused (0, failed check) when the connection would
// carry it in the clear.
// bRemember false leaves the key out of the protocol center's key-to-account
// store (binding keeps its own pending map).
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_Velnor_Send(unsigned nCmd, std::uint64_t nAccID, const QVJsonWriter& req,
                                                  bool bRemember = true);

// True when the frame is sound (longer than 4 bytes, N + 4 bytes in all, N
// non-zero with its top bit clear) and its JSON parses.
PROTOFORGE_TEST_EXPORT bool CNTrd_Velnor_ParseReply(QVJsonReader& reader, const char* pData, int nLen);

// What the shared reply members gave.
struct CNTrd_Velnor_Head {
    std::int32_t nResult = 0;    // "Result"
    bool bHaveResult = false;
    std::uint64_t nUserID = 0;   // "UserId"
    std::int64_t nErrDescID = 0;
};

// Steps shared by every own-broker reply after the frame was parsed: reads
// "Result", then the ids, then on failure the error text. Returns -33333 when
// "Result" is unreadable, -9999, -1 or -2001 for a failure, -2000 when a
// success lacks its ids, and 0 when the operation should read its members.
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_ReadHead(QVJsonReader& reader, std::uint64_t nAccID,
                                   CNTrd_Velnor_Head& head);

// After "Result" -1: the ids and "ErrDesc". -1 with the stored text's id, or
// -2001 when the text is empty or the reader became invalid.
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_ReadError(QVJsonReader& reader, std::uint64_t nAccID,
                                    CNTrd_Velnor_Head& head);

// ---- Member values, server to client and back.

PROTOFORGE_TEST_EXPORT QV_MktType_CN CNTrd_Velnor_MarketFromSvr(std::int32_t nMarket);
// -1 with a failed check for a market the server has no code for.
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_MarketToSvr(QV_MktType_CN enMkt);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_SideFromSvr(std::int32_t nSide);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_SideToSvr(std::int32_t nSide);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_OrderStatusFromSvr(std::int32_t nStatus);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_BankTransStatusFromSvr(std::int32_t nStatus);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_BankTranIdFromSvr(std::int32_t nID);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_CcyFromSvr(std::int32_t nCcy);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_TransDirToSvr(std::int32_t nDir);

// Reads through the item reader. An optional member that is missing reads as
// the server value 0 (so "Market" gives Shenzhen, "Ccy" the first currency).
PROTOFORGE_TEST_EXPORT QV_MktType_CN CNTrd_Velnor_ReadMarket(QVJsonReader& item, bool bRequired);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_ReadSide(QVJsonReader& item);
// A failed read gives -1 (and leaves the reader invalid).
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_ReadOrderStatus(QVJsonReader& item);
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_Velnor_ReadCcy(QVJsonReader& item, bool bRequired);
// "OrderId" / "OrderFillId": a 64-bit number whose decimal text becomes the
// id text (at most nCapacity bytes) and its hash. 0 when unreadable.
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_Velnor_ReadOrderID(QVJsonReader& item, char* pText, int nCapacity);
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_Velnor_ReadOrderFillID(QVJsonReader& item, char* pText, int nCapacity);

// The calendar date of a time stamp in UTC+8 as YYYYMMDD.
PROTOFORGE_TEST_EXPORT std::uint32_t CNTrd_Velnor_DateOf(std::int64_t nTimeStamp);

// The server order number of the stored order (0 with a failed check when
// the order is absent, still carries its local id, or is not numeric).
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_Velnor_GetOrderItemByRealOrderIDHash(Qdt_Trd_Order* pOut,
                                                         std::uint64_t nAccID,
                                                         std::uint64_t nOrderIDHash);

struct CNTrd_ReplyInfo;
// The shared steps of an own-broker reply whose key matched: for -33333 the
// frame, "Result", the ids and the error text, into info (result, server
// result, user id, error-text id). True when the operation should now read
// its members from reader (the result is then 0 until it says otherwise).
PROTOFORGE_TEST_EXPORT bool CNTrd_Velnor_BeginReply(CNTrd_ReplyInfo& info, QVJsonReader& reader,
                                               const char* pData, int nLen);
