// Unlocking and locking HK/US trade accounts and exchanging their ciphers:
// what goes to the server, what the data center holds afterwards, and the
// events the caller waits for. Passwords, their hashes and ciphers never
// reach a log line.
#include <Bedrock/OMCrypt.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IQVProto_Trd_UnlockTrade.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <testing/WarnProbe.h>

#include "HKCCTestSupport.h"
#include "VLCmdTradeAuth.pb.h"

namespace {

using hkcctest::kAccCN;
using hkcctest::kAccHK;
using hkcctest::kAccUS;
using UT = IQVProto_Trd_UnlockTrade;

constexpr unsigned kCmdUnlock = 2900;
constexpr unsigned kCmdToken = 2901;
constexpr unsigned kCmdCipher = 2902;
// MD5 of "abc".
constexpr char kHashAbc[] = "900150983cd24fb0d6963f7d28e17f72";

std::string Cipher(std::uint64_t nAccID) {
    char buf[IQVData_Trd_AccList::kCipherBufLen] = {};
    const int n = IQVData_Trd_AccList::GetAccCipher(nAccID, buf);
    return std::string(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

class HKCCUnlockTest : public hkcctest::HKCCTest {
protected:
    void ExpectNoSecretInLog() {
        for (const pftest::LogLine& line : pftest::TakeLogLines()) {
            EXPECT_EQ(line.text.find(kHashAbc), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("abc"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("NEWCIPHER"), std::string::npos) << line.text;
        }
    }
    VLCmdTradeAuth::TradePswdAuthRsp Success(std::uint64_t nAccID) {
        VLCmdTradeAuth::TradePswdAuthRsp rsp;
        rsp.set_result_code(0);
        auto* c = rsp.add_ciphers();
        c->set_account_id(nAccID);
        c->set_trade_cipher("NEWCIPHER-" + std::to_string(nAccID % 100));
        return rsp;
    }

    vltest::EventRecorder m_events{31629, 31631};
};

}  // namespace

TEST_F(HKCCUnlockTest, LockingForgetsTheCipherAndAnswersLocally) {
    EXPECT_EQ(UT::UnlockOrLockTrade(kAccHK, true, u""), 0u);
    EXPECT_EQ(m_layer.Trade().SentCount(), 0u);
    const std::uint64_t nKey = UT::UnlockOrLockTrade(kAccHK, false, u"");
    EXPECT_EQ(nKey >> 32, 19950515u);
    EXPECT_EQ(Cipher(kAccHK), "");
    EXPECT_TRUE(IQVData_Trd_AccList::GetAccTrdLockState(kAccHK));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nEventID, 31631u);
    EXPECT_EQ(m_events.Events()[0].nValue, 0u);
    EXPECT_EQ(m_events.Events()[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(m_layer.Trade().SentCount(), 0u);
}

// The password goes out as the lower-case MD5 of its UTF-8 bytes; a ready
// hash goes out unchanged, and text that is no MD5 is refused.
TEST_F(HKCCUnlockTest, PasswordHashes) {
    ASSERT_NE(UT::UnlockOrLockTrade(kAccHK, true, u"abc"), 0u);
    VLCmdTradeAuth::TradePswdAuthReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdUnlock, req));
    EXPECT_EQ(req.uid(), hkcctest::kUser);
    EXPECT_EQ(req.flag(), 1u);
    ASSERT_EQ(req.pswds_size(), 1);
    EXPECT_EQ(req.pswds(0).account_id(), kAccHK);
    EXPECT_EQ(req.pswds(0).trade_pswd_hash(), kHashAbc);
    const std::string byPassword = m_server.Last(kCmdUnlock).body;

    ASSERT_NE(UT::UnlockOrLockTradeByPwdMD5Hex(kAccHK, true, u"900150983cd24fb0d6963f7d28e17f72"), 0u);
    EXPECT_EQ(m_server.Last(kCmdUnlock).body, byPassword);
    ASSERT_NE(UT::UnlockOrLockTradeByPwdMD5Hex(kAccHK, true, u"900150983CD24FB0D6963F7D28E17F72"), 0u);
    ASSERT_TRUE(m_server.LastRequest(kCmdUnlock, req));
    EXPECT_EQ(req.pswds(0).trade_pswd_hash(), "900150983CD24FB0D6963F7D28E17F72");

    const std::size_t nSent = m_server.Count(kCmdUnlock);
    for (const char16_t* bad : {u"abc", u"900150983cd24fb0d6963f7d28e17f7", u"900150983cd24fb0d6963f7d28e17f7g",
                                u"900150983cd24fb0d6963f7d28e17f722"}) {
        EXPECT_EQ(UT::UnlockOrLockTradeByPwdMD5Hex(kAccHK, true, bad), 0u);
        EXPECT_EQ(UT::UnlockOrLockTradeAllVelnorByPwdMD5Hex(true, bad), 0u);
    }
    EXPECT_EQ(m_server.Count(kCmdUnlock), nSent);
    ExpectNoSecretInLog();
}

TEST_F(HKCCUnlockTest, AllAccountsLeaveOutAShareAccounts) {
    ASSERT_NE(UT::UnlockOrLockTradeAllVelnor(true, u"abc"), 0u);
    VLCmdTradeAuth::TradePswdAuthReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdUnlock, req));
    ASSERT_EQ(req.pswds_size(), 2);
    EXPECT_EQ(req.pswds(0).account_id(), kAccHK);
    EXPECT_EQ(req.pswds(1).account_id(), kAccUS);

