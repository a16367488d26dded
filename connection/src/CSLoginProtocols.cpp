#include <Linkhouse/CSLoginProtocols.h>

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Crossway/QVInter_Proto.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_AppStatistics.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_LinkURL.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_SvrTime.h>
#include <Ledgerbank/IData_User.h>
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <platform/kernel.h>
#include <zlib.h>

#include <cstring>
#include <sstream>

#include "LinkLog.h"
#include "LinkText.h"
#include "QtaAuthComm.pb.h"
#include "VLCmdLogin.pb.h"

namespace {

// The redirect address must look like a host name or an address; anything
// else (an on-path party's text, a truncated reply) fails the login.
bool IsHostText(const std::string& s) {
    if (s.empty() || s.size() > 127) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return linkhouse::Narrow(linkhouse::Widen(utf8, CP_UTF8));
}

// The zipped error-text table of a 1001 success: inflated, checked by the
// store, then kept; any failure leaves the old table in place.
void SaveErrCodeData(const linkhouse::ErrCodeTable& table) {
    if (table.zipped.empty() || table.plainLength == 0) {
        LINKLOG(2, "NETWORK") << "ErrCode Not Need Update";
        return;
    }
    std::vector<char> plain(table.plainLength + 1);
    uLongf len = table.plainLength;
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &len, table.zipped.data(),
                   uLong(table.zipped.size())) != Z_OK)
        return;
    if (!IData_ErrCode::ReadFromBuf(plain.data(), int(len))) return;
    WCHAR path[VL_COMM_PATH_CAPACITY] = {};
    if (IComm_Path::GetCommFilePath(2, path))
        OMFileHelper::SaveDataToFile_CompressEncrypt_Default(path, plain.data(), int(len));
}

template <class Rec>
void ForwardToSwitchboard(unsigned conn, std::uint32_t session, std::uint16_t cmd,
                          qv_cs_error error, const char* body, std::uint32_t length) {
    QV_ProtoRet ret;
    switch (int(error)) {
    case 0: ret = QV_ProtoRet_SvrReply; break;
    case -2:
    case -5: ret = QV_ProtoRet_NetErr; break;
    case -4: ret = QV_ProtoRet_TimeOut; break;
    default: ret = QV_ProtoRet_OtherErr; break;
    }
    if (error != qv_cs_err_ok) {
        body = nullptr;
        length = 0;
    }
    IQVInter_TCPProto::OnRecvReply(cmd, conn, session, ret, body, int(length), 0);
}

}  // namespace

bool GetClientVersion(int* major, int* minor, int* build, int* product) {
    const auto text = ICommConfig::GetCommBlob("App", "Version");
    if (!text) return false;
    std::istringstream in(*text);
    int v[5] = {};
    for (int& x : v) {
        if (!(in >> x)) {
            x = 0;
            in.clear();
            std::string skip;
            in >> skip;
        }
    }
    if (major) *major = v[0];
    if (minor) *minor = v[1];
    if (build) *build = v[2];
    if (product) *product = v[3];
    return true;
}

// ------------------------------------------------------------ shared steps

CCSLongProtocol::CCSLongProtocol(const char* name, int connectType, std::uint16_t loginCmd,
                                 std::uint16_t keepAliveCmd, std::uint16_t renewalCmd,
                                 unsigned switchConn)
    : m_loginCmd(loginCmd), m_keepAliveCmd(keepAliveCmd), m_renewalCmd(renewalCmd),
      m_switchConn(switchConn) {
    SetName(name);
    m_eConnectType = connectType;
    m_mapCmdTimeOut[keepAliveCmd] = 16;
}

CCSLongProtocol::~CCSLongProtocol() { unbind(this); }

linkhouse::LoginInputs CCSLongProtocol::ReadInputs(int cmd) const {
    linkhouse::LoginInputs in;
    in.userId = IData_User::Login_GetUserID();
    char text[256] = {};
    IData_User::Login_GetLoginClientSigBase64(text);
    in.clientSig = linkhouse::DecodeBase64(text);
    std::memset(text, 0, sizeof text);
    IData_User::Login_GetLoginClientKeyBase64(text);
    in.clientKey = linkhouse::DecodeBase64(text);
    OM::SecureWipe(text, sizeof text);
    char mac[32] = {};
    GetBestMacAddr(mac);
    in.mac = mac;
    in.osVersion = std::int8_t(OM::GetWindowsVer());
    if (cmd == 1001) in.errCodeVersion = std::uint32_t(IData_ErrCode::GetLocalVersionNo());
    int build = 0;
    GetClientVersion(nullptr, nullptr, &build, nullptr);
    in.build = build;
    return in;
}

