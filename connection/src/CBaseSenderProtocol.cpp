#include <Linkhouse/CBaseSenderProtocol.h>

#include <Linkhouse/ICSTabrelay.h>

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <google/protobuf/message_lite.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

#include "LinkLog.h"
#include "vlqv_msg.pb.h"

using qv_common::IMessageDispatch;

namespace {

constexpr std::uint64_t kCacheResendMs = 10000;

std::uint64_t NowTick() { return std::uint64_t(::GetTickCount()); }

bool Expired(const CBaseSenderProtocol* /*unused*/, std::uint64_t sendTime, std::int64_t lifetime) {
    return std::int64_t(sendTime) + lifetime < std::int64_t(NowTick());
}

}  // namespace

CBaseSenderProtocol::CBaseSenderProtocol() = default;

CBaseSenderProtocol::~CBaseSenderProtocol() {
    m_eLoginState = 3;
    KillKeyTimers();
    IMessageDispatch::UnBind(this);
}

int CreateBaseSenderProtocol(CBaseSenderProtocol** out) {
    if (!out) return E_FAIL;
    *out = new CBaseSenderProtocol;
    (*out)->SetName("IPOptimization");
    return 0;
}

void DestroyBaseSenderProtocol(CBaseSenderProtocol* instance) { delete instance; }

// ---------------------------------------------------------------- sending

std::uint32_t CBaseSenderProtocol::Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                                        const void* route, std::uint32_t routeLength,
                                        const void* owner, CSCmdCallBack callback) {
    // Enciphered requests carry secrets (trade passwords among them): a
    // listener learns the command and the length, never the bytes.
    const char* shown = qv_cs::IsEncryptedCommand(cmd) ? nullptr : static_cast<const char*>(body);
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners)
        l->OnSend(this, cmd, shown, length, static_cast<const char*>(route), routeLength);
    const std::uint32_t session = SendData(cmd, body, length, route, routeLength);
    LINKLOG(1, "SOCKET") << m_name << " Send CmdID = " << unsigned(cmd) << " Session = " << session;
    if (session) {
        _bind(session, owner, std::move(callback));
        m_mapSessionCmd[session] = cmd;
    }
    return session;
}

std::uint32_t CBaseSenderProtocol::SendData(std::uint16_t cmd, const void* body,
                                            std::uint32_t length, const void* route,
                                            std::uint32_t routeLength) {
    if (InTab()) {
        // The main process sends it on its own connection.
        unsigned int session = 0;
        ITabIPCMsgWrapper::T2MSendCSData(m_eConnectType, cmd, static_cast<const signed char*>(body),
                                         int(length), static_cast<const signed char*>(route),
                                         int(routeLength), &session);
        return session;
    }
    int seconds = kDefaultTimeoutSeconds;
    if (auto it = m_mapCmdTimeOut.find(cmd); it != m_mapCmdTimeOut.end())
        seconds = std::max(it->second, 1);
    if (!qv_cs::IsEncryptedCommand(cmd))
        return CBaseProtocol::Send(cmd, body, length, route, routeLength, seconds);
    if (!IsLogin()) OM_WARN();
    ++m_uSecData;
    if (qv_cs::IsZeroKey(m_szSessionKey)) {
        // No session key yet: the body would go out readable by anyone.
        OM_WARN();
        return 0;
    }
    const std::vector<std::uint8_t> cipher = qv_cs::EncipherRequest(
        m_szSessionKey, m_uSecData, static_cast<const std::uint8_t*>(body), length);
    LINKLOG(1, "NETWORK") << "CBaseSenderProtocol::SendData name = " << m_name
                          << " nCmdID = " << unsigned(cmd);
    if (cipher.empty()) return 0;
    return CBaseProtocol::Send(cmd, cipher.data(), std::uint32_t(cipher.size()), route,
                               routeLength, seconds);
}

// ------------------------------------------------------------ request cache

