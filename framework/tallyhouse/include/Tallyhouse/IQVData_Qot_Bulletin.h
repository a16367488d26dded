// Bulletins per security and kind, newest first, merged by id.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>

enum QV_BulletinType : std::int32_t {
    QV_BulletinType_1 = 1,
    QV_BulletinType_2 = 2,
    QV_BulletinType_3 = 3,
};

struct Qdt_Qot_Bulletin {
    std::int32_t nID = 0;
    std::int32_t enType = 0;
    std::uint32_t nTime = 0;  // larger = newer
    bool bFlag1 = false;
    bool bFlag2 = false;
    WCHAR szText1[256] = {};
    WCHAR szText2[256] = {};
};
static_assert(sizeof(Qdt_Qot_Bulletin) == 1040);
static_assert(offsetof(Qdt_Qot_Bulletin, szText1) == 14 && offsetof(Qdt_Qot_Bulletin, szText2) == 526);

class QVData_Qot_Bulletin;

class TALLYHOUSE_EXPORT IQVData_Qot_Bulletin {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

    // Merges a batch; returns the number of bulletins inserted, -1 on a refusal.
    static int AddItemList(std::uint64_t nSecID, QV_BulletinType type, const Qdt_Qot_Bulletin* items, unsigned count);
    // Bulletins with from < time < to, newest first, in a new array
    // (ITallyhouse::DeleteArr).
    static int GetItemList(std::uint64_t nSecID, QV_BulletinType type, unsigned from, unsigned to,
                           Qdt_Qot_Bulletin** out);
    static bool GetItemNewest(std::uint64_t nSecID, QV_BulletinType type, Qdt_Qot_Bulletin* out);
    static bool GetItemOldest(std::uint64_t nSecID, QV_BulletinType type, Qdt_Qot_Bulletin* out);
    static bool GetItem(std::uint64_t nSecID, QV_BulletinType type, unsigned id, Qdt_Qot_Bulletin* out);
    // nSecID 0 empties everything.
    static void ClearCache(std::uint64_t nSecID);

private:
    static plat::FacadeSlot<QVData_Qot_Bulletin> ms_pImpl;
};
