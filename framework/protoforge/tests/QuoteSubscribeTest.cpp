// The merged subscription path: one request per permitted market in market
// order, clear requests for markets that dropped out, and its answers taken
// over from the quote push module's 6211 callback.
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/IQVProto_Quote_Subscribe.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>

#include <testing/WarnProbe.h>

#include "ProtoforgeTestSupport.h"
#include "QuoteTestSupport.h"
#include "VLCmdSub.pb.h"

namespace {

Qdt_SecuritySubscribe Item(std::uint64_t id, std::int32_t market,
                           std::initializer_list<std::pair<int, std::uint64_t>> bits) {
    Qdt_SecuritySubscribe s;
    s.nSecID = id;
    s.nMktType = market;
    for (const auto& b : bits) s.items.insert(b);
    return s;
}

// (market byte, clear flag, ids) of each 6211 sent.
struct Sent {
    int nMarket;
    bool bClear;
    std::vector<std::uint64_t> ids;
    bool operator==(const Sent&) const = default;
};

class SubscribeTest : public qtest::QuoteEnv {
protected:
    std::vector<Sent> Take() {
        std::vector<Sent> out;
        for (const auto& p : Subs()) {
            VLCmdSub::SubscribeSetReq req;
            EXPECT_TRUE(req.ParseFromString(p.body));
            Sent s{static_cast<unsigned char>(p.extra.at(0)), req.empty_set() == 1, {}};
            EXPECT_EQ(p.extra.size(), 1u);
            for (const auto& sec : req.security_list()) s.ids.push_back(sec.stock_id());
            out.push_back(s);
        }
        m_layer.Quote().ClearSent();
        return out;
    }
};

}  // namespace

TEST_F(SubscribeTest, MarketsGroupedAndDroppedMarketsCleared) {
    IQVData_Qot_Permission::SetHKQotStatus(static_cast<QV_QotStatus_HK>(1));
    const Qdt_SecuritySubscribe first[] = {Item(qtest::kSH1, 4, {{0, 0}}),
                                           Item(qtest::kHK2, 1, {{27, 1}, {27, 4}, {0, 0}}),
                                           Item(qtest::kHK1, 1, {})};
    EXPECT_EQ(IQVProto_Quote_Subscribe::Subscribe(first, 3), 0u);
    EXPECT_EQ(Take(), (std::vector<Sent>{{1, false, {qtest::kHK2, qtest::kHK1}}, {4, false, {qtest::kSH1}}}));

    const Qdt_SecuritySubscribe second[] = {Item(qtest::kSH1, 4, {{0, 0}})};
    IQVProto_Quote_Subscribe::Subscribe(second, 1);
    EXPECT_EQ(Take(), (std::vector<Sent>{{4, false, {qtest::kSH1}}, {1, true, {}}}));

    // HK sent, then refused by its level: it gets a clear request instead.
    IQVProto_Quote_Subscribe::Subscribe(first, 3);
    EXPECT_EQ(Take().size(), 2u);
    IQVData_Qot_Permission::SetHKQotStatus(static_cast<QV_QotStatus_HK>(2));
    IQVProto_Quote_Subscribe::Subscribe(first, 3);
    EXPECT_EQ(Take(), (std::vector<Sent>{{4, false, {qtest::kSH1}}, {1, true, {}}}));

    IQVProto_Quote_Subscribe::Subscribe(nullptr, 0);
    IQVProto_Quote_Subscribe::Subscribe(nullptr, 0);
    EXPECT_EQ(Take(), (std::vector<Sent>{{4, true, {}}, {4, true, {}}}));
}

TEST_F(SubscribeTest, ParametersOfOneBitAreOredIntoOneBitInfo) {
    const Qdt_SecuritySubscribe items[] = {Item(qtest::kSH1, 3, {{27, 1}, {27, 4}, {20, 0}})};
    IQVProto_Quote_Subscribe::Subscribe(items, 1);
    ASSERT_EQ(Subs().size(), 1u);
    VLCmdSub::SubscribeSetReq req;
    ASSERT_TRUE(req.ParseFromString(Subs()[0].body));
    const auto& bits = req.security_list(0).bit_info_list();
    ASSERT_EQ(bits.size(), 2);
    EXPECT_EQ(bits[0].bit(), 20u);
    EXPECT_EQ(bits[1].bit(), 27u);
    EXPECT_EQ(bits[1].prob(), 5);
}

TEST_F(SubscribeTest, AnswersAreHandedOverAndACloseDropsTheRest) {
    const Qdt_SecuritySubscribe items[] = {Item(qtest::kSH1, 3, {{0, 0}}), Item(qtest::kSH1, 10, {{0, 0}})};
    IQVProto_Quote_Subscribe::Subscribe(items, 2);
    const auto sent = Subs();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(IQVProto_Quote_Subscribe::PendingCountForTesting(), 2u);
    // Through the push module's 6211 callback; the push module itself has no
    // request of that key, so its confirmed set stays empty.
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::SubRsp(0)));
    EXPECT_EQ(IQVProto_Quote_Subscribe::PendingCountForTesting(), 1u);
    m_layer.Quote().Close();
    EXPECT_EQ(IQVProto_Quote_Subscribe::PendingCountForTesting(), 0u);
}

TEST_F(SubscribeTest, OlderPushFormWithoutSecuritiesIsDumped) {
    pftest::TakeLogLines();
    vltest::WarnProbe warn;
    VLCmdSub::QtaPush empty;
    const std::string body = qtest::Bytes(empty) + std::string("\x10\x01", 2);  // unknown field only
    IQVProto_Quote_Subscribe::OnPush_QuotePush(3, body.data(), static_cast<int>(body.size()));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_NE(pftest::WaitForLineWith(0, "SvrPushErr"), "");
    // A ticker payload is not the K-line module's: nothing is handed over.
    VLCmdSub::QtaPush push;
    auto* sec = push.add_quote_list();
    sec->set_stock_id(qtest::kHK1);
    auto* b = sec->add_bit_quote_list();
    b->set_bit(35);
    b->set_data("x");
    const std::string tick = qtest::Bytes(push);
    IQVProto_Quote_Subscribe::OnPush_QuotePush(3, tick.data(), static_cast<int>(tick.size()));
    EXPECT_TRUE(warn.Expect(0));
}
