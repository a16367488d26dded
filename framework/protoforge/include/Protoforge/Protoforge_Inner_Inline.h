// The helpers every protocol module shares, in one place: request keys, the
// checked parse and the partial serialisation of wire messages, the send of a
// request, the tagged diagnostic lines and the dumps of undecodable server
// answers.
//
// Wire messages are generated for the full protobuf runtime; the helpers take
// them as MessageLite so that nothing here relies on reflection.
#pragma once

#include <Bedrock/OMHash.h>
#include <Bedrock/OMLog.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <google/protobuf/message_lite.h>

#include <climits>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// ---- Request keys: connection id in the high half, packet serial in the low
// half, both non-zero; key 0 means "no request".

// Either half 0: failed check, 0.
inline std::uint64_t QVProto_MakeReqKey(std::uint32_t nConnID, std::uint32_t nSerialNo) {
    if (nConnID == 0 || nSerialNo == 0) {
        OM_WARN();
        return 0;
    }
    return (std::uint64_t{nConnID} << 32) | nSerialNo;
}

// Key 0: failed check, 0.
inline std::uint32_t QVProto_GetReqKeyConnID(std::uint64_t nReqKey) {
    if (nReqKey == 0) {
        OM_WARN();
        return 0;
    }
    return static_cast<std::uint32_t>(nReqKey >> 32);
}

// The request keys of a pending table (a set of keys, or a map keyed by
// them) whose requests went out on connection nConnID: what a close must
// settle. The caller holds the table's lock.
template <class Pending>
std::vector<std::uint64_t> QVProto_KeysOnConn(const Pending& pending, std::uint32_t nConnID) {
    std::vector<std::uint64_t> keys;
    for (const auto& entry : pending) {
        std::uint64_t nKey;
        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, std::uint64_t>)
            nKey = entry;
        else
            nKey = entry.first;
        if (QVProto_GetReqKeyConnID(nKey) == nConnID) keys.push_back(nKey);
    }
    return keys;
}

// Key 0: failed check, 0.
inline std::uint32_t QVProto_GetReqKeySNO(std::uint64_t nReqKey) {
    if (nReqKey == 0) {
        OM_WARN();
        return 0;
    }
    return static_cast<std::uint32_t>(nReqKey & 0xFFFFFFFFu);
}

// ---- Wire messages.

// The checked parse: false for bytes that do not parse or leave a required
// field unset, and for a null body with a length or a negative length.
inline bool QVProto_ParseFromArray(google::protobuf::MessageLite& msg, const char* pData,
                                   int nLen) {
    if (nLen < 0 || (!pData && nLen > 0)) return false;
    return msg.ParseFromArray(pData, nLen);
}

// Clears out, then writes the message's bytes into it (missing required
// fields are written as they are). A message too large for an int length:
// failed check, false, out empty. An empty message gives true and "".
inline bool QVProto_SerializeToString(const google::protobuf::MessageLite& msg, std::string& out) {
    out.clear();
    const std::size_t nSize = msg.ByteSizeLong();
    if (nSize > static_cast<std::size_t>(INT_MAX)) {
        OM_WARN();
        return false;
    }
    if (nSize == 0) return true;
    out.resize(nSize);
    if (!msg.SerializePartialToArray(out.data(), static_cast<int>(nSize))) {
        OM_WARN();
        out.clear();
        return false;
    }
    return true;
}

// Serialises the message and sends it through the switchboard. Returns the
// request key; 0 when the switchboard or the sender refused (no further
// report), or, with a failed check, when a successful send reported a zero
// connection id or serial.
inline std::uint64_t QVProto_SendReq(QV_TCPProtoCategory enCategory, unsigned nCmd,
                                     const google::protobuf::MessageLite& msg, const char* pExtra,
                                     int nExtraLen) {
    std::string strBody;
    QVProto_SerializeToString(msg, strBody);
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    if (!IQVInter_TCPProto::Send(enCategory, nCmd, &nConnID, &nSerialNo, strBody.data(),
                                 static_cast<int>(strBody.size()), pExtra, nExtraLen))
        return 0;
    return QVProto_MakeReqKey(nConnID, nSerialNo);
}

// ---- Small conversions.

inline std::string QVProto_UInt64Text(std::uint64_t nValue) {
    char buf[OM::kNumberTextBufLen] = {};
    return OM::UInt64ToStr_Fast(nValue, buf);
}

inline std::uint64_t QVProto_HashStr(const std::string& text) {
    return OM::HashStrToUInt64(text.c_str());
}

// ---- Diagnostic lines: "<server time> | K7R | <level> | <tag> | <file> <line> | ".

// "Debug", "Info", "Warning", "Error", "Fatal" for 1, 2, 4, 8, 16; any other
// level: failed check, "".
PROTOFORGE_EXPORT const char* QVBase_LogLevelName(int nLevel);

// Opens a record on the channel with the prefix written; the caller appends
// its text and ends the record with OMLog_End. The tag and its " | " are left
// out when the tag is null or empty, the file's blank when it is, the line
// and its " | " when the line is not positive.
PROTOFORGE_EXPORT IOMLog& QVBase_LogBegin(unsigned nChannel, int nLevel, const char* pszTag,
                                          const char* pszFile, int nLine);
// Channel 2, level Warning; pszName is the writing function.
PROTOFORGE_EXPORT IOMLog& QVBase_LogBeginWarn(const char* pszTag, const char* pszName, int nLine);

// ---- Dumps of server answers a module could not use.

// Bodies that are never dumped: they carry credentials, ciphers or tokens
// (trade unlock and cipher exchange, A-share login, account binding).
PROTOFORGE_EXPORT bool QVProto_IsSecretCmd(unsigned nCmd);
// Longest body part a dump writes; the line tells the whole length.
constexpr int QVProto_DumpMaxBytes = 1024;

// True for -33333, -9999, -2001 and -2000.
inline bool QVProto_IsSvrReplyErr(int nCode) {
    return nCode == QV_ProtoRet_SvrReply || nCode == QV_ProtoRet_BodyErr ||
           nCode == QV_ProtoRet_SvrRefuse || nCode == QV_ProtoRet_DataErr;
}

// For the codes of QVProto_IsSvrReplyErr: a line on channel 0 at level Error,
// "SvrReplyErr Ret=<code> BodyDump:" with the caller's file and line, then a
// hex dump of the body's first QVProto_DumpMaxBytes bytes on channel 0. A
// secret command's body is not dumped. Other codes write nothing.
PROTOFORGE_EXPORT void QVProto_LogSvrReplyErr(unsigned nCmd, int nCode, const char* pData, int nLen,
                                              const char* pszFile, int nLine);
// The same for a push that could not be used: "SvrPushErr  BodyDump:".
PROTOFORGE_EXPORT void QVProto_LogSvrPushErr(unsigned nCmd, const char* pData, int nLen,
                                             const char* pszFile, int nLine);
