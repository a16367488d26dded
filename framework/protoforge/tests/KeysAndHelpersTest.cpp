// Request keys (server, local, text ids), the module send helper, the checked
// parse and partial serialisation, the tagged log lines and the dumps.
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/wrappers.pb.h>
#include <testing/WarnProbe.h>
#include <vltesting_switchboard/FakeProtoSenders.h>

#include <algorithm>
#include <memory>
#include <set>

#include "ProtoforgeTestSupport.h"

TEST(ReqKeys, BothHalvesMustBeNonZero) {
    vltest::WarnProbe warn;
    EXPECT_EQ(QVProto_MakeReqKey(3, 7), 0x0000000300000007u);
    EXPECT_EQ(QVProto_GetReqKeyConnID(0xFFFFFFFE00000001u), 0xFFFFFFFEu);
    EXPECT_EQ(QVProto_GetReqKeySNO(0xFFFFFFFE00000001u), 1u);
    EXPECT_TRUE(warn.Expect(0));
    const struct { std::uint32_t nConnID, nSerialNo; } zeros[] = {{0, 7}, {3, 0}, {0, 0}};
    for (const auto& z : zeros) EXPECT_EQ(QVProto_MakeReqKey(z.nConnID, z.nSerialNo), 0u);
    EXPECT_TRUE(warn.Expect(3));
    EXPECT_EQ(QVProto_GetReqKeyConnID(0), 0u);
    EXPECT_EQ(QVProto_GetReqKeySNO(0), 0u);
    EXPECT_TRUE(warn.Expect(2));
}

// Local keys and text request ids share one serial: an id takes the value
// before the increment, a key the value after it.
TEST(ReqKeys, LocalKeysAndRequestIdsShareOneSerial) {
    const std::uint64_t k1 = IProtoforge::CreateLocalReqkey();
    const std::uint64_t k2 = IProtoforge::CreateLocalReqkey();
    EXPECT_EQ(k1 >> 32, 19950515u);
    EXPECT_EQ(k2 >> 32, 19950515u);
    EXPECT_EQ(static_cast<std::uint32_t>(k2), static_cast<std::uint32_t>(k1) + 1);
    IProtoforge::CreateReqID(77);
    const std::uint64_t k3 = IProtoforge::CreateLocalReqkey();
    EXPECT_EQ(static_cast<std::uint32_t>(k3), static_cast<std::uint32_t>(k2) + 2);
}

TEST(ReqKeys, RequestIdsAre32Base64CharactersAndDiffer) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    vltest::WarnProbe warn;
    std::set<std::string> seen;
    for (std::uint64_t nAccID : {0ull, 1ull, 18446744073709551615ull, 1ull}) {
        const std::string strID = IProtoforge::CreateReqID(nAccID);
        ASSERT_EQ(strID.size(), 32u) << strID;
        EXPECT_EQ(strID.find_first_not_of(kAlphabet), std::string::npos) << strID;
        seen.insert(strID);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_TRUE(warn.Expect(0));
}

namespace {

std::string UInt64Bytes(std::uint64_t v) {
    google::protobuf::UInt64Value msg;
    msg.set_value(v);
    return msg.SerializeAsString();
}

}  // namespace

// The send helper: the key of a queued request; 0 on a refused send (the
// switchboard reports that, the helper adds nothing) and 0 with one report
// when a send claims success with a zero id.
TEST(SendReq, GivesTheRequestKeyOrZero) {
    google::protobuf::UInt64Value msg;
    msg.set_value(300);
    {
        vltest::FakeConnectionLayer layer;
        const char extra[] = {5, 0};
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, 6160, msg, extra, 2);
        const vltest::SentPacket packet = layer.Quote().Last();
        EXPECT_EQ(nKey, packet.ReqKey());
        EXPECT_EQ(nKey >> 32, 3u);
        EXPECT_EQ(packet.nCmd, 6160u);
        EXPECT_EQ(packet.body, UInt64Bytes(300));
        EXPECT_EQ(packet.extra, std::string(extra, 2));

        layer.Quote().SetOnline(false);
        vltest::WarnProbe warn;
        EXPECT_EQ(QVProto_SendReq(QV_TCPProtoCategory_Quote, 6160, msg, nullptr, 0), 0u);
        EXPECT_EQ(warn.CountFrom("Protoforge_Inner_Inline.h"), 0);
        // A message with nothing in it has no body, which no sender takes.
        layer.Quote().SetOnline(true);
        EXPECT_EQ(QVProto_SendReq(QV_TCPProtoCategory_Quote, 6160, google::protobuf::UInt64Value(),
                                  nullptr, 0),
                  0u);
    }
    vltest::FakeTCPSender zeroConn(QV_TCPProtoCategory_Quote, 0u);
    vltest::WarnProbe warn;
    EXPECT_EQ(QVProto_SendReq(QV_TCPProtoCategory_Quote, 6160, msg, nullptr, 0), 0u);
    EXPECT_EQ(zeroConn.SentCount(), 1u);
    EXPECT_TRUE(warn.Expect(1));
}

