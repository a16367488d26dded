#include <google/protobuf/descriptor.h>

#include "VLCmdTradeAuth.pb.h"
#include "golden.h"

namespace tradepb_test {
namespace {

using namespace VLCmdTradeAuth;

TEST(TradeAuthWire, GoldenBytes) {
    const Golden rows[] = {
        {"password unlock of one account", &TradePswdAuthReq::default_instance(),
         Build<TradePswdAuthReq>([](TradePswdAuthReq& m) {
             m.set_uid(7);
             m.set_flag(1);
             AccountPswd* p = m.add_pswds();
             p->set_account_id(9);
             p->set_trade_pswd_hash("ab");
         }),
         "08 07 10 01 1A 06 08 09 12 02 61 62", true, nullptr},
        {"request without the user", &TradePswdAuthReq::default_instance(), nullptr, "10 01", false,
         nullptr},
        {"token needed: text and signature, no ciphers", &TradePswdAuthRsp::default_instance(),
         nullptr, "08 F8 FF FF FF FF FF FF FF FF 01 12 01 45 1A 01 53", true,
         Check<TradePswdAuthRsp>([](const TradePswdAuthRsp& m) {
             EXPECT_EQ(m.result_code(), TRADE_AUTH_NEED_AUTH_TOKEN);
             EXPECT_EQ(m.err_msg(), "E");
             EXPECT_EQ(m.auth_pswd_sig(), "S");
             EXPECT_EQ(m.ciphers_size(), 0);
         })},
        {"success whose one cipher lacks its account fails as a whole",
         &TradePswdAuthRsp::default_instance(), nullptr, "08 00 2A 02 12 00", false, nullptr},
        {"a code outside the named values is a plain number", &TradePswdAuthRsp::default_instance(),
         nullptr, "08 FB FF FF FF FF FF FF FF FF 01", true,
         Check<TradePswdAuthRsp>([](const TradePswdAuthRsp& m) {
             EXPECT_EQ(m.result_code(), -5);
             EXPECT_EQ(UnknownCount(m), 0);
         })},
        {"cipher with an empty cipher is complete", &AccountCipher::default_instance(),
         Build<AccountCipher>([](AccountCipher& m) {
             m.set_account_id(1);
             m.set_trade_cipher("");
         }),
         "08 01 12 00", true, nullptr},
        {"token step: packed account ids read as two, written as two tags",
         &AuthTradeTokenReq::default_instance(), Build<AuthTradeTokenReq>([](AuthTradeTokenReq& m) {
             m.set_uid(1);
             m.add_account_id(1);
             m.add_account_id(300);
         }),
         "08 01 12 03 01 AC 02", true, Check<AuthTradeTokenReq>([](const AuthTradeTokenReq& m) {
             ASSERT_EQ(m.account_id_size(), 2);
             EXPECT_EQ(m.account_id(1), 300u);
         }),
         "08 01 10 01 10 AC 02"},
        {"token step reply with ciphers", &AuthTradeTokenRsp::default_instance(), nullptr,
         "08 00 1A 05 08 02 12 01 FF 28 03", true,
         Check<AuthTradeTokenRsp>([](const AuthTradeTokenRsp& m) {
             ASSERT_EQ(m.ciphers_size(), 1);
             EXPECT_EQ(m.ciphers(0).trade_cipher(), "\xFF");
             EXPECT_EQ(m.value_5(), 3u);
         })},
        {"cipher exchange: held cipher and its enciphered form as raw bytes",
         &ExchangeTradeCipherReq::default_instance(),
         Build<ExchangeTradeCipherReq>([](ExchangeTradeCipherReq& m) {
             m.set_uid(1);
             AccountCipher* c = m.add_ciphers();
             c->set_account_id(2);
             c->set_trade_cipher("\xFF");
             c->set_encrypt_trade_cipher(std::string("\x00\x01", 2));
         }),
         "08 01 12 09 08 02 12 01 FF 1A 02 00 01", true, nullptr},
        {"new ciphers", &ExchangeTradeCipherRsp::default_instance(), nullptr,
         "08 00 1A 04 08 02 12 00", true,
         Check<ExchangeTradeCipherRsp>([](const ExchangeTradeCipherRsp& m) {
             ASSERT_EQ(m.new_ciphers_size(), 1);
             EXPECT_EQ(m.new_ciphers(0).account_id(), 2u);
         })},
        {"single-text unlock names its accounts in field 4",
         &UniqTradePswdAuthReq::default_instance(), nullptr, "08 01 10 01 1A 01 74 20 05 20 06",
         true, Check<UniqTradePswdAuthReq>([](const UniqTradePswdAuthReq& m) {
             EXPECT_EQ(m.account_id_size(), 2);
         })},
        {"single-text token reply: field 4 is text", &UniqTradeTokenAuthRsp::default_instance(),
         nullptr, "08 00 22 01 74", true,
         Check<UniqTradeTokenAuthRsp>(
             [](const UniqTradeTokenAuthRsp& m) { EXPECT_EQ(m.text_4(), "t"); })},
        {"biometric close keeps a field 3 it does not declare",
         &BioTradeCloseReq::default_instance(), nullptr, "08 01 1A 01 41 22 01 42", true,
         Check<BioTradeCloseReq>([](const BioTradeCloseReq& m) {
             EXPECT_EQ(m.text_4(), "B");
             EXPECT_EQ(UnknownCount(m), 1);
         }),
         "08 01 22 01 42 1A 01 41"},
        {"biometric signature as bytes", &GetBioTradeSigRsp::default_instance(), nullptr,
         "08 00 1A 02 00 FF", true, Check<GetBioTradeSigRsp>([](const GetBioTradeSigRsp& m) {
             EXPECT_EQ(m.bio_trade_sig(), std::string("\x00\xFF", 2));
         })},
    };
    for (const Golden& g : rows) {
        RunGolden(g);
    }
}

// Field 1 of every message of the file is required and nothing else is: an
// empty message is incomplete and field 1 alone completes it.
TEST(TradeAuthWire, FieldOneAloneCompletesEveryMessage) {
    using google::protobuf::FieldDescriptor;
    const auto* file = TradePswdAuthReq::descriptor()->file();
    ASSERT_EQ(file->message_type_count(), 18);
    for (int i = 0; i < file->message_type_count(); ++i) {
        const auto* d = file->message_type(i);
        SCOPED_TRACE(d->full_name());
        for (int f = 0; f < d->field_count(); ++f) {
            EXPECT_EQ(d->field(f)->is_required(), d->field(f)->number() == 1)
                << d->field(f)->name();
        }
        std::unique_ptr<Message> m(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
        {
            google::protobuf::LogSilencer quiet;
            EXPECT_FALSE(m->ParseFromString(std::string()));
        }
        const FieldDescriptor* one = d->FindFieldByNumber(1);
        ASSERT_NE(one, nullptr);
        std::string body = one->type() == FieldDescriptor::TYPE_UINT64 ? Hex("08 00") : "";
        if (one->type() == FieldDescriptor::TYPE_INT32) {
            body = Hex("08 FF FF FF FF FF FF FF FF FF 01");
        }
        ASSERT_FALSE(body.empty()) << "field 1 is neither uint64 nor int32";
        EXPECT_TRUE(m->ParseFromString(body));
    }
}

TEST(TradeAuthWire, TypeNames) {
    ExpectTypeNames({
        {&TradePswdAuthReq::default_instance(), "VLCmdTradeAuth.TradePswdAuthReq"},
        {&AccountCipher::default_instance(), "VLCmdTradeAuth.AccountCipher"},
        {&BioTradeCloseRsp::default_instance(), "VLCmdTradeAuth.BioTradeCloseRsp"},
    });
    EXPECT_EQ(CMDTradeSwapCipher, 2902);
}

}  // namespace
}  // namespace tradepb_test
