#include <google/protobuf/descriptor.h>

#include "golden.h"
#include "odr_sys_interface.pb.h"
#include "user_asset_interface.pb.h"

namespace tradepb_test {
namespace {

using namespace user_asset_interface;

TEST(UserAssetInterfaceWire, GoldenBytes) {
    const Golden rows[] = {
        {"cash query, empty header", &CashInfoReq::default_instance(),
         Build<CashInfoReq>([](CashInfoReq& m) { m.mutable_header(); }), "0A 00", true, nullptr},
        {"position query, nothing set", &PstnInfoReq::default_instance(),
         Build<PstnInfoReq>([](PstnInfoReq&) {}), "", true, nullptr},
        {"asset query, empty header", &AssetInfoReq::default_instance(),
         Build<AssetInfoReq>([](AssetInfoReq& m) { m.mutable_header(); }), "0A 00", true, nullptr},
        {"statistics query, empty header", &TradeStatisticReq::default_instance(),
         Build<TradeStatisticReq>([](TradeStatisticReq& m) { m.mutable_header(); }), "0A 00", true,
         nullptr},
        {"the order system's position query text stays unknown here",
         &PstnInfoReq::default_instance(), nullptr, "0A 00 12 01 41", true,
         Check<PstnInfoReq>([](const PstnInfoReq& m) {
             EXPECT_TRUE(m.has_header());
             EXPECT_EQ(UnknownCount(m), 1);
         })},
        {"statistics: double 1.5 alone", &TradeStatisticInfo::default_instance(),
         Build<TradeStatisticInfo>([](TradeStatisticInfo& m) { m.set_stat_value(1.5); }),
         "09 00 00 00 00 00 00 F8 3F", true, nullptr},
        {"statistics: every text field in number order", &TradeStatisticInfo::default_instance(),
         Build<TradeStatisticInfo>([](TradeStatisticInfo& m) {
             m.set_pl_ratio("7");
             m.set_amount_1("2");
             m.set_amount_2("3");
             m.set_deal_count("4");
             m.set_deal_amount("5");
             m.set_pl_amount("-6");
         }),
         "12 01 32 1A 01 33 22 01 34 2A 01 35 32 02 2D 36 3A 01 37", true,
         Check<TradeStatisticInfo>([](const TradeStatisticInfo& m) {
             EXPECT_EQ(m.pl_amount(), "-6");
             EXPECT_FALSE(m.has_stat_value());
         })},
        {"statistics reply without its record", &TradeStatisticRsp::default_instance(), nullptr,
         "10 00", true, Check<TradeStatisticRsp>([](const TradeStatisticRsp& m) {
             EXPECT_TRUE(m.has_result_code());
             EXPECT_FALSE(m.has_statistic_info());
         })},
        {"asset reply: two cash records kept, then positions", &AssetInfoRsp::default_instance(),
         nullptr, "10 00 22 02 08 01 22 02 08 02 2A 03 0A 01 70", true,
         Check<AssetInfoRsp>([](const AssetInfoRsp& m) {
             ASSERT_EQ(m.cash_info_list_size(), 2);
             EXPECT_EQ(m.cash_info_list(0).currency(), 1u);
             ASSERT_EQ(m.pstn_info_list_size(), 1);
             EXPECT_EQ(m.pstn_info_list(0).pstn_id(), "p");
         })},
        {"cash reply: failure text", &CashInfoRsp::default_instance(), nullptr,
         "10 FF FF FF FF FF FF FF FF FF 01 1A 01 45", true,
         Check<CashInfoRsp>([](const CashInfoRsp& m) {
             EXPECT_EQ(m.result_code(), -1);
             EXPECT_EQ(m.err_msg(), "E");
             EXPECT_FALSE(m.has_cash_info());
         })},
    };
    for (const Golden& g : rows) {
        RunGolden(g);
    }
}

// The asset pairs reuse the order system's shapes, so a body written by one
// file must be read by the other with every field recognised.
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

void ExpectSameShape(const Descriptor* mine, const Descriptor* theirs, int depth = 0) {
    SCOPED_TRACE(mine->full_name());
    ASSERT_LT(depth, 8);
    for (int i = 0; i < mine->field_count(); ++i) {
        const FieldDescriptor* f = mine->field(i);
        const FieldDescriptor* g = theirs->FindFieldByNumber(f->number());
        ASSERT_NE(g, nullptr) << f->name();
        EXPECT_EQ(f->type(), g->type()) << f->name();
        EXPECT_EQ(f->label(), g->label()) << f->name();
        if (f->type() == FieldDescriptor::TYPE_MESSAGE) {
            ExpectSameShape(f->message_type(), g->message_type(), depth + 1);
        }
    }
}

TEST(UserAssetInterfaceWire, PairsHaveTheOrderSystemShapes) {
    ExpectSameShape(CashInfoReq::descriptor(), order_sys_interface::CashInfoReq::descriptor());
    ExpectSameShape(CashInfoRsp::descriptor(), order_sys_interface::CashInfoRsp::descriptor());
    ExpectSameShape(PstnInfoReq::descriptor(), order_sys_interface::PstnInfoReq::descriptor());
    ExpectSameShape(PstnInfoRsp::descriptor(), order_sys_interface::PstnInfoRsp::descriptor());
    ExpectSameShape(AssetInfoReq::descriptor(), order_sys_interface::AssetInfoReq::descriptor());
    ExpectSameShape(AssetInfoRsp::descriptor(), order_sys_interface::AssetInfoRsp::descriptor());
    ExpectSameShape(TradeStatisticReq::descriptor(),
                    order_sys_interface::TradeStatisticReq::descriptor());
    ExpectSameShape(TradeStatisticRsp::descriptor(),
                    order_sys_interface::TradeStatisticRsp::descriptor());
    // And the other way for the two statistics replies, which must agree fully.
    ExpectSameShape(order_sys_interface::TradeStatisticRsp::descriptor(),
                    TradeStatisticRsp::descriptor());
}

TEST(UserAssetInterfaceWire, StatisticsReplyReadsTheSameUnderBothFiles) {
    const std::string body = Hex("0A 02 10 09 10 00 22 0C 09 00 00 00 00 00 00 F8 3F 22 01 34");
    order_sys_interface::TradeStatisticRsp theirs;
    ASSERT_TRUE(theirs.ParseFromString(body));
    EXPECT_EQ(theirs.statistic_info().value_1(), 1.5);
    EXPECT_EQ(theirs.statistic_info().order_fill_cnt(), "4");
    EXPECT_EQ(UnknownCount(theirs.statistic_info()), 0);
    TradeStatisticRsp mine;
    ASSERT_TRUE(mine.ParseFromString(theirs.SerializePartialAsString()));
    EXPECT_EQ(mine.header().account_id(), 9u);
    EXPECT_EQ(mine.statistic_info().stat_value(), 1.5);
    EXPECT_EQ(mine.statistic_info().deal_count(), "4");
    EXPECT_EQ(UnknownCount(mine) + UnknownCount(mine.statistic_info()), 0);
    EXPECT_EQ(ToHex(mine.SerializePartialAsString()), ToHex(body));
}

TEST(UserAssetInterfaceWire, TypeNames) {
    ExpectTypeNames({
        {&CashInfoReq::default_instance(), "user_asset_interface.CashInfoReq"},
        {&AssetInfoRsp::default_instance(), "user_asset_interface.AssetInfoRsp"},
        {&TradeStatisticInfo::default_instance(), "user_asset_interface.TradeStatisticInfo"},
    });
}

}  // namespace
}  // namespace tradepb_test
