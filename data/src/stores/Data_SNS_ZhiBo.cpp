#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_SNS_ZhiBo.h>

#include <algorithm>

#include "LedgerbankFacade.h"

class Data_SNS_ZhiBo {
public:
    virtual ~Data_SNS_ZhiBo() = default;

    Dts_AVStudioItem* FindStudio(std::uint32_t studio) {
        for (auto& item : studios)
            if (item.studio_id == studio) return &item;
        return nullptr;
    }
    Dts_LessonLive* FindLesson(std::uint32_t lesson) {
        for (auto& course : courses)
            if (course.lesson_live.lesson_id == lesson) return &course.lesson_live;
        return nullptr;
    }

    OMCriticalSection lock;
    std::vector<Dts_AVStudioItem> studios;
    std::vector<Dts_ZhiBoCourseInfo> courses;
};

LB_FACADE_LIFECYCLE(IData_SNS_ZhiBo, Data_SNS_ZhiBo)

IData_SNS_ZhiBo::~IData_SNS_ZhiBo() = default;

void IData_SNS_ZhiBo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->studios.clear();
    ms_pImpl->courses.clear();
}

bool IData_SNS_ZhiBo::GetAVStudioItem(std::uint32_t studio, Dts_AVStudioItem* out) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto* item = ms_pImpl->FindStudio(studio);
    if (!item) return false;
    if (out) *out = *item;
    return true;
}

std::uint32_t IData_SNS_ZhiBo::GetAVLiveID(std::uint32_t studio) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto* item = ms_pImpl->FindStudio(studio);
    return item ? item->live_id : 0;
}

bool IData_SNS_ZhiBo::UpdateAVStudioItem(const Dts_AVStudioItem& item) {
    LB_PRESENT_ONLY(false);
    if (item.studio_id == 0) {
        OM_WARN();
        return false;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (auto* stored = ms_pImpl->FindStudio(item.studio_id))
        *stored = item;
    else
        ms_pImpl->studios.push_back(item);
    return true;
}

bool IData_SNS_ZhiBo::IsNotFreeZhiBoRoom(const std::uint64_t& room, std::uint64_t user) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (const auto& item : ms_pImpl->studios)
        if (item.room_id == room)
            return item.owner_id != user && item.is_charged != 0 && item.has_access == 0;
    return false;
}

Dts_ZhiBoCourseInfo* IData_SNS_ZhiBo::GetZhiBoCourseInfoData(std::uint32_t course) {
    LB_PRESENT_ONLY(nullptr);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (const auto& info : ms_pImpl->courses)
        if (info.course_id == course) return new Dts_ZhiBoCourseInfo(info);
    return nullptr;
}

void IData_SNS_ZhiBo::GetZhiBoCourseInfoData_Delete(Dts_ZhiBoCourseInfo* info) {
    // The copy is the caller's: it is freed whether or not the store exists.
    delete info;
}

bool IData_SNS_ZhiBo::GetLessonLiveData(std::uint32_t lesson, Dts_LessonLive* out) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto* live = ms_pImpl->FindLesson(lesson);
    if (!live) return false;
    if (out) *out = *live;
    return true;
}

std::uint32_t IData_SNS_ZhiBo::GetLessonLiveID(std::uint32_t lesson) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto* live = ms_pImpl->FindLesson(lesson);
    return live ? live->live_id : 0;
}

bool IData_SNS_ZhiBo::UpdateZhiBoCourseInfoData(const Dts_ZhiBoCourseInfo& info) {
    LB_PRESENT_ONLY(false);
    if (info.course_id == 0) {
        OM_WARN();
        return false;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& courses = ms_pImpl->courses;
    const auto it = std::find_if(courses.begin(), courses.end(),
                                 [&](const auto& c) { return c.course_id == info.course_id; });
    if (it != courses.end())
        *it = info;
    else
        courses.push_back(info);
    return true;
}

bool IData_SNS_ZhiBo::UpdateLessonLiveData(const Dts_LessonLive& lesson) {
    LB_PRESENT_ONLY(false);
    if (lesson.lesson_id == 0) {
        OM_WARN();
        return false;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (auto& course : ms_pImpl->courses)
        if (course.course_id == lesson.course_id) {
            course.lesson_live = lesson;
            return true;
        }
    OM_WARN();
    return false;
}

bool IData_SNS_ZhiBo::IsNotFreeZhiBoCourseRoom(const std::uint64_t& room, std::uint64_t) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (const auto& course : ms_pImpl->courses)
        if (course.room_id == room) return course.is_free == 0;
    return false;
}

std::uint32_t IData_SNS_ZhiBo::GetZhiBoLiveID(std::uint32_t id, ZhiBoStage stage) {
    switch (stage) {
        case ZhiBoStage_Studio:
            return GetAVLiveID(id);
        case ZhiBoStage_CourseLesson:
            return GetLessonLiveID(id);
        default:
            return 0;
    }
}