void CCSLongProtocol::OnConnect(int error, CVLWinTCPSocket* socket) {
    CBaseSenderProtocol::OnConnect(error, socket);
    if (error == 0) SendLogin();
}

void CCSLongProtocol::OnClose(int error, CVLWinTCPSocket* socket) {
    CBaseSenderProtocol::OnClose(error, socket);
    IQVInter_TCPProto::OnClose(m_switchConn);
    if (m_eConnectType != CS_CONN_QUOTE) {
        const int item = m_eConnectType == CS_CONN_LOGIN ? 0 : m_eConnectType == CS_CONN_TRADE ? 1 : 3;
        IData_AppStatistics::SetDisconnectItem(AppSts_Disconnect_ConnectNo(item),
                                               AppSts_Disconnect_Type(0), error);
    }
    if (m_eConnectType == CS_CONN_LOGIN) RaiseEvent(4234, 0);
}

void CCSLongProtocol::OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                    const char* body, std::uint32_t length, const char* header,
                                    CVLWinTCPSocket* socket) {
    // Renewal replies carry keys: they never leave this object.
    if (!IsSecretAnswer(cmd))
        ForwardToSwitchboard<int>(m_switchConn, session, cmd, error, body, length);
    CBaseSenderProtocol::OnRecvPackCmd(session, cmd, error, body, length, header, socket);
}

void CCSLongProtocol::OnPushPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                    const char* body, std::uint32_t length, const char* header,
                                    CVLWinTCPSocket* socket) {
    if (error == qv_cs_err_ok && !IsSecretAnswer(cmd))
        IQVInter_TCPProto::OnRecvPush(cmd, m_switchConn, body, int(length));
    CBaseSenderProtocol::OnPushPackCmd(session, cmd, error, body, length, header, socket);
}

void CCSLongProtocol::OnTimeToUpdateSessionKey() {
    if (!IsLogin()) return;
    Send(m_renewalCmd, nullptr, 0, nullptr, 0, this, Member(&CCSLongProtocol::OnUpdateSessionKey));
}

void CCSLongProtocol::OnUpdateSessionKey(std::uint32_t, std::uint16_t, qv_cs_error error,
                                         const char* body, std::uint32_t length,
                                         CallBackExtraParameter*) {
    std::uint8_t key[16] = {}, web[16] = {};
    if (error != qv_cs_err_ok || !body || length == 0) {
        LINKLOG(3, "NETWORK") << m_name << " OnUpdateSessionKey error = " << int(error);
        return;
    }
    if (linkhouse::ReadRenewal(m_renewalCmd, body, length, key, web)) SetSessionKey(key, 16);
    OM::SecureWipe(key, sizeof key);
    OM::SecureWipe(web, sizeof web);
}

void CCSLongProtocol::SendActivePackage() {
    if (!IsLogin()) return;
    const std::uint32_t session = Send(m_keepAliveCmd, nullptr, 0, nullptr, 0, this,
                                       Member(&CCSLongProtocol::OnKeepAlive));
    LINKLOG(2, "NETWORK") << m_name << "::SendActivePackage | Session = " << session;
}

void CCSLongProtocol::ArmTimers(std::uint32_t renewalSeconds, std::uint32_t keepAliveSeconds) {
    SetUpdateSessionKeyTimer(renewalSeconds * 900u);
    SetActiveProtocolTimer(unsigned(double(keepAliveSeconds) * 1000 * 0.9));
}

void CCSLongProtocol::ApplyKey(const std::string& key) {
    std::uint8_t k[16] = {};
    if (key.size() != 16) LINKLOG(3, "NETWORK") << m_name << " session key length " << unsigned(key.size());
    std::memcpy(k, key.data(), std::min<std::size_t>(key.size(), 16));
    SetSessionKey(k, 16);
    OM::SecureWipe(k, sizeof k);
}

void CCSLongProtocol::RaiseEvent(unsigned id, unsigned value) const {
    IMgr_Event::NotifyEvent(id, value, OMLParam(), true);
}

