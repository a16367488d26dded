#include <Common/IMessageDispatch.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>
#include <vlqv_msg.pb.h>

#include <atomic>
#include <cstring>

#include "CTabIPCMsgHandler.h"
#include "TabLog.h"

namespace {

struct CTabIPCMsgWrapper {
    bool isTab = false;
};
CTabIPCMsgWrapper* ms_pImpl = nullptr;
std::atomic<std::uint32_t> g_session{0};

constexpr unsigned kLoginRetryMs = 500;

std::uint64_t Signed(int v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }

bool InTab() { return ms_pImpl && ms_pImpl->isTab; }
bool InMain() { return ms_pImpl && !ms_pImpl->isTab; }

std::shared_ptr<vlqv_msg::msg_body> Body() { return std::make_shared<vlqv_msg::msg_body>(); }

}  // namespace

unsigned int ITabIPCMsgWrapper::NextSession(std::uint8_t tabId) {
    std::uint32_t low;
    std::uint32_t seen = g_session.load();
    do {
        low = (seen + 1) & 0xFFFFFF;
        if (low == 0) low = 1;
    } while (!g_session.compare_exchange_weak(seen, low));
    return static_cast<unsigned>(tabId) << 24 | low;
}

bool ITabIPCMsgWrapper::CreateInstance(bool isTab) {
    if (!ms_pImpl) ms_pImpl = new CTabIPCMsgWrapper;
    ms_pImpl->isTab = isTab;
    return true;
}

void ITabIPCMsgWrapper::DestroyInstance() {
    if (!ms_pImpl) return;
    qv_common::IMessageDispatch::UnBind(ms_pImpl);
    delete ms_pImpl;
    ms_pImpl = nullptr;
}

bool ITabIPCMsgWrapper::Init(bool isTab) {
    CreateInstance(isTab);
    return T2MLogin();
}

void ITabIPCMsgWrapper::Uninit() {
    if (InTab()) ITabIPCMsgDispatch::SendToMain(3, nullptr, true, nullptr);
    DestroyInstance();
}

bool ITabIPCMsgWrapper::T2MLogin() {
    if (!InTab()) return false;
    TABLOG(3) << "CTabIPCMsgWrapper::T2MLogin...";
    const bool sent = ITabIPCMsgDispatch::SendToMain(1, nullptr, true, nullptr);
    if (!sent) {
        qv_common::IMessageDispatch::Delay(
            kLoginRetryMs, [](qv_common::MsgBodyPtr) { ITabIPCMsgWrapper::T2MLogin(); }, ms_pImpl,
            nullptr);
    }
    return sent;
}

bool ITabIPCMsgWrapper::T2MSendCSData(int connectType, int cmdId, const signed char* data,
                                      int dataLen, const signed char* extra, int extraLen,
                                      unsigned int* session) {
    if (!InTab()) return false;
    const unsigned value = NextSession(ITabIPCMgr::GetCurTabId());
    if (session) *session = value;
    auto body = Body();
    body->set_p1(Signed(connectType));
    body->set_p2(Signed(cmdId));
    body->set_p3(value);
    if (data && dataLen > 0) body->set_exdata(reinterpret_cast<const char*>(data), static_cast<std::size_t>(dataLen));
    if (extra && extraLen > 0) body->set_exparam(reinterpret_cast<const char*>(extra), static_cast<std::size_t>(extraLen));
    const bool sent = ITabIPCMsgDispatch::SendToMain(2, body, true, nullptr);
    if (!sent) {
        TABLOG(4) << "CTabIPCMsgWrapper::T2MSendCSData error nCmdID=" << cmdId
                  << " nDataLen=" << dataLen << " uSession=" << value;
    }
    return sent;
}

bool ITabIPCMsgWrapper::T2MConectToServer(const char* address) {
    if (!InTab()) return false;
    auto body = Body();
    if (address) {
        body->set_exdata(address);
    } else {
        body->set_p1(1);
    }
    return ITabIPCMsgDispatch::SendToMain(4, body, true, nullptr);
}

bool ITabIPCMsgWrapper::T2MRestoreTabFrmInfoUpdate(int updateType, const signed char* data,
                                                   int length) {
    if (!InTab() || !data || length == 0) return false;
    auto body = Body();
    body->set_p1(Signed(updateType));
    if (length > 0) body->set_exdata(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return ITabIPCMsgDispatch::SendToMain(5, body, true, nullptr);
}

bool ITabIPCMsgWrapper::M2TLoginInfo(unsigned int tabProcessId, int connectType, bool isLogin,
                                     const std::string& loginData) {
    if (!InMain()) return false;
    auto body = Body();
    body->set_p1(Signed(connectType));
    body->set_p2(isLogin ? 1 : 0);
    body->set_exdata(loginData);
    return ITabIPCMsgDispatch::Send(18, body, true, nullptr, tabProcessId);
}

bool ITabIPCMsgWrapper::M2TConnectClose(int connectType, int errorCode) {
    if (!InMain()) return false;
    auto body = Body();
    body->set_p1(Signed(connectType));
    body->set_p2(Signed(errorCode));
    return ITabIPCMsgDispatch::SendToTab(19, body, true, nullptr);
}

bool ITabIPCMsgWrapper::M2TRecvCSData(unsigned int tabProcessId, int connectType,
                                      unsigned int session, int cmdId, int kind, int errorCode,
                                      const signed char* data, int length) {
    if (!InMain()) return false;
    auto* transport = tabrelay::CTabIPCMsgHandler::Instance();
    if (!transport || transport->PeerCount() == 0) return false;
    auto body = Body();
    body->set_p1(Signed(connectType));
    body->set_p2(session);
    body->set_p3(Signed(cmdId));
    body->set_p4(Signed(kind));
    body->set_p5(Signed(errorCode));
    if (data && length > 0) body->set_exdata(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    const bool sent = ITabIPCMsgDispatch::Send(20, body, true, nullptr, tabProcessId);
    if (!sent) {
        TABLOG(4) << "CTabIPCMsgWrapper::M2TRecvCSData error nCmdID=" << cmdId
                  << " nDataLen=" << length << " uSession=" << session
                  << " nErrorCode=" << errorCode;
    }
    return sent;
}

bool ITabIPCMsgWrapper::M2TExitApp(bool flag) {
    if (!InMain()) return false;
    auto body = Body();
    body->set_p1(flag ? 1 : 0);
    return ITabIPCMsgDispatch::SendToTab(21, body, true, nullptr);
}

bool ITabIPCMsgWrapper::M2TSetServerTime(std::uint64_t serverTime) {
    if (!InMain()) return false;
    auto body = Body();
    body->set_p1(serverTime);
    return ITabIPCMsgDispatch::SendToTab(22, body, true, nullptr);
}

bool ITabIPCMsgWrapper::M2TSetServerAddr(const char* address) {
    if (!InMain()) return false;
    auto body = Body();
    if (address) {
        body->set_exdata(address);
    } else {
        body->set_p1(1);
    }
    return ITabIPCMsgDispatch::SendToTab(23, body, true, nullptr);
}
