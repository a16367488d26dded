// What both A-share channels share: broker choice, the securities account a
// request names, id hashes, list members of replies, and the steps by which
// every A-share reply becomes a result, an error text, a log line and an
// event.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <Crossway/QVInter_Proto.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstdint>
#include <string>

#include "QVJson.h"
#include "QVProto_Trd_CN_MktType.h"

namespace Json {
class Value;
}

constexpr QV_BrokerID QV_BrokerID_Velnor = 1002;  // the system's own broker
constexpr QV_BrokerID QV_BrokerID_PingAn = 1004;  // the partner broker

// Which channel serves an account.
enum class CNTrd_Channel { None, Velnor, PingAn };

// The channel of the account's broker; None, with a failed check, for any
// other broker.
PROTOFORGE_TEST_EXPORT CNTrd_Channel CNTrd_GetChannel(std::uint64_t nAccID);

PROTOFORGE_TEST_EXPORT QV_BrokerID CNTrd_GetAccBrokerID(std::uint64_t nAccID);
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_GetAccUserID(std::uint64_t nAccID);
// The user id a log line shows: the owner, or the logged-in user for the
// account ids 0 and 1, which name no trade account.
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_GetLogUserID(std::uint64_t nAccID);

inline QV_MktType_CN CNTrd_GetMktTypeByCode(const char16_t* pszCode) {
    return QVProto_GetMktTypeByCode(pszCode);
}

// Shenzhen and Shanghai A shares (market types 1 and 2).
inline bool CNTrd_IsAShare(QV_MktType_CN enMkt) {
    return enMkt == 1 || enMkt == 2;
}

// The UTF-8 securities-account id a request names: the given one when not
// empty, else the first stored for the account and market (a failed check
// when bWarnIfAmbiguous and there are several), else "". *pbDefault tells
// whether the stored one was used.
PROTOFORGE_TEST_EXPORT std::string CNTrd_SelectSecuAcc(QV_MktType_CN enMkt, std::uint64_t nAccID,
                                const char16_t* pszSecuAcc, bool bWarnIfAmbiguous,
                                bool* pbDefault = nullptr);

// Copies the id text into buf (capacity bytes, terminator included), stores
// its hash in *pHash and returns it. A null or empty text, a null buffer or
// a capacity below 1: failed check, 0, *pHash untouched.
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_HashOrderID(char* pBuf, const char* pszID, int nCapacity,
                                std::uint64_t* pHash);

// True when the reader is valid and the member is an array of at least
// nMinCount items (copied to out). A missing member invalidates the reader;
// an empty name is a failed check.
PROTOFORGE_TEST_EXPORT bool CNTrd_GetJsonArray(QVJsonReader& reader, const char* pszName, Json::Value& out,
                        int nMinCount);

// One A-share reply's outcome and what its log line shows.
struct CNTrd_ReplyInfo {
    unsigned nCmd = 0;
    const char* pszLabel = "";  // the request's label; the line says "On" + label
    bool bRKMatch = false;
    std::uint64_t nReqKey = 0;
    std::uint64_t nAccID = 0;
    std::uint64_t nUserID = 0;   // from the reply when it had one
    std::uint32_t nSerialNo = 0;
    std::int32_t nProtoRet = QV_ProtoRet_SvrReply;
    std::string strSvrRet;       // the server's result member as text
    std::int64_t nErrDescID = 0;
    std::string strExtra;        // reply-specific fields of the line
};

// For an error result, the error line and the body dump; then the module's
// result event (value the result; P1 key, P2 account, P3 error-text id, P4
// and P5 as given, data block as given); then the reply line. A reply that
// matched no pending request is only logged.
PROTOFORGE_TEST_EXPORT void CNTrd_FinishReply(const CNTrd_ReplyInfo& info, unsigned nEventID, const char* pData,
                       int nLen, std::int64_t nP4 = 0, std::int64_t nP5 = 0,
                       const std::string& exData = {});

// Writes a reply line alone (no event), e.g. for a reply that matched nothing.
PROTOFORGE_TEST_EXPORT void CNTrd_LogReply(const CNTrd_ReplyInfo& info);

// A request line: label, " Ret=", " UID=", " AID=", " RK=", " SNO=", then
// the request's own fields.
PROTOFORGE_TEST_EXPORT void CNTrd_LogRequest(const char* pszLabel, bool bSent, std::uint64_t nAccID,
                      std::uint64_t nReqKey, const std::string& strExtra);

// The key of a reply (0 with a failed check when a half is 0) and the account
// the request was sent for (0 when unknown); the pair is forgotten.
PROTOFORGE_TEST_EXPORT std::uint64_t CNTrd_ReplyKeyAndAccount(unsigned nConnID, unsigned nSerialNo,
                                                         std::uint64_t* pAccID);

// The body of a per-account facade's reply callback (parameters nConnID,
// nSerialNo, enRet, pData, nLen): refused while the facade is down, else the
// reply goes to the instance of the account its request was sent for, as
// Method(leading arguments..., key, serial, result, body, length).
#define CN_TRD_ROUTE_REPLY(Method, ...)                                               \
    if (!ms_bInited) {                                                                \
        OM_WARN();                                                                    \
        return;                                                                       \
    }                                                                                 \
    std::uint64_t nAccID = 0;                                                         \
    const std::uint64_t nKey = CNTrd_ReplyKeyAndAccount(nConnID, nSerialNo, &nAccID); \
    GetImpl(nAccID)->Method(__VA_ARGS__ __VA_OPT__(, ) nKey, nSerialNo, enRet, pData, nLen)