void CCSLongProtocol::OnLoginRedirect(int cmd, const std::string& address, unsigned port,
                                      bool useFallbackForCurrent) {
    LINKLOG(3, "NETWORK") << m_name << " OnLoginRedirect " << cmd << " address = " << address
                          << " port = " << port;
    std::string list = address;
    if (useFallbackForCurrent && linkhouse::Widen(address) == m_strCurrentHostAddress) {
        LINKLOG(3, "NETWORK") << m_name << "::OnLoginRedirect Error lpszAddr = " << address
                              << " but m_strCurrentHostAddress = " << m_strCurrentHostAddress;
        list = CommSettings::GetCommString("Linkhouse", "RedirectFallback",
                                           "cs.example.net\n192.0.2.10\n192.0.2.11");
    }
    SetIPList(list.c_str());
    Disconnect(3);
}

// ------------------------------------------------------------------ Login

CSLoginProtocol::CSLoginProtocol()
    : CCSLongProtocol("CCSLogin", CS_CONN_LOGIN, 1001, 1003, 1004, 1) {}

CSLoginProtocol::~CSLoginProtocol() { unbind(this); }

bool CSLoginProtocol::Login1001() {
    if (!IsConnect()) {
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::Login1001 not connected";
        return false;
    }
    linkhouse::LoginInputs in = ReadInputs(1001);
    in.firstLogin = m_nLoginCount == 0;
    const linkhouse::Bytes body = linkhouse::PackLoginRequest(1001, in);
    OM::SecureWipe(in.clientKey.data(), in.clientKey.size());
    if (body.empty()) {
        LINKLOG(4, "NETWORK") << "CSLoginProtocol::Login Encrypt Error";
        return false;
    }
    return Send(1001, body.data(), std::uint32_t(body.size()), nullptr, 0, this,
                Member(&CSLoginProtocol::OnLoginReply)) != 0;
}

void CSLoginProtocol::OnLoginReply(std::uint32_t, std::uint16_t cmd, qv_cs_error error,
                                   const char* body, std::uint32_t length, CallBackExtraParameter*) {
    if (cmd != 1001) return;
    if (error != qv_cs_err_ok || !body || length == 0) {
        const qv_cs_error e = error != qv_cs_err_ok ? error : qv_cs_err_bad_data;
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::OnLogin error = " << int(error);
        m_eLoginState = 2;
        SendConnMsg(-1, 0, e, "network error", 0);
        Disconnect(2);
        OnLogin(1001, e);
        return;
    }
    linkhouse::LoginInputs in = ReadInputs(1001);
    linkhouse::ErrCodeTable table;
    const auto rec = linkhouse::UnPackCMD1001(body, length, in.clientKey, &table);
    OM::SecureWipe(in.clientKey.data(), in.clientKey.size());
    m_eLoginState = rec && rec->result_code() == 0 ? 1 : 2;
    if (m_eLoginState != 1)
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::OnLogin 1001 result_code = " << int(std::int8_t(body[0]));
    if (!rec) {
        LINKLOG(4, "NETWORK") << "1001 DecryptFailed!";
        m_eLoginState = 2;
        SendConnMsg(-1, 0, qv_cs_err_bad_data, "unPack error", 0);
        OnLogin(1001, qv_cs_err_bad_data);
        return;
    }
    switch (rec->result_code()) {
    case 0:
        ++m_nLoginCount;
        OnSuccessLogin(*rec, table);
        SaveLoginData(*rec);
        M2TIPCLoginData(0);
        break;
    case -1:
        IData_ServerInfo::SetLoginFailedDesc(rec->description().c_str());
        m_eLoginState = 2;
        SendConnMsg(-1, int(rec->client_sig_err_code()), 0,
                    Utf8ToAnsi(rec->description()).c_str(), 0);
        break;
    case 1:
        if (rec->has_address() && IsHostText(rec->address())) {
            OnLoginRedirect(1001, rec->address(), rec->port(), true);
        } else {
            // A redirect that names nowhere would leave an open connection
            // that never logs in: fail it and start over.
            SendConnMsg(-1, 0, qv_cs_err_bad_data, "redirect error", 0);
            Disconnect(2);
        }
        break;
    case 2:
        SendConnMsg(2, 0, 0, nullptr, rec->refuse_time());
        break;
    case 3:
        RaiseEvent(3035, 3);
        break;
    default:
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::OnLogin unknown result";
        break;
    }
    OnLogin(1001, error);
}

