// What is subscribed, per market and security: the bookkeeping the quote push
// keeps twice (what the subscribers want, what the server confirmed), the
// names of bits and markets, and which server bits a subscription stands for.
#pragma once

#include <Protoforge/ProtoforgeExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VLCmdStockQuoteSubData {
class SecuritySubscribe;
}
namespace google::protobuf {
template <typename T>
class RepeatedPtrField;
}

// Bits whose subscriptions and pulls carry a parameter (6, 21-31, 36, 37).
PROTOFORGE_TEST_EXPORT bool QVQuote_IsParamBit(std::int32_t nBit);
// Bits whose subscriptions carry level-2 items (17, 19).
PROTOFORGE_TEST_EXPORT bool QVQuote_IsLV2Bit(std::int32_t nBit);
// The bits a subscription of nBit for a security of the market stands for:
// the bit itself when it is known (0-32, 35-37) and, for the market-bound
// bits (9-11 HK markets, 12-13 US markets, 14 A-share markets), only in its
// markets; otherwise none.
PROTOFORGE_TEST_EXPORT std::set<std::uint32_t> QVQuote_GetServerSubBits(std::int32_t nMarket,
                                                                   std::int32_t nBit);
// Log names; "" for a value without one. Market names are UTF-8.
PROTOFORGE_TEST_EXPORT const char* QVQuote_BitName(std::int32_t nBit);
PROTOFORGE_TEST_EXPORT const char* QVQuote_MarketName(std::int32_t nMarket);
// The one byte plus zero byte that follows a quote request on the wire.
PROTOFORGE_TEST_EXPORT std::string QVQuote_MarketExtra(std::int32_t nMarket);
// The market of a security from the stock information; false when unknown.
PROTOFORGE_TEST_EXPORT bool QVQuote_GetMarket(std::uint64_t nSecID, std::int32_t* pMarket);

struct PROTOFORGE_TEST_EXPORT QVQuote_SubEntry {
    std::uint32_t nBit = 0;
    std::uint32_t nParam = 0;
    std::string strDetail;  // a serialised USLV2OrderSubProb for bits 17 and 19
    std::int64_t nAddTime = 0;

    bool operator<(const QVQuote_SubEntry& o) const {
        if (nBit != o.nBit) return nBit < o.nBit;
        if (nParam != o.nParam) return nParam < o.nParam;
        return strDetail < o.strDetail;
    }
};

class PROTOFORGE_TEST_EXPORT CQotSubBitMgr {
public:
    using EntrySet = std::set<QVQuote_SubEntry>;
    using StockMap = std::map<std::uint64_t, EntrySet>;

    // An entry already there keeps its time.
    void AddSubBit(std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                   std::uint32_t nParam, const std::string& strDetail);
    // Drops the security, then the market, once empty.
    void RemoveSubBit(std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                      std::uint32_t nParam, const std::string& strDetail);
    bool HasSubBit(std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                   std::uint32_t nParam) const;
    bool HasSubBitDetail(std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                         std::uint32_t nParam, const std::string& strDetail) const;

    // One SecuritySubscribe per security of the market when bPermitted says
    // so; false when nothing was appended.
    bool BuildMarketSubscribe(
        std::int32_t nMarket, bool bPermitted,
        google::protobuf::RepeatedPtrField<VLCmdStockQuoteSubData::SecuritySubscribe>& out) const;
    static void BuildStockSubscribe(std::int32_t nMarket, std::uint64_t nSecID,
                                    const EntrySet& entries,
                                    VLCmdStockQuoteSubData::SecuritySubscribe& out);
    // bit (17 or 19) -> the serialised union of the entries' level-2 items.
    static void MergeLV2Detail(const EntrySet& entries, std::map<std::uint32_t, std::string>& out);

    void ForEachMarketEntry(
        std::int32_t nMarket,
        const std::function<void(std::uint64_t, std::uint32_t, std::uint32_t)>& fn) const;
    void CollectTickStocks(std::vector<std::uint64_t>& out) const;
    // Calls fn(bit, security) for every entry whose bit is in the set.
    void ClearCachedBits(const std::set<std::uint32_t>& bits,
                         const std::function<void(std::uint32_t, std::uint64_t)>& fn) const;
    void PrintSubBitInfo() const;

    // A copy of one market's securities (empty when unknown).
    StockMap GetMarket(std::int32_t nMarket) const;
    // Installs a market's securities as given (an empty map removes it).
    void ReplaceMarket(std::int32_t nMarket, const StockMap& stocks);
    std::vector<std::int32_t> Markets() const;
    void Clear() { m_map.clear(); }
    bool Empty() const { return m_map.empty(); }

private:
    std::map<std::int32_t, StockMap> m_map;
};
