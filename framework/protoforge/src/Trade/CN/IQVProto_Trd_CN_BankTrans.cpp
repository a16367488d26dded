#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_BankTrans.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_CN_BankTrans.h>
#include <json/value.h>

#include <list>
#include <map>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Codes_PingAn.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr unsigned kCmdTrans = 2644;
constexpr unsigned kCmdHistory = 2645;
constexpr unsigned kCmdBankAcc = 2646;
constexpr unsigned kCmdIn = 2647;
constexpr unsigned kCmdOut = 2648;
constexpr unsigned kEventTrans = 33449;
constexpr unsigned kEventHistory = 33447;
constexpr unsigned kEventBankAcc = 33445;

std::string ToUTF8(const char16_t* psz) {
    if (!psz || !psz[0]) return {};
    std::string out(std::char_traits<char16_t>::length(psz) * 4 + 1, '\0');
    const int n = OM::UnicodeToUTF8(psz, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return out;
}

void ToWide(const std::string& text, WCHAR* pOut, int nCapacity) {
    std::u16string wide(text.size() + 1, u'\0');
    OM::UTF8ToTChar(text.c_str(), wide.data(), static_cast<int>(wide.size()));
    OM::StrCopy(pOut, wide.c_str(), nCapacity);
}

std::int64_t TimeOf(std::int64_t d, std::int64_t t) {
    if (d <= 0 || t < 0) return 0;
    OM::OMTime tm{};
    tm.year = static_cast<std::int32_t>(d / 10000);
    tm.month = static_cast<std::int32_t>(d % 10000 / 100 - 1);
    tm.day = static_cast<std::int32_t>(d % 100 - 1);
    tm.hour = static_cast<std::int32_t>(t / 10000);
    tm.minute = static_cast<std::int32_t>(t % 10000 / 100);
    tm.second = static_cast<std::int32_t>(t % 100);
    return OM::OMTimeToTimeStamp(tm, 8);
}

bool ReadTrans_Velnor(QVJsonReader& item, Qdt_Trd_CN_BankTransAction& rec) {
    rec.currency = CNTrd_Velnor_ReadCcy(item, true);
    std::int32_t n = 0;
    if (item.GetInt32("BankTranId", n)) rec.direction = CNTrd_Velnor_BankTranIdFromSvr(n);
    if (item.GetInt32("Status", n)) rec.status = CNTrd_Velnor_BankTransStatusFromSvr(n);
    std::int64_t sno = 0, amount = 0, date = 0, time = 0;
    if (item.GetInt64("SNo", sno)) OM::StrCopy(rec.serialNo, std::to_string(sno).c_str(), 32);
    rec.transId = OM::HashStrToUInt64(rec.serialNo);
    item.GetInt64("FundEffect", amount);
    item.GetInt64("OperDate", date);
    item.GetInt64("OperTime", time);
    ToWide(item.GetStringOpt("Remark"), rec.remark, 128);
    std::string msg;
    item.GetString("ErrorMsg", msg);
    ToWide(msg, rec.errorMsg, 128);
    rec.time = TimeOf(date, time);
    rec.amount = amount * 100;
    return item.IsValid();
}

bool ReadTrans_PingAn(QVJsonReader& item, Qdt_Trd_CN_BankTransAction& rec) {
    std::string ccy, flow, code, serial, date, time, remark, msg;
    item.GetString("CURRENCY", ccy);
    item.GetString("CPTL_FLOW", flow);
    item.GetString("EXT_MSG_CODE", code);
    item.GetString("SERIAL_NO", serial);
    const double amount = CNTrd_PingAn_ReadDecimalText(item, "CPTL_AMT");
    item.GetString("TRD_DATE", date);
    item.GetString("EXT_PROCESS_TIME", time);
    item.GetString("REMARK", remark);
    item.GetString("EXT_MSG_TEXT", msg);
    rec.currency = CNTrd_PingAn_CurrencyFromSvr(ccy);
    rec.direction = CNTrd_PingAn_CptlFlowFromSvr(flow);
    rec.status = CNTrd_PingAn_TransStatusFromSvr(code);
    OM::StrCopy(rec.serialNo, serial.substr(0, 31).c_str(), 32);
    rec.transId = OM::HashStrToUInt64(rec.serialNo);
    std::int64_t d = 0, t = 0;
    if (OM::StrToInt64(date.c_str(), &d) && OM::StrToInt64(time.substr(0, 6).c_str(), &t) && d > 0 && t > 0)
        rec.time = TimeOf(d, t);
    rec.amount = static_cast<std::int64_t>(amount * 1000.0 + (amount >= 0 ? 1e-7 : -1e-7)) * 100;
    ToWide(remark, rec.remark, 128);
    ToWide(msg, rec.errorMsg, 128);
    return item.IsValid();
}

bool ReadBankAcc_Velnor(QVJsonReader& item, Qdt_Trd_CN_BankTransAcc& rec) {
    rec.currency = CNTrd_Velnor_ReadCcy(item, true);
    std::string code, name, id;
    item.GetString("BankCode", code);
    item.GetString("BankName", name);
    item.GetString("BankId", id);
    ToWide(code, rec.bankCode, 32);
    ToWide(name, rec.bankName, 64);
    ToWide(id, rec.bankAccId, 64);
    return item.IsValid();
}

bool ReadBankAcc_PingAn(QVJsonReader& item, Qdt_Trd_CN_BankTransAcc& rec) {
    std::string ccy, inst, acc;
    item.GetString("CURRENCY", ccy);
    item.GetString("EXT_INST", inst);
    item.GetString("EXT_ACC", acc);
    rec.currency = CNTrd_PingAn_CurrencyFromSvr(ccy);
    std::int32_t nCode = 0;
    if (!OM::StrToInt32(inst.c_str(), &nCode)) nCode = 0;
    ToWide(inst, rec.bankCode, 32);
    ToWide(CNTrd_PingAn_BankName(std::to_string(nCode)), rec.bankName, 64);
    ToWide(acc, rec.bankAccId, 64);
    return item.IsValid();
}

template <typename Rec>
bool ReadList(const Json::Value& list, bool (*lpRead)(QVJsonReader&, Rec&), bool (*lpKeep)(const Rec&),
              std::list<Rec>& out) {
    if (!list.isArray()) {
        OM_WARN();
        return false;
    }
    for (const Json::Value& element : list) {
        Rec rec{};
        QVJsonReader item(element);
        if (!lpRead(item, rec)) {
            OM_WARN();
            return false;
        }
        if (lpKeep(rec)) out.push_back(rec);
    }
    return true;
}

bool KeepTrans(const Qdt_Trd_CN_BankTransAction& rec) { return rec.direction != 3; }
bool KeepBankAcc(const Qdt_Trd_CN_BankTransAcc& rec) { return rec.currency == 1; }

}  // namespace

