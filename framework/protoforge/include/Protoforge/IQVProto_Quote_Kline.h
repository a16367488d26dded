// K-line and time-share requests and pushes.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <cstddef>
#include <cstdint>
#include <string>

class Qdt_Quote_KlinePoint;
class Qdt_Quote_TimeSharePoint;
class QVProto_Quote_Kline;

// Implemented by the K-line business center. Responses become the delegate's
// and are freed with IQVProto_Quote_Kline::DeleteRspPacket; pushed points are
// lent for the call. Always called with no module lock held.
class PROTOFORGE_EXPORT QVProto_Quote_Kline_Delegate {
public:
    QVProto_Quote_Kline_Delegate();
    QVProto_Quote_Kline_Delegate(const QVProto_Quote_Kline_Delegate&);
    QVProto_Quote_Kline_Delegate& operator=(const QVProto_Quote_Kline_Delegate&) = default;
    virtual ~QVProto_Quote_Kline_Delegate();

    virtual void OnTimeShareResponse(std::uint64_t nReqKey, Qdt_Quote_TimeShareRspPacket* pRsp) = 0;
    virtual void OnKlineResponse(std::uint64_t nReqKey, Qdt_Quote_KlineRspPacket* pRsp) = 0;
    virtual void OnTimeSharePush(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_TimeSharePoint& point) = 0;
    virtual void OnKlinePush(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_KlinePoint& point) = 0;
};

class PROTOFORGE_EXPORT IQVProto_Quote_Kline {
public:
    IQVProto_Quote_Kline() {}
    IQVProto_Quote_Kline& operator=(const IQVProto_Quote_Kline&) { return *this; }

    // Creates the module once and registers its reply callbacks (6161, 6160)
    // and its close hook.
    static void Init();
    // Destroys the module with every pending request. Its callbacks stay
    // registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // One client request, answered once through the delegate under the key
    // returned here (0: refused or not sent, and no answer will come). The
    // server answers in pages; the module asks for the following pages itself.
    static std::uint64_t RequestKline(const Qdt_Quote_KlineReqPacket& req);
    static std::uint64_t RequestTimeShare(const Qdt_Quote_TimeShareReqPacket& req);
    // Forgets a pending request (any page key of a K-line request names it);
    // its answer never reaches the delegate.
    static bool CancelRspPacket(std::uint64_t nReqKey);
    static void DeleteRspPacket(const Qdt_Quote_KlineRspBasePacket* pRsp);
    static void SetQuoteKlineDelegate(QVProto_Quote_Kline_Delegate* pDelegate);

    // Server pages one K-line request may take before it ends as a failure.
    static constexpr unsigned kDefaultMaxKlinePages = 1000;
    static void SetMaxKlinePages(unsigned nPages);
    static unsigned GetMaxKlinePages();

    // Pushed time-share (bits 20, 32) and K-line (21-31, 36, 37) blocks of a
    // security, as the quote push hands them over; true when taken.
    static bool OnPush_TimeShare(std::uint64_t nSecID, QV_SubscribeBit enBit,
                                 const std::string& strData);
    static bool OnPush_Kline(std::uint64_t nSecID, QV_SubscribeBit enBit,
                             const std::string& strData);

    static void OnReply_RequestKline(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                     const char* pData, int nLen);
    static void OnReply_RequestTimeShare(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                         const char* pData, int nLen);
    // A closed connection ends its requests in flight as send failures.
    static void OnClose(unsigned nConnID);

    // Pending client requests (K-line roots and time-share entries).
    PROTOFORGE_TEST_ONLY static std::size_t PendingCountForTesting();

private:
    static QVProto_Quote_Kline* ms_pImpl;
};
