// The trade accounts the server returned, per user, and the answers trading
// windows ask of them.
#pragma once

#include <Ledgerbank/LedgerbankDefine.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <set>
#include <vector>

enum TradeMarketType : std::int32_t {
    TradeMarket_Other = -1,
    TradeMarket_HK = 0,
    TradeMarket_US = 1,
    TradeMarket_A = 2,
    TradeMarket_AConnect = 3,
};

struct Dts_TradeAccName {
    std::int32_t language = 0;  // LanguageID
    WCHAR name[256] = {};
};

struct Dts_TradeAccItem {
    std::uint64_t ownerUserId = 0;
    std::uint64_t accountId = 0;
    std::uint64_t intraAccountId = 0;
    WCHAR cardNumber[32] = {};
    WCHAR displayCardNumber[32] = {};
    std::uint64_t profileUserId = 0;
    std::uint64_t profileUid = 0;
    WCHAR fullName[64] = {};
    WCHAR nickName[64] = {};
    std::int32_t accountType = 0;  // 0 cash, 1 margin
    std::uint8_t state = 0;        // 3 normal, 4 trading forbidden, 5 login forbidden: opened
    std::uint8_t tradePassSet = 0;
    std::int32_t market = TradeMarket_A;
    std::int32_t brokerId = 0;
    WCHAR brokerName[16] = {};
    WCHAR brokerLongName[32] = {};
    std::vector<Dts_TradeAccName> names;
    bool loanEnabled = false;
    bool selfLoanEnabled = false;
};

class Data_TradeAccList;

class LEDGERBANK_EXPORT IData_TradeAccList {
public:
    virtual ~IData_TradeAccList();

    static void Clear();
    static bool IsAllOneTradePassMode();
    static void SetAllOneTradePassMode(bool one);

    static int LoginUser_GetAccCount(TradeMarketType market);
    static int LoginUser_GetAccCount(const std::set<TradeMarketType>& markets);
    static std::uint64_t LoginUser_GetFirstHKAccID();
    static std::uint64_t LoginUser_GetFirstUSAccID();

    static void SetChangeToAccID_HK(std::uint64_t userId, std::uint64_t accountId);
    static void SetChangeToAccID_US(std::uint64_t userId, std::uint64_t accountId);
    static std::uint64_t GetChangeToAccID_HK();
    static std::uint64_t GetChangeToAccID_US();
    static std::uint64_t GetUserMktFirstAccID(std::uint64_t userId, TradeMarketType market);
    static std::uint64_t GetUserMktFirstAccID(std::uint64_t userId,
                                              const std::vector<TradeMarketType>& markets);

    static std::uint8_t GetAccState(std::uint64_t accountId);
    static void SetAccState(std::uint64_t accountId, std::uint8_t state);
    static bool IsAccOKOpened(std::uint8_t state);
    static bool IsUserMktHaveAccOKOpened(std::uint64_t userId, TradeMarketType market);
    static bool IsTradePassBeenSet(std::uint64_t accountId);
    static void SetTradePassBeenSet(std::uint64_t accountId, bool set);
    static bool GetAccUserIDAndBrokerID(std::uint64_t accountId, std::uint64_t* profileUserId,
                                        int* brokerId);
    static bool IsAccIDOK(std::uint64_t accountId);
    static bool FindAccItem(std::uint64_t accountId);
    // A copy the caller frees with GetAccItem_Delete; null when not found.
    static Dts_TradeAccItem* GetAccItem(std::uint64_t accountId);
    static void GetAccItem_Delete(Dts_TradeAccItem* item);
    static bool IsGetSucceed(std::uint64_t userId);
    // *out must be null; receives a new array (freed with GetAccList_Delete)
    // when records match. -1 in the set selects every market.
    static int GetAccList(std::uint64_t userId, TradeMarketType market, Dts_TradeAccItem** out);
    static int GetAccList(std::uint64_t userId, const std::set<TradeMarketType>& markets,
                          Dts_TradeAccItem** out);
    static void GetAccList_Delete(Dts_TradeAccItem* array);
    static void SetAllAccList(std::uint64_t userId, const std::vector<Dts_TradeAccItem>& items);
    static bool IsHasUSMarginAcc(std::uint64_t userId);
    static bool GetAccNameByLanguageID(const Dts_TradeAccItem* item, LanguageID language,
                                       WCHAR* out, int size);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_TradeAccList> ms_pImpl;
};