class QVProto_Trd_CN_BankTrans {
public:
    explicit QVProto_Trd_CN_BankTrans(std::uint64_t nAccID) : m_nAccID(nAccID) {}

    std::uint64_t DoTrans(std::int32_t enSide, const char16_t* pszBankCode, const char16_t* pszBankAcc,
                          const char16_t* pszPwd, std::int64_t nAmount) {
        if ((enSide != 1 && enSide != 2) || !pszBankCode || !pszBankCode[0] || !pszBankAcc || !pszBankAcc[0] ||
            nAmount <= 0 || (enSide == 2 && (!pszPwd || !pszPwd[0]))) {
            OM_WARN();
            return 0;
        }
        OMCriticalSectionAutoEL guard(&m_lock);
        std::string pwd = ToUTF8(pszPwd);
        Qdt_AppInfo app{};
        if (!IQVData_AppInfo::GetAppInfo(&app)) OM_WARN();
        std::uint64_t nKey = 0;
        const char* pszLabel = "";
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: {
                QVJsonWriter req;
                CNTrd_Velnor_AddHeader(m_nAccID, req);
                req.SetString("DeviceId", std::string(app.szDeviceID, strnlen(app.szDeviceID, sizeof(app.szDeviceID))));
                req.SetInt("Type", CNTrd_Velnor_TransDirToSvr(enSide));
                req.SetString("BankCode", ToUTF8(pszBankCode));
                req.SetString("BankId", ToUTF8(pszBankAcc));
                if (!pwd.empty()) req.SetString("FundPwd", pwd);
                req.SetDouble("Tranamt", static_cast<double>(nAmount / 100) / 1000.0);
                // CNTrd_Velnor_Send refuses 2644 on a connection without its cipher.
                nKey = CNTrd_Velnor_Send(kCmdTrans, m_nAccID, req);
                pszLabel = "CN_BankTrans_DoTrans_Velnor";
                break;
            }
            case CNTrd_Channel::PingAn: {
                QVJsonWriter body;
                CNTrd_PingAn_AddTerminalMembers(body);
                body.SetString("CURRENCY", "0");
                body.SetString("INITIATOR", "I");
                body.SetString("EXT_INST", ToUTF8(pszBankCode));
                body.SetString("EXT_ACC", ToUTF8(pszBankAcc));
                if (!pwd.empty()) body.SetString(enSide == 1 ? "EXT_ACC_PWD" : "AUTH_INFO", pwd);
                body.SetString("CPTL_AMT", CNTrd_PingAn_PriceText(nAmount / 100));
                nKey = CNTrd_PingAn_Send(enSide == 1 ? kCmdIn : kCmdOut, body, m_nAccID, true);
                pszLabel = "CN_BankTrans_DoTrans_PingAn";
                break;
            }
            case CNTrd_Channel::None: break;
        }
        OM::SecureWipe(pwd);
        if (nKey == 0) {
            OM_WARN();
            return 0;
        }
        m_mapPending.emplace(nKey, enSide);
        CNTrd_LogRequest(pszLabel, true, m_nAccID, nKey,
                         " TransSide=" + std::to_string(enSide) + " TransAmt=" + std::to_string(nAmount / 100));
        return nKey;
    }

    std::uint64_t QueryTransActionList() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nHistoryKey = 0;
        std::uint64_t nKey = 0;
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: {
                QVJsonWriter req;
                CNTrd_Velnor_AddHeader(m_nAccID, req);
                nKey = CNTrd_Velnor_Send(kCmdHistory, m_nAccID, req);
                CNTrd_LogRequest("CN_BankTrans_GetTransActionList_Velnor", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::PingAn: {
                const std::string today = CNTrd_PingAn_DateText(OM::GetSvrTimeStamp());
                QVJsonWriter body;
                body.SetString("BGN_DATE", today);
                body.SetString("END_DATE", today);
                nKey = CNTrd_PingAn_Send(kCmdHistory, body, m_nAccID, true);
                CNTrd_LogRequest("CN_BankTrans_GetTransActionList_PingAn", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) OM_WARN();
        m_nHistoryKey = nKey;
        return nKey;
    }

    std::uint64_t QueryBankAccList() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nBankAccKey = 0;
        std::uint64_t nKey = 0;
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: {
                QVJsonWriter req;
                CNTrd_Velnor_AddHeader(m_nAccID, req);
                nKey = CNTrd_Velnor_Send(kCmdBankAcc, m_nAccID, req);
                CNTrd_LogRequest("CN_BankTrans_GetBankAccList_Velnor", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::PingAn: {
                QVJsonWriter body;
                body.SetString("CURRENCY", "0");
                body.SetString("BIZ_OPEN_FLAG", "1");
                nKey = CNTrd_PingAn_Send(kCmdBankAcc, body, m_nAccID, true);
                CNTrd_LogRequest("CN_BankTrans_GetBankAccList_PingAn", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) OM_WARN();
        m_nBankAccKey = nKey;
        return nKey;
    }

    void OnReply_Trans(unsigned nCmd, std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                       int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = CNTrd_GetChannel(m_nAccID);
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        if (channel == CNTrd_Channel::None || bOwn != (nCmd == kCmdTrans)) {
            OM_WARN();
            return;
        }
        CNTrd_ReplyInfo info = Begin(nCmd, bOwn ? "CN_BankTrans_DoTrans_Velnor" : "CN_BankTrans_DoTrans_PingAn", nKey,
                                     nSerialNo, enRet);
        const auto it = m_mapPending.find(nKey);
        info.bRKMatch = nKey != 0 && it != m_mapPending.end();
        if (!info.bRKMatch) {
            OM_WARN();
            return CNTrd_LogReply(info);
        }
        const std::int32_t enSide = it->second;
        m_mapPending.erase(it);
        QVJsonReader reader;
        std::string retMsg;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                std::int64_t sno = 0;
                std::int32_t sysErr = 0;
                reader.GetInt64("SNo", sno);
                reader.GetInt32("SysErrId", sysErr);
                retMsg = reader.GetStringOpt("ErrMsg");
                if (!reader.IsValid()) info.nProtoRet = QV_ProtoRet_DataErr;
                else if (!retMsg.empty()) info.nErrDescID = IQVData_ErrDesc::AddErrDesc(retMsg.c_str());
            }
        } else if (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, false) == CNTrd_PingAn_Next::ReadBody) {
            retMsg = reader.GetStringOpt("resMsg");
            if (!retMsg.empty()) info.nErrDescID = IQVData_ErrDesc::AddErrDesc(retMsg.c_str());
            QVJsonReader body;
            if (!CNTrd_PingAn_ReadResBody(reader, body)) info.nProtoRet = QV_ProtoRet_DataErr;
        }
        info.strExtra = "TransSide=" + std::to_string(enSide) + " RetMsg=" + retMsg;
        CNTrd_FinishReply(info, kEventTrans, pData, nLen, enSide, static_cast<std::int64_t>(nKey & 0xFFFFFFFFu));
    }

    void OnReply_History(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        std::list<Qdt_Trd_CN_BankTransAction> list;
        if (OnReply_List(kCmdHistory, "CN_BankTrans_GetTransActionList", m_nHistoryKey, kEventHistory, nKey, nSerialNo,
                         enRet, pData, nLen, &ReadTrans_Velnor, &ReadTrans_PingAn, &KeepTrans, list))
            IQVData_Trd_CN_BankTrans::SetTransActionList(m_nAccID, list);
    }

    void OnReply_BankAcc(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        std::list<Qdt_Trd_CN_BankTransAcc> list;
        if (OnReply_List(kCmdBankAcc, "CN_BankTrans_GetBankAccList", m_nBankAccKey, kEventBankAcc, nKey, nSerialNo,
                         enRet, pData, nLen, &ReadBankAcc_Velnor, &ReadBankAcc_PingAn, &KeepBankAcc, list))
            IQVData_Trd_CN_BankTrans::SetBankAccList(m_nAccID, list);
    }

private:
    CNTrd_ReplyInfo Begin(unsigned nCmd, const char* pszLabel, std::uint64_t nKey, unsigned nSerialNo,
                          QV_ProtoRet enRet) const {
        CNTrd_ReplyInfo info;
        info.nCmd = nCmd;
        info.pszLabel = pszLabel;
        info.nReqKey = nKey;
        info.nAccID = m_nAccID;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        return info;
    }

    // Reads a list reply into out; true when it is to be stored. The event
    // is raised here (before the caller stores, which is synchronous anyway).
    template <typename Rec>
    bool OnReply_List(unsigned nCmd, const char* pszBase, std::uint64_t& nListKey, unsigned nEvent, std::uint64_t nKey,
                      unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen,
                      bool (*lpOwn)(QVJsonReader&, Rec&), bool (*lpPartner)(QVJsonReader&, Rec&),
                      bool (*lpKeep)(const Rec&), std::list<Rec>& out) {
        const CNTrd_Channel channel = CNTrd_GetChannel(m_nAccID);
        if (channel == CNTrd_Channel::None) return false;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        const std::string label = std::string(pszBase) + (bOwn ? "_Velnor" : "_PingAn");
        CNTrd_ReplyInfo info = Begin(nCmd, label.c_str(), nKey, nSerialNo, enRet);
        info.bRKMatch = nKey != 0 && nKey == nListKey;
        if (!info.bRKMatch) {
            CNTrd_LogReply(info);
            return false;
        }
        nListKey = 0;
        bool bStore = false;
        QVJsonReader reader;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                Json::Value list;
                bStore = CNTrd_GetJsonArray(reader, "List", list, 0) && ReadList(list, lpOwn, lpKeep, out);
                if (!bStore) info.nProtoRet = QV_ProtoRet_DataErr;
            }
        } else {
            switch (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, true)) {
                case CNTrd_PingAn_Next::ReadBody: {
                    QVJsonReader body;
                    bStore = CNTrd_PingAn_ReadResBody(reader, body) && ReadList(body.Value(), lpPartner, lpKeep, out);
                    if (!bStore) info.nProtoRet = QV_ProtoRet_DataErr;
                    break;
                }
                case CNTrd_PingAn_Next::EmptyList: bStore = true; break;
                case CNTrd_PingAn_Next::Done: break;
            }
        }
        if (!bStore) out.clear();
        info.strExtra = "Count=" + std::to_string(out.size());
        CNTrd_FinishReply(info, nEvent, pData, nLen);
        return bStore;
    }

    const std::uint64_t m_nAccID;
    OMCriticalSection m_lock;
    // All under m_lock.
    std::uint64_t m_nHistoryKey = 0;
    std::uint64_t m_nBankAccKey = 0;
    std::map<std::uint64_t, std::int32_t> m_mapPending;  // key -> side
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_BankTrans, QVProto_Trd_CN_BankTrans)