std::string CBaseSenderProtocol::CacheKey(std::uint16_t cmd, const void* body,
                                          std::uint32_t length) {
    char digest[16] = {};
    OMCrypt_MD5Hash(static_cast<const char*>(body ? body : ""), body ? int(length) : 0, digest);
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (char c : digest) {
        key += hex[(std::uint8_t(c) >> 4) & 15];
        key += hex[std::uint8_t(c) & 15];
    }
    return key + std::to_string(int(cmd));
}

std::uint32_t CBaseSenderProtocol::NextCacheSession() {
    static std::mutex* lock = new std::mutex;  // never destroyed, like the generator
    static std::mt19937* gen = nullptr;
    std::lock_guard<std::mutex> g(*lock);
    if (!gen) gen = new std::mt19937(std::uint32_t(std::time(nullptr)));
    std::uniform_int_distribution<std::uint32_t> dist(kCacheSessionMin, kCacheSessionMax);
    return dist(*gen);
}

void CBaseSenderProtocol::ClearCache() {
    for (auto it = m_mapReqCache.begin(); it != m_mapReqCache.end();) {
        if (Expired(this, it->second->sendTime, it->second->lifetime))
            it = m_mapReqCache.erase(it);
        else
            ++it;
    }
    for (auto it = m_mapSessionReqCache.begin(); it != m_mapSessionReqCache.end();) {
        if (Expired(this, it->second->sendTime, it->second->lifetime))
            it = m_mapSessionReqCache.erase(it);
        else
            ++it;
    }
}

std::uint32_t CBaseSenderProtocol::Send(std::uint16_t cmd, const void* body, std::uint32_t length,
                                        const void* route, std::uint32_t routeLength,
                                        const void* owner, CSCmdCallBack callback,
                                        std::int64_t cacheLifetimeMs) {
    if (cacheLifetimeMs == 0) return Send(cmd, body, length, route, routeLength, owner, callback);
    ClearCache();
    const std::string key = CacheKey(cmd, body, length);
    auto found = m_mapReqCache.find(key);
    if (found != m_mapReqCache.end() && Expired(this, found->second->sendTime, found->second->lifetime)) {
        m_mapReqCache.erase(found);
        found = m_mapReqCache.end();
    }
    if (found == m_mapReqCache.end()) {
        auto record = std::make_shared<ReqCmdCache>();
        record->command = cmd;
        record->digest = key.substr(0, 32);
        record->sendTime = NowTick();
        record->lifetime = cacheLifetimeMs;
        const std::uint32_t session = Send(cmd, body, length, route, routeLength, owner, callback);
        // A record whose request never left would park identical requests
        // on nothing: keep it only for a request in flight.
        if (!session) return 0;
        record->inFlight = session;
        m_mapReqCache[key] = record;
        m_mapSessionReqCache[session] = record;
        return session;
    }
    CachePtr record = found->second;
    const std::uint32_t cacheSession = NextCacheSession();
    LINKLOG(1, "NETWORK") << "NeedCache1 nSession = " << cacheSession;
    if (!record->reply.empty()) {
        _bind(cacheSession, owner, std::move(callback));
        m_mapSessionCmd[cacheSession] = cmd;
        if (!m_mapAsyncCache.emplace(cacheSession, record).second) {
            LINKLOG(4, "NETWORK") << "m_mapAsyncCache Repetition nSession = " << cacheSession;
        }
        auto msg = std::make_shared<vlqv_msg::msg_body>();
        msg->set_p1(cacheSession);
        msg->set_exdata(key);
        IMessageDispatch::Delay(
            0,
            [this](qv_common::MsgBodyPtr b) {
                if (b) _callCacheAsync(std::uint32_t(b->p1()), b->exdata());
            },
            this, msg);
        return cacheSession;
    }
    if (NowTick() - record->sendTime <= kCacheResendMs) {
        LINKLOG(1, "NETWORK") << "NeedCache nSession = " << cacheSession;
        record->waiting.push_back(cacheSession);
        _bind(cacheSession, owner, std::move(callback));
        m_mapSessionCmd[cacheSession] = cmd;
        return cacheSession;
    }
    OM_WARN();
    const std::uint32_t session = Send(cmd, body, length, route, routeLength, owner, callback);
    if (session) {
        record->sendTime = NowTick();
        record->inFlight = session;
        m_mapSessionReqCache[session] = record;
    }
    return session;
}

