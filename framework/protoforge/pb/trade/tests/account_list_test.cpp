#include "CMD2008.pb.h"
#include "VLUsrTrdAcc.pb.h"
#include "golden.h"

namespace tradepb_test {
namespace {

// A complete trade account, field by field, so rows can swap one field out.
#define ACC_ID "09 08 07 06 05 04 03 02 01 "        /* fixed64, 9 bytes */
#define ACC_BROKER "12 08 08 01 12 01 42 1A 01 4C " /* id 1, "B", "L" */
#define ACC_MARKET "18 03 "                         /* A_CONN */
#define ACC_MIDDLE                                  /* fields 4 to 13, 31 bytes */ \
    "20 07 2A 0A 08 01 10 02 1A 01 4E 22 01 52 30 01 38 01 42 01 43 "              \
    "48 00 50 00 58 01 60 00 68 01 "
#define ACC_MIXED "70 03 "      /* MS_NORMAL */
#define ACC_SIX "78 01 "        /* six-digit password */
#define ACC_NEW_MKT "98 01 01 " /* field 19: the only required field after optional ones */
#define ACC_HEAD ACC_ID ACC_BROKER ACC_MARKET ACC_MIDDLE ACC_MIXED ACC_SIX
#define ACC_FULL ACC_HEAD ACC_NEW_MKT /* 59 bytes */
#define UID42 "11 2A 00 00 00 00 00 00 00 "

TEST(UsrTrdAccWire, GoldenBytes) {
    using namespace VLUsrTrdAcc;
    const Golden rows[] = {
        {"complete account without fields 17 and 18", &TrdAcc::default_instance(), nullptr,
         ACC_FULL, true, Check<TrdAcc>([](const TrdAcc& m) {
             EXPECT_EQ(m.id(), 0x0102030405060708u);
             EXPECT_EQ(m.broker().long_name(), "L");
             EXPECT_EQ(m.market_id(), A_CONN);
             EXPECT_EQ(m.user_profile().real_name(), "R");
             EXPECT_EQ(m.type(), MARGIN);
             EXPECT_EQ(m.state(), OPENED);
             EXPECT_EQ(m.mixed_state(), MS_NORMAL);
             EXPECT_TRUE(m.trade_pswd_is_6digit());
             EXPECT_EQ(m.new_market_id(), 1u);
             EXPECT_FALSE(m.has_acc_diy_name());
             EXPECT_FALSE(m.has_optional_uid64());
         })},
        {"field 19 missing", &TrdAcc::default_instance(), nullptr, ACC_HEAD, false,
         Check<TrdAcc>([](const TrdAcc& m) { EXPECT_FALSE(m.has_new_market_id()); })},
        {"mixed state 8 is kept unknown and written back last", &TrdAcc::default_instance(),
         nullptr, ACC_ID ACC_BROKER ACC_MARKET ACC_MIDDLE "70 08 " ACC_SIX ACC_NEW_MKT, false,
         Check<TrdAcc>([](const TrdAcc& m) {
             EXPECT_FALSE(m.has_mixed_state());
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         ACC_ID ACC_BROKER ACC_MARKET ACC_MIDDLE ACC_SIX ACC_NEW_MKT "70 08"},
        {"market 4 is outside the list", &TrdAcc::default_instance(), nullptr,
         ACC_ID ACC_BROKER "18 04 " ACC_MIDDLE ACC_MIXED ACC_SIX ACC_NEW_MKT, false,
         Check<TrdAcc>([](const TrdAcc& m) { EXPECT_FALSE(m.has_market_id()); }),
         ACC_ID ACC_BROKER ACC_MIDDLE ACC_MIXED ACC_SIX ACC_NEW_MKT "18 04"},
        {"id sent as a varint is not the fixed64 field", &TrdAcc::default_instance(), nullptr,
         "08 05 " ACC_BROKER ACC_MARKET ACC_MIDDLE ACC_MIXED ACC_SIX ACC_NEW_MKT, false,
         Check<TrdAcc>([](const TrdAcc& m) { EXPECT_FALSE(m.has_id()); }),
         ACC_BROKER ACC_MARKET ACC_MIDDLE ACC_MIXED ACC_SIX ACC_NEW_MKT "08 05"},
        {"business names keep their order, language 5 included; own name and fixed64 uid",
         &TrdAcc::default_instance(), nullptr,
         ACC_HEAD "82 01 04 08 05 12 00 82 01 02 08 00 8A 01 01 44 "
                  "91 01 2A 00 00 00 00 00 00 00 " ACC_NEW_MKT,
         true, Check<TrdAcc>([](const TrdAcc& m) {
             ASSERT_EQ(m.acc_business_name_size(), 2);
             EXPECT_EQ(m.acc_business_name(0).lang_type(), 5u);
             EXPECT_EQ(m.acc_business_name(1).lang_type(), 0u);
             EXPECT_EQ(m.acc_diy_name(), "D");
             EXPECT_EQ(m.optional_uid64(), 42u);
         })},
        {"fund account with no fields", &FundAcc::default_instance(),
         Build<FundAcc>([](FundAcc&) {}), "", true, nullptr},
        {"fund account side with a complete broker", &FundAcc::default_instance(),
         Build<FundAcc>([](FundAcc& m) {
             FundAcc::AccBaseInfo* side = m.mutable_fund_acc_id();
             side->mutable_broker()->set_id(1);
             side->mutable_broker()->set_name("B");
             side->mutable_broker()->set_long_name("L");
             side->set_market_id(1);
             side->set_intra_acc_id(2);
             side->set_id(3);
             m.set_flag_3(true);
         }),
         "0A 17 0A 08 08 01 12 01 42 1A 01 4C 10 01 18 02 21 03 00 00 00 00 00 00 00 18 01", true,
         nullptr},
        {"fund account side whose broker lacks its names", &FundAcc::default_instance(), nullptr,
         "0A 04 0A 02 08 01", false, nullptr},
        {"broker without its long name", &Broker::default_instance(), nullptr, "08 01 12 01 42",
         false, nullptr},
    };
    for (const Golden& g : rows) {
        RunGolden(g);
    }
}

TEST(Cmd2008Wire, GoldenBytes) {
    using namespace VLCmd2008;
    const Golden rows[] = {
        {"first page for user 42", &Request::default_instance(), Build<Request>([](Request& m) {
             m.set_be_uid64(42);
             m.set_page_flag(0);
         }),
         "09 2A 00 00 00 00 00 00 00 10 00", true, nullptr},
        {"request without a page flag", &Request::default_instance(), nullptr,
         "09 2A 00 00 00 00 00 00 00", false, nullptr},
        {"refused without data", &Response::default_instance(), nullptr,
         "08 E6 B1 FF FF FF FF FF FF FF 01 " UID42, true, Check<Response>([](const Response& m) {
             EXPECT_EQ(m.result(), no_auth);
             EXPECT_EQ(m.be_uid64(), 42u);
             EXPECT_FALSE(m.has_data_ok());
             EXPECT_FALSE(m.has_data_non_ok());
         })},
        {"result 5 is no result: incomplete, value kept last", &Response::default_instance(),
         nullptr, "08 05 " UID42, false,
         Check<Response>([](const Response& m) { EXPECT_FALSE(m.has_result()); }), UID42 "08 05"},
        {"an unknown field read first is written last", &Response::default_instance(), nullptr,
         "28 07 08 00 " UID42, true, nullptr, "08 00 " UID42 "28 07"},
        {"last page with no accounts", &Response::default_instance(), nullptr,
         "08 00 " UID42 "1A 0D 08 FF FF FF FF FF FF FF FF FF 01 10 00", true,
         Check<Response>([](const Response& m) {
             EXPECT_EQ(m.data_ok().next_page_flag(), -1);
             EXPECT_EQ(m.data_ok().trd_pswd_mode(), VLUsrTrdAcc::TPM_UNIFIED);
             EXPECT_EQ(m.data_ok().acc_list_size(), 0);
             EXPECT_EQ(m.data_ok().fund_acc_list_size(), 0);
         })},
        {"page with an account, version, upgrade prompt and an empty fund account",
         &Response::default_instance(), nullptr,
         "08 00 " UID42 "1A 57 08 FF FF FF FF FF FF FF FF FF 01 10 01 1A 3B " ACC_FULL
         "21 01 00 00 00 00 00 00 00 28 01 32 00",
         true, Check<Response>([](const Response& m) {
             EXPECT_EQ(m.data_ok().trd_pswd_mode(), VLUsrTrdAcc::TPM_ISOLATED);
             ASSERT_EQ(m.data_ok().acc_list_size(), 1);
             EXPECT_EQ(m.data_ok().acc_list(0).card_number(), "C");
             EXPECT_EQ(m.data_ok().version(), 1u);
             EXPECT_TRUE(m.data_ok().trade_pswd_upgrade_prompt());
             EXPECT_EQ(m.data_ok().fund_acc_list_size(), 1);
         })},
        {"one listed account lacks field 19: the whole reply fails", &Response::default_instance(),
         nullptr, "08 00 " UID42 "1A 47 08 FF FF FF FF FF FF FF FF FF 01 10 00 1A 38 " ACC_HEAD,
         false, nullptr},
        {"password mode 2 is no mode: the reply fails", &Response::default_instance(), nullptr,
         "08 00 " UID42 "1A 04 08 00 10 02", false, Check<Response>([](const Response& m) {
             EXPECT_FALSE(m.data_ok().has_trd_pswd_mode());
             EXPECT_EQ(UnknownCount(m.data_ok()), 1);
         }),
         "08 00 " UID42 "1A 04 08 00 10 02"},
        {"failure text", &Response::default_instance(), nullptr,
         "08 DC B1 FF FF FF FF FF FF FF 01 " UID42 "22 03 0A 01 45", true,
         Check<Response>([](const Response& m) {
             EXPECT_EQ(m.result(), invalid_param);
             EXPECT_EQ(m.data_non_ok().err_text(), "E");
         })},
        {"failure part without its text", &Response::default_instance(), nullptr,
         "08 00 " UID42 "22 00", false, nullptr},
    };
    for (const Golden& g : rows) {
        RunGolden(g);
    }
}

TEST(AccountListWire, TypeNames) {
    ExpectTypeNames({
        {&VLUsrTrdAcc::TrdAcc::default_instance(), "VLUsrTrdAcc.TrdAcc"},
        {&VLUsrTrdAcc::FundAcc::AccBaseInfo::default_instance(), "VLUsrTrdAcc.FundAcc.AccBaseInfo"},
        {&VLCmd2008::Request::default_instance(), "VLCmd2008.Request"},
        {&VLCmd2008::ResponseDataNonOk::default_instance(), "VLCmd2008.ResponseDataNonOk"},
    });
}

}  // namespace
}  // namespace tradepb_test
