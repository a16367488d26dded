#include "QVProto_Trd_CN_Codes_PingAn.h"

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "QVProto_Trd_CN_Comm.h"

namespace {

// Texts are kept as the hexadecimal of their UTF-8 bytes, as the partner's
// tables give them.
std::string FromHex(const char* pszHex) {
    const int n = static_cast<int>(std::strlen(pszHex));
    std::string out(static_cast<std::size_t>(n / 2), '\0');
    const int m = OM::HexStrToBin(pszHex, n, out.data(), n / 2);
    out.resize(static_cast<std::size_t>(m > 0 ? m : 0));
    return out;
}

std::string ReadText(QVJsonReader& item, const char* pszName) {
    std::string text;
    item.GetString(pszName, text);
    return text;
}

}  // namespace

QV_MktType_CN CNTrd_PingAn_MarketFromSvr(const std::string& strCode) {
    static const std::map<std::string, QV_MktType_CN> kCodes = {
        {"00", 1}, {"10", 2}, {"01", 3}, {"11", 4}, {"02", 10}, {"13", 21}};
    const auto it = kCodes.find(strCode);
    return it == kCodes.end() ? 0 : it->second;
}

std::string CNTrd_PingAn_MarketToSvr(QV_MktType_CN enMkt) {
    switch (enMkt) {
        case 1: return "00";
        case 2: return "10";
        case 3: return "01";
        case 4: return "11";
        default: OM_WARN(); return {};
    }
}

QV_MktType_CN CNTrd_PingAn_ReadMarket(QVJsonReader& item) {
    std::string code;
    if (!item.GetString("MARKET", code)) return 0;
    return CNTrd_PingAn_MarketFromSvr(code);
}

std::string CNTrd_PingAn_SideToSvr(std::int32_t nSide) {
    if (nSide == 1) return "0B";
    if (nSide == 2) return "0S";
    OM_WARN();
    return {};
}

CNTrd_PingAn_TradeID CNTrd_PingAn_TradeIDFromSvr(const std::string& strCode) {
    CNTrd_PingAn_TradeID out;
    if (strCode == "0B") {
        out.nSide = 1;
    } else if (strCode == "0S") {
        out.nSide = 2;
    } else if (strCode == "7B") {
        out.strTypeText = FromHex("E696B0E882A1E794B3E8B4AD");
    } else if (strCode == "7D") {
        out.strTypeText = FromHex("E696B0E882A1E9858DE594AE");
    } else {
        out.strTypeText = FromHex("E585B6E4BB96");
    }
    return out;
}

bool CNTrd_PingAn_ReadPlainOrderFlag(QVJsonReader& item, bool bHaveTypeText) {
    const std::string type = item.GetStringOpt("ORDER_TYPE");
    return !bHaveTypeText && (type.empty() || type == "00");
}

std::int32_t CNTrd_PingAn_OrderStatus(const std::string& strValid, const std::string& strDcl,
                                      const std::string& strWithdrawn,
                                      const std::string& strCanWithdraw, std::int64_t nMatchedQty,
                                      std::int64_t nQty) {
    if (strValid != "1") return 9;
    if (strDcl == "0") return 0;
    if (strDcl != "1") {
        OM_WARN();
        return -1;
    }
    const bool bCan = strCanWithdraw == "1";
    // "All matched" needs something matched: 0 of 0 is still unmatched.
    const bool bNone = nMatchedQty == 0;
    const bool bAll = !bNone && nMatchedQty == nQty;
    if (strWithdrawn == "0") return bNone ? 2 : (bAll ? 8 : 7);
    if (strWithdrawn == "1") {
        if (bNone) return bCan ? 3 : 6;
        if (bAll) return 8;
        return bCan ? 4 : 5;
    }
    OM_WARN();
    return -1;
}

std::int32_t CNTrd_PingAn_ReadOrderStatus(QVJsonReader& item) {
    const std::string valid = ReadText(item, "VALID_FLAG");
    const std::string dcl = ReadText(item, "DCL_FLAG");
    const std::string withdrawn = ReadText(item, "IS_WITHDRAWN");
    const std::string can = ReadText(item, "CAN_WITHDRAW");
    const std::int64_t nMatched = CNTrd_PingAn_ReadIntText(item, "MATCHED_QTY");
    const std::int64_t nQty = CNTrd_PingAn_ReadIntText(item, "QTY");
    if (!item.IsValid()) return -1;
    return CNTrd_PingAn_OrderStatus(valid, dcl, withdrawn, can, nMatched, nQty);
}