void CSLoginProtocol::OnSuccessLogin(const CSLogin1001::RspLogin& rec,
                                     const linkhouse::ErrCodeTable& table) {
    if (rec.user_id() != IData_User::Login_GetUserID())
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::OnSuccessLogin user id differs";
    IData_User::Login_SetUserID(rec.user_id());
    IData_User::SetUserAuthFlag(rec.user_id(), rec.auth_flag());
    IData_User::SetUserServiceFlag(rec.user_id(), rec.service_flag());
    if (IData_User::GetTradeUserID() == 0) IData_User::SetTradeUserID(rec.user_id());
    ApplyKey(rec.session_key());
    IData_LinkURL::SetSessionID(rec.session_id());
    char web[16] = {};
    std::memcpy(web, rec.session_key_web().data(), std::min<std::size_t>(rec.session_key_web().size(), 16));
    IData_LinkURL::SetExSessionKey(web);
    OM::SecureWipe(web, sizeof web);
    IData_LinkURL::SetUrlHead(rec.web_url_head().c_str());
    m_uSecData = rec.sec_data();
    IData_ServerInfo::SetServerTime(rec.svr_time());
    OM::SetSvrTimeStamp(std::int64_t(rec.svr_time()));
    IData_SvrTime::SyncSvrTime(false);
    IData_HttpConfig::SetNeedTipTradePwdUpdate(rec.is_need_tip_trade_pwd_udate() == 0);
    SaveErrCodeData(table);
    ArmTimers(rec.session_key_updatatime(), rec.keep_alive_time());
    if (rec.updata_flag() != 0) {
        RaiseEvent(3035, rec.updata_flag());
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::OnSuccessLogin updata_flag = " << rec.updata_flag();
    }
    RaiseEvent(4234, 4);
    RaiseEvent(4234, 5);
    RaiseEvent(4234, 0);
    SendConnMsg(0, 0, 0, nullptr, 0);
}

void CSLoginProtocol::OnM2TIPCLoginData(const std::string& data) {
    CSLogin1001::RspLogin rec;
    if (rec.ParseFromString(data)) OnSuccessLogin(rec, {});
}

void CSLoginProtocol::ApplyServerTime(std::uint64_t serverTime) {
    IData_ServerInfo::SetServerTime(serverTime);
    OM::SetSvrTimeStamp(std::int64_t(serverTime));
    IData_SvrTime::SyncSvrTime(true);
    RaiseEvent(4234, 5);
}

void CSLoginProtocol::OnKeepAlive(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                  const char* body, std::uint32_t length,
                                  CallBackExtraParameter* extra) {
    CBaseSenderProtocol::OnKeepAlive(session, cmd, error, body, length, extra);
    if (error != qv_cs_err_ok || !body || length == 0 || body[0] != 0) return;
    std::uint64_t t = 0;
    bool exact = false;
    const bool ok = linkhouse::ReadKeepAliveTime(body, length, t, exact);
    if (!exact) OM_WARN();
    if (ok) ApplyServerTime(t);
}

void CSLoginProtocol::OnUpdateSessionKey(std::uint32_t, std::uint16_t, qv_cs_error error,
                                         const char* body, std::uint32_t length,
                                         CallBackExtraParameter*) {
    if (error != qv_cs_err_ok || !body || length == 0) {
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::OnUpdateSessionKey error = " << int(error);
        return;
    }
    std::uint8_t key[16] = {}, web[16] = {};
    if (linkhouse::ReadRenewal(1004, body, length, key, web)) {
        SetSessionKey(key, 16);
        IData_LinkURL::SetExSessionKey(reinterpret_cast<const char*>(web));
    } else {
        LINKLOG(3, "NETWORK") << "CSLoginProtocol::OnUpdateSessionKey iRet = " << int(std::uint8_t(body[0]));
    }
    OM::SecureWipe(key, sizeof key);
    OM::SecureWipe(web, sizeof web);
}

// ------------------------------------------------------------ Trade, Data

CCSTradeProtocol::CCSTradeProtocol()
    : CCSShortLoginProtocol("CCSTrade", CS_CONN_TRADE, 2001, 2003, 2004, 2) {}

CCSDataProtocol::CCSDataProtocol()
    : CCSShortLoginProtocol("CCSData", CS_CONN_DATA, 4001, 4003, 2004, 4) {}

const char* CCSShortLoginProtocol::ClassName() const {
    return m_loginCmd == 2001 ? "CCSTradeProtocol" : "CCSDataProtocol";
}

