// The merged quote subscription of the shared-subscription path: the caller
// hands over its complete set, the module sends one request per permitted
// market (command 6211) and clears the markets the previous set had and this
// one lacks; its push handler routes K-line and time-share blocks.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>

#include <cstdint>

class QVProto_Quote_Subscribe;

class PROTOFORGE_EXPORT IQVProto_Quote_Subscribe {
public:
    IQVProto_Quote_Subscribe() {}
    IQVProto_Quote_Subscribe& operator=(const IQVProto_Quote_Subscribe&) { return *this; }

    static void Init();
    static void UnInit();
    static bool IsInited();
    // Registers nothing: the quote push module owns 6211's answers and hands
    // over the ones this module is waiting for.
    static void RegisterCallBack();

    // Null or no items: clear requests for every market sent last time.
    // Always 0.
    static std::uint64_t Subscribe(const Qdt_SecuritySubscribe* pItems, int nCount);
    static void OnPush_QuotePush(unsigned nConnID, const char* pData, int nLen);
    static void OnReply_Subscribe(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                  const char* pData, int nLen);
    // Tests only: answers still awaited.
    PROTOFORGE_TEST_ONLY static std::size_t PendingCountForTesting();

private:
    static QVProto_Quote_Subscribe* ms_pImpl;
};
