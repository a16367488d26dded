#include "QVProto_Trd_HKCC_Comm.h"

#include <cmath>
#include <cstring>

#include "../CN/QVProto_Trd_CN_MktType.h"
#include "user_asset_interface.pb.h"

std::uint64_t QVProto_SendTrd(unsigned nCmd, std::string& strBody) {
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    const bool bSent =
        IQVInter_TCPProto::Send(QV_TCPProtoCategory_Trade, nCmd, &nConnID, &nSerialNo,
                                strBody.data(), static_cast<int>(strBody.size()), nullptr, 0);
    OM::SecureWipe(strBody);
    if (!bSent) return 0;
    return QVProto_MakeReqKey(nConnID, nSerialNo);
}

std::uint64_t QVProto_SendTrdForAcc(unsigned nCmd, std::uint64_t nAccID, std::string& strBody) {
    const std::uint64_t nReqKey = QVProto_SendTrd(nCmd, strBody);
    if (nReqKey != 0) IProtoforge::AddReqKeyAccIDPair(nReqKey, nAccID);
    return nReqKey;
}

std::uint64_t QVProto_SendTrdMsgForAcc(unsigned nCmd, std::uint64_t nAccID,
                                       google::protobuf::MessageLite& msg,
                                       odr_sys_cmn::MsgHeader* pHeader) {
    std::string strBody;
    QVProto_SerializeToString(msg, strBody);
    QVProto_HKCC_WipeHeader(pHeader);
    return QVProto_SendTrdForAcc(nCmd, nAccID, strBody);
}

bool QVProto_IsReqKeyMatch(unsigned nConnID, unsigned nSerialNo, std::uint64_t nExpected) {
    if (nExpected == 0) {
        OM_WARN();
        return false;
    }
    return QVProto_MakeReqKey(nConnID, nSerialNo) == nExpected;
}

void QVProto_HKCC_FillHeader(odr_sys_cmn::MsgHeader& header, std::uint64_t nAccID) {
    header.set_req_id(IProtoforge::CreateReqID(nAccID));
    header.set_account_id(nAccID);
    char szCipher[IQVData_Trd_AccList::kCipherBufLen] = {};
    int nLen = IQVData_Trd_AccList::GetAccCipher(nAccID, szCipher);
    if (nLen < 0) nLen = 0;
    if (nLen > IQVData_Trd_AccList::kCipherBufLen) nLen = IQVData_Trd_AccList::kCipherBufLen;
    header.set_cipher(szCipher, static_cast<std::size_t>(nLen));
    OM::SecureWipe(szCipher, sizeof szCipher);
}

void QVProto_HKCC_WipeHeader(odr_sys_cmn::MsgHeader* pHeader) {
    if (!pHeader || !pHeader->has_cipher()) return;
    OM::SecureWipe(*pHeader->mutable_cipher());
    pHeader->clear_cipher();
}

std::uint64_t QVProto_HKCC_LogUID(std::uint64_t nAccID) {
    if (nAccID == 0 || nAccID == 1) return IQVData_LoginUser::GetUserID();
    return IQVData_Trd_AccList::GetAccUserID(nAccID);
}

std::u16string QVProto_GetErrDescStr(std::int64_t nErrDescID) {
    WCHAR szText[IQVData_ErrDesc::kTextCapacity] = {};
    IQVData_ErrDesc::GetErrDesc(nErrDescID, szText);
    szText[IQVData_ErrDesc::kTextCapacity - 1] = 0;
    return std::u16string(szText);
}

std::string QVProto_GetErrDescAnsi(std::int64_t nErrDescID) {
    const std::u16string strWide = QVProto_GetErrDescStr(nErrDescID);
    std::string strUtf8(strWide.size() * 3 + 1, '\0');
    OM::TCharToUTF8(strWide.c_str(), strUtf8.data(), static_cast<int>(strUtf8.size()));
    std::u16string strBack(strWide.size() + 1, u'\0');
    OM::UTF8ToTChar(strUtf8.c_str(), strBack.data(), static_cast<int>(strBack.size()));
    std::string strAnsi(strWide.size() * 4 + 1, '\0');
    OM::UnicodeToAnsi(strBack.c_str(), strAnsi.data(), static_cast<int>(strAnsi.size()));
    strAnsi.resize(std::strlen(strAnsi.c_str()));
    return strAnsi;
}