bool CCSShortLoginProtocol::LoginShort() {
    if (!IsConnect()) {
        LINKLOG(3, "NETWORK") << ClassName() << "::Login not connected";
        return false;
    }
    linkhouse::LoginInputs in = ReadInputs(m_loginCmd);
    const linkhouse::Bytes body = linkhouse::PackLoginRequest(m_loginCmd, in);
    OM::SecureWipe(in.clientKey.data(), in.clientKey.size());
    if (body.empty()) {
        LINKLOG(4, "NETWORK") << ClassName() << "::Login Encrypt Error";
        return false;
    }
    return Send(m_loginCmd, body.data(), std::uint32_t(body.size()), nullptr, 0, this,
                Member(&CCSShortLoginProtocol::OnLoginReply)) != 0;
}

void CCSShortLoginProtocol::OnLoginReply(std::uint32_t, std::uint16_t cmd, qv_cs_error error,
                                         const char* body, std::uint32_t length,
                                         CallBackExtraParameter*) {
    if (cmd != m_loginCmd) return;
    if (error != qv_cs_err_ok || !body || length == 0) {
        const qv_cs_error e = error != qv_cs_err_ok ? error : qv_cs_err_bad_data;
        m_eLoginState = 2;
        SendConnMsg(-1, 0, e, "network error", 0);
        Disconnect(2);
        OnLogin(m_loginCmd, e);
        return;
    }
    linkhouse::LoginInputs in = ReadInputs(m_loginCmd);
    // Both records have the same fields; read through one of them.
    std::shared_ptr<google::protobuf::Message> keep;
    int result = 0;
    std::string sessionKey, description, address;
    std::uint32_t renewal = 0, keepAlive = 0, secData = 0, sigErr = 0, port = 0, refuse = 0;
    std::uint64_t uid = 0;
    bool hasAddress = false;
    auto take = [&](const auto& r) {
        result = r->result_code();
        sessionKey = r->session_key();
        renewal = r->session_key_updatatime();
        keepAlive = r->keep_alive_time();
        secData = r->sec_data();
        description = r->description();
        sigErr = r->client_sig_err_code();
        hasAddress = r->has_address();
        address = r->address();
        port = r->port();
        refuse = r->refuse_time();
        uid = r->user_id();
        keep = r;
    };
    if (m_loginCmd == 2001) {
        if (auto r = linkhouse::UnPackCMD2001(body, length, in.clientKey)) take(r);
    } else {
        if (auto r = linkhouse::UnPackCMD4001(body, length, in.clientKey)) take(r);
    }
    OM::SecureWipe(in.clientKey.data(), in.clientKey.size());
    m_eLoginState = keep && result == 0 ? 1 : 2;
    if (m_eLoginState != 1)
        LINKLOG(3, "NETWORK") << ClassName() << "::OnLogin " << m_loginCmd
                              << " result_code = " << int(std::int8_t(body[0]));
    if (!keep || result == -3) {
        // Unreadable, or a success layout that was not consumed exactly: the
        // login center must hear of it, like the Login connection's.
        LINKLOG(4, "NETWORK") << m_loginCmd << " DecryptFailed!";
        m_eLoginState = 2;
        SendConnMsg(-1, 0, qv_cs_err_bad_data, "unPack error", 0);
        OnLogin(m_loginCmd, qv_cs_err_bad_data);
        return;
    }
    switch (result) {
    case 0:
        if (uid != IData_User::Login_GetUserID())
            LINKLOG(3, "NETWORK") << ClassName() << "::OnSuccessLogin user id differs";
        ApplyKey(sessionKey);
        OM::SecureWipe(sessionKey);
        m_uSecData = secData;
        ArmTimers(renewal, keepAlive);
        SendConnMsg(0, 0, 0, nullptr, 0);
        SaveLoginData(*keep);
        M2TIPCLoginData(0);
        break;
    case -1:
        IData_ServerInfo::SetLoginFailedDesc(description.c_str());
        m_eLoginState = 2;
        SendConnMsg(-1, int(sigErr), 0, Utf8ToAnsi(description).c_str(), 0);
        break;
    case 1:
        if (hasAddress && IsHostText(address)) {
            OnLoginRedirect(m_loginCmd, address, port, true);
        } else {
            SendConnMsg(-1, 0, qv_cs_err_bad_data, "redirect error", 0);
            Disconnect(2);
        }
        break;
    case 2:
        SendConnMsg(2, 0, 0, nullptr, 0);
        break;
    default:
        break;
    }
    (void)refuse;
    OnLogin(m_loginCmd, error);
}

