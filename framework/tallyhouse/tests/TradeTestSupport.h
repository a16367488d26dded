// Shared pieces of the trade store tests: a fixture that records every
// forwarded change, and record builders.
#pragma once

#include "StoreTestSupport.h"

#include <Tallyhouse/QVData_Trd_Define.h>
#include <vltesting_tallyhouse/IPCRecorder.h>

#include <Bedrock/OMHash.h>
#include <Eventide/OMLParam.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace trade_test {

// Every trade store starts empty (the whole data center is initialised
// around each test) and every forwarded change is recorded.
class TradeStoresTest : public StoresTest {
protected:
    // Applies every recorded change through ITallyhouse::OnIPCSetData, as a
    // receiving process would; true when each one was applied.
    bool DeliverAll() {
        bool all = true;
        for (std::size_t i = 0; i < recorder.Changes().size(); ++i) all = recorder.Deliver(i) && all;
        return all;
    }

    vltest::IPCRecorder recorder;
};

// Copies a text into a record's field, cut to fit with its terminator.
template <class Ch, std::size_t N>
void SetText(Ch (&dst)[N], std::type_identity_t<std::basic_string_view<Ch>> src) {
    std::size_t i = 0;
    for (; i + 1 < N && i < src.size(); ++i) dst[i] = src[i];
    dst[i] = 0;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline Qdt_Trd_AccPosition MakePosition(std::uint64_t id, const std::u16string& code, std::int64_t quantity,
                                        std::int32_t type = QV_PositionType_Long) {
    Qdt_Trd_AccPosition p{};
    p.positionId = id;
    SetText(p.code, code);
    p.quantity = quantity;
    p.positionType = type;
    return p;
}

inline Qdt_Trd_Deal MakeDeal(std::uint64_t id, const std::string& idText, std::int64_t price,
                             std::int64_t quantity) {
    Qdt_Trd_Deal d{};
    d.dealId = id;
    SetText(d.dealIdText, idText);
    d.price = price;
    d.quantity = quantity;
    return d;
}

// The order's key is the hash of idText.
inline Qdt_Trd_Order MakeOrder(const std::string& idText, std::int32_t state, double createTime = 0) {
    Qdt_Trd_Order o{};
    SetText(o.orderIdText, idText);
    o.nOrderIDHash = OM::HashStrToUInt64(o.orderIdText);
    o.enStatus = state;
    o.createTime = createTime;
    return o;
}

// An order placed from this client and not yet named by the server.
inline Qdt_Trd_Order MakeLocalOrder(std::uint64_t localId, std::int32_t state, double createTime) {
    Qdt_Trd_Order o = MakeOrder(std::to_string(localId), state, createTime);
    o.localId = localId;
    return o;
}

inline Qdt_Trd_AccItem MakeAccItem(std::uint64_t accountId, QV_AccMarket market, QV_BrokerID broker = 0,
                                   std::uint64_t owner = 0) {
    Qdt_Trd_AccItem a{};
    a.accountId = accountId;
    a.tradeMarket = market;
    a.brokerId = broker;
    a.ownerUserId = owner;
    return a;
}

}  // namespace trade_test
