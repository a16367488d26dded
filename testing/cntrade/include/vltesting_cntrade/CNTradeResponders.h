// The two A-share brokers for tests.
//
// OwnBrokerResponder reads the framed JSON requests the client sent on a
// FakeTCPSender and answers them in the same frame. PartnerResponder plays
// the partner's open interface on a FakeHTTPSender: it checks the envelope's
// signature, deciphers the body with its own test key and answers with a
// body enciphered to the client's test key. Both key pairs are made for the
// test run; Settings() hands the client its side, protected as shipped
// settings are.
#pragma once

#include <Protoforge/IQVProto_Trd_CN.h>
#include <json/value.h>
#include <vltesting_switchboard/FakeProtoSenders.h>

#include <cstdint>
#include <string>

namespace vltest {

// A fresh 1024-bit RSA pair: SubjectPublicKeyInfo and PKCS#1 PEM texts.
struct TestRSAKeys {
    std::string strPublicPem;
    std::string strPrivatePem;
    TestRSAKeys();
};

// Base64 of the default-key protected form of a text (what a key blob is).
std::string ProtectKeyBlob(const std::string& strPem);

// ---- Own broker.

// [N big-endian][text]; the text as given (a request's ends in "\n").
std::string OwnFrame(const std::string& strText);

class OwnBrokerResponder {
public:
    explicit OwnBrokerResponder(FakeTCPSender& trade) : m_trade(trade) {}

    // The JSON of a sent request; null when its frame is broken (wrong
    // length, no final line feed) or its text does not parse.
    static Json::Value Request(const SentPacket& packet);
    // {"Result":0,"UserId":..,"AccountID":..} plus the members of extra.
    static Json::Value Ok(std::uint64_t nUserID, std::uint64_t nAccID,
                          const Json::Value& extra = Json::Value(Json::objectValue));

    // Answers with the compact text of reply, framed.
    bool Answer(const SentPacket& packet, const Json::Value& reply) const;
    // Answers with raw bytes (broken frames, bad JSON).
    bool AnswerRaw(const SentPacket& packet, const std::string& body) const;
    // A connection-layer failure (time-out, lost connection) instead of a body.
    bool Fail(const SentPacket& packet, QV_ProtoRet nRet) const;

private:
    FakeTCPSender& m_trade;
};

// ---- Partner broker.

struct PartnerRequest {
    bool bEnvelopeOK = false;  // URL-decoded, split into head and body
    bool bEnciphered = false;
    bool bSignOK = false;      // "sign" matches SHA-1(secret + body text)
    Json::Value head;
    std::string strBody;       // the clear body text
    Json::Value body;
};

class PartnerResponder {
public:
    explicit PartnerResponder(FakeHTTPSender& http);

    // The client's settings for this responder (both environments get them
    // through IQVProto_Trd_CN::SetPartnerSettings_PingAn in Install).
    const QVProto_Trd_CN_PartnerSettings& Settings() const { return m_settings; }
    void Install() const;

    PartnerRequest Decode(const SentHTTPRequest& request) const;

    // The reply text: {"resCode":..,"resMsg":..,"resBody":Base64(RSA(body))};
    // no "resBody" when body is null, no "resMsg" when msg is empty.
    std::string ReplyText(const std::string& strResCode, const Json::Value& body,
                          const std::string& strMsg = {}) const;
    // Enciphers a text to the client's key as a "resBody" value.
    std::string EncipherToClient(const std::string& strText) const;

    bool Answer(const SentHTTPRequest& request, const std::string& strText) const;
    bool Fail(const SentHTTPRequest& request, QV_ProtoRet nRet) const;

    const TestRSAKeys& PartnerKeys() const { return m_partner; }
    const TestRSAKeys& ClientKeys() const { return m_client; }

private:
    FakeHTTPSender& m_http;
    TestRSAKeys m_partner;  // the client enciphers requests to its public half
    TestRSAKeys m_client;   // replies are enciphered to its public half
    QVProto_Trd_CN_PartnerSettings m_settings;
};

}  // namespace vltest