namespace {

// A proto2 message with a required field, built at run time: the checked
// parse must refuse bytes that leave it unset.
class RequiredProbe {
public:
    RequiredProbe() {
        google::protobuf::FileDescriptorProto file;
        file.set_name("pf_required_probe.proto");
        file.set_package("pftest");
        auto* type = file.add_message_type();
        type->set_name("Probe");
        auto* a = type->add_field();
        a->set_name("a");
        a->set_number(1);
        a->set_label(google::protobuf::FieldDescriptorProto::LABEL_REQUIRED);
        a->set_type(google::protobuf::FieldDescriptorProto::TYPE_UINT32);
        auto* b = type->add_field();
        b->set_name("b");
        b->set_number(2);
        b->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
        b->set_type(google::protobuf::FieldDescriptorProto::TYPE_UINT32);
        const google::protobuf::FileDescriptor* fd = m_pool.BuildFile(file);
        m_prototype = m_factory.GetPrototype(fd->FindMessageTypeByName("Probe"));
    }
    std::unique_ptr<google::protobuf::Message> New() const {
        return std::unique_ptr<google::protobuf::Message>(m_prototype->New());
    }

private:
    google::protobuf::DescriptorPool m_pool;
    google::protobuf::DynamicMessageFactory m_factory;
    const google::protobuf::Message* m_prototype = nullptr;
};

}  // namespace

TEST(WireHelpers, CheckedParseAndPartialSerialisation) {
    RequiredProbe probe;
    const struct {
        std::string bytes;
        bool bNull;
        int nLen;
        bool bParses;
    } cases[] = {
        {"\x08\x01\x10\x02", false, 4, true},  // a and b
        {"\x10\x02", false, 2, false},         // b only: required a missing
        {"\x08\x01\xff", false, 3, false},     // cut in a tag
        {"\x08\x01", false, -1, false},        // negative length
        {"", true, 2, false},                  // null body with a length
        {"", true, 0, false},                  // nothing at all: a missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        auto msg = probe.New();
        EXPECT_EQ(QVProto_ParseFromArray(*msg, c.bNull ? nullptr : c.bytes.data(), c.nLen),
                  c.bParses);
    }

    // Writing never checks completeness: a message without a still writes b.
    auto msg = probe.New();
    ASSERT_TRUE(msg->ParsePartialFromString(std::string("\x10\x02", 2)));
    std::string out = "old";
    EXPECT_TRUE(QVProto_SerializeToString(*msg, out));
    EXPECT_EQ(out, std::string("\x10\x02", 2));
    EXPECT_TRUE(QVProto_SerializeToString(*probe.New(), out));
    EXPECT_EQ(out, "");
}

TEST(WireHelpers, TextsOfNumbersAndHashes) {
    EXPECT_EQ(QVProto_UInt64Text(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(QVProto_UInt64Text(0), "0");
    EXPECT_EQ(QVProto_HashStr("PC|123"), OM::HashStrToUInt64("PC|123"));
}

namespace {

// 2026-03-04 01:02:03 UTC reads 03-04 09:02:03 at the prefix's hour offset 8.
constexpr std::int64_t kSvrTime = 1772586123;

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        OM::SetSvrTimeStamp(kSvrTime);
        pftest::TakeLogLines();
    }
    // Writes one line with the prefix and waits for it.
    static pftest::LogLine Write(unsigned nChannel, int nLevel, const char* tag, const char* file,
                                 int line) {
        QVBase_LogBegin(nChannel, nLevel, tag, file, line) << "text" << OMLog_End;
        std::vector<pftest::LogLine> lines = pftest::WaitForLogLines(
            [](const std::vector<pftest::LogLine>& l) { return !l.empty(); });
        return lines.empty() ? pftest::LogLine{} : lines.front();
    }
};

}  // namespace