    IQVData_LoginUser::SetAuthFlag(0x02);
    ASSERT_NE(UT::UnlockOrLockTradeAllVelnor(true, u"abc"), 0u);
    ASSERT_TRUE(m_server.LastRequest(kCmdUnlock, req));
    ASSERT_EQ(req.pswds_size(), 1);
    EXPECT_EQ(req.pswds(0).account_id(), hkcctest::kUser);
    IQVData_LoginUser::SetAuthFlag(0);
}

// Each server answer to an unlock becomes one 31629; a success stores the
// ciphers and unlocks the accounts.
TEST_F(HKCCUnlockTest, UnlockReplies) {
    auto needToken = Success(kAccHK);
    needToken.clear_ciphers();
    needToken.set_result_code(-8);
    needToken.set_err_msg("token please");
    needToken.set_auth_pswd_sig("SIG");
    auto needTokenNoSig = needToken;
    needTokenNoSig.clear_auth_pswd_sig();
    auto noCipher = Success(kAccHK);
    noCipher.clear_ciphers();
    auto wrong = noCipher;
    wrong.set_result_code(-9);
    wrong.set_err_msg("wrong password");
    const struct {
        const char* name;
        VLCmdTradeAuth::TradePswdAuthRsp rsp;
        int nValue;
        std::int64_t nP2;
        std::int64_t nP3;
        std::string exParam;
    } cases[] = {
        {"token demanded", needToken, -1, IQVData_ErrDesc::AddErrDesc("token please"), 1,
         std::string("SIG", 4)},
        {"token demanded without signature", needTokenNoSig, -2001, 0, 0, ""},
        {"success without cipher", noCipher, -2000, 0, 0, ""},
        {"refused", wrong, -1, IQVData_ErrDesc::AddErrDesc("wrong password"), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.Clear();
        const std::uint64_t nKey = UT::UnlockOrLockTrade(kAccUS, true, u"abc");
        ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdUnlock), c.rsp));
        ASSERT_TRUE(m_events.PumpUntilCount(1));
        const auto e = m_events.Events()[0];
        EXPECT_EQ(e.nEventID, 31629u);
        EXPECT_EQ(e.nValue, static_cast<unsigned>(c.nValue));
        EXPECT_EQ(e.p[0], static_cast<std::int64_t>(nKey));
        EXPECT_EQ(e.p[1], c.nP2);
        EXPECT_EQ(e.p[2], c.nP3);
        EXPECT_EQ(Cipher(kAccUS), "");
    }

    m_events.Clear();
    IQVData_Trd_AccList::SetAccTrdLockState(kAccUS, true);
    ASSERT_NE(UT::UnlockOrLockTrade(kAccUS, true, u"abc"), 0u);
    const vltest::SentPacket packet = m_server.Last(kCmdUnlock);
    ASSERT_TRUE(m_server.Answer(packet, Success(kAccUS)));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, 0u);
    EXPECT_EQ(Cipher(kAccUS), "NEWCIPHER-29");
    EXPECT_FALSE(IQVData_Trd_AccList::GetAccTrdLockState(kAccUS));
    // Delivered again: no longer pending, nothing happens.
    m_server.Answer(packet, Success(kAccUS));
    UT::OnReply_UnlockOrLockTrade(packet.nConnID, packet.nSerialNo, QV_ProtoRet_SvrReply, "", 0);
    EXPECT_EQ(m_events.Events().size(), 1u);
    ExpectNoSecretInLog();
}

TEST_F(HKCCUnlockTest, TheSignatureTravelsAsExParam) {
    // ExParam is not in the recorder's view: take it from a direct receiver.
    struct SigReceiver : EventideReceiver {
        std::string sig;
        void EventideProc(unsigned, unsigned, const OMLParam* param) override {
            int n = 0;
            const char* p = param ? param->GetExParam(&n) : nullptr;
            if (p) sig.assign(p, static_cast<std::size_t>(n));
        }
    } receiver;
    IMgr_Event::AddHandler(31629, &receiver);
    UT::UnlockOrLockTrade(kAccUS, true, u"abc");
    VLCmdTradeAuth::TradePswdAuthRsp rsp;
    rsp.set_result_code(-8);
    rsp.set_err_msg("token please");
    rsp.set_auth_pswd_sig("SIG");
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdUnlock), rsp));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(receiver.sig, std::string("SIG", 4));
    IMgr_Event::RemoveReceiver(&receiver);
}