void CBaseSenderProtocol::_callCache(std::uint32_t session, std::uint16_t cmd, int packKind,
                                     qv_cs_error error, const char* body, std::uint32_t length,
                                     const char* header, CVLWinTCPSocket* socket) {
    auto it = m_mapSessionReqCache.find(session);
    if (it == m_mapSessionReqCache.end()) return;
    CachePtr record = it->second;
    if (error == qv_cs_err_ok && body && length) {
        record->reply.assign(body, length);
        record->packKind = packKind;
    } else {
        record->sendTime = 0;
        record->lifetime = 0;
    }
    std::vector<std::uint32_t> waiting;
    waiting.swap(record->waiting);
    for (std::uint32_t w : waiting) {
        LINKLOG(1, "NETWORK") << "CallCache nSession = " << record->inFlight;
        _call(w, cmd, packKind, error, body, length, header, socket);
    }
}

void CBaseSenderProtocol::_callCacheAsync(std::uint32_t cacheSession, const std::string& key) {
    LINKLOG(1, "NETWORK") << "CBaseSenderProtocol::_callCacheAsync nSession = " << cacheSession;
    CachePtr record;
    if (auto it = m_mapReqCache.find(key); it != m_mapReqCache.end()) record = it->second;
    if (!record) {
        auto it = m_mapAsyncCache.find(cacheSession);
        if (it == m_mapAsyncCache.end()) {
            LINKLOG(4, "NETWORK") << "CBaseSenderProtocol::_callCacheAsync m_mapAsyncCache No Find nSession = "
                                  << cacheSession;
            return;
        }
        record = it->second;
    }
    m_mapAsyncCache.erase(cacheSession);
    const std::string reply = record->reply;  // the record may change inside the call
    _call(cacheSession, std::uint16_t(record->command), record->packKind, qv_cs_err_ok,
          reply.empty() ? nullptr : reply.data(), std::uint32_t(reply.size()), nullptr, nullptr);
}

// ---------------------------------------------------------------- dispatch

bool CBaseSenderProtocol::_bind(std::uint32_t session, const void* owner, CSCmdCallBack callback) {
    if (!callback) return false;
    m_mapSessionCallBack[session].emplace(owner, std::move(callback));
    return true;
}

bool CBaseSenderProtocol::bindcmd(int cmd, const void* owner, CSCmdCallBack callback) {
    m_mapCmdBind[cmd].emplace(owner, std::move(callback));
    return true;
}

void CBaseSenderProtocol::unbind(const void* owner) {
    for (auto it = m_mapSessionCallBack.begin(); it != m_mapSessionCallBack.end();) {
        it->second.erase(owner);
        it = it->second.empty() ? m_mapSessionCallBack.erase(it) : std::next(it);
    }
    for (auto it = m_mapCmdBind.begin(); it != m_mapCmdBind.end();) {
        it->second.erase(owner);
        it = it->second.empty() ? m_mapCmdBind.erase(it) : std::next(it);
    }
}

void CBaseSenderProtocol::RegisterFilter(CBaseSenderProtocolEventInterface* listener) {
    if (!listener) return;
    if (std::find(m_vecFilter.begin(), m_vecFilter.end(), listener) == m_vecFilter.end())
        m_vecFilter.push_back(listener);
}

void CBaseSenderProtocol::UnregisterFilter(CBaseSenderProtocolEventInterface* listener) {
    m_vecFilter.erase(std::remove(m_vecFilter.begin(), m_vecFilter.end(), listener),
                      m_vecFilter.end());
}

bool CBaseSenderProtocol::IsSecretAnswer(std::uint16_t cmd) const {
    return cmd == 1004 || cmd == 2004 || cmd == 6004;
}

void CBaseSenderProtocol::OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                        const char* body, std::uint32_t length,
                                        const char* header, CVLWinTCPSocket* socket) {
    if (IsSecretAnswer(cmd)) body = nullptr;  // renewal replies carry the new keys
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners)
        l->OnRecvPackCmd(session, cmd, error, body, length, header, socket);
}

