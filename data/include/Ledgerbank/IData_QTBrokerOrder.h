// The latest broker queue of each security: buy-side and sell-side entries in
// the order of the last reply. The lists handed out stay valid until the
// stock's next update, Clear or UnInit.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <vector>

struct tagSB_SVS_ORDER {
    std::int32_t nKey = 0;
    std::vector<std::int64_t> vtValues64;
    std::vector<std::int32_t> vtValues32;
};

class Data_QTBrokerOrder;

class LEDGERBANK_EXPORT IData_QTBrokerOrder {
public:
    static void Clear();
    static void UpdateBrokerSVSInfo(std::int64_t stockId, tagSB_SVS_ORDER* const* buy,
                                    std::int32_t buyCount, tagSB_SVS_ORDER* const* sell,
                                    std::int32_t sellCount);
    static bool GetBrokerSVSBuy(std::int64_t stockId, tagSB_SVS_ORDER**& list,
                                std::int32_t& count);
    static bool GetBrokerSVSSell(std::int64_t stockId, tagSB_SVS_ORDER**& list,
                                 std::int32_t& count);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_QTBrokerOrder> ms_pImpl;
};
