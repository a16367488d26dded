// The received-message object handed to handlers: one allocation holding
// the descriptor and payload, counted atomically.
#pragma once

#include <Switchyard/DescriptorStream.h>

#include <atomic>
#include <vector>

namespace switchyard {

class CSwitchyardMessage final : public ISwitchyardMessage {
public:
    CSwitchyardMessage(std::vector<std::uint8_t> bytes, UINT_PTR origin)
        : bytes_(std::move(bytes)), origin_(origin), d_(ReadDescriptor(bytes_.data())) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISwitchyardMessage) {
            AddRef();
            *object = static_cast<ISwitchyardMessage*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetReceiver(tagSwitchyardNode* node) override { return Out(node, d_.receiver); }
    HRESULT GetSender(tagSwitchyardNode* node) override { return Out(node, d_.sender); }
    HRESULT GetMsgId(std::uint32_t* id) override { return Out(id, d_.msgId); }
    HRESULT GetSerial(std::uint32_t* serial) override { return Out(serial, d_.serial); }
    HRESULT GetOrigin(UINT_PTR* origin) override { return Out(origin, origin_); }
    HRESULT GetKind(std::uint32_t* kind) override {
        return Out(kind, static_cast<std::uint32_t>(d_.kind));
    }
    HRESULT GetStatus(std::uint32_t* status) override { return Out(status, d_.status); }
    HRESULT GetData(const std::uint8_t** data, std::uint32_t* length) override {
        const auto n = static_cast<std::uint32_t>(bytes_.size() - kDescriptorSize);
        if (data) *data = n ? bytes_.data() + kDescriptorSize : nullptr;
        if (length) *length = n;
        return S_OK;
    }

    const Descriptor& Desc() const { return d_; }

private:
    ~CSwitchyardMessage() = default;
    template <class T, class V>
    static HRESULT Out(T* out, V value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    std::atomic<ULONG> refs_{1};
    std::vector<std::uint8_t> bytes_;
    UINT_PTR origin_;
    Descriptor d_;
};

}  // namespace switchyard
