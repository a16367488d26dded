#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_Message.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "LedgerbankFacade.h"

class Data_Message {
public:
    virtual ~Data_Message() = default;

    OMCriticalSection lock;
    std::map<MessageType, std::uint16_t> unread;
    // Records are large (about 21 KB): held by pointer.
    std::map<std::pair<MessageType, std::uint32_t>, std::unique_ptr<Dts_Message>> messages;
};

LB_FACADE_LIFECYCLE(IData_Message, Data_Message)

IData_Message::~IData_Message() = default;

void IData_Message::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->unread.clear();
}

void IData_Message::AddMessage(const Dts_Message& message) {
    LB_CREATE_ON_USE();
    auto copy = std::make_unique<Dts_Message>(message);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->messages[{message.type, message.number}] = std::move(copy);
}

bool IData_Message::GetMessageEx(MessageType type, std::uint32_t number, Dts_Message* out) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    std::memset(out, 0, sizeof *out);
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        const auto it = ms_pImpl->messages.find({type, number});
        if (it != ms_pImpl->messages.end()) {
            *out = *it->second;
            return true;
        }
    }
    OM_WARN();
    return false;
}

void IData_Message::SetUnReadMsgCount(MessageType type, std::uint16_t count) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->unread[type] = count;
}

std::uint16_t IData_Message::GetUnReadMsgCount(MessageType type) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->unread.find(type);
    return it == ms_pImpl->unread.end() ? 0 : it->second;
}
