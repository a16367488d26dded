#include <google/protobuf/descriptor.h>

#include "golden.h"
#include "hk_odr_his.pb.h"
#include "odr_sys_interface.pb.h"
#include "user_asset_interface.pb.h"

namespace tradepb_test {
namespace {

using google::protobuf::Descriptor;

// Handlers decide for themselves what a reply must carry, so nothing in
// these files may be required: every message, nested ones too, is complete
// when empty and writes nothing.
void ExpectAllOptional(const Descriptor* d) {
    SCOPED_TRACE(d->full_name());
    for (int f = 0; f < d->field_count(); ++f) {
        EXPECT_FALSE(d->field(f)->is_required()) << d->field(f)->name();
    }
    std::unique_ptr<Message> m(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
    EXPECT_TRUE(m->IsInitialized());
    EXPECT_TRUE(m->SerializePartialAsString().empty());
    for (int n = 0; n < d->nested_type_count(); ++n) {
        ExpectAllOptional(d->nested_type(n));
    }
}

TEST(TradeSchemas, OrderSystemFilesHaveNoRequiredField) {
    const google::protobuf::FileDescriptor* files[] = {
        odr_sys_cmn::MsgHeader::descriptor()->file(),
        order_sys_interface::OrderNewReq::descriptor()->file(),
        user_asset_interface::CashInfoReq::descriptor()->file(),
        hk_odr_his::Order::descriptor()->file(),
    };
    for (const auto* file : files) {
        SCOPED_TRACE(file->name());
        EXPECT_EQ(file->enum_type_count() == 0, file->package() != "hk_odr_his");
        for (int i = 0; i < file->message_type_count(); ++i) {
            ExpectAllOptional(file->message_type(i));
        }
    }
    EXPECT_EQ(odr_sys_cmn::MsgHeader::descriptor()->file()->message_type_count(), 32);
    EXPECT_EQ(order_sys_interface::OrderNewReq::descriptor()->file()->message_type_count(), 68);
    EXPECT_EQ(user_asset_interface::CashInfoReq::descriptor()->file()->message_type_count(), 9);
}

}  // namespace
}  // namespace tradepb_test