void CBaseSenderProtocol::OnPushPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                                        const char* body, std::uint32_t length,
                                        const char* header, CVLWinTCPSocket* socket) {
    if (IsSecretAnswer(cmd)) body = nullptr;
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners)
        l->OnPushPackCmd(session, cmd, error, body, length, header, socket);
}

void CBaseSenderProtocol::_call(std::uint32_t session, std::uint16_t cmd, int packKind,
                                qv_cs_error error, const char* body, std::uint32_t length,
                                const char* header, CVLWinTCPSocket* socket) {
    if (packKind == 1) {
        OnRecvPackCmd(session, cmd, error, body, length, header, socket);
        if (session != 0 && !m_mapSessionCmd.count(session)) {
            LINKLOG(4, "NETWORK") << "call reentrant,Session = " << session
                                  << " CmdID = " << unsigned(cmd);
            OM_WARN();
            return;
        }
    } else {
        OnPushPackCmd(session, cmd, error, body, length, header, socket);
    }
    if (cmd == 0 && session != 0) {
        if (auto it = m_mapSessionCmd.find(session); it != m_mapSessionCmd.end())
            cmd = std::uint16_t(it->second);
    }
    CallBackExtraParameter extra;
    extra.m_eError = error;
    if (packKind == 1 && session != 0) {
        m_mapSessionCmd.erase(session);
        OwnerMap owners;
        if (auto it = m_mapSessionCallBack.find(session); it != m_mapSessionCallBack.end()) {
            owners = std::move(it->second);
            m_mapSessionCallBack.erase(it);
        }
        for (auto& [owner, cb] : owners) {
            if (!owner || !cb) continue;
            extra.m_nPackType = 1;
            cb(session, cmd, error, body, length, &extra);
        }
    }
    if (auto it = m_mapCmdBind.find(cmd); it != m_mapCmdBind.end()) {
        const OwnerMap owners = it->second;
        for (const auto& [owner, cb] : owners) {
            if (!owner || !cb) continue;
            extra.m_nPackType = packKind;
            cb(session, cmd, error, body, length, &extra);
        }
    }
}

void CBaseSenderProtocol::CallHelpFuction(std::uint32_t session, std::uint16_t cmd, int packKind,
                                          const char* body, std::uint32_t length,
                                          const char* header, CVLWinTCPSocket* socket) {
    qv_cs_error error = qv_cs_err_ok;
    std::vector<std::uint8_t> plain;
    if (qv_cs::IsEncryptedCommand(cmd)) {
        if (!IsLogin()) OM_WARN();
        if (qv_cs::DecipherAnswer(m_szSessionKey, m_szLastSessionKey,
                                  reinterpret_cast<const std::uint8_t*>(body), length, plain)) {
            body = reinterpret_cast<const char*>(plain.data());
            length = std::uint32_t(plain.size());
        } else {
            LINKLOG(4, "NETWORK") << "DecryptFailed CMD=" << unsigned(cmd);
            OM_WARN();
            error = qv_cs_err_bad_data;
            body = nullptr;
            length = 0;
        }
    }
    bool here = true;
    if (RelaysForTabs()) {
        std::uint32_t tab = 0, tabSession = 0;
        const bool tabs = packKind != 1 ||
                          ICSTabrelay::GetTabIPCSession(m_eConnectType, session, &tab, &tabSession);
        here = packKind != 1 || !tabs;
        if (tabs) {
            // Renewal replies carry keys and are answered here only.
            const bool secret = IsSecretAnswer(cmd);
            ITabIPCMsgWrapper::M2TRecvCSData(packKind == 1 ? tab : 0, m_eConnectType,
                                             packKind == 1 ? tabSession : 0, cmd, packKind, error,
                                             secret ? nullptr : reinterpret_cast<const signed char*>(body),
                                             secret ? 0 : int(length));
        }
    }
    if (here) {
        _call(session, cmd, packKind, error, body, length, header, socket);
        _callCache(session, cmd, packKind, error, body, length, header, socket);
    }
    if (!plain.empty()) OM::SecureWipe(plain.data(), plain.size());
}

