// K-line and time-share requests and pushes.
#pragma once

#include <Protoforge/ProtoforgeExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>

#include <cstdint>
#include <string>

class QVProto_Quote_Kline;

class PROTOFORGE_EXPORT IQVProto_Quote_Kline {
public:
    IQVProto_Quote_Kline() {}
    IQVProto_Quote_Kline& operator=(const IQVProto_Quote_Kline&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Pushed time-share (bits 20, 32) and K-line (21-31, 36, 37) blocks of a
    // security, as the quote push hands them over; true when taken.
    static bool OnPush_TimeShare(std::uint64_t nSecID, QV_SubscribeBit enBit,
                                 const std::string& strData);
    static bool OnPush_Kline(std::uint64_t nSecID, QV_SubscribeBit enBit,
                             const std::string& strData);

private:
    static QVProto_Quote_Kline* ms_pImpl;
};
