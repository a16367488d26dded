// The quote-push extra records the data center keeps come from the quote
// schema the protocol layer generates; their fields must be the ones the data
// center stores and copies whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VLCmd6202_QtaPush.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

enum Kind { U32, I64, STR, BOOL, MSG };

struct Field {
    int number;
    Kind kind;
};

std::vector<Field> Range(int from, int to, Kind kind) {
    std::vector<Field> out;
    for (int n = from; n <= to; ++n) out.push_back({n, kind});
    return out;
}

std::vector<Field> Join(std::initializer_list<std::vector<Field>> parts) {
    std::vector<Field> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool Matches(const FieldDescriptor* f, Kind kind) {
    switch (kind) {
    case U32:
        return f->type() == FieldDescriptor::TYPE_UINT32;
    case I64:  // signed or unsigned: both encode every value below 2^63 alike
        return f->type() == FieldDescriptor::TYPE_INT64 || f->type() == FieldDescriptor::TYPE_UINT64;
    case STR:
        return f->type() == FieldDescriptor::TYPE_STRING;
    case BOOL:
        return f->type() == FieldDescriptor::TYPE_BOOL;
    case MSG:
        return f->type() == FieldDescriptor::TYPE_MESSAGE;
    }
    return false;
}

TEST(QuotePushExtras, SchemaFieldsAreTheStoredOnes) {
    struct Message {
        const Descriptor* descriptor;
        std::vector<Field> fields;
    } messages[] = {
        {VLCmd6202::IndexSummary::descriptor(), Join({Range(1, 6, U32), {{7, I64}}})},
        {VLCmd6202::VCM_Trigger::descriptor(), Range(1, 6, U32)},
        {VLCmd6202::CAS_Reference_Price::descriptor(), Join({Range(1, 4, U32), Range(5, 6, STR)})},
        {VLCmd6202::OneLevelOrderBookDetail::descriptor(), {{1, U32}, {2, U32}}},
        {VLCmd6202::OrderBookDetail::descriptor(), {{1, MSG}, {2, MSG}}},
        {VLCmd6202::MarginTrading::descriptor(),
         Join({{{1, BOOL}, {2, U32}, {3, BOOL}}, Range(4, 8, U32)})},
        {VLCmd6202::OptionSimple::descriptor(),
         Join({Range(1, 7, I64), Range(8, 9, U32), Range(10, 20, I64), Range(21, 22, U32),
               {{23, I64}}})},
        {VLCmd6202::OptionSummary::descriptor(), {{1, I64}, {2, I64}, {3, U32}}},
        {VLCmd6202::HistoryClosePrice::descriptor(), Range(1, 8, I64)},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.descriptor->full_name());
        EXPECT_EQ(m.descriptor->full_name(), "VLCmd6202." + m.descriptor->name());
        EXPECT_EQ(m.descriptor->field_count(), static_cast<int>(m.fields.size()));
        for (const Field& want : m.fields) {
            const FieldDescriptor* f = m.descriptor->FindFieldByNumber(want.number);
            ASSERT_NE(f, nullptr) << want.number;
            EXPECT_TRUE(Matches(f, want.kind)) << want.number << " is " << f->type_name();
            const bool repeated = m.descriptor == VLCmd6202::OneLevelOrderBookDetail::descriptor() &&
                                  want.number == 2;
            EXPECT_EQ(f->is_repeated(), repeated) << want.number;
            EXPECT_FALSE(f->is_packed()) << want.number;
        }
    }
    EXPECT_EQ(VLCmd6202::OrderBookDetail::descriptor()->FindFieldByNumber(1)->message_type(),
              VLCmd6202::OneLevelOrderBookDetail::descriptor());
}

TEST(QuotePushExtras, WireBehaviour) {
    VLCmd6202::OneLevelOrderBookDetail level;
    for (unsigned v : {300u, 0u, 300u}) level.add_items(v);
    const std::string levelWire = level.SerializeAsString();
    EXPECT_EQ(levelWire, std::string("\x10\xac\x02\x10\x00\x10\xac\x02", 8)) << "one tag per value";
    VLCmd6202::OneLevelOrderBookDetail levelBack;
    ASSERT_TRUE(levelBack.ParseFromString(levelWire));
    ASSERT_EQ(levelBack.items_size(), 3);
    EXPECT_EQ(levelBack.items(1), 0u);
    EXPECT_EQ(levelBack.items(2), 300u);

    VLCmd6202::OrderBookDetail book;
    book.mutable_side_2()->set_value_1(1);
    EXPECT_EQ(book.SerializeAsString(), std::string("\x12\x02\x08\x01", 4));
    VLCmd6202::OrderBookDetail bookBack;
    ASSERT_TRUE(bookBack.ParseFromString(book.SerializeAsString()));
    EXPECT_FALSE(bookBack.has_side_1());

    VLCmd6202::MarginTrading margin;
    margin.set_flag_1(false);
    EXPECT_EQ(margin.SerializeAsString(), std::string("\x08\x00", 2));

    VLCmd6202::OptionSimple all, patch;
    const auto* d = VLCmd6202::OptionSimple::descriptor();
    const auto* r = all.GetReflection();
    for (int n = 1; n <= 23; ++n) {
        const FieldDescriptor* f = d->FindFieldByNumber(n);
        if (f->type() == FieldDescriptor::TYPE_UINT32) r->SetUInt32(&all, f, n);
        else if (f->type() == FieldDescriptor::TYPE_INT64) r->SetInt64(&all, f, n);
        else r->SetUInt64(&all, f, n);
    }
    patch.set_value_15(-5);
    VLCmd6202::OptionSimple merged = all;
    merged.MergeFrom(patch);
    EXPECT_EQ(merged.value_15(), -5);
    merged.set_value_15(all.value_15());
    EXPECT_EQ(merged.SerializeAsString(), all.SerializeAsString()) << "field 15 alone changed";
}

}  // namespace
