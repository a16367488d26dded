// HK and US dotting orders of a trade account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <platform/types.h>

#include <cstdint>
#include <map>

class QVProto_Trd_HKCC_DottingOrder;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_DottingOrder {
public:
    IQVProto_Trd_HKCC_DottingOrder() {}
    IQVProto_Trd_HKCC_DottingOrder& operator=(const IQVProto_Trd_HKCC_DottingOrder&) {
        return *this;
    }

    // Opens the module and registers its reply and push callbacks; each
    // account gets its implementation on first use.
    static void Init();
    // Destroys every account's implementation. The callbacks stay registered
    // and find the module closed.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // The chart markers of a stock for [u64Begin, u64End] in microseconds.
    // A span the data center already covers is answered at once (key 0);
    // otherwise the span joined with the covered one is fetched page by page
    // and stored. Returns the first page's key, 0 when nothing was sent.
    static std::uint64_t QueryDottingOrderList(std::uint64_t nAccID, const WCHAR* strCode,
                                    std::uint64_t u64StockID, std::uint64_t u64Begin,
                                    std::uint64_t u64End, unsigned uPageSize,
                                    std::int32_t enSecurityType);
    static void OnReply_QueryDottingOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                    const char* pData, int nLen);
    // Close hook: queries waiting on the closed connection end with -10001.
    static void OnClose_Connection(unsigned nConnID);
    // Setting: the most pages one query may take (at least 1; 100 unless set).
    static void SetPageCapSetting(int nMaxPages);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_HKCC_DottingOrder* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_HKCC_DottingOrder*>& ms_mapImpl;
};
