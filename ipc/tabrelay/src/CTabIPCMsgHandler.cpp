#include "CTabIPCMsgHandler.h"

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMHash.h>
#include <Switchyard/CIPCManageHelper.h>

#include <Tabrelay/ITabIPCShareCommon.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cstdio>

#include "TabLog.h"

namespace tabrelay {
namespace {

CTabIPCMsgHandler* g_handler = nullptr;

std::mutex& KeyLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::string& KeyConstantText() {
    static auto* text = new std::string("{6A1F3C52-9D7E-4B08-A3C1-5E2F7D90B614}");
    return *text;
}

std::string Hex(std::uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", v);
    return buffer;
}

}  // namespace

CTabIPCMsgHandler* CTabIPCMsgHandler::Instance() { return g_handler; }
void CTabIPCMsgHandler::Create() {
    if (!g_handler) g_handler = new CTabIPCMsgHandler;
}
void CTabIPCMsgHandler::Destroy() {
    delete g_handler;
    g_handler = nullptr;
}

void CTabIPCMsgHandler::SetKeyConstant(const std::string& guidText) {
    std::lock_guard guard(KeyLock());
    KeyConstantText() = guidText;
}
std::string CTabIPCMsgHandler::KeyConstant() {
    std::lock_guard guard(KeyLock());
    return KeyConstantText();
}

std::string CTabIPCMsgHandler::DeriveKey(const std::string& sessionKey) {
    const std::string material = sessionKey + KeyConstant();
    char digest[16] = {};
    OMCrypt_MD5Hash(material.data(), static_cast<int>(material.size()), digest);
    return std::string(digest, 16);
}

void CTabIPCMsgHandler::Start(bool isTab) {
    isTab_ = isTab;
    ownProcessId_ = GetCurrentProcessId();
    CIPCManageHelper::Register(
        this, [this](ISwitchyardMessage* message) -> long { return OnIPCCbMsg(message); },
        kTabPipeMsgId);
    std::string session;
    if (!isTab) {
        char text[OM::kUniqueIDTextBufLen] = {};
        session = OM::GetRand_UniqueIDHexStr(text);
        ITabIPCShareCommon::SetSessionKey(session);
    } else if (auto stored = ITabIPCShareCommon::GetSessionKey()) {
        session = *stored;
    }
    key_ = DeriveKey(session);
}

void CTabIPCMsgHandler::Stop() {
    ClearPeers();
    ClearCallbacks();
    CIPCManageHelper::UnRegister(this);
}

void CTabIPCMsgHandler::AddPeer(const tagSwitchyardNode& node) {
    std::lock_guard guard(peerLock_);
    std::erase(peers_, node);
    peers_.push_back(node);
}

void CTabIPCMsgHandler::RemovePeer(const tagSwitchyardNode& node) {
    std::lock_guard guard(peerLock_);
    auto it = std::find(peers_.begin(), peers_.end(), node);
    if (it != peers_.end()) peers_.erase(it);
}

void CTabIPCMsgHandler::ClearPeers() {
    std::lock_guard guard(peerLock_);
    peers_.clear();
}

bool CTabIPCMsgHandler::HasPeer(std::uint32_t processId) {
    std::lock_guard guard(peerLock_);
    return std::any_of(peers_.begin(), peers_.end(),
                       [&](const tagSwitchyardNode& n) { return n.processId == processId; });
}

std::size_t CTabIPCMsgHandler::PeerCount() {
    std::lock_guard guard(peerLock_);
    return peers_.size();
}

void CTabIPCMsgHandler::AddCallback(ITabMsgHandlerCallback* callback) {
    std::lock_guard guard(callbackLock_);
    std::erase(callbacks_, callback);
    callbacks_.push_back(callback);
}

void CTabIPCMsgHandler::RemoveCallback(ITabMsgHandlerCallback* callback) {
    std::lock_guard guard(callbackLock_);
    std::erase(callbacks_, callback);
}

void CTabIPCMsgHandler::ClearCallbacks() {
    std::lock_guard guard(callbackLock_);
    callbacks_.clear();
}

bool CTabIPCMsgHandler::SendIPCMsg(unsigned int subMsgId, CTabIPCData& record,
                                   std::vector<CTabIPCData>* replies, unsigned int processId,
                                   bool exclude) {
    return Send(subMsgId, record, replies, processId, exclude, true);
}

bool CTabIPCMsgHandler::PostIPCMsg(unsigned int subMsgId, CTabIPCData& record,
                                   unsigned int processId, bool exclude) {
    return Send(subMsgId, record, nullptr, processId, exclude, false);
}

bool CTabIPCMsgHandler::Send(unsigned int subMsgId, CTabIPCData& record,
                             std::vector<CTabIPCData>* replies, unsigned int processId,
                             bool exclude, bool wait) {
    // The peers are picked under the lock and served after it: a synchronous
    // send must not hold up other sends and peer changes while it waits.
    std::vector<tagSwitchyardNode> selected;
    {
        std::lock_guard guard(peerLock_);
        if (peers_.empty()) return false;
        for (const auto& peer : peers_) {
            const bool match = peer.processId == processId;
            if (processId == 0 || (exclude ? !match : match)) selected.push_back(peer);
        }
    }
    record.SetU32(1, subMsgId);
    record.SetU32(2, ownProcessId_);
    record.SetU32(3, ++serial_);
    record.SetU64(4, static_cast<std::uint64_t>(GetTickCount()));
    std::uint32_t length = 0;
    const std::uint8_t* plain = record.Encode(&length);
    std::vector<char> cipher;
    int cipherLength = 0;
    if (length > 0) {
        cipher.resize(static_cast<std::size_t>(OMCrypt_AES_CalcEncBufLen(static_cast<int>(length))));
        cipherLength = OMCrypt_AES_Encrypt(key_.data(), 16, reinterpret_cast<const char*>(plain),
                                           static_cast<int>(length), cipher.data(),
                                           static_cast<int>(cipher.size()));
        if (cipherLength <= 0) return false;
    }
    const auto* payload = reinterpret_cast<const unsigned char*>(cipher.data());
    bool ok = true;
    for (const auto& peer : selected) {
        ISwitchyardMessage* response = nullptr;
        const HRESULT result =
            wait ? CIPCManageHelper::SendRequest(peer, kTabPipeMsgId, payload,
                                                 static_cast<std::uint32_t>(cipherLength), &response)
                 : CIPCManageHelper::PostRequest(peer, kTabPipeMsgId, payload,
                                                 static_cast<std::uint32_t>(cipherLength));
        if (result < 0) {
            ok = false;
            TABLOG(4) << (wait ? "CTabIPCMsgHandler::SendIPCMsg error enSubMsgId="
                               : "CTabIPCMsgHandler::PostIPCMsg error enSubMsgId=")
                      << subMsgId << " hRet=" << Hex(static_cast<std::uint32_t>(result))
                      << " ProcessId=" << peer.processId;
        } else if (response && replies) {
            const std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            response->GetData(&data, &size);
            if (data && size) {
                CTabIPCData reply;
                reply.Decode(data, size);
                replies->push_back(std::move(reply));
            }
        }
        if (response) response->Release();
    }
    return ok;
}

long CTabIPCMsgHandler::OnIPCCbMsg(ISwitchyardMessage* message) {
    CTabIPCData reply;
    std::uint32_t pipeId = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    message->GetMsgId(&pipeId);
    message->GetData(&data, &size);
    if (pipeId == kTabPipeMsgId && data && size) {
        std::vector<char> plain(size);
        const int plainLength =
            OMCrypt_AES_Decrypt(key_.data(), 16, reinterpret_cast<const char*>(data),
                                static_cast<int>(size), plain.data(), static_cast<int>(size));
        CTabIPCData record;
        if (plainLength > 0) record.Decode(plain.data(), static_cast<std::uint64_t>(plainLength));
        const std::uint32_t id = record.GetU32(1);
        const std::uint32_t source = record.GetU32(2);
        const std::uint64_t sendTick = record.GetU64(4);
        const std::uint64_t now = GetTickCount();
        if (plainLength > 0 && IsFresh(now, sendTick, lastAccepted_.load())) {
            lastAccepted_ = now;
            std::vector<ITabMsgHandlerCallback*> callbacks;
            {
                std::lock_guard guard(callbackLock_);
                callbacks = callbacks_;
            }
            for (auto* callback : callbacks) {
                if (!callback->OnTabIPCMsg(id, record, reply)) {
                    TABLOG(3) << "CTabIPCMsgHandler::OnIPCCbMsg Error uSubMsgId=" << id
                              << " uSrcProcessId=" << source << " Param1=" << record.GetU64(5)
                              << " Param2=" << record.GetU64(6);
                }
            }
        } else {
            TABLOG(3) << "CTabIPCMsgHandler::OnIPCCbMsg Timeout uSubMsgId=" << id
                      << " uSrcProcessId=" << source << " Param1=" << record.GetU64(5)
                      << " Param2=" << record.GetU64(6);
        }
    }
    reply.SetU32(2, ownProcessId_);
    std::uint32_t length = 0;
    const std::uint8_t* bytes = reply.Encode(&length);
    CIPCManageHelper::PostResponse(message, 0, bytes, length);
    return 0;
}

}  // namespace tabrelay
