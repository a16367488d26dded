// Live studios, paid courses and their current live lessons as the control
// center last received them; the live windows read them back by id, ask for
// a stream's live id and whether a user may enter a room for free.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <vector>

struct Dts_AVStudioItem {
    std::uint32_t studio_id;
    std::uint64_t room_id;
    std::uint32_t live_id;
    std::uint64_t owner_id;  // the host
    std::uint8_t content[28070];
    std::uint8_t is_charged;
    std::uint8_t has_access;
};
static_assert(sizeof(Dts_AVStudioItem) == 28104);

struct Dts_LessonLive {
    std::uint32_t lesson_id;
    std::uint32_t course_id;
    std::uint32_t live_id;
    std::uint8_t content[8348];
};
static_assert(sizeof(Dts_LessonLive) == 8360);

struct Dts_ZhiBoLessonEntry {
    std::uint32_t lesson_id;
    std::uint8_t content[2180];
};
static_assert(sizeof(Dts_ZhiBoLessonEntry) == 2184);

struct Dts_ZhiBoCourseInfo {
    std::uint32_t course_id = 0;
    std::uint64_t room_id = 0;
    WCHAR title[256]{};
    WCHAR summary[256]{};
    WCHAR cover_url[1024]{};
    std::vector<Dts_ZhiBoLessonEntry> lessons;
    std::uint8_t flag = 0;
    std::uint8_t is_free = 0;
    std::uint8_t block[5764]{};
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    WCHAR text[1024]{};
    std::int32_t value3 = 0;
    Dts_LessonLive lesson_live{};  // the course's current live lesson
};

enum ZhiBoStage : std::int32_t {
    ZhiBoStage_Studio = 1,
    ZhiBoStage_CourseLesson = 2,
};

class Data_SNS_ZhiBo;

class LEDGERBANK_EXPORT IData_SNS_ZhiBo {
public:
    virtual ~IData_SNS_ZhiBo();

    // Empties studios and courses; makes the store when absent.
    static void Clear();
    static bool GetAVStudioItem(std::uint32_t studio, Dts_AVStudioItem* out);
    static std::uint32_t GetAVLiveID(std::uint32_t studio);
    // Replaces the studio with the same id or appends it; id 0 is refused.
    static bool UpdateAVStudioItem(const Dts_AVStudioItem& item);
    // The first studio of the room decides: true only for a user who is not
    // its host when the room charges and the user has no access.
    static bool IsNotFreeZhiBoRoom(const std::uint64_t& room, std::uint64_t user);
    // A new copy for the caller (free with GetZhiBoCourseInfoData_Delete);
    // null when the course is not stored.
    static Dts_ZhiBoCourseInfo* GetZhiBoCourseInfoData(std::uint32_t course);
    static void GetZhiBoCourseInfoData_Delete(Dts_ZhiBoCourseInfo* info);
    // Looks among the courses' current live lessons.
    static bool GetLessonLiveData(std::uint32_t lesson, Dts_LessonLive* out);
    static std::uint32_t GetLessonLiveID(std::uint32_t lesson);
    static bool UpdateZhiBoCourseInfoData(const Dts_ZhiBoCourseInfo& info);
    // Becomes the current lesson of its course; refused for lesson id 0 or a
    // course that is not stored.
    static bool UpdateLessonLiveData(const Dts_LessonLive& lesson);
    // True when the room's first course is not free.
    static bool IsNotFreeZhiBoCourseRoom(const std::uint64_t& room, std::uint64_t unused);
    static std::uint32_t GetZhiBoLiveID(std::uint32_t id, ZhiBoStage stage);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_SNS_ZhiBo> ms_pImpl;
};