std::int64_t CNTrd_PingAn_ReadIntText(QVJsonReader& item, const char* pszName) {
    std::string text;
    std::int64_t n = 0;
    if (!item.GetString(pszName, text)) return 0;
    if (text.empty() || !OM::StrToInt64(text.c_str(), &n)) {
        item.Invalidate();
        return 0;
    }
    return n;
}

double CNTrd_PingAn_ReadDecimalText(QVJsonReader& item, const char* pszName) {
    std::string text;
    double d = 0;
    if (!item.GetString(pszName, text)) return 0;
    if (text.empty() || !OM::StrToDouble(text.c_str(), &d) || !std::isfinite(d)) {
        item.Invalidate();
        return 0;
    }
    return d;
}

std::int64_t CNTrd_PingAn_ReadPrice(QVJsonReader& item) {
    const double d = CNTrd_PingAn_ReadDecimalText(item, "PRICE");
    const double t = std::trunc(d * 1000.0 + (d >= 0 ? 1e-7 : -1e-7));
    if (!(std::fabs(t) < 9.2e18)) {
        item.Invalidate();
        return 0;
    }
    return static_cast<std::int64_t>(t);
}

std::string CNTrd_PingAn_PriceText(std::int64_t nThousandths) {
    const double x = static_cast<double>(nThousandths) / 1000.0 + (nThousandths < 0 ? -0.0005 : 0.0005);
    char buf[64] = {};
    std::snprintf(buf, sizeof(buf), "%.6f", x);
    std::string text = buf;
    const auto dot = text.find('.');
    if (dot == std::string::npos) {
        OM_WARN();
        return text;
    }
    text.resize(std::min(text.size(), dot + 4));
    return text;
}

std::string CNTrd_PingAn_QtyText(std::int64_t nQty) {
    return std::to_string(nQty);
}

std::string CNTrd_PingAn_DateText(std::int64_t nTimeStamp) {
    OM::OMTime t{};
    OM::TimeStampToOMTime(nTimeStamp, &t, 8);
    char buf[48] = {};
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", t.year, t.month + 1, t.day + 1);
    return buf;
}

double CNTrd_PingAn_ReadOrderTime(QVJsonReader& item) {
    const std::string text = ReadText(item, "ORDER_DATE").substr(0, 19);
    const std::int64_t n = text.empty() ? 0 : OM::FullTimeStrToTimeStamp(text.c_str(), 8);
    if (n == 0) {
        item.Invalidate();
        return 0;
    }
    return static_cast<double>(n);
}

double CNTrd_PingAn_ReadDealTime(QVJsonReader& item) {
    const std::string date = ReadText(item, "ORDER_DATE");
    const std::string time = ReadText(item, "MATCHED_TIME");
    if (date.empty() || time.empty()) {
        item.Invalidate();
        return 0;
    }
    const std::string text = date.substr(0, 11) + time;
    const std::int64_t n = OM::FullTimeStrToTimeStamp(text.c_str(), 8);
    if (n == 0) {
        item.Invalidate();
        return 0;
    }
    return static_cast<double>(n);
}

namespace {

std::uint64_t ReadID(QVJsonReader& item, const char* pszName, char* pText, int nCapacity) {
    std::string id;
    if (!item.GetString(pszName, id)) return 0;
    std::uint64_t nHash = 0;
    return CNTrd_HashOrderID(pText, id.c_str(), std::min(nCapacity, 32), &nHash);
}

}  // namespace

std::uint64_t CNTrd_PingAn_ReadOrderID(QVJsonReader& item, char* pText, int nCapacity) {
    return ReadID(item, "ORDER_ID", pText, nCapacity);
}

std::uint64_t CNTrd_PingAn_ReadMatchedSN(QVJsonReader& item, char* pText, int nCapacity) {
    return ReadID(item, "MATCHED_SN", pText, nCapacity);
}

