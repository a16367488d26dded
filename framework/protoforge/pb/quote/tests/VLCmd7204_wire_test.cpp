// User profile bodies (command 7204): required fields down to the medals,
// closed enumerations kept as unknown fields, packed and unpacked flags.
#include <gtest/gtest.h>

#include "VLCmd7204.pb.h"
#include "WireTable.h"

namespace {

using namespace wiretest;
using namespace VLCMD7204;

// A complete medal: fields 1 to 5 (kind 1).
constexpr const char* kMedal = "08 01 10 01 18 00 20 00 2a 00";

TEST(UserProfileWire, GoldenBytes) {
    RunTable({
        Build<UserProfile_Req>(
            "a request writes one tag per user and per flag",
            [](UserProfile_Req& m) {
                m.set_user_id(1);
                m.add_query_user_ids(2);
                m.add_query_flags(PROFILE_FLAG_1);
                m.add_query_flags(PROFILE_FLAG_6);
            },
            "08 01 10 02 18 01 18 06"),
        Read<UserProfile_Req>("packed flags 1, 20, 6 keep 1 and 6; 20 is written back as an unknown field",
                              "08 01 1a 03 01 14 06", Parse::Ok, "08 01 18 01 18 06 18 14",
                              [](const UserProfile_Req& m) {
                                  ASSERT_EQ(m.query_flags_size(), 2);
                                  EXPECT_EQ(m.query_flags(1), PROFILE_FLAG_6);
                              }),
        Read<UserProfile_Req>("packed user ids are accepted", "08 01 12 02 03 04", Parse::Ok, "08 01 10 03 10 04"),
        Build<UserProfile_Rsp>(
            "a result of all ones is a five-byte varint",
            [](UserProfile_Rsp& m) {
                m.set_result(4294967295u);
                m.set_user_id(1);
            },
            "08 ff ff ff ff 0f 10 01"),
        Read<UserProfile_Rsp>("a second profile without user id leaves the reply incomplete",
                              "08 00 10 01 1a 02 08 05 1a 00", Parse::Incomplete, kSame),
        Read<UserProfile_Rsp>("a medal without text_5 leaves the reply incomplete",
                              "08 00 10 01 1a 0c 08 05 42 08 08 01 10 01 18 00 20 00", Parse::Incomplete, kSame),
        Read<UserProfile_Rsp>(
            "a complete profile with a medal", std::string("08 00 10 01 1a 0e 08 05 42 0a ") + kMedal, Parse::Ok,
            kSame,
            [](const UserProfile_Rsp& m) {
                ASSERT_EQ(m.profiles_size(), 1);
                EXPECT_EQ(m.profiles(0).medals(0).kind(), PROFILE_FLAG_1);
            }),
        Read<MedalDesc>("kind 17 is unknown: kept last, and the medal is incomplete", "08 01 10 11 18 00 20 00 2a 00",
                        Parse::Incomplete, "08 01 18 00 20 00 2a 00 10 11"),
        Read<MedalDesc>("kind 31 is valid", "08 01 10 1f 18 00 20 00 2a 00", Parse::Ok, kSame),
        Read<UserProfile_Rsp>("an undeclared field is written again after the declared ones",
                              "f8 01 05 08 00 10 01", Parse::Ok, "08 00 10 01 f8 01 05"),
    });
}

TEST(UserProfileWire, ClearingAMedalRestoresKindOne) {
    MedalDesc medal;
    medal.set_kind(PROFILE_FLAG_40);
    medal.Clear();
    EXPECT_EQ(medal.kind(), PROFILE_FLAG_1);
    EXPECT_FALSE(medal.has_kind());
}

}  // namespace