std::string QVProto_PriceText(std::int64_t nValue) {
    double dValue = static_cast<double>(nValue) / 100000.0;
    dValue += nValue < 0 ? -0.000005 : 0.000005;
    char szText[OM::kDoubleFastBufLen] = {};
    OM::DoubleToStr(dValue, szText);
    std::string strText(szText);
    const std::size_t nDot = strText.find('.');
    if (nDot == std::string::npos || nDot == 0) {
        OM_WARN();
        return strText;
    }
    if (strText.size() > nDot + 6) strText.resize(nDot + 6);
    return strText;
}

bool QVProto_HKCC_TextToDouble(const std::string& text, double* pOut) {
    double dValue = 0;
    if (!OM::StrToDouble(text.c_str(), &dValue)) return false;
    *pOut = dValue;
    return true;
}

bool QVProto_HKCC_TextToWhole(const std::string& text, std::int64_t* pOut) {
    double dValue = 0;
    if (!OM::StrToDouble(text.c_str(), &dValue) || !std::isfinite(dValue)) return false;
    *pOut = static_cast<std::int64_t>(dValue);
    return true;
}

bool QVProto_HKCC_TextToAmount(const std::string& text, std::int64_t* pOut) {
    double dValue = 0;
    if (!OM::StrToDouble(text.c_str(), &dValue) || !std::isfinite(dValue)) return false;
    dValue += dValue < 0 ? -0.00000005 : 0.00000005;
    *pOut = static_cast<std::int64_t>(dValue * 100000.0);
    return true;
}

void QVProto_HKCC_TextToDoubleOrText(const std::string& text, double* pOut, WCHAR (&szText)[16]) {
    if (QVProto_HKCC_TextToDouble(text, pOut)) return;
    // Cut to the member without a failed check: the text is shown as it fits.
    std::u16string strWide(text.size() + 1, u'\0');
    OM::UTF8ToTChar(text.c_str(), strWide.data(), static_cast<int>(strWide.size()));
    std::memset(szText, 0, sizeof szText);
    for (int i = 0; i < 15 && strWide[static_cast<std::size_t>(i)] != 0; ++i)
        szText[i] = strWide[static_cast<std::size_t>(i)];
}

void QVProto_HKCC_Utf8ToWide(const std::string& text, WCHAR* pOut, int nCapacity) {
    std::u16string strWide(text.size() + 1, u'\0');
    OM::UTF8ToTChar(text.c_str(), strWide.data(), static_cast<int>(strWide.size()));
    std::memset(pOut, 0, sizeof(WCHAR) * static_cast<std::size_t>(nCapacity));
    for (int i = 0; i < nCapacity - 1 && strWide[static_cast<std::size_t>(i)] != 0; ++i)
        pOut[i] = strWide[static_cast<std::size_t>(i)];
}

std::int32_t QVProto_HKCC_MarketFromWire(std::uint32_t nWire) {
    switch (nWire) {
        case 1: return 1;
        case 2: return 11;
        case 3: return 12;
        case 4: return 31;
        default: OM_WARN(); return 0;
    }
}

std::int32_t QVProto_HKCC_SecurityTypeFromWire(std::uint32_t nWire) {
    switch (nWire) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        default: OM_WARN(); return 0;
    }
}

std::int32_t QVProto_HKCC_SecurityTypeToWire(std::int32_t nType) {
    switch (nType) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 3;
        default: OM_WARN(); return -1;
    }
}

std::int32_t QVProto_HKCC_OrderTypeToWire(std::int32_t nType) {
    switch (nType) {
        case 1: return 1;
        case 2: return 3;
        case 5: return 2;
        case 6: return 4;
        case 7: return 5;
        case 8: return 7;
        case 11: return 6;
        default: OM_WARN(); return -1;
    }
}

