// Quote pulls without a subscription: chosen blocks of securities (6824),
// tickers page by page (6128), the members of a plate page by page (6700)
// and the plates related to a security (6701). Replies go into the data
// center; events announce what changed.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class QVBiz_Qot_PullQot;

class PROTOFORGE_EXPORT IQVBiz_Qot_PullQot {
public:
    IQVBiz_Qot_PullQot() {}
    IQVBiz_Qot_PullQot& operator=(const IQVBiz_Qot_PullQot&) { return *this; }

    static void Init();
    static void UnInit();
    static bool IsInited();
    // The four reply callbacks and the close hook.
    static void RegisterCallBack();

    static bool PullLot(const std::uint64_t* pSecIDs, int nCount, const std::uint64_t* pBits,
                        unsigned nBitCount, unsigned nParam);
    static bool PullAlone(std::uint64_t nSecID, const std::uint64_t* pBits, unsigned nBitCount,
                          unsigned nParam);
    static bool PullMost_Lot(const std::uint64_t* pSecIDs, int nCount, unsigned nParam);
    static bool PullMost(std::uint64_t nSecID, unsigned nParam);
    static bool PullPrimary_Lot(const std::uint64_t* pSecIDs, int nCount, unsigned nParam);
    static bool PullPrimary(std::uint64_t nSecID, unsigned nParam);
    static bool PullNewestTickerList(std::uint64_t nSecID, unsigned nCount, bool bNewest);
    static bool PullOlderTickerList(std::uint64_t nSecID, unsigned nCount);
    static bool IsTickerAllPull(std::uint64_t nSecID);
    static bool PullPlateInfo(std::int64_t nPlateID, const std::uint64_t* pBits, unsigned nBitCount,
                              int nSort1, int nSort2, int nStart, int nWanted);
    static bool PullRelatedPlateInfo(std::int64_t nSecID, const std::uint64_t* pBits,
                                     unsigned nBitCount);

    static void OnReply_PullSubData(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                    const char* pData, int nLen);
    static void OnReply_PullTickerList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                       const char* pData, int nLen);
    static void OnReply_PullPlateInfo(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                      const char* pData, int nLen);
    static void OnReply_PullRelatedPlateInfo(unsigned nConnID, unsigned nSerialNo,
                                             QV_ProtoRet enRet, const char* pData, int nLen);
    // Requests in flight on a closed connection get no answer: forgotten.
    static void OnClose(unsigned nConnID);

    // Longest plate member pull, in pages, and longest ticker pull, in
    // requests: a server that keeps answering "more" cannot page for ever.
    static constexpr int kMaxPlatePages = 100;
    static constexpr int kMaxTickerPages = 100;

private:
    static QVBiz_Qot_PullQot* ms_pImpl;
};
