// The partner broker's A-share channel: a signed head and an RSA-enciphered
// body in one JSON envelope, URL-encoded and posted over HTTPS; replies carry
// their body enciphered to the client's key.
#pragma once

#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "QVJson.h"

// The settings in force and the PEM keys unprotected from their blobs.
struct PROTOFORGE_TEST_EXPORT CNTrd_PingAn_Active {
    QVProto_Trd_CN_PartnerSettings settings;
    std::string strPubKeyPem;
    std::string strPriKeyPem;
    ~CNTrd_PingAn_Active();
};

// Stores one environment's settings (reloading the active ones when that
// environment is selected).
PROTOFORGE_TEST_EXPORT void CNTrd_PingAn_StoreSettings(bool bProduction,
                                                  const QVProto_Trd_CN_PartnerSettings& s);
// Makes the environment's settings the active ones, unprotecting both keys.
PROTOFORGE_TEST_EXPORT void CNTrd_PingAn_SelectEnv(bool bProduction);
// A snapshot of the active settings; each request and reply reads one.
PROTOFORGE_TEST_EXPORT std::shared_ptr<const CNTrd_PingAn_Active> CNTrd_PingAn_GetActive();

// A protected key blob (Base64 of the default-key file form) as PEM text;
// "" with a failed check when any step fails.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_LoadKey(const std::string& strBlob);

// Base URL + the command's path; "" for a command without an endpoint.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_GetURL(unsigned nCmd);

// Lower-case hex SHA-1 of secret + body.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_Sign(const std::string& strSecret,
                                                const std::string& strBody);
// Base64 of the body's 117-byte blocks, each enciphered to 128 bytes; ""
// when any block fails.
// With bBare the key is the Base64 body of the key alone (the login's
// public key as the partner sends it).
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_Encipher(const std::string& strPubKeyPem,
                                                    const std::string& strBody, bool bBare = false);
// The reverse with the client's private key: "" unless the Base64 text is
// exact, a whole number of blocks, and deciphers to a non-empty text.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_Decipher(const std::string& strPriKeyPem,
                                                    const std::string& strBase64);

// "2017-03-15 09:30:00" of a time stamp in UTC+8.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_TimeText(std::int64_t nTimeStamp);

// Adds "ACCOUNT" (not for account 1 nor command 2645), "USER_CODE" and
// "BRANCH" from the account's stored partner login.
PROTOFORGE_TEST_EXPORT void CNTrd_PingAn_AddLoginMembers(unsigned nCmd, std::uint64_t nAccID,
                                                    QVJsonWriter& body);
// The device-information members the login steps put into their bodies;
// nothing (failed check) without a request id.
PROTOFORGE_TEST_EXPORT void CNTrd_PingAn_AddDeviceInfo(QVJsonWriter& body, const std::string& strReqID,
                                                  const CNTrd_PingAn_Active& active);

PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_MakeHead(const std::string& strBody,
                                                    std::uint64_t nAccID,
                                                    const std::string& strReqID,
                                                    const CNTrd_PingAn_Active& active);
PROTOFORGE_TEST_EXPORT void CNTrd_PingAn_MakeHttpHeaders(std::map<std::string, std::string>& headers,
                                                    const std::string& strReqID,
                                                    const CNTrd_PingAn_Active& active);

// Everything a post carries.
struct PROTOFORGE_TEST_EXPORT CNTrd_PingAn_Request {
    std::string strURL;
    std::string strTransport;  // the URL-encoded envelope: the whole HTTP body
    std::map<std::string, std::string> headers;
    std::string strReqID;
    ~CNTrd_PingAn_Request();
};

// Builds the request of a command; false (failed check) when the settings
// are missing, the command has no endpoint or enciphering fails.
PROTOFORGE_TEST_EXPORT bool CNTrd_PingAn_BuildRequest(unsigned nCmd, std::uint64_t nAccID,
                                                 QVJsonWriter& body, bool bEncipher,
                                                 const char* pszReqID,
                                                 const CNTrd_PingAn_Active& active,
                                                 CNTrd_PingAn_Request& out);

// Builds and posts; the key, or 0 when nothing was sent.
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_PingAn_Send(unsigned nCmd, QVJsonWriter& body,
                                                  std::uint64_t nAccID, bool bEncipher,
                                                  const char* pszReqID = nullptr);

// Parses the reply object and reads "resCode" (required). False leaves the
// result at -33333.
PROTOFORGE_TEST_EXPORT bool CNTrd_PingAn_ParseReply(QVJsonReader& reader, const char* pData, int nLen,
                                               std::string& strResCode);
// Deciphers "resBody" with the active client key and parses it into body.
PROTOFORGE_TEST_EXPORT bool CNTrd_PingAn_ReadResBody(QVJsonReader& reader, QVJsonReader& body);
// "-370501" and "501": a list query that found nothing.
PROTOFORGE_TEST_EXPORT bool CNTrd_PingAn_IsEmptyListCode(const std::string& strResCode);
// A failure: for "-30"/"-31" the account is logged out of trading first; then
// "resMsg". -1 with the stored text's id, or -2001.
PROTOFORGE_TEST_EXPORT std::int32_t CNTrd_PingAn_ReadError(QVJsonReader& reader, std::uint64_t nAccID,
                                                      const std::string& strResCode,
                                                      std::int64_t& nErrDescID);

struct CNTrd_ReplyInfo;
// What a partner reply whose key matched asks of the operation.
enum class CNTrd_PingAn_Next {
    Done,       // info holds the final result
    ReadBody,   // "resCode" "0": decipher "resBody" and read it
    EmptyList,  // "-370501"/"501" of a list query: store an empty list
};
// The shared steps: parse, "resCode" (as the server result), and for a
// failure code the error reading (and the session end of "-30"/"-31").
PROTOFORGE_TEST_EXPORT CNTrd_PingAn_Next CNTrd_PingAn_BeginReply(CNTrd_ReplyInfo& info,
                                                            QVJsonReader& reader,
                                                            const char* pData, int nLen,
                                                            bool bListQuery);

// A "validationImg" data URL as picture bytes: the 22-character prefix is
// skipped, CR LF pairs are dropped, the rest is Base64. "" (failed check)
// when nothing decodes; a text of 22 characters or fewer is no picture.
PROTOFORGE_TEST_EXPORT std::string CNTrd_PingAn_DecodePicture(const std::string& strText);

// The risk-limit type of a 2618 result array at server time nNow: 1 expired,
// 2 expiring within 30 days, 3 no date, 0 nothing to tell.
PROTOFORGE_TEST_EXPORT int CNTrd_PingAn_RiskLimitType(const Json::Value& list, std::int64_t nNow);
