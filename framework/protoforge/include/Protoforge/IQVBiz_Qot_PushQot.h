// Quote subscriptions and the quote push. Subscribers, each with an owner id
// of its own, subscribe securities per subscription bit; the module keeps the
// merged set, sends it per market to the quote server (command 6211) from a
// 100 ms send timer, stores every pushed block (command 6212) in the data
// center and announces the changed securities per bit with event 45734.
#pragma once

#include <Protoforge/ProtoforgeExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>
#include <Crossway/QVInter_Proto.h>

#include <cstdint>

class QVBiz_Qot_PushQot;

class PROTOFORGE_EXPORT IQVBiz_Qot_PushQot {
public:
    IQVBiz_Qot_PushQot() {}
    IQVBiz_Qot_PushQot& operator=(const IQVBiz_Qot_PushQot&) { return *this; }

    // Creates the module once (on the thread whose queue runs its timers)
    // and registers its reply, push and close callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    static void RegisterCallBack();

    // Bits are the low 32 bits of each element. A parameter bit is held once
    // per flag (1, 2, 4) of the parameter, 0 standing for 2. False when any
    // (security, bit) failed; the others are handled all the same.
    static bool Sub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                    std::uint32_t nBitCount, std::uint32_t nParam);
    static bool Sub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                    std::uint32_t nBitCount, const QV_USLV2OrderSubItem* pItems, int nItemCount,
                    std::uint32_t nParam);
    static bool Sub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                    std::uint32_t nBitCount, const QV_USOptLV2OrderSubItem* pItems,
                    int nItemCount, std::uint32_t nParam);
    static bool Sub_Lot(std::uint64_t nOwner, const std::uint64_t* pSecIDs, std::uint32_t nCount,
                        const std::uint64_t* pBits, std::uint32_t nBitCount, std::uint32_t nParam);
    static bool UnSub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                      std::uint32_t nBitCount, std::uint32_t nParam);
    static bool UnSub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                      std::uint32_t nBitCount, const QV_USLV2OrderSubItem* pItems, int nItemCount,
                      std::uint32_t nParam);
    static bool UnSub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                      std::uint32_t nBitCount, const QV_USOptLV2OrderSubItem* pItems,
                      int nItemCount, std::uint32_t nParam);
    static bool UnSub_Lot(std::uint64_t nOwner, const std::uint64_t* pSecIDs, std::uint32_t nCount,
                          const std::uint64_t* pBits, std::uint32_t nBitCount,
                          std::uint32_t nParam);
    static bool UnSubAllType(std::uint64_t nOwner);
    static bool UnSubAll();
    // The next send pass sends every permitted market's merged set once.
    static bool ReSubAll();
    // At most 10000 ms (more is reported and stored all the same); 0 raises
    // every change at once.
    static void SetPushEventInterval(std::uint32_t nMilliseconds);
    static void PrintSubBit();
    static void PrintServerSubBit();
    static void ClearTickerData(std::uint64_t nSecID);
    static void StartPushMonitorReport(std::uint32_t nValue);
    static void StopPushMonitorReport();
    static void SwitchTradeDate(QV_QuoteMktType enMarket);
    // Whether the server confirmed (security, bit, parameter).
    static bool IsSvrSubExist(std::uint64_t nSecID, QV_PushQot_Type_HighAccuracy enBit,
                              std::uint32_t nParam);
    // The push event of a bit, -1 for none.
    static int GetPushTypeEventID(std::int32_t nBit);

    static void OnReply_SubOrUnSub(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                   const char* pData, int nLen);
    static void OnPush_PushQot(unsigned nConnID, const char* pData, int nLen);
    // A closed quote connection loses its answers: the requests in flight on
    // it are forgotten and their markets wait for the next ReSubAll.
    static void OnClose(unsigned nConnID);

    // Tests only: one pass of the send timer.
    PROTOFORGE_TEST_ONLY static void SendSubReqForTesting();

private:
    static QVBiz_Qot_PushQot* ms_pImpl;
};
