// Turns quote messages of the quote server (pushes, fetch replies, plate
// pages) into the data center's security quote store and ticker lists, and
// reports which bits changed for which securities.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VLCmdStockQuoteSub {
class QuotePush;
}
namespace VLCmdStockQuoteFetch {
class FetchQuoteRsp;
}
namespace VLCmdStockQuoteSubData {
class SecurityQuote;
class BitQuote;
}
namespace VLCmdStockQuoteCoverageData {
class OrderBookItem;
class HKBrokerQueueItem;
}
namespace VLCmdTick {
class TickItem;
}
struct Qdt_Qot_SecQot_OrderBookItem;
struct Qdt_Qot_SecQot_HKBrokerQueueItem;
struct Qdt_Qot_SecQot_Ticker;

// bit -> the securities whose block of that bit was written, each once, in
// the order they were written.
using QVQuote_ChangedMap = std::map<std::uint32_t, std::vector<std::uint64_t>>;

struct QVQuote_ParseContext {
    std::int64_t nRecvTime = 0;  // local receive time, microseconds
    std::int64_t nSvrTime = 0;   // server time in seconds; 0 for pulled data
};

class PROTOFORGE_TEST_EXPORT QVBiz_Qot_StockQuotePbParser {
public:
    // A push: context {now in microseconds, server time}. False (with a
    // failed check) at the first security that could not be parsed; the ones
    // before it stay written and listed.
    static bool ParsePushStockList(const VLCmdStockQuoteSub::QuotePush& msg,
                                   QVQuote_ChangedMap* pChanged);
    // A fetch reply: as a push with server time 0.
    static bool ParsePullStockList(const VLCmdStockQuoteFetch::FetchQuoteRsp& msg,
                                   QVQuote_ChangedMap* pChanged);
    static bool ParseOneStock(const VLCmdStockQuoteSubData::SecurityQuote& stock,
                              QVQuote_ChangedMap* pChanged, const QVQuote_ParseContext& ctx);
    // One (bit, block) pair; a bit without a block kind of its own (K-line
    // and time-share bits among them) is skipped as a success.
    static bool ParseOneStockSubBit(QVQuote_ChangedMap* pChanged,
                                    const VLCmdStockQuoteSubData::BitQuote& bitQuote,
                                    std::uint64_t nSecID, const QVQuote_ParseContext& ctx);

    static void OrderBookItemFromPbToQV(const VLCmdStockQuoteCoverageData::OrderBookItem& item,
                                        Qdt_Qot_SecQot_OrderBookItem& out);
    static void TickerItemFromPbToQV(const VLCmdTick::TickItem& item, Qdt_Qot_SecQot_Ticker& out,
                                     std::int64_t nGroupValue);
    static void BrokerItemFromPbToQV(const VLCmdStockQuoteCoverageData::HKBrokerQueueItem& item,
                                     Qdt_Qot_SecQot_HKBrokerQueueItem& out);
};

// Converts UTF-8 into a fixed UTF-16 field of nCapacity units: the field is
// cleared, then filled with as much of the text as fits before a closing
// zero, never splitting a surrogate pair.
PROTOFORGE_TEST_EXPORT void QVQuote_CopyText(const std::string& text, char16_t* pField, int nCapacity);
