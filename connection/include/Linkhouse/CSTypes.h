// Error codes, callbacks and the listener interface shared by every user of
// the broker connections.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <cstdint>
#include <functional>
#include <string>

class CVLWinTCPSocket;
class CBaseSenderProtocol;

enum qv_cs_error : int {
    qv_cs_err_ok = 0,
    qv_cs_err_bad_data = -3,
    qv_cs_err_timeout = -4,
    qv_cs_err_closed = -5,
    qv_cs_err_connect_failed = -10,
    qv_cs_err_remote_close = -20,
    qv_cs_err_local_close = -21,
};

// Connection ids of the connection objects, the bus announcements and the
// tab relay.
enum CSConnectType : int {
    CS_CONN_NONE = 0,
    CS_CONN_LOGIN = 1,
    CS_CONN_TRADE = 2,
    CS_CONN_DATA = 3,
    CS_CONN_QUOTE = 4,
    CS_CONN_SHORT = 5,
};

struct CallBackExtraParameter {
    qv_cs_error m_eError = qv_cs_err_ok;
    int m_nPackType = 1;  // 1 reply (also time-out or close failure), 2 push
};

// (session, command, error, body, length, extra). Body and extra live only
// during the call; with an error the body is null and the length 0.
using CSCmdCallBack = std::function<void(std::uint32_t, std::uint16_t, qv_cs_error,
                                         const char*, std::uint32_t, CallBackExtraParameter*)>;

// Listener of one connection; every operation has an empty default.
class LINKHOUSE_EXPORT CBaseSenderProtocolEventInterface {
public:
    virtual void OnLogin(CBaseSenderProtocol*, int /*loginCmd*/, qv_cs_error) {}
    virtual void OnReserved3(CBaseSenderProtocol*, int, int) {}
    virtual void OnConnect(CBaseSenderProtocol*, qv_cs_error, CVLWinTCPSocket*) {}
    virtual void OnReserved2(CBaseSenderProtocol*, int) {}
    virtual void OnRecvPack(CBaseSenderProtocol*, const char* /*body*/, std::uint32_t /*len*/,
                            const char* /*header*/, CVLWinTCPSocket*) {}
    virtual void OnPushPack(CBaseSenderProtocol*, const char*, std::uint32_t, const char*,
                            CVLWinTCPSocket*) {}
    virtual void OnRecvPackCmd(std::uint32_t /*session*/, std::uint16_t /*cmd*/, qv_cs_error,
                               const char*, std::uint32_t, const char*, CVLWinTCPSocket*) {}
    virtual void OnPushPackCmd(std::uint32_t, std::uint16_t, qv_cs_error, const char*,
                               std::uint32_t, const char*, CVLWinTCPSocket*) {}
    virtual void OnStartConnect(CBaseSenderProtocol*, int /*bInside*/, const std::u16string&) {}
    virtual void OnDisconnect(CBaseSenderProtocol*, unsigned /*reason*/) {}
    // Body is null (length kept) for commands whose bodies are secret.
    virtual void OnSend(CBaseSenderProtocol*, std::uint16_t /*cmd*/, const char* /*body*/,
                        std::uint32_t /*len*/, const char* /*route*/, std::uint32_t /*routeLen*/) {}

protected:
    virtual ~CBaseSenderProtocolEventInterface() = default;
};
