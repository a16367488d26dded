// User profile queries (7204 on the user-server connection): the request,
// profiles stored and announced, the failure codes, unknown keys and closes.
#include <Protoforge/IQVProto_UserProfile.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_UserProfile.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include "ProtoforgeTestSupport.h"
#include "QuoteTestSupport.h"
#include "VLCmd7204.pb.h"

namespace {

const QV_UserProfileFlag kFlags[] = {QV_UserProfileFlag_ProfileByte, QV_UserProfileFlag_NickName};

class UserProfileTest : public qtest::QuoteEnv {
protected:
    void SetUp() override {
        QuoteEnv::SetUp();
        IQVData_LoginUser::SetUserID(500);
    }
};

TEST_F(UserProfileTest, ProfilesAreStoredAndAnnouncedBeforeTheQueryEnds) {
    vltest::EventRecorder events({QV_Event_UserProfileStored, QV_Event_UserProfileQueried});
    const std::uint64_t nKey = IQVProto_UserProfile::QueryProfile(77, kFlags, 2);
    ASSERT_NE(nKey, 0u);
    VLCMD7204::UserProfile_Req req;
    ASSERT_TRUE(req.ParseFromString(m_layer.Login().Last().body));
    EXPECT_EQ(req.user_id(), 500u);
    ASSERT_EQ(req.query_user_ids_size(), 1);
    EXPECT_EQ(req.query_user_ids(0), 77u);
    ASSERT_EQ(req.query_flags_size(), 2);
    EXPECT_EQ(req.query_flags(0), VLCMD7204::PROFILE_FLAG_6);

    VLCMD7204::UserProfile_Rsp rsp;
    rsp.set_result(0);
    rsp.set_user_id(500);
    auto* first = rsp.add_profiles();
    first->set_user_id(77);
    first->set_text_2("nick");
    first->set_flag_7(true);
    auto* second = rsp.add_profiles();
    second->set_user_id(78);
    second->set_text_2(std::string(64, 'a'));  // one too long for its 64 units with the terminator
    second->set_text_3("pic");
    ASSERT_TRUE(m_layer.Login().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(3));
    const auto e = events.Events();
    EXPECT_EQ(e[0].nEventID, QV_Event_UserProfileStored);
    EXPECT_EQ(e[0].p[0], 77);
    EXPECT_EQ(e[1].p[0], 78);
    EXPECT_EQ(e[2].nEventID, QV_Event_UserProfileQueried);
    EXPECT_EQ(e[2].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(e[2].p[0]), nKey);

    Qdt_UserProfile stored{};
    ASSERT_TRUE(IQVData_UserProfile::GetUserProfile(77, &stored));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(stored.nickName)), u"nick");
    EXPECT_EQ(stored.profileByte, 1);
    ASSERT_TRUE(IQVData_UserProfile::GetUserProfile(78, &stored));
    EXPECT_EQ(stored.nickName[0], 0);
    EXPECT_EQ(stored.avatar[0], u'p');
}

TEST_F(UserProfileTest, FailuresEndTheQueryWithTheirCode) {
    VLCMD7204::UserProfile_Rsp allOnes;
    allOnes.set_result(4294967295u);
    allOnes.set_user_id(500);
    VLCMD7204::UserProfile_Rsp seven = allOnes;
    seven.set_result(7);
    VLCMD7204::UserProfile_Rsp empty;
    empty.set_result(0);
    empty.set_user_id(500);
    VLCMD7204::UserProfile_Rsp noUser = empty;
    noUser.set_user_id(0);
    noUser.add_profiles()->set_user_id(77);
    struct Case {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        int nValue;
    };
    const Case cases[] = {
        {"all ones", QV_ProtoRet_SvrReply, qtest::Bytes(allOnes), -1},
        {"seven", QV_ProtoRet_SvrReply, qtest::Bytes(seven), -9999},
        {"no profile", QV_ProtoRet_SvrReply, qtest::Bytes(empty), -2000},
        {"user id 0", QV_ProtoRet_SvrReply, qtest::Bytes(noUser), -2000},
        {"undecodable", QV_ProtoRet_SvrReply, "\x08\x00", -33333},
        {"time-out", QV_ProtoRet_TimeOut, "", -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::EventRecorder events({QV_Event_UserProfileStored, QV_Event_UserProfileQueried});
        ASSERT_NE(IQVProto_UserProfile::QueryProfile(77, kFlags, 1), 0u);
        ASSERT_TRUE(m_layer.Login().ReplyToLast(c.enRet, c.body));
        ASSERT_TRUE(events.PumpUntilCount(1));
        EXPECT_EQ(events.Events()[0].nEventID, QV_Event_UserProfileQueried);
        EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), c.nValue);
        EXPECT_FALSE(vltest::PumpUntil([&] { return events.Events().size() > 1; }, std::chrono::milliseconds(10)));
    }
    Qdt_UserProfile stored{};
    EXPECT_FALSE(IQVData_UserProfile::GetUserProfile(77, &stored));
}

TEST_F(UserProfileTest, BadQueriesUnknownKeysAndCloses) {
    {
        vltest::WarnProbe warn;
        EXPECT_EQ(IQVProto_UserProfile::QueryProfile(77, kFlags, 0), 0u);
        EXPECT_EQ(IQVProto_UserProfile::QueryProfile(77, nullptr, 1), 0u);
        EXPECT_EQ(IQVProto_UserProfile::QueryProfile(0, kFlags, 1), 0u);
        EXPECT_EQ(warn.Count(), 3);
        EXPECT_EQ(m_layer.Login().SentCount(), 0u);
    }
    vltest::EventRecorder events({QV_Event_UserProfileQueried});
    {
        vltest::WarnProbe warn;
        IProtoforge::OnRecvReply(7204, m_layer.Login().ConnID(), 999, QV_ProtoRet_SvrReply, "", 0, 0);
        EXPECT_EQ(warn.Count(), 1);
    }
    ASSERT_NE(IQVProto_UserProfile::QueryProfile(77, kFlags, 2), 0u);
    m_layer.Login().Close();
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), -10001);
    EXPECT_EQ(IQVProto_UserProfile::PendingCountForTesting(), 0u);
}

}  // namespace
