// Small quote-page stores: the indicator interpretation card of a stock
// (IData_IndexUnscramble), the Stock Connect daily quota of the four channel
// sides (IData_ConnectLimit) and ETF constituent lists (IData_ETF_Cons).
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

struct IndexDetailData {
    std::int32_t code;      // the protocol's indicator code
    std::int32_t polarity;  // the protocol's polarity
};

struct BacktestPolarityData {
    std::uint32_t uOccursTotal;
    std::uint32_t uOccursUp;
    std::uint32_t uOccursDown;
    float fChangePerAverage;
    float fChangePerUpMax;
    float fProbabilityUp;
    float fProbabilityDown;
    float fExtraRatio;
};

// Five figures of one channel side, copied whole (the quota replies put the
// daily quota fourth and the remaining balance fifth).
struct tagStockConnectLimitInfo {
    std::int64_t values[5];
};

struct tagETF_ConsItem {
    std::int64_t id;
    WCHAR name[128];
    std::int32_t value;
};

struct tagETF_Cons {
    std::uint8_t flag = 0;
    std::vector<tagETF_ConsItem> list;
};

class Data_IndexUnscramble;
class Data_ConnectLimit;
class Data_ETF_Cons;

class LEDGERBANK_EXPORT IData_IndexUnscramble {
public:
    virtual ~IData_IndexUnscramble();
    // Both make the store when absent.
    static void SetInterpretPolarityData(const float& score, const std::list<IndexDetailData>& list);
    // The score and a new copy of the indicator list.
    static void GetInterpretPolarityData(float& score,
                                         std::shared_ptr<std::list<IndexDetailData>>& list);
    static void SetBacktestPolarityData(const BacktestPolarityData& data);
    static void GetBacktestPolarityData(BacktestPolarityData& out);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    // Score 0, no indicators, the back-test all zero (nothing while absent).
    static void Clear();
    static plat::FacadeSlot<Data_IndexUnscramble> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_ConnectLimit {
public:
    virtual ~IData_ConnectLimit();
    static void GetHGTConnectLimit_HK(tagStockConnectLimitInfo& out);
    static void SetHGTConnectLimit_HK(const tagStockConnectLimitInfo& info);
    static void GetHGTConnectLimit_SH(tagStockConnectLimitInfo& out);
    static void SetHGTConnectLimit_SH(const tagStockConnectLimitInfo& info);
    static void GetSGTConnectLimit_HK(tagStockConnectLimitInfo& out);
    static void SetSGTConnectLimit_HK(const tagStockConnectLimitInfo& info);
    static void GetSGTConnectLimit_SZ(tagStockConnectLimitInfo& out);
    static void SetSGTConnectLimit_SZ(const tagStockConnectLimitInfo& info);
    // The figures outlive an account change: nothing is emptied.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_ConnectLimit> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_ETF_Cons {
public:
    virtual ~IData_ETF_Cons();
    // Id 0 or null: nothing. Sets the ETF's flag; empties its list unless
    // `append`, then appends the record's constituents (names cut to 127).
    static void SetETFConsData(std::int64_t id, int append, const tagETF_Cons* record);
    // 0 for id 0, an unknown id or a null record; else sets the record's
    // flag, appends the stored constituents to its list and returns 1.
    static int GetETFConsData(std::int64_t id, tagETF_Cons*& record);
    // Makes the store when absent and removes every ETF.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_ETF_Cons> ms_pImpl;
};