std::int32_t QVProto_HKCC_OrderTypeFromWire(std::uint32_t nWire) {
    switch (nWire) {
        case 1: return 1;
        case 2: return 5;
        case 3: return 2;
        case 4: return 6;
        case 5: return 7;
        case 6: return 11;
        case 7: return 8;
        default: OM_WARN(); return 0;
    }
}

std::int32_t QVProto_HKCC_OrderStatusFromWire(std::uint32_t nWire) {
    switch (nWire) {
        case 1: return 1;
        case 2: return 10;
        case 3: return 7;
        case 4: return 8;
        case 5: return 6;
        case 6: return 9;
        case 7: return 5;
        case 101: return 15;
        case 102: return 13;
        case 103: return 14;
        case 104: return 12;
        default: OM_WARN(); return -1;
    }
}

std::int64_t QVProto_HKCC_QtyText(const std::string& text) {
    double d = 0;
    if (!OM::StrToDouble(text.c_str(), &d) || !std::isfinite(d)) return 0;
    return static_cast<std::int64_t>(d + 0.000005);
}

std::int32_t QVProto_HKCC_LotTypeToWire(std::int32_t nType) {
    if (nType == 1 || nType == 2) return nType;
    OM_WARN();
    return -1;
}

std::int32_t QVProto_HKCC_TradeSideFromWire(std::uint32_t nWire) {
    if (nWire >= 1 && nWire <= 4) return static_cast<std::int32_t>(nWire);
    OM_WARN();
    return 0;
}

std::int32_t QVProto_HKCC_CurrencyFromWire(std::uint32_t nWire) {
    switch (nWire) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        default: return 0;
    }
}

std::int32_t QVProto_HKCC_CNMktType(const WCHAR* pszCode) {
    if (!pszCode || OM::StrLen(pszCode) != 6) return 0;
    for (int i = 0; i < 6; ++i)
        if (pszCode[i] < u'0' || pszCode[i] > u'9') return 0;
    return QVProto_GetMktTypeByCode(pszCode);
}

std::int32_t QVProto_HKCC_BoolFromWire(std::int64_t nWire) {
    if (nWire == 0 || nWire == 1) return static_cast<std::int32_t>(nWire);
    OM_WARN();
    return -1;
}

void QVProto_HKCC_NotifyEvent(unsigned nEventID, int nResult, const OMLParam& param) {
    IProtoforge::NotifyEventideent(nEventID, static_cast<unsigned>(nResult), param, true);
}

void QVProto_HKCC_LogSvrReplyErr(unsigned nCmd, int nCode, const char* pData, int nLen,
                                 const char* pszFile, int nLine) {
    if (!QVProto_IsSvrReplyErr(nCode)) return;
    // Every order-system reply starts with the common header, which may carry
    // the account's cipher: it is blanked before the body is shown. A body
    // whose header cannot be read is not shown at all.
    user_asset_interface::CashInfoReq headerOnly;
    if (!QVProto_ParseFromArray(headerOnly, pData, nLen)) {
        QVProto_LogSvrReplyErr(nCmd, nCode, nullptr, nLen, pszFile, nLine);
        return;
    }
    QVProto_HKCC_WipeHeader(headerOnly.mutable_header());
    std::string strShown;
    QVProto_SerializeToString(headerOnly, strShown);
    QVProto_LogSvrReplyErr(nCmd, nCode, strShown.data(), static_cast<int>(strShown.size()),
                           pszFile, nLine);
}

IOMLog& QVProto_HKCC_LogReply(int nLevel, const char* pszText, const QVProto_HKCC_ReplyState& st) {
    IOMLog& log = QVBase_LogBegin(1, nLevel, "Trade", nullptr, 0);
    log << pszText << " RKMatch=" << st.bRKMatch << " Ret=" << st.bRet
        << " ProtoRet=" << st.nResult << " SvrRet=" << st.nSvrRet << " UID=" << 0
        << " AID=" << st.nHeaderAccID << " SNO=" << st.nSerialNo;
    if (st.nErrDescID != 0) log << " ErrDesc=" << QVProto_GetErrDescAnsi(st.nErrDescID);
    log << " " << "nReqKey=" << st.nReqKey;
    return log;
}
