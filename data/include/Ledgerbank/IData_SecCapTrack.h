// Capital tracking per security: the brokers that bought and sold it, as the
// quote server answered. The buy and sell getters hand out views, valid
// until the next set for that stock or Clear.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <memory>
#include <vector>

struct SecCapBrokerRecord {
    std::int32_t broker;
    std::int64_t values[6];
};
static_assert(sizeof(SecCapBrokerRecord) == 56);

struct SecCapRecord {
    std::uint32_t record_header[8]{};
    std::vector<SecCapBrokerRecord> broker_list;
    std::vector<SecCapBrokerRecord> buy_list;
    std::vector<SecCapBrokerRecord> sell_list;
    std::int64_t record_value_1 = 0;
    std::uint64_t record_value_2 = 0;
};

class Data_SecCapTrack;

class LEDGERBANK_EXPORT IData_SecCapTrack {
public:
    IData_SecCapTrack() = default;
    IData_SecCapTrack(const IData_SecCapTrack&) {}
    virtual ~IData_SecCapTrack();
    // Stock 0 is ignored; otherwise the stock's record becomes a copy.
    static void SetDataSecCapRecordData(std::int64_t stock, const SecCapRecord& record);
    // 1 for a stored stock: a view of buy_list (null when empty), its length
    // and the record's two values; 0 otherwise, outputs untouched.
    static std::int32_t GetDataSecCapRecordBuy(std::int64_t stock, SecCapBrokerRecord*& list,
                                               std::int32_t& count, std::uint64_t& value2,
                                               std::int64_t& value1);
    static std::int32_t GetDataSecCapRecordSell(std::int64_t stock, SecCapBrokerRecord*& list,
                                                std::int32_t& count);
    // A new record: a copy of the stock's, or an empty one.
    static void GetSecCapRecordData(std::int64_t stock, std::shared_ptr<SecCapRecord>& record);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_SecCapTrack> ms_pImpl;
};
