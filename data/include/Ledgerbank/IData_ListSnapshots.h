// The latest list a reply produced, kept until the next reply: the futures
// information card of a stock, the dividend list and the stock bulletins of
// the notices page. Get hands out the store's own array, valid until the
// next Set or Clear of that store.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <string>

struct Dts_CFGCardElemFutureInfo {
    std::string strText1;
    std::u16string wstrText1;
    std::string strText2;
    std::u16string wstrText2;
    std::int32_t nKind = 0;
    std::string strLink;
};

struct tagLedgerbankBonusInfoItem {
    std::uint64_t value1;
    WCHAR text2[20];
    WCHAR text3[500];
    WCHAR text4[20];
    WCHAR text5[20];
    WCHAR text6[20];
    WCHAR text7[100];
};

struct tagLedgerbankNotifyInfoItem {
    std::uint64_t stock_id;
    WCHAR posted_time[20];
    WCHAR stock_code[20];
    WCHAR stock_name[20];
    WCHAR title[1024];
    WCHAR url[1024];
};

class Data_CFGCardElemFutureInfo;
class Data_Ledgerbank_BonusInfo;
class Data_Ledgerbank_NotifyInfo;

class LEDGERBANK_EXPORT IData_CFGCardElemFutureInfo {
public:
    virtual ~IData_CFGCardElemFutureInfo();
    // Always empties the list first; null or a count of 0 or less leaves it
    // empty.
    static void AddCFGCardElemFutureInfo(const Dts_CFGCardElemFutureInfo* items, int count);
    // False (outputs untouched) while the list is empty.
    static bool GetCFGCardElemFutureInfo(Dts_CFGCardElemFutureInfo*& items, int& count);
    // Empties the list (nothing while absent).
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_CFGCardElemFutureInfo> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_Ledgerbank_BonusInfo {
public:
    virtual ~IData_Ledgerbank_BonusInfo();
    // Replaces the list; no records (or a count of 0 or less) keep it.
    static void SetLedgerbankBonusInfoData(const tagLedgerbankBonusInfoItem* items, int count);
    // 1 with the view, 0 (outputs untouched) while the list is empty.
    static int GetLedgerbankBonusInfoData(tagLedgerbankBonusInfoItem*& items, int& count);
    // Makes the store when absent and empties it.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Ledgerbank_BonusInfo> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_Ledgerbank_NotifyInfo {
public:
    virtual ~IData_Ledgerbank_NotifyInfo();
    // Replaces the list; no records (or a count of 0 or less) empty it.
    static void SetLedgerbankNotifyInfoData(const tagLedgerbankNotifyInfoItem* items, int count);
    static int GetLedgerbankNotifyInfoData(tagLedgerbankNotifyInfoItem*& items, int& count);
    // Makes the store when absent and empties it.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Ledgerbank_NotifyInfo> ms_pImpl;
};
