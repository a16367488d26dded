// The client-server relay between a tab and the main process, which alone
// holds the server connections. T2M... only in a tab, M2T... only in the
// main process (false otherwise, nothing sent). Every message is posted.
#pragma once

#include <Tabrelay/TabrelayExport.h>

#include <cstdint>
#include <string>

class TABRELAY_EXPORT ITabIPCMsgWrapper {
public:
    // Connection types and answer kinds.
    enum { kLogin = 1, kTrade = 2, kData = 3, kQuote = 4 };
    enum { kAnswer = 1, kPush = 2 };

    static bool Init(bool isTab);
    static void Uninit();
    static bool CreateInstance(bool isTab);
    static void DestroyInstance();

    // Repeated every 500 ms until one send gets through.
    static bool T2MLogin();
    // session: tab id in the top 8 bits, a counter (1..0xFFFFFF, never 0) below.
    static bool T2MSendCSData(int connectType, int cmdId, const signed char* data, int dataLen,
                              const signed char* extra, int extraLen, unsigned int* session);
    static bool T2MConectToServer(const char* address);
    static bool T2MRestoreTabFrmInfoUpdate(int updateType, const signed char* data, int length);

    static bool M2TLoginInfo(unsigned int tabProcessId, int connectType, bool isLogin,
                             const std::string& loginData);
    static bool M2TConnectClose(int connectType, int errorCode);
    static bool M2TRecvCSData(unsigned int tabProcessId, int connectType, unsigned int session,
                              int cmdId, int kind, int errorCode, const signed char* data,
                              int length);
    static bool M2TExitApp(bool flag);
    static bool M2TSetServerTime(std::uint64_t serverTime);
    static bool M2TSetServerAddr(const char* address);

    // The session numbering on its own (exposed for tests).
    static unsigned int NextSession(std::uint8_t tabId);
};