TEST_F(HKCCUnlockTest, TokenUnlock) {
    EXPECT_EQ(UT::UnlockTradeByToken(kAccHK, u"", "SIG"), 0u);
    EXPECT_EQ(UT::UnlockTradeByToken(0, u"123456", "SIG"), 0u);
    const std::uint64_t nKey = UT::UnlockTradeByTokenAllVelnor(u"123456", "SIG");
    ASSERT_NE(nKey, 0u);
    VLCmdTradeAuth::AuthTradeTokenReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdToken, req));
    EXPECT_EQ(req.token_text(), "123456");
    EXPECT_EQ(req.auth_pswd_sig(), "SIG");
    ASSERT_EQ(req.account_id_size(), 2);
    VLCmdTradeAuth::AuthTradeTokenRsp rsp;
    rsp.set_result_code(-8);  // no token demand on 2901: a plain refusal
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdToken), rsp));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(-2001));
    EXPECT_EQ(m_events.Events()[0].p[0], static_cast<std::int64_t>(nKey));
}

// The cipher exchange takes exactly a 16-byte key, sends each unlocked
// account's cipher with its enciphered form and stores the new ones.
TEST_F(HKCCUnlockTest, CipherExchange) {
    const char key[] = "0123456789abcdef";
    EXPECT_EQ(UT::UpdateCipher(key, 15), 0u);
    EXPECT_EQ(UT::UpdateCipher(key, 17), 0u);
    EXPECT_EQ(UT::UpdateCipher(nullptr, 16), 0u);

    for (std::uint64_t nAccID : {kAccHK, kAccUS}) IQVData_Trd_AccList::SetAccTrdLockState(nAccID, true);
    const std::uint64_t nLocal = UT::UpdateCipher(key, 16);
    EXPECT_EQ(nLocal >> 32, 19950515u);
    EXPECT_EQ(m_server.Count(kCmdCipher), 0u);
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nEventID, 31631u);

    m_events.Clear();
    // Locking dropped the cipher in the store: the account is unlocked again.
    IQVData_Trd_AccList::SetAccTrdLockState(kAccHK, false);
    IQVData_Trd_AccList::SetAccCipher(kAccHK, hkcctest::kCipher.data(),
                                      static_cast<int>(hkcctest::kCipher.size()));
    vltest::WarnProbe warn;
    const std::uint64_t nKey = UT::UpdateCipher(key, 16);
    EXPECT_EQ(warn.Count(), 0) << testing::PrintToString(warn.Places());
    VLCmdTradeAuth::ExchangeTradeCipherReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdCipher, req));
    ASSERT_EQ(req.ciphers_size(), 1);
    EXPECT_EQ(req.ciphers(0).account_id(), kAccHK);
    EXPECT_EQ(req.ciphers(0).trade_cipher(), hkcctest::kCipher);
    char plain[256] = {};
    const int n = OMCrypt_AES_Decrypt(key, 16, req.ciphers(0).encrypt_trade_cipher().data(),
                                      static_cast<int>(req.ciphers(0).encrypt_trade_cipher().size()),
                                      plain, sizeof plain);
    EXPECT_EQ(std::string(plain, static_cast<std::size_t>(n > 0 ? n : 0)), hkcctest::kCipher);

    VLCmdTradeAuth::ExchangeTradeCipherRsp rsp;
    rsp.set_result_code(0);
    auto* c = rsp.add_new_ciphers();
    c->set_account_id(kAccHK);
    c->set_trade_cipher("NEWCIPHER-HK");
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdCipher), rsp));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, 0u);
    EXPECT_EQ(m_events.Events()[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(Cipher(kAccHK), "NEWCIPHER-HK");
    ExpectNoSecretInLog();
}

// A close answers every unlock still waiting on the connection once, as
// lost; a reply that comes after it changes nothing.
TEST_F(HKCCUnlockTest, ACloseSettlesPendingUnlocks) {
    const std::uint64_t nFirst = UT::UnlockOrLockTrade(kAccHK, true, u"abc");
    const vltest::SentPacket packet = m_server.Last(kCmdUnlock);
    const std::uint64_t nSecond = UT::UnlockTradeByToken(kAccUS, u"123456", "SIG");
    m_server.Close();
    ASSERT_TRUE(m_events.PumpUntilCount(2));
    for (const auto& e : m_events.Events()) {
        EXPECT_EQ(e.nEventID, 31629u);
        EXPECT_EQ(e.nValue, static_cast<unsigned>(-10001));
        EXPECT_TRUE(e.p[0] == static_cast<std::int64_t>(nFirst) ||
                    e.p[0] == static_cast<std::int64_t>(nSecond));
    }
    const std::string late = Success(kAccHK).SerializeAsString();
    UT::OnReply_UnlockOrLockTrade(packet.nConnID, packet.nSerialNo, QV_ProtoRet_SvrReply,
                                  late.data(), static_cast<int>(late.size()));
    EXPECT_EQ(m_events.Events().size(), 2u);
    EXPECT_EQ(Cipher(kAccHK), hkcctest::kCipher);
}
