#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vlqv_msg.pb.h"

namespace {

using vlqv_msg::msg_body;

TEST(MsgBody, SchemaMatchesTheFieldTable) {
    const auto* d = msg_body::descriptor();
    EXPECT_EQ(d->file()->name(), "vlqv_msg.proto");
    EXPECT_EQ(d->full_name(), "vlqv_msg.msg_body");
    using FD = google::protobuf::FieldDescriptor;
    struct Row {
        int number;
        const char* name;
        FD::Type type;
    };
    const Row rows[] = {
        {1, "wParam", FD::TYPE_UINT32},   {2, "p1", FD::TYPE_UINT64},
        {3, "p2", FD::TYPE_UINT64},       {4, "p3", FD::TYPE_UINT64},
        {5, "p4", FD::TYPE_UINT64},       {6, "p5", FD::TYPE_UINT64},
        {7, "ExParam", FD::TYPE_BYTES},   {8, "ExData", FD::TYPE_BYTES},
        {9, "describe", FD::TYPE_STRING},
    };
    ASSERT_EQ(d->field_count(), 9);
    for (const Row& r : rows) {
        const FD* f = d->FindFieldByNumber(r.number);
        ASSERT_NE(f, nullptr) << r.number;
        EXPECT_EQ(f->name(), r.name);
        EXPECT_EQ(f->type(), r.type) << r.name;
        EXPECT_EQ(f->label(), FD::LABEL_OPTIONAL) << r.name;
        EXPECT_FALSE(f->has_default_value()) << r.name;
    }
}

TEST(MsgBody, EmptyBodySerialisesToNothingAndReadsZero) {
    msg_body empty;
    std::string bytes;
    ASSERT_TRUE(empty.SerializeToString(&bytes));
    EXPECT_TRUE(bytes.empty());
    msg_body back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_FALSE(back.has_wparam());
    EXPECT_EQ(back.wparam(), 0u);
    EXPECT_EQ(back.p5(), 0u);
    EXPECT_TRUE(back.exdata().empty());
}

TEST(MsgBody, ValuesAndRawBytesSurviveARoundTrip) {
    msg_body b;
    b.set_wparam(33330);
    // A negative 32-bit result travels sign-extended and reads back from the low half.
    b.set_p2(static_cast<std::uint64_t>(static_cast<std::int64_t>(-10001)));
    b.set_p1(0);  // present although zero
    const std::string notUtf8("\xff\xfe\x00\x80", 4);
    b.set_exparam(notUtf8);
    b.set_exdata(std::string("text\0", 5));
    b.set_describe(notUtf8);

    std::string bytes;
    ASSERT_TRUE(b.SerializeToString(&bytes));
    msg_body back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_EQ(back.wparam(), 33330u);
    EXPECT_TRUE(back.has_p1());
    EXPECT_EQ(static_cast<std::int32_t>(back.p2()), -10001);
    EXPECT_EQ(back.exparam(), notUtf8);
    EXPECT_EQ(back.exdata(), std::string("text\0", 5));
    EXPECT_EQ(back.describe(), notUtf8);
}

TEST(MsgBody, UnknownFieldsOfANewerSenderSurvive) {
    msg_body b;
    b.set_p3(7);
    std::string bytes;
    ASSERT_TRUE(b.SerializeToString(&bytes));
    // field 20, varint 150
    bytes += std::string("\xa0\x01\x96\x01", 4);
    msg_body parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.p3(), 7u);
    std::string again;
    ASSERT_TRUE(parsed.SerializeToString(&again));
    EXPECT_EQ(again, bytes);
}

}  // namespace
