// Replies of the new-listing calendar pages, kept as fixed records under the
// cookie of the request that asked for them until the page deletes them.
// Texts are zero-terminated arrays of the given widths.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct tagIPOListItemCN {
    WCHAR t1[20];
    WCHAR t2[30];
    WCHAR t3[20];
    std::uint64_t n4;
    WCHAR t5[20];
    WCHAR t6[30];
    std::uint32_t n7;
    WCHAR t8[30];
    std::uint32_t n9;
    WCHAR t10[20];
    WCHAR t11[20];
    std::uint32_t n12;
    WCHAR t13[20];
    std::uint32_t n14;
    WCHAR t15[20];
};

struct tagIPOListItemHK {
    WCHAR t1[30];
    WCHAR t2[20];
    std::uint64_t n3;
    WCHAR t4[30];
    WCHAR t5[20];
    WCHAR t6[20];
    WCHAR t7[30];
    WCHAR t8[20];
};

struct tagIPOListItemUS {
    WCHAR t1[30];
    WCHAR t2[20];
    std::uint64_t n3;
    WCHAR t4[30];
    WCHAR t5[30];
    WCHAR t6[20];
};

struct tagIPOListItem {
    std::uint32_t header1;
    std::uint32_t header2;
    tagIPOListItemCN* cn;
    std::int32_t cnCount;
    tagIPOListItemHK* hk;
    std::int32_t hkCount;
    tagIPOListItemUS* us;
    std::int32_t usCount;
};

struct tagIPODetailListEntry {
    WCHAR t1[30];
    WCHAR t2[200];
};

struct tagIPODetailCN {
    WCHAR t1[30];
    WCHAR t2[20];
    std::uint64_t n3;
    WCHAR t4[30];
    WCHAR t5[30];
    std::uint64_t n6;
    WCHAR t7[20];
    WCHAR t8[20];
    WCHAR t9[20];
    WCHAR t10[20];
    struct Sub {
        WCHAR t1[30];
        WCHAR t2[20];
        WCHAR t3[20];
        WCHAR t4[20];
        std::uint64_t n5;
        WCHAR t6[30];
        std::uint64_t n7;
        tagIPODetailListEntry* entries;
        std::int32_t entryCount;
    } sub;
};

struct tagIPODetailHK {
    WCHAR t1[30];
    WCHAR t2[20];
    WCHAR t3[30];
    WCHAR t4[30];
    WCHAR t5[20];
    WCHAR t6[20];
    WCHAR t7[20];
    WCHAR t8[20];
};

struct tagIPODetailItem {
    std::uint32_t value1;
    WCHAR text[30];
    std::uint64_t value3;
    tagIPODetailCN cn;
    tagIPODetailHK hk;
};

class Data_Ledgerbank_NewStockCalendar;

class LEDGERBANK_EXPORT IData_Ledgerbank_NewStockCalendar {
public:
    virtual ~IData_Ledgerbank_NewStockCalendar();

    // Stores a deep copy under the cookie; a cookie already present keeps
    // its record. Null: nothing.
    static void SetIPOListItem(unsigned cookie, const tagIPOListItem* item);
    // Points `out` at the stored record itself (valid until it is deleted or
    // the store cleared); an absent cookie leaves `out`.
    static void GetIPOListItem(unsigned cookie, tagIPOListItem*& out);
    static void DeleteIPOListItem(unsigned cookie);
    static void SetIPODetailItem(unsigned cookie, const tagIPODetailItem* item);
    static void GetIPODetailItem(unsigned cookie, tagIPODetailItem*& out);
    static void DeleteIPODetailItem(unsigned cookie);
    // Makes the store when absent; frees every record.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Ledgerbank_NewStockCalendar> ms_pImpl;
};