void CCSShortLoginProtocol::OnM2TIPCLoginData(const std::string& data) {
    std::string key;
    std::uint32_t secData = 0;
    bool ok = false;
    if (m_loginCmd == 2001) {
        CSTrade2001::RspTrade rec;
        ok = rec.ParseFromString(data);
        key = rec.session_key();
        secData = rec.sec_data();
    } else {
        CSData4001::RspLoginData rec;
        ok = rec.ParseFromString(data);
        key = rec.session_key();
        secData = rec.sec_data();
    }
    if (!ok) return;
    ApplyKey(key);
    OM::SecureWipe(key);
    m_uSecData = secData;
    SendConnMsg(0, 0, 0, nullptr, 0);
}

// ------------------------------------------------------------------ Quote

void CCSQuoteProtocol::OnM2TIPCLoginData(const std::string& data) {
    if (!data.empty()) OnLoginSucceed(6001, data.data(), std::uint32_t(data.size()));
}

CCSQuoteProtocol::CCSQuoteProtocol()
    : CCSLongProtocol("CCSQuote", CS_CONN_QUOTE, 6001, 6003, 6004, 3) {}

CCSQuoteProtocol::~CCSQuoteProtocol() { unbind(this); }

void CCSQuoteProtocol::OnConnect(int error, CVLWinTCPSocket* socket) {
    CBaseSenderProtocol::OnConnect(error, socket);
    m_eLoginState = 0;
    if (error == 0) Login6001();
}

void CCSQuoteProtocol::Login6001() {
    if (!IsConnect()) {
        LINKLOG(3, "NETWORK") << "CCSQuoteProtocol::Login6001 not connected";
        return;
    }
    linkhouse::LoginInputs in = ReadInputs(6001);
    QtaAuthComm::QtaAuthReqClt req;
    req.set_req_hk_quote_flag(std::uint32_t(IData_PersonalInfo::GetReqHKQuoteFlag()));
    req.set_req_us_quote_flag(std::uint32_t(IData_PersonalInfo::GetReqUSQuoteFlag()));
    req.set_req_cn_quote_flag(std::uint32_t(IData_PersonalInfo::GetReqCNQuoteFlag()));
    if (req.ByteSizeLong() >= 1024) {
        LINKLOG(4, "NETWORK") << "QtaAuthComm::QtaAuthReqClt Size Error";
        return;
    }
    VLCmdLogin::ReqEncryptData enc;
    enc.set_user_id(in.userId);
    enc.set_mac_addr(in.mac);
    enc.set_os_type(3);
    enc.set_client_ex_ver(std::uint32_t(in.build));
    enc.set_quota_auth_buf(req.SerializeAsString());
    const std::string plain = enc.SerializeAsString();
    if (plain.empty()) LINKLOG(4, "NETWORK") << "VLCmdLogin::ReqEncryptData Size Error";
    const linkhouse::Bytes cipher =
        linkhouse::EncipherWithClientKey(in.clientKey, linkhouse::Bytes(plain.begin(), plain.end()));
    OM::SecureWipe(in.clientKey.data(), in.clientKey.size());
    if (cipher.empty()) {
        LINKLOG(4, "NETWORK") << "CS_Quote::Login Encrypt Error";
        return;
    }
    VLCmdLogin::LoginReq login;
    login.set_user_id(in.userId);
    login.set_client_sig(std::string(in.clientSig.begin(), in.clientSig.end()));
    login.set_encrypt_data(std::string(cipher.begin(), cipher.end()));
    const std::string body = login.SerializeAsString();
    Send(6001, body.data(), std::uint32_t(body.size()), nullptr, 0, this,
         Member(&CCSQuoteProtocol::UnPackLoginData6001));
}

