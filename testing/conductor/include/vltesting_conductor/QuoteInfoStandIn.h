// The adapter center's quote-info implementation as a stand-in: records the
// calls and answers from a table of prices, ratios and dark-trade states.
#pragma once

#include <Conductor/ICC_QuoteInfo.h>

#include <map>
#include <string>
#include <vector>

namespace vltest {

class QuoteInfoStandIn : public IQuoteInfo {
public:
    bool ReSubAll() override {
        calls.push_back("ReSubAll");
        return true;
    }
    bool SubRTInfo(const char* code, int, int) override {
        calls.push_back(std::string("Sub ") + code);
        return true;
    }
    bool UnSubRTInfo(const char* code, int, int) override {
        calls.push_back(std::string("UnSub ") + code);
        return true;
    }
    bool SubRTInfo_Lot(const char** codes, int count, int, int) override {
        for (int i = 0; i < count; ++i) calls.push_back(std::string("Sub ") + codes[i]);
        return count > 0;
    }
    bool UnSubRTInfo_Lot(const char** codes, int count, int, int) override {
        for (int i = 0; i < count; ++i) calls.push_back(std::string("UnSub ") + codes[i]);
        return count > 0;
    }
    bool GetThePrice(std::int64_t id, int& price) override { return Find(prices, id, price); }
    bool GetShortSellRatio(std::int64_t id, double& ratio) override { return Find(ratios, id, ratio); }
    bool GetDarkTradeState(std::int64_t id, int& state) override { return Find(darkStates, id, state); }

    std::vector<std::string> calls;
    std::map<std::int64_t, int> prices;
    std::map<std::int64_t, double> ratios;
    std::map<std::int64_t, int> darkStates;

private:
    template <class V>
    static bool Find(const std::map<std::int64_t, V>& table, std::int64_t id, V& out) {
        const auto found = table.find(id);
        if (found == table.end()) return false;
        out = found->second;
        return true;
    }
};

}  // namespace vltest