bool CNTrd_PingAn_GetOrderItemByRealOrderIDHash(Qdt_Trd_Order* pOut, std::uint64_t nAccID,
                                                std::uint64_t nOrderIDHash) {
    if (!pOut) {
        OM_WARN();
        return false;
    }
    *pOut = Qdt_Trd_Order{};
    const bool bHave = IQVData_Trd_Order::GetOrder(nAccID, nOrderIDHash, pOut);
    pOut->orderIdText[sizeof(pOut->orderIdText) - 1] = 0;
    char localBuf[OM::kNumberTextBufLen] = {};
    const char* local = OM::UInt64ToStr_Fast(pOut->localId, localBuf);
    if (bHave && pOut->orderIdText[0] && std::strcmp(pOut->orderIdText, local) != 0) return true;
    IOMLog& log = QVBase_LogBegin(1, 4, "Trade", nullptr, 0);
    log << "Call_CNTrd_PingAn_GetOrderItemByRealOrderIDHash AccID=" << nAccID
        << " OrderIDHash=" << nOrderIDHash;
    if (bHave)
        log << " OrderID=" << pOut->orderIdText << " LocalID=" << pOut->localId
            << " OrderIDLen=" << static_cast<int>(std::strlen(pOut->orderIdText))
            << " OrderStatus=" << pOut->enStatus;
    log << OMLog_End;
    OM_WARN();
    return false;
}

void CNTrd_PingAn_AddTerminalMembers(QVJsonWriter& body) {
    Qdt_AppInfo app{};
    if (!IQVData_AppInfo::GetAppInfo(&app)) OM_WARN();
    body.SetString("MAC_ADDR", std::string(app.szMac2, strnlen(app.szMac2, sizeof(app.szMac2))));
    body.SetString("HD_ID", std::string(app.szDeviceID, strnlen(app.szDeviceID, sizeof(app.szDeviceID))));
    body.SetString("TRD_TERMCODE", std::string(app.szSystem2, strnlen(app.szSystem2, sizeof(app.szSystem2))));
}

std::int32_t CNTrd_PingAn_TransStatusFromSvr(const std::string& strCode) {
    if (strCode == "0") return 2;
    if (strCode == "99") return 4;
    return 3;
}

std::int32_t CNTrd_PingAn_CptlFlowFromSvr(const std::string& strCode) {
    if (strCode == "1") return 1;
    if (strCode == "2") return 2;
    if (strCode == "0") return 3;
    return 0;
}

std::int32_t CNTrd_PingAn_CurrencyFromSvr(const std::string& strCode) {
    if (strCode == "0") return 1;
    if (strCode == "1") return 2;
    if (strCode == "2") return 3;
    return 0;
}

std::string CNTrd_PingAn_BankName(const std::string& strCode) {
    static const std::map<std::string, const char*> kBanks = {
        {"5000", "E5BBBAE8AEBEE993B6E8A18CE5AD98E7AEA1"},
        {"5100", "E5869CE4B89AE993B6E8A18CE5AD98E7AEA1"},
        {"5200", "E5B7A5E59586E993B6E8A18CE5AD98E7AEA1"},
        {"5300", "E4B8ADE59BBDE993B6E8A18CE5AD98E7AEA1"},
        {"5400", "E4BAA4E9809AE993B6E8A18CE5AD98E7AEA1"},
        {"5500", "E68B9BE59586E993B6E8A18CE5AD98E7AEA1"},
        {"5600", "E4B8ADE4BFA1E993B6E8A18CE5AD98E7AEA1"},
        {"5700", "E585B4E4B89AE993B6E8A18CE5AD98E7AEA1"},
        {"5800", "E58589E5A4A7E993B6E8A18CE5AD98E7AEA1"},
        {"5900", "E58D8EE5A48FE993B6E8A18CE5AD98E7AEA1"},
        {"6000", "E6B091E7949FE993B6E8A18CE5AD98E7AEA1"},
        {"6100", "E5B9B3E5AE89E993B6E8A18CE5AD98E7AEA1"},
        {"6200", "E5B9BFE58F91E993B6E8A18CE5AD98E7AEA1"},
        {"6300", "E6B5A6E58F91E993B6E8A18CE5AD98E7AEA1"},
        {"6400", "E5B9B3E5AE89E993B6E8A18CEFBC88E58E9FEFBC89"},
        {"7100", "E4B88AE6B5B7E993B6E8A18CE5AD98E7AEA1"},
        {"7200", "E58C97E4BAACE993B6E8A18CE5AD98E7AEA1"},
        {"7300", "E58D97E4BAACE993B6E8A18CE5AD98E7AEA1"},
        {"7400", "E5A4A9E6B4A5E993B6E8A18CE5AD98E7AEA1"},
        {"7500", "E6B19FE88B8FE993B6E8A18CE5AD98E7AEA1"},
        {"7600", "E5AE81E6B3A2E993B6E8A18CE5AD98E7AEA1"},
        {"7700", "E982AEE582A8E993B6E8A18CE5AD98E7AEA1"},
    };
    const auto it = kBanks.find(strCode);
    return it == kBanks.end() ? std::string() : FromHex(it->second);
}