void CBaseSenderProtocol::OnCmdCallback(std::uint32_t session, std::uint16_t cmd, int packKind,
                                        qv_cs_error error, const char* body, std::uint32_t length,
                                        const char* header, CVLWinTCPSocket* socket) {
    _call(session, cmd, packKind, error, body, length, header, socket);
    _callCache(session, cmd, packKind, error, body, length, header, socket);
}

void CBaseSenderProtocol::OnRecvPack(const char* body, std::uint32_t length, const char* header,
                                     CVLWinTCPSocket* socket) {
    CBaseProtocol::OnRecvPack(body, length, header, socket);
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners)
        l->OnRecvPack(this, body, length, header, socket);
    const qv_cs::PROTOCOL_HEADER h =
        qv_cs::UnpackHeader(reinterpret_cast<const std::uint8_t*>(header));
    if (h.session == 0) OM_WARN();
    CallHelpFuction(h.session, h.command, 1, body, length, header, socket);
}

void CBaseSenderProtocol::OnPushPack(const char* body, std::uint32_t length, const char* header,
                                     CVLWinTCPSocket* socket) {
    CBaseProtocol::OnPushPack(body, length, header, socket);
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners)
        l->OnPushPack(this, body, length, header, socket);
    const qv_cs::PROTOCOL_HEADER h =
        qv_cs::UnpackHeader(reinterpret_cast<const std::uint8_t*>(header));
    CallHelpFuction(h.session, h.command, 2, body, length, header, socket);
}

void CBaseSenderProtocol::OnProtocolTimeOut(std::uint32_t session, std::uint16_t cmd,
                                            CVLWinTCPSocket* socket) {
    LINKLOG(3, "SOCKET") << m_name << " OnProtocolTimeOut wCmdID = " << unsigned(cmd)
                         << " nSession = " << session;
    _call(session, cmd, 1, qv_cs_err_timeout, nullptr, 0, nullptr, socket);
    _callCache(session, cmd, 1, qv_cs_err_timeout, nullptr, 0, nullptr, socket);
    std::uint32_t tab = 0, tabSession = 0;
    if (RelaysForTabs() && ICSTabrelay::GetTabIPCSession(m_eConnectType, session, &tab, &tabSession))
        ITabIPCMsgWrapper::M2TRecvCSData(tab, m_eConnectType, tabSession, cmd, 1, qv_cs_err_timeout,
                                         nullptr, 0);
}

bool CBaseSenderProtocol::InTab() { return SupportTabIPC() && ITabIPCMgr::IsTab(); }

bool CBaseSenderProtocol::RelaysForTabs() {
    return SupportTabIPC() && ITabIPCMgr::IsMain() && ICSTabrelay::Exists();
}

void CBaseSenderProtocol::M2TIPCLoginData(std::uint32_t tabProcessId) {
    if (!RelaysForTabs()) return;
    ITabIPCMsgWrapper::M2TLoginInfo(tabProcessId, m_eConnectType, IsLogin(), m_strLoginData);
}

void CBaseSenderProtocol::OnM2TIPCLoginData(const std::string&) {}

// ------------------------------------------------------------ connection

int CBaseSenderProtocol::IsConnect() {
    if (InTab()) return ICSTabrelay::IsLogin(m_eConnectType) ? 1 : 0;
    return CBaseProtocol::IsConnect();
}

bool CBaseSenderProtocol::IsLogin() {
    if (InTab()) return ICSTabrelay::IsLogin(m_eConnectType);
    return m_socket && IsConnect() && m_eLoginState == 1;
}

void CBaseSenderProtocol::OnConnect(int error, CVLWinTCPSocket* socket) {
    m_eLoginState = error ? 2 : 0;
    CBaseProtocol::OnConnect(error, socket);
    m_nKeepAliveFail = 0;
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners)
        l->OnConnect(this, qv_cs_error(error), socket);
}

