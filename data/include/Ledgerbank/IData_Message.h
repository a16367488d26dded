// Messages the server pushes, by type and number, and the unread count of
// each message type.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

using MessageType = std::int32_t;

struct Dts_Message {
    MessageType type;
    std::uint32_t number;
    std::uint32_t value;
    char title[256];
    WCHAR titleW[256];
    char content[20480];
};

class Data_Message;

class LEDGERBANK_EXPORT IData_Message {
public:
    virtual ~IData_Message();

    static void Clear();  // the unread counts; the messages stay
    static void AddMessage(const Dts_Message& message);
    static bool GetMessageEx(MessageType type, std::uint32_t number, Dts_Message* out);
    static void SetUnReadMsgCount(MessageType type, std::uint16_t count);
    static std::uint16_t GetUnReadMsgCount(MessageType type);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Message> ms_pImpl;
};