void CCSQuoteProtocol::UnPackLoginData6001(std::uint32_t, std::uint16_t cmd, qv_cs_error error,
                                           const char* body, std::uint32_t length,
                                           CallBackExtraParameter*) {
    if (cmd != 6001) return;
    if (m_eLoginState == 1) LINKLOG(3, "NETWORK") << "CCSQuoteProtocol already logged in";
    VLCmdLogin::LoginRsp rsp;
    if (error != qv_cs_err_ok || !body || !rsp.ParseFromArray(body, int(length))) {
        LINKLOG(4, "NETWORK") << "CS_Quote::OnReceiveLogin ParseFromArray Error = " << int(error);
        const int e = error != qv_cs_err_ok ? int(error) : int(qv_cs_err_bad_data);
        OnLoginFailed(6001, "network error", 0, e);
        Disconnect(2);
        OnLogin(6001, qv_cs_error(e));
        return;
    }
    qv_cs_error result = error;
    switch (rsp.result_code()) {
    case 0: {
        linkhouse::LoginInputs in = ReadInputs(6001);
        linkhouse::Bytes plain;
        const bool ok = linkhouse::DecipherWithClientKey(
            in.clientKey, reinterpret_cast<const std::uint8_t*>(rsp.encrypt_data().data()),
            rsp.encrypt_data().size(), plain);
        OM::SecureWipe(in.clientKey.data(), in.clientKey.size());
        if (!ok) {
            OnLoginFailed(6001, "decrypt error", 0, qv_cs_err_bad_data);
            result = qv_cs_err_bad_data;
        } else {
            OnLoginSucceed(6001, reinterpret_cast<const char*>(plain.data()),
                           std::uint32_t(plain.size()));
            m_strLoginData.assign(plain.begin(), plain.end());
            OM::SecureWipe(plain.data(), plain.size());
            M2TIPCLoginData(0);
        }
        break;
    }
    case -1:
        OnLoginFailed(6001, Utf8ToAnsi(rsp.description()).c_str(), int(rsp.client_sig_err_code()), 0);
        break;
    case 1:
        if (IsHostText(rsp.redir_svr_addr())) {
            OnLoginRedirect(6001, rsp.redir_svr_addr(), rsp.redir_svr_port(), false);
        } else {
            m_eLoginState = 2;
            SendConnMsg(-1, 0, qv_cs_err_bad_data, "redirect error", 0);
            Disconnect(2);
        }
        break;
    case 2:
        OnLoginDenial(6001, rsp.denial_svr_time());
        break;
    default:
        LINKLOG(3, "NETWORK") << "CCSQuoteProtocol unknown login result " << rsp.result_code();
        break;
    }
    OnLogin(6001, result);
}