void CBaseSenderProtocol::OnClose(int error, CVLWinTCPSocket* socket) {
    LINKLOG(3, "NETWORK") << "CBaseSenderProtocol::OnClose ConnName = " << m_name
                          << " nErrorCode = " << error;
    KillKeyTimers();
    if (!InTab()) {
        CBaseProtocol::OnClose(error, socket);
        if (RelaysForTabs()) ITabIPCMsgWrapper::M2TConnectClose(m_eConnectType, error);
    }
    const auto pending = m_mapSessionCmd;
    for (const auto& [session, cmd] : pending) {
        LINKLOG(3, "NETWORK") << m_name << " OnClose SendClosed nCmdID = " << cmd
                              << " nSession = " << session;
        if (!m_mapSessionCmd.count(session)) continue;  // settled by an earlier callback
        _call(session, std::uint16_t(cmd), 1, qv_cs_err_closed, nullptr, 0, nullptr, socket);
        // Requests parked on a cache record are answered with it.
        _callCache(session, std::uint16_t(cmd), 1, qv_cs_err_closed, nullptr, 0, nullptr, socket);
    }
    m_eLoginState = 3;
    m_mapSessionCmd.clear();
    m_mapSessionCallBack.clear();
    SendCloseMsg(error, nullptr);
}

int CBaseSenderProtocol::Connect(int bInside, int reconnect) {
    if (InTab()) return 0;
    if (!bInside) SendStartConnect();
    const int result = CBaseProtocol::Connect(bInside, reconnect);
    m_eLoginState = 0;
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners)
        l->OnStartConnect(this, bInside, m_strCurrentHostAddress);
    return result;
}

int CBaseSenderProtocol::Disconnect(unsigned reason) {
    if (IsConnect()) m_uCloseReason = reason;
    if (reason == 0 && m_eConnectType != CS_CONN_SHORT && (IsLogin() || IsConnect())) {
        LINKLOG(3, "NETWORK") << "Disconnect ConnName = " << m_name << " CloseReason = " << reason;
    }
    KillKeyTimers();
    m_nKeepAliveFail = 0;
    m_eLoginState = 3;
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners) l->OnDisconnect(this, reason);
    return CBaseProtocol::Disconnect(reason);
}

void CBaseSenderProtocol::OnLogin(int loginCmd, qv_cs_error error) {
    const auto listeners = m_vecFilter;
    for (CBaseSenderProtocolEventInterface* l : listeners) l->OnLogin(this, loginCmd, error);
}

// ------------------------------------------------------ keys and keep-alive

void CBaseSenderProtocol::SetSessionKey(const void* key, std::uint32_t length) {
    LINKLOG(3, "NETWORK") << "CBaseSenderProtocol SetSessionKey name = " << m_name;
    if (!key || length != 16) return;
    if (std::memcmp(key, m_szSessionKey.data(), 16) == 0) {
        OM_WARN();
        return;
    }
    LINKLOG(1, "NETWORK") << "CBaseSenderProtocol::SetSessionKey name = " << m_name;
    m_szLastSessionKey = m_szSessionKey;
    std::memcpy(m_szSessionKey.data(), key, 16);
}

bool CBaseSenderProtocol::GetLastSessionKey(std::uint8_t out[16]) const {
    if (!out) return false;
    std::memcpy(out, m_szLastSessionKey.data(), 16);
    return true;
}

void CBaseSenderProtocol::SetUpdateSessionKeyTimer(unsigned ms) {
    if (InTab() || ms <= 1000 || !IsConnect()) {
        OM_WARN();
        return;
    }
    LINKLOG(3, "NETWORK") << "CBaseSenderProtocol::SetUpdateSessionKeyTimer name = " << m_name
                          << " nTime = " << ms;
    IMessageDispatch::SetTimer(
        kKeyTimerId, ms,
        [this](unsigned) {
            if (IsConnect()) OnTimeToUpdateSessionKey();
        },
        this);
}