void IQVProto_Trd_CN_BankTrans::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdBankAcc, &IQVProto_Trd_CN_BankTrans::OnReply_QueryBankAccList);
    IProtoforge::RegisterCallBack_OnReply(kCmdHistory, &IQVProto_Trd_CN_BankTrans::OnReply_QueryTransActionList);
    IProtoforge::RegisterCallBack_OnReply(kCmdTrans, &IQVProto_Trd_CN_BankTrans::OnReply_DoTrans);
    IProtoforge::RegisterCallBack_OnReply(kCmdIn, &IQVProto_Trd_CN_BankTrans::OnReply_DoTrans_BankToSecu);
    IProtoforge::RegisterCallBack_OnReply(kCmdOut, &IQVProto_Trd_CN_BankTrans::OnReply_DoTrans_SecuToBank);
}

std::uint64_t IQVProto_Trd_CN_BankTrans::DoTrans(std::uint64_t nAccID, std::int32_t enSide, const char16_t* pszBankCode,
                                                 const char16_t* pszBankAcc, const char16_t* pszPwd,
                                                 std::int64_t nAmount) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->DoTrans(enSide, pszBankCode, pszBankAcc, pszPwd, nAmount);
}

std::uint64_t IQVProto_Trd_CN_BankTrans::QueryTransActionList(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryTransActionList();
}

std::uint64_t IQVProto_Trd_CN_BankTrans::QueryBankAccList(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryBankAccList();
}

void IQVProto_Trd_CN_BankTrans::OnReply_DoTrans(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Trans, kCmdTrans);
}

void IQVProto_Trd_CN_BankTrans::OnReply_DoTrans_BankToSecu(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                           const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Trans, kCmdIn);
}

void IQVProto_Trd_CN_BankTrans::OnReply_DoTrans_SecuToBank(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                           const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Trans, kCmdOut);
}

void IQVProto_Trd_CN_BankTrans::OnReply_QueryTransActionList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                             const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_History);
}

void IQVProto_Trd_CN_BankTrans::OnReply_QueryBankAccList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                         const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_BankAcc);
}
