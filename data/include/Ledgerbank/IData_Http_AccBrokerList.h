// The partner brokers whose accounts the client can open and trade, their
// trading notices and the one under-carriage record, as downloaded by the
// control center. Every member but GetBrokerIDByIntID and the two release
// calls makes the store when it is absent.
#pragma once

#include <Ledgerbank/IData_LinkURL.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <Tallyhouse/QVData_Trd_Define.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <vector>

struct Dts_Acc_BrokerInfo {
    QV_BrokerID brokerId;
    WCHAR name[260];
    WCHAR summary[260];
    WCHAR firstActionUrl[1024];
    WCHAR secondActionUrl[1024];
    WCHAR iconUrl[1024];
};

struct Dts_Broker_ForbidTradeInfo {
    QV_BrokerID brokerId;
    bool forbidTrade;
    WCHAR notice[260];
};

struct DtsChangChenUnderCarriage {
    WCHAR text1[260];
    WCHAR text2[260];
    std::int32_t value;
};
static_assert(sizeof(DtsChangChenUnderCarriage) == 1044);

class Data_Http_AccBrokerList;

class LEDGERBANK_EXPORT IData_Http_AccBrokerList {
public:
    virtual ~IData_Http_AccBrokerList();

    static void SetAccBrokerList(const std::vector<Dts_Acc_BrokerInfo>& list);
    // A new array with every broker (free it with GetAccBrokerList_Delete)
    // and its length. out must be null on entry, else nothing is allocated
    // and 0 comes back; with no broker out stays null.
    static int GetAccBrokerList(Dts_Acc_BrokerInfo*& out);
    static void GetAccBrokerList_Delete(Dts_Acc_BrokerInfo* list);
    static int GetAccBrokerCount();
    // Copies the first broker with that id; false when none (or null out).
    static bool GetAccBrokerInfo(QV_BrokerID id, Dts_Acc_BrokerInfo* out);
    // Whether the list (the stored one when null) has a broker with that id.
    static bool FindAccBrokerInfoByBrokerID(QV_BrokerID id,
                                            const std::vector<Dts_Acc_BrokerInfo>* list);
    // Non-empty names joined by the separator; after `maxCount` names the
    // tail (when given) ends the text. Cut to the buffer and always
    // terminated; an empty list leaves the buffer as it was.
    static void GetAccBrokerNameSplice(WCHAR* out, int capacity, WCHAR separator, int maxCount,
                                       const WCHAR* tail);
    // 1002, 1003 and 1004 map to themselves; anything else is 0.
    static QV_BrokerID GetBrokerIDByIntID(int id);
    static LinkUrlID GetForgetPassLinkUrlIDByBrokerID(QV_BrokerID id);

    static void SetBrokerForbidTradeList(const std::vector<Dts_Broker_ForbidTradeInfo>& list);
    static int GetBrokerForbidTradeList(Dts_Broker_ForbidTradeInfo*& out);
    static void GetBrokerForbidTradeList_Delete(Dts_Broker_ForbidTradeInfo* list);
    // Leaves out unchanged when the broker has no notice.
    static void GetBrokerForbidTradeInfo(QV_BrokerID id, Dts_Broker_ForbidTradeInfo* out);

    static void SetChangChenUnderCarriageInfo(const DtsChangChenUnderCarriage& info);
    static void GetChangChenUnderCarriageInfo(DtsChangChenUnderCarriage* out);

    // Empties both lists; the under-carriage record stays.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Http_AccBrokerList> ms_pImpl;
};