void CCSQuoteProtocol::OnLoginSucceed(int, const char* data, std::uint32_t length) {
    VLCmdLogin::RspEncryptData enc;
    if (!data || !enc.ParseFromArray(data, int(length))) {
        m_eLoginState = 2;
        LINKLOG(3, "NETWORK") << "CCSQuoteProtocol::OnLoginSucceed RspEncryptData unreadable";
    } else {
        ApplyKey(enc.session_key());
        m_uSecData = enc.sec_data();
        ArmTimers(enc.session_key_update_time(), enc.keep_alive());
        QtaAuthComm::QtaAuthInfo info;
        if (!info.ParseFromString(enc.quota_auth_buf())) {
            m_eLoginState = 2;
            LINKLOG(3, "NETWORK") << "CCSQuoteProtocol::OnLoginSucceed QtaAuthInfo unreadable";
        } else {
            using P = IData_PersonalInfo;
            P::SetHKQuoteAuth(HKS_QuoteAuth(info.hk_quote_auth()));
            P::SetCurHKQuoteFlag(HKS_QuoteFlag(info.hk_quote_flag()));
            P::SetReqHKQuoteFlag(HKS_QuoteFlag(info.hk_quote_flag()));
            P::SetHKAFDiffReason(AFDiffReason(info.hk_af_diff_reason()));
            P::SetUSQuoteAuth(US_QuoteAuth(info.us_quote_auth()));
            P::SetCurUSQuoteFlag(US_QuoteFlag(info.us_quote_flag()));
            P::SetReqUSQuoteFlag(US_QuoteFlag(info.us_quote_flag()));
            P::SetUSAFDiffReason(AFDiffReason(info.us_af_diff_reason()));
            P::SetCNQuoteAuth(CN_QuoteAuth(info.cn_quote_auth()));
            P::SetCurCNQuoteFlag(CN_QuoteFlag(info.cn_quote_flag()));
            P::SetReqCNQuoteFlag(CN_QuoteFlag(info.cn_quote_flag()));
            P::SetCNAFDiffReason(AFDiffReason(info.cn_af_diff_reason()));
            P::SetFetureFlag(std::uint8_t(info.feature_flag()));
            P::SetClickQuotePriceFlag(std::uint8_t(info.click_quote_price_flag()));
            P::SetUSOptionFlag(std::uint8_t(info.us_option_flag()));
            P::SetUSFutureFlag(std::uint8_t(info.us_future_flag()));
            P::SetUSLv2ArcaFlag(int(info.us_lv2_arca_flag()));
            P::SetUSLv2ArcaLimit(int(info.us_lv2_arca_limit()));
            P::SetUSLv2NyseFlag(int(info.us_lv2_nyse_flag()));
            P::SetUSLv2NyseLimit(int(info.us_lv2_nyse_limit()));
            P::SetUSLv2NasdaqTVFlag(int(info.us_lv2_nasdaq_tv_flag()));
            P::SetUSLv2NasdaqTVLimit(int(info.us_lv2_nasdaq_tv_limit()));
            P::SetOTCDealDataAuth(info.has_otc_deal_data_auth() ? int(info.otc_deal_data_auth()) : 2);
            P::SetOTCOrderBookAuth(info.has_otc_order_book_auth() ? int(info.otc_order_book_auth()) : 2);
            P::SetHKOptionAuth(HKS_QuoteAuth(info.hk_option_auth()));
            P::SetHKOptionOrderbookDepth(info.hk_option_orderbook_depth());
            P::SetUSOptionOperaFullFlag(info.us_option_opera_full_flag());
            LINKLOG(3, "QT") << "Now user's HK stock right is " << info.hk_quote_auth();
            LINKLOG(3, "QT") << "User's ARCA LV2's limit is " << info.us_lv2_arca_limit();
            m_eLoginState = 1;
            IQVBiz_Qot_Permission::SetHKQotStatus(QV_QotStatus_HK(P::GetHKQuoteAuth()));
            IQVBiz_Qot_Permission::SetUSQotStatus(QV_QotStatus_US(P::GetUSQuoteAuth()));
            IQVBiz_Qot_Permission::SetUSOptionsQotAuth(P::GetUSOptionFlag() != 0);
            IQVBiz_Qot_Permission::SetCNQotStatus(QV_QotStatus_CN(P::GetCNQuoteAuth()));
            IQVBiz_Qot_PushQot::ReSubAll();
        }
    }
    LINKLOG(3, "NETWORK") << "CCSQuoteProtocol::OnLogin m_eLoginState = " << m_eLoginState;
    IMgr_Event::NotifyEvent(3029, m_eLoginState == 1 ? 0u : unsigned(-1), OMLParam(), true);
    if (m_eLoginState == 1)
        SendConnMsg(0, 0, 0, nullptr, 0);
    else
        SendConnMsg(-1, 0, qv_cs_err_bad_data, nullptr, 0);
}

void CCSQuoteProtocol::OnLoginFailed(int, const char* description, int sigError, int error) {
    LINKLOG(3, "NETWORK") << "CCSQuoteProtocol::OnLoginFailed sig = " << sigError
                          << " error = " << error;
    m_eLoginState = 2;
    OMLParam param;
    param.P1 = sigError;
    param.P2 = error;
    if (description) param.SetExData(description, int(std::strlen(description) + 1));
    IMgr_Event::NotifyEvent(3029, unsigned(-1), param, true);
    SendConnMsg(-1, sigError, error, nullptr, 0);
}

void CCSQuoteProtocol::OnLoginDenial(int, std::uint32_t refuseTime) {
    m_eLoginState = 2;
    OMLParam param;
    param.P1 = refuseTime;
    IMgr_Event::NotifyEvent(3029, 2, param, true);
    SendConnMsg(2, 0, 0, nullptr, 0);
}

void CCSQuoteProtocol::SendActivePackage() {
    m_llActiveSendClock = std::int64_t(::GetTickCount64());
    CCSLongProtocol::SendActivePackage();
}

void CCSQuoteProtocol::OnKeepAlive(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                   const char* body, std::uint32_t length,
                                   CallBackExtraParameter* extra) {
    CBaseSenderProtocol::OnKeepAlive(session, cmd, error, body, length, extra);
    if (error == qv_cs_err_ok && body && length)
        m_llActiveTimeDelta = std::int64_t(::GetTickCount64()) - m_llActiveSendClock;
    else
        m_llActiveTimeDelta = 0;
    if (body && length && body[0] != 0)
        LINKLOG(4, "NETWORK") << "CCSQuoteProtocol::OnKeepAlive Ret=" << int(body[0]);
}