TEST_F(LogTest, TaggedLinesCarryTheServerTimeLevelTagAndPlace) {
    const struct {
        int nLevel;
        const char* tag;
        const char* file;
        int line;
        const char* expected;
    } cases[] = {
        {2, "Quote", "Kline.cpp", 12, "03-04 09:02:03 | K7R | Info | Quote | Kline.cpp 12 | text"},
        {8, "", "Kline.cpp", 12, "03-04 09:02:03 | K7R | Error | Kline.cpp 12 | text"},
        {1, nullptr, nullptr, 0, "03-04 09:02:03 | K7R | Debug | text"},
        {4, "Trade", "Fn", 0, "03-04 09:02:03 | K7R | Warning | Trade | Fn text"},
        {16, "T", "", 5, "03-04 09:02:03 | K7R | Fatal | T | 5 | text"},
    };
    for (const auto& c : cases) {
        const pftest::LogLine line = Write(1, c.nLevel, c.tag, c.file, c.line);
        EXPECT_EQ(line.nChannel, 1u);
        EXPECT_EQ(line.nLevel, c.nLevel);
        EXPECT_EQ(line.text, c.expected);
    }
    vltest::WarnProbe warn;
    EXPECT_EQ(Write(1, 3, "T", "f", 1).text, "03-04 09:02:03 | K7R |  | T | f 1 | text");
    EXPECT_TRUE(warn.Expect(1));

    QVBase_LogBeginWarn("Quote", "OnReply_Pull", 9) << "w" << OMLog_End;
    const std::vector<pftest::LogLine> lines =
        pftest::WaitForLogLines([](const std::vector<pftest::LogLine>& l) { return !l.empty(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].nChannel, 2u);
    EXPECT_EQ(lines[0].nLevel, 4);
    EXPECT_EQ(lines[0].text, "03-04 09:02:03 | K7R | Warning | Quote | OnReply_Pull 9 | w");
}

namespace {

// The dump's lines on channel 0 until its end (the header line, then the
// MemoryDump lines when there are any). A marker line closes the dump.
std::vector<std::string> DumpLines() {
    QVBase_LogBegin(0, 2, "", "", 0) << "end-of-dump" << OMLog_End;
    std::vector<pftest::LogLine> lines = pftest::WaitForLogLines([](const auto& l) {
        return std::any_of(l.begin(), l.end(), [](const pftest::LogLine& x) {
            return x.text.find("end-of-dump") != std::string::npos;
        });
    });
    std::vector<std::string> out;
    for (const pftest::LogLine& line : lines)
        if (line.nChannel == 0 && line.text.find("end-of-dump") == std::string::npos)
            out.push_back(line.text);
    return out;
}

}  // namespace

TEST_F(LogTest, ReplyDumpsWriteTheBodyOnlyForServerAnswersAndNeverForSecrets) {
    const std::string body =
        "\x0a\x03"
        "abc";
    QVProto_LogSvrReplyErr(6160, -33333, body.data(), static_cast<int>(body.size()), "Kline", 40);
    std::vector<std::string> lines = DumpLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "03-04 09:02:03 | K7R | Error | Kline 40 | SvrReplyErr Ret=-33333 BodyDump:");
    EXPECT_NE(lines[1].find("MemoryDump, Start "), std::string::npos);
    EXPECT_NE(lines[1].find(", Length 5"), std::string::npos);

    for (int nCode : {-9999, -2001, -2000}) {
        QVProto_LogSvrReplyErr(6160, nCode, body.data(), 5, "Kline", 41);
        EXPECT_EQ(DumpLines().size(), 3u) << nCode;
    }
    for (int nCode : {-10000, -10001, -11999, -44444, 0, -1}) {
        QVProto_LogSvrReplyErr(6160, nCode, body.data(), 5, "Kline", 42);
        EXPECT_TRUE(DumpLines().empty()) << nCode;
    }

    // Credentials, ciphers and tokens never reach the log.
    const std::string secret = "PASSWORD-1234567";
    for (unsigned nCmd : {2900u, 2901u, 2902u, 2609u, 2610u, 2613u, 2611u, 2615u, 2009u}) {
        QVProto_LogSvrReplyErr(nCmd, -33333, secret.data(), 16, "Unlock", 7);
        lines = DumpLines();
        ASSERT_EQ(lines.size(), 1u) << nCmd;
        EXPECT_EQ(lines[0],
                  "03-04 09:02:03 | K7R | Error | Unlock 7 | SvrReplyErr Ret=-33333 "
                  "BodyDump: withheld (Cmd=" +
                      std::to_string(nCmd) + " Len=16)");
    }
}

TEST_F(LogTest, LongBodiesAreDumpedCappedAndPushDumpsFollowTheSameRules) {
    const std::string big(5000, 'x');
    QVProto_LogSvrReplyErr(6212, -9999, big.data(), 5000, "Push", 3);
    std::vector<std::string> lines = DumpLines();
    ASSERT_EQ(lines.size(), 2u + QVProto_DumpMaxBytes / 16);
    EXPECT_EQ(lines[0],
              "03-04 09:02:03 | K7R | Error | Push 3 | SvrReplyErr Ret=-9999 BodyDump: "
              "first 1024 of 5000 bytes");
    EXPECT_NE(lines[1].find(", Length 1024"), std::string::npos);

    QVProto_LogSvrPushErr(6212, "ab", 2, "Push", 4);
    lines = DumpLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "03-04 09:02:03 | K7R | Error | Push 4 | SvrPushErr  BodyDump:");

    QVProto_LogSvrPushErr(2902, "ab", 2, "Push", 5);
    lines = DumpLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("withheld"), std::string::npos);
}
