#include <Ledgerbank/IData_SNS_ZhiBo.h>
#include <testing/WarnProbe.h>

#include <memory>

#include "LedgerbankTestSupport.h"

namespace {

class ZhiBoTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        IData_SNS_ZhiBo::Clear();  // makes the store
    }
    static std::unique_ptr<Dts_AVStudioItem> Studio(std::uint32_t id, std::uint64_t room,
                                                    std::uint64_t owner, bool charged,
                                                    bool access) {
        auto item = std::make_unique<Dts_AVStudioItem>();
        *item = {};
        item->studio_id = id;
        item->room_id = room;
        item->owner_id = owner;
        item->live_id = id + 1000;
        item->is_charged = charged;
        item->has_access = access;
        return item;
    }
    static std::unique_ptr<Dts_ZhiBoCourseInfo> Course(std::uint32_t id, std::uint64_t room,
                                                       bool free) {
        auto course = std::make_unique<Dts_ZhiBoCourseInfo>();
        course->course_id = id;
        course->room_id = room;
        course->is_free = free;
        course->lessons.resize(2);
        course->lessons[1].lesson_id = 12;
        return course;
    }
};

TEST_F(ZhiBoTest, RoomsAreChargedOnlyForOtherUsersWithoutAccess) {
    IData_SNS_ZhiBo::UpdateAVStudioItem(*Studio(1, 500, 42, true, false));
    IData_SNS_ZhiBo::UpdateAVStudioItem(*Studio(2, 501, 42, true, true));
    IData_SNS_ZhiBo::UpdateAVStudioItem(*Studio(3, 502, 42, false, false));
    struct Case {
        std::uint64_t room;
        std::uint64_t user;
        bool notFree;
    } cases[] = {
        {500, 42, false},                   // the host
        {500, 7, true},   {501, 7, false},  // has access
        {502, 7, false},                    // not charged
        {999, 7, false},                    // unknown room
    };
    for (const Case& c : cases)
        EXPECT_EQ(IData_SNS_ZhiBo::IsNotFreeZhiBoRoom(c.room, c.user), c.notFree)
            << c.room << "/" << c.user;

    // An update replaces the studio with the same id.
    IData_SNS_ZhiBo::UpdateAVStudioItem(*Studio(1, 500, 42, true, true));
    EXPECT_FALSE(IData_SNS_ZhiBo::IsNotFreeZhiBoRoom(500, 7));
    EXPECT_EQ(IData_SNS_ZhiBo::GetAVLiveID(1), 1001u);
    EXPECT_EQ(IData_SNS_ZhiBo::GetZhiBoLiveID(1, ZhiBoStage_Studio), 1001u);
    EXPECT_EQ(IData_SNS_ZhiBo::GetAVLiveID(9), 0u);

    vltest::WarnProbe warns;
    EXPECT_FALSE(IData_SNS_ZhiBo::UpdateAVStudioItem(*Studio(0, 1, 1, true, false)));
    EXPECT_TRUE(warns.Expect(1));
    EXPECT_FALSE(IData_SNS_ZhiBo::GetAVStudioItem(0, nullptr));
}

TEST_F(ZhiBoTest, CoursesAndTheirCurrentLessons) {
    vltest::WarnProbe warns;
    EXPECT_TRUE(IData_SNS_ZhiBo::UpdateZhiBoCourseInfoData(*Course(5, 600, false)));
    EXPECT_TRUE(IData_SNS_ZhiBo::UpdateZhiBoCourseInfoData(*Course(6, 601, true)));
    EXPECT_TRUE(IData_SNS_ZhiBo::IsNotFreeZhiBoCourseRoom(600, 0));
    EXPECT_FALSE(IData_SNS_ZhiBo::IsNotFreeZhiBoCourseRoom(601, 0));
    EXPECT_FALSE(IData_SNS_ZhiBo::IsNotFreeZhiBoCourseRoom(999, 0));

    Dts_LessonLive lesson{};
    lesson.lesson_id = 70;
    lesson.course_id = 5;
    lesson.live_id = 7000;
    EXPECT_TRUE(IData_SNS_ZhiBo::UpdateLessonLiveData(lesson));
    lesson.course_id = 9;  // no such course: refused, kept nowhere
    lesson.lesson_id = 71;
    EXPECT_FALSE(IData_SNS_ZhiBo::UpdateLessonLiveData(lesson));
    lesson.lesson_id = 0;
    EXPECT_FALSE(IData_SNS_ZhiBo::UpdateLessonLiveData(lesson));
    EXPECT_TRUE(warns.Expect(2));
    EXPECT_FALSE(IData_SNS_ZhiBo::GetLessonLiveData(71, nullptr));

    // Stage 2 looks up the lesson id among the current lessons.
    EXPECT_EQ(IData_SNS_ZhiBo::GetZhiBoLiveID(70, ZhiBoStage_CourseLesson), 7000u);
    EXPECT_EQ(IData_SNS_ZhiBo::GetZhiBoLiveID(5, ZhiBoStage_CourseLesson), 0u);
    EXPECT_EQ(IData_SNS_ZhiBo::GetZhiBoLiveID(70, static_cast<ZhiBoStage>(3)), 0u);
    auto read = std::make_unique<Dts_LessonLive>();
    ASSERT_TRUE(IData_SNS_ZhiBo::GetLessonLiveData(70, read.get()));
    EXPECT_EQ(read->course_id, 5u);

    Dts_ZhiBoCourseInfo* copy = IData_SNS_ZhiBo::GetZhiBoCourseInfoData(5);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->lesson_live.live_id, 7000u);
    ASSERT_EQ(copy->lessons.size(), 2u);
    copy->lessons.clear();  // the copy is deep
    IData_SNS_ZhiBo::GetZhiBoCourseInfoData_Delete(copy);
    copy = IData_SNS_ZhiBo::GetZhiBoCourseInfoData(5);
    EXPECT_EQ(copy->lessons[1].lesson_id, 12u);
    ILedgerbank::UnInit();
    IData_SNS_ZhiBo::GetZhiBoCourseInfoData_Delete(copy);  // still freed (the leak checker sees)
    EXPECT_EQ(IData_SNS_ZhiBo::GetZhiBoCourseInfoData(5), nullptr);
}

TEST_F(ZhiBoTest, ClearAllDataEmptiesStudiosAndCourses) {
    IData_SNS_ZhiBo::UpdateAVStudioItem(*Studio(1, 500, 42, true, false));
    IData_SNS_ZhiBo::UpdateZhiBoCourseInfoData(*Course(5, 600, false));
    ILedgerbank::ClearAllData();
    EXPECT_FALSE(IData_SNS_ZhiBo::GetAVStudioItem(1, nullptr));
    EXPECT_EQ(IData_SNS_ZhiBo::GetZhiBoCourseInfoData(5), nullptr);
}

}  // namespace
