// What every HK/US trade module shares: the send path on the trade
// connection, the request header, the server's decimal texts, the wire code
// tables, the reply summary line and the way events are raised.
#pragma once

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMLog.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_Proto.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/ProtoforgeExport.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstdint>
#include <string>

#include "odr_sys_cmn.pb.h"

// ---- Sending on the trade connection.

// The body is wiped after the send: request bodies carry the account cipher.
std::uint64_t QVProto_SendTrd(unsigned nCmd, std::string& strBody);
// QVProto_SendTrd, then the key is remembered with the account.
std::uint64_t QVProto_SendTrdForAcc(unsigned nCmd, std::uint64_t nAccID, std::string& strBody);
// Serialises the message and sends it for the account. Both the body and the
// message's header cipher are wiped afterwards.
std::uint64_t QVProto_SendTrdMsgForAcc(unsigned nCmd, std::uint64_t nAccID,
                                       google::protobuf::MessageLite& msg,
                                       odr_sys_cmn::MsgHeader* pHeader);

// Whether (connection, serial) is the expected key; a zero expected key, or a
// zero connection or serial, is a failed check and no match.
bool QVProto_IsReqKeyMatch(unsigned nConnID, unsigned nSerialNo, std::uint64_t nExpected);

// The common request header: a fresh request id, the account and its cipher.
void QVProto_HKCC_FillHeader(odr_sys_cmn::MsgHeader& header, std::uint64_t nAccID);
// Overwrites the header's cipher before the message goes away.
void QVProto_HKCC_WipeHeader(odr_sys_cmn::MsgHeader* pHeader);

// The owner of the account for the request lines (the logged-in user for
// accounts 0 and 1).
std::uint64_t QVProto_HKCC_LogUID(std::uint64_t nAccID);

// ---- Error texts.

PROTOFORGE_TEST_EXPORT std::u16string QVProto_GetErrDescStr(std::int64_t nErrDescID);
// The stored text in the ANSI code page, for the summary lines.
std::string QVProto_GetErrDescAnsi(std::int64_t nErrDescID);

// ---- Numbers the server sends as decimal text.

// "12.34560" style: 1/100000 units to text with five decimals at most.
std::string QVProto_PriceText(std::int64_t nValue);
// Whole number, truncated toward zero; false (member untouched) for text
// that is not a number.
bool QVProto_HKCC_TextToWhole(const std::string& text, std::int64_t* pOut);
// Amount in 1/100000 units, rounded half away from zero at the 8th decimal.
bool QVProto_HKCC_TextToAmount(const std::string& text, std::int64_t* pOut);
bool QVProto_HKCC_TextToDouble(const std::string& text, double* pOut);
// As double when the text is a number, else the text into the 16-character
// member.
void QVProto_HKCC_TextToDoubleOrText(const std::string& text, double* pOut, WCHAR (&szText)[16]);

// UTF-8 into a fixed wide member of nCapacity characters, cut to fit
// (without a failed check: server texts are shown as far as they fit).
void QVProto_HKCC_Utf8ToWide(const std::string& text, WCHAR* pOut, int nCapacity);

// ---- Wire code tables (unknown values: failed check and the fallback).

PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_MarketFromWire(std::uint32_t nWire);        // 1,2,3,4 -> 1,11,12,31
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_SecurityTypeFromWire(std::uint32_t nWire);  // 1,2,3 -> 1,2,4
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_BoolFromWire(std::int64_t nWire);           // 0,1 -> 0,1; else -1

PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_SecurityTypeToWire(std::int32_t nType);     // 1,2,4 -> 1,2,3; else -1
// 1->1, 2->3, 5->2, 6->4, 7->5, 8->7, 11->6; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_OrderTypeToWire(std::int32_t nType);
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_LotTypeToWire(std::int32_t nType);          // 1,2 kept; else -1
// 1->1, 2->5, 3->2, 4->6, 5->7, 6->11, 7->8; else 0
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_OrderTypeFromWire(std::uint32_t nWire);
// 1->1, 2->10, 3->7, 4->8, 5->6, 6->9, 7->5, 101->15, 102->13, 103->14, 104->12; else -1
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_OrderStatusFromWire(std::uint32_t nWire);
// A quantity text: the value plus 0.000005, truncated; 0 when not a number.
PROTOFORGE_TEST_EXPORT std::int64_t QVProto_HKCC_QtyText(const std::string& text);
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_TradeSideFromWire(std::uint32_t nWire);     // 1..4 kept; else 0
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_CurrencyFromWire(std::uint32_t nWire);      // 1,2,3 -> 2,3,4; else 0
// The A-share market type of a six-digit code; 0 for any other code.
PROTOFORGE_TEST_EXPORT std::int32_t QVProto_HKCC_CNMktType(const WCHAR* pszCode);

// ---- Events.

// Through the host's event callback (asynchronous); failed check without one.
void QVProto_HKCC_NotifyEvent(unsigned nEventID, int nResult, const OMLParam& param);

// ---- The reply path's common part.

// QVProto_LogSvrReplyErr with the header's cipher blanked in the dump; a body
// whose header cannot be read is not dumped.
void QVProto_HKCC_LogSvrReplyErr(unsigned nCmd, int nCode, const char* pData, int nLen,
                                 const char* pszFile, int nLine);

// What the reply path found out about one reply.
struct QVProto_HKCC_ReplyState {
    std::uint64_t nReqKey = 0;
    bool bRKMatch = false;
    bool bRet = false;
    int nResult = 0;
    int nSvrRet = 0;
    std::int64_t nErrDescID = 0;
    std::uint64_t nHeaderAccID = 0;
    unsigned nSerialNo = 0;
};

// Parses the reply and handles the header and the server result (Ret, result
// -1/-2001, error text). Returns true when the caller is to convert the data
// (SvrRet 0). The message must be a reply with header (1), result (2) and
// error text (3); pHeader, nResult and pErrText point into it.
template <typename Rsp>
bool QVProto_HKCC_ReadReply(Rsp& rsp, const char* pData, int nLen, std::uint64_t nAccID,
                            QVProto_HKCC_ReplyState& st, const char* pszErrText = nullptr);

// The summary line: "<text> RKMatch= Ret= ProtoRet= SvrRet= UID=0 AID= SNO=
// [ErrDesc=...] nReqKey=<key>" followed by what the caller appends, ended by
// the caller with OMLog_End.
IOMLog& QVProto_HKCC_LogReply(int nLevel, const char* pszText, const QVProto_HKCC_ReplyState& st);

// ---- Implementation of the template.

template <typename Rsp>
bool QVProto_HKCC_ReadReply(Rsp& rsp, const char* pData, int nLen, std::uint64_t nAccID,
                            QVProto_HKCC_ReplyState& st, const char*) {
    if (!QVProto_ParseFromArray(rsp, pData, nLen) || !rsp.has_result_code()) return false;
    if (rsp.has_header()) {
        st.nHeaderAccID = rsp.header().account_id();
        if (st.nHeaderAccID != nAccID) OM_WARN();
    } else {
        OM_WARN();
    }
    st.nSvrRet = rsp.result_code();
    if (st.nSvrRet != 0) {
        if (rsp.has_err_msg() && !rsp.err_msg().empty()) {
            st.nErrDescID = IQVData_ErrDesc::AddErrDesc(rsp.err_msg().c_str());
            st.bRet = true;
            st.nResult = QV_ProtoRet_Failed;
        } else {
            st.nResult = QV_ProtoRet_SvrRefuse;
        }
        return false;
    }
    return true;
}
