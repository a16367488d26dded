// The partner broker's replies. The first byte picks what the rest is:
//   0: the reply object as posted back (the securities-account handler);
//   1: a clear result body, enciphered here to the client's test key and
//      sent as "resBody" with "resCode" "0", so the decipher and the list
//      conversion run on it;
//   2: one list item for every member converter;
//   3: a "validationImg" picture text.
#include <Bedrock/OMCompress.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Trade/CN/QVProto_Trd_CN_Codes_PingAn.h"
#include "Trade/CN/QVProto_Trd_CN_Comm_PingAn.h"

namespace {

constexpr std::uint64_t kAcc = 12;

class Sender : public QVInter_HTTPProtoSender {
public:
    bool Get(unsigned, unsigned*, unsigned*, const std::map<std::string, std::string>&, const char*,
             const char*) override {
        return false;
    }
    bool PostStr(unsigned, unsigned* pConnID, unsigned* pSerialNo,
                 const std::map<std::string, std::string>&, const char*, const char*, const char*) override {
        *pConnID = 9;
        *pSerialNo = ++m_nSerial == 0 ? ++m_nSerial : m_nSerial;
        m_nLast = *pSerialNo;
        return true;
    }
    unsigned m_nSerial = 0;
    unsigned m_nLast = 0;
};

std::string Drain(BIO* bio) {
    char* p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    return std::string(p, static_cast<std::size_t>(n));
}

std::string B64(const std::string& raw) {
    std::string out(static_cast<std::size_t>(OM::Base64_CalcEncBufLen(static_cast<int>(raw.size()))), '\0');
    out.resize(static_cast<std::size_t>(
        OM::Base64_Encode(raw.data(), static_cast<int>(raw.size()), out.data(), static_cast<int>(out.size()))));
    return out;
}

std::string Protect(const std::string& pem) {
    const int cap = OM::DataProc_ZLib_AES_CalcBufLen(static_cast<int>(pem.size()));
    std::string stored(static_cast<std::size_t>(cap), '\0');
    stored.resize(static_cast<std::size_t>(OM::DataProc_ZLib_AES(
        nullptr, OMCRYPT_DEFAULT_KEY_MARKER, pem.data(), static_cast<int>(pem.size()), stored.data(), cap)));
    return B64(stored);
}

void IgnoreEvent(unsigned, unsigned, const OMLParam&, bool) {}

struct State {
    Sender sender;
    std::string clientPub;
};

State& Init() {
    static State* p = [] {
        auto* s = new State;
        EVP_PKEY* key = EVP_RSA_gen(1024);
        BIO* pub = BIO_new(BIO_s_mem());
        BIO* priv = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(pub, key);
        PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
        s->clientPub = Drain(pub);
        QVProto_Trd_CN_PartnerSettings set;
        set.strAppID = "1";
        set.strAppSecret = "s";
        // One pair serves both directions here.
        set.strPartnerPubKeyBlob = Protect(s->clientPub);
        set.strClientPriKeyBlob = Protect(Drain(priv));
        set.strBaseURL = "https://fuzz.test/openapi/forward/";
        set.strOpenID = "F";
        BIO_free(pub);
        BIO_free(priv);
        EVP_PKEY_free(key);
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        IProtoforge::RegisterCallBack_NotifyEventideent(&IgnoreEvent);
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(true, set);
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(false, set);
        Qdt_Trd_AccItem acc{};
        acc.accountId = kAcc;
        acc.brokerId = 1004;
        IQVData_Trd_AccList::SetAccList(6, {acc});
        IQVInter_HTTPProto::SetImpl_Sender(QV_HTTPProtoCategory_CNTrade, &s->sender);
        return s;
    }();
    return *p;
}

void Reply(State& s, const std::string& body) {
    if (IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kAcc) == 0) return;
    std::unique_ptr<char[]> exact(new char[body.size() ? body.size() : 1]);
    std::memcpy(exact.get(), body.data(), body.size());
    IQVProto_Trd_CN_SecuAcc::OnReply_QuerySecuAccList(9, s.sender.m_nLast, QV_ProtoRet_SvrReply,
                                                      exact.get(), static_cast<int>(body.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    State& s = Init();
    if (size < 1 || size > 8192) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            Reply(s, rest);
            break;
        case 1: {
            if (rest.size() > 2048) return 0;
            const std::string enc = CNTrd_PingAn_Encipher(s.clientPub, rest);
            Reply(s, "{\"resCode\":\"0\",\"resBody\":\"" + enc + "\"}");
            break;
        }
        case 3:
            CNTrd_PingAn_DecodePicture(rest);
            break;
        default: {
            QVJsonReader item;
            if (!item.Parse(rest.data(), static_cast<int>(rest.size()))) return 0;
            char text[256] = {};
            CNTrd_PingAn_ReadMarket(item);
            CNTrd_PingAn_ReadOrderStatus(item);
            CNTrd_PingAn_ReadPrice(item);
            CNTrd_PingAn_ReadOrderTime(item);
            CNTrd_PingAn_ReadDealTime(item);
            CNTrd_PingAn_ReadOrderID(item, text, sizeof(text));
            CNTrd_PingAn_ReadMatchedSN(item, text, sizeof(text));
            CNTrd_PingAn_ReadPlainOrderFlag(item, false);
            CNTrd_PingAn_TradeIDFromSvr(item.GetStringOpt("TRD_ID"));
            CNTrd_PingAn_BankName(item.GetStringOpt("BANK_CODE"));
            break;
        }
    }
    return 0;
}
