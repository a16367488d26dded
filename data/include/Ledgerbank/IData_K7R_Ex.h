// Carries the framework data center's trade-data changes to the other
// processes of the tab group (tab message 53, cut into fragments of at most
// 1 MiB of data) and applies the changes the others send, once each is whole.
#pragma once

#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_Trd_Define.h>
#include <platform/facade.h>

#include <cstdint>
#include <functional>

class Data_K7R_Ex;

class LEDGERBANK_EXPORT IData_K7R_Ex {
public:
    virtual ~IData_K7R_Ex();

    static constexpr int kFragmentBytes = 1048576;

    // Only makes the store when absent; unfinished transfers stay.
    static void Clear();
    // 0 HK -> 1, 1 US -> 2, 2 A-share -> 3, 3 A-share connect -> 4, else 0.
    static QV_AccMarket TradeMarketType2QVAccMarket(TradeMarketType market);

    // Tests: the serial the last change carried (the next one adds 1), and
    // what applies a whole change in place of ITallyhouse::OnIPCSetData
    // (empty: the data center again).
    LEDGERBANK_TEST_ONLY static void SetLastCookieForTesting(std::int32_t cookie);
    LEDGERBANK_TEST_ONLY static void SetApplyForTesting(std::function<bool(QV_IPCSetDataModule, const OMLParam&)> apply);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_K7R_Ex> ms_pImpl;
};