void CBaseSenderProtocol::SetActiveProtocolTimer(unsigned ms) {
    if (InTab() || ms <= 1000 || !IsConnect()) {
        OM_WARN();
        return;
    }
    LINKLOG(3, "NETWORK") << "CBaseSenderProtocol::SetActiveProtocolTimer name = " << m_name
                          << " nElapse = " << ms;
    IMessageDispatch::SetTimer(
        kActiveTimerId, ms,
        [this](unsigned) {
            if (IsConnect()) SendActivePackage();
        },
        this);
}

void CBaseSenderProtocol::KillKeyTimers() {
    IMessageDispatch::KillTimer(kKeyTimerId, this);
    IMessageDispatch::KillTimer(kActiveTimerId, this);
}

void CBaseSenderProtocol::OnSocketTimeOut(CVLWinTCPSocket*) {
    LINKLOG(2, "NETWORK") << m_name << " OnSocketTimeOut";
    SendActivePackage();
}

void CBaseSenderProtocol::OnKeepAlive(std::uint32_t, std::uint16_t, qv_cs_error error, const char*,
                                      std::uint32_t, CallBackExtraParameter*) {
    if (error != qv_cs_err_ok) {
        LINKLOG(3, "NETWORK") << "CBaseSenderProtocol::OnKeepAlive name = " << m_name
                              << " errorCode = " << int(error);
        if (error == qv_cs_err_timeout || error == qv_cs_err_bad_data) {
            if (++m_nKeepAliveFail > 2) Disconnect(1);
        }
        return;
    }
    m_nKeepAliveFail = 0;
    LINKLOG(2, "NETWORK") << "CBaseSenderProtocol::OnKeepAlive " << m_name << " OK";
}

void CBaseSenderProtocol::SaveLoginData(const google::protobuf::MessageLite& message) {
    m_strLoginData.clear();
    message.SerializeToString(&m_strLoginData);
}

// ------------------------------------------------------------ announcements

void CBaseSenderProtocol::SendStartConnect() {
    if (m_eConnectType == CS_CONN_NONE) return;
    IMessageDispatch::Send(4, unsigned(m_eConnectType), std::make_shared<vlqv_msg::msg_body>(), true);
}

void CBaseSenderProtocol::SendConnMsg(int loginResult, int clientError, int error, const char* text,
                                      std::uint64_t extra) {
    if (m_eConnectType == CS_CONN_NONE) OM_WARN();
    int code;
    if (loginResult == -1)
        code = clientError == 1 || clientError == 2 ? clientError : -1;
    else if (loginResult == 2)
        code = 3;
    else if (error == qv_cs_err_timeout)
        code = 5;
    else if (error == qv_cs_err_bad_data)
        code = 4;
    else if (loginResult == 0 && clientError == 0 && error == 0)
        code = 1000;
    else
        code = -1;
    auto msg = std::make_shared<vlqv_msg::msg_body>();
    msg->set_p1(std::uint64_t(std::int64_t(code)));
    msg->set_p2(std::uint64_t(std::int64_t(error)));
    msg->set_p3(std::uint64_t(std::int64_t(clientError)));
    msg->set_p4(std::uint64_t(std::int64_t(loginResult)));
    msg->set_p5(extra);
    if (text) msg->set_exparam(std::string(text, std::strlen(text) + 1));
    LINKLOG(3, "NETWORK") << "CBaseSenderProtocol::SendConnMsg name = " << m_name
                          << " m_eConnectType = " << m_eConnectType
                          << " qv_connect_login_error = " << code << " errorCode = " << error
                          << " nCliError = " << clientError;
    IMessageDispatch::Send(2, unsigned(m_eConnectType), msg, true);
}

void CBaseSenderProtocol::SendCloseMsg(int error, const char* text) {
    if (m_eConnectType == CS_CONN_NONE) return;
    auto msg = std::make_shared<vlqv_msg::msg_body>();
    msg->set_p1(std::uint64_t(std::int64_t(error)));
    msg->set_p2(m_uCloseReason);
    if (text) msg->set_exparam(std::string(text, std::strlen(text) + 1));
    IMessageDispatch::Send(3, unsigned(m_eConnectType), msg, true);
}
