// HK and US maximum quantities of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <platform/types.h>

#include <cstddef>

#include <cstdint>
#include <map>

class QVProto_Trd_HKCC_MaxQty;

// The answer of a maximum-quantity query, the data block of event 33525; the
// receiver reads the block as this record, so its layout is fixed. The pair
// without "B" applies to lot type 1, the pair with "B" to the others.
struct ProtoData_Trd_HKCC_MaxQty {
    char16_t szCode[32]{};
    std::int32_t enLotType{};
    std::uint8_t pad68[4]{};
    std::uint64_t nMSQ{};    // sell
    std::uint64_t nMSQB{};
    std::uint64_t nCMBQ{};   // cash buy
    std::uint64_t nCMBQB{};
    std::uint64_t nLMBQ{};   // margin buy
    std::uint64_t nLMBQB{};
    std::int64_t nPrice1{};  // 1/100000
    std::int64_t nPrice2{};
    std::uint64_t nMBBQ{};   // buy back
    std::uint64_t nMSSQ{};   // short sell
};
static_assert(sizeof(ProtoData_Trd_HKCC_MaxQty) == 152);
static_assert(offsetof(ProtoData_Trd_HKCC_MaxQty, enLotType) == 64 &&
              offsetof(ProtoData_Trd_HKCC_MaxQty, nMSQ) == 72 &&
              offsetof(ProtoData_Trd_HKCC_MaxQty, nCMBQ) == 88 &&
              offsetof(ProtoData_Trd_HKCC_MaxQty, nLMBQ) == 104 &&
              offsetof(ProtoData_Trd_HKCC_MaxQty, nPrice1) == 120 &&
              offsetof(ProtoData_Trd_HKCC_MaxQty, nMBBQ) == 136 &&
              offsetof(ProtoData_Trd_HKCC_MaxQty, nMSSQ) == 144);

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_MaxQty {
public:
    IQVProto_Trd_HKCC_MaxQty() {}
    IQVProto_Trd_HKCC_MaxQty& operator=(const IQVProto_Trd_HKCC_MaxQty&) { return *this; }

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

    // The most the account could buy or sell of the code at the price
    // (4713); nOrderIDHash names the order being changed (0: a new order).
    // The answer arrives as event 33525. Returns the request key, 0 when
    // refused or not sent.
    static std::uint64_t QueryMaxQty(std::uint64_t nAccID, const WCHAR* pszCode,
                                     const WCHAR* pszPrice, std::uint64_t nOrderIDHash,
                                     std::int32_t enOrderType, std::int32_t enLotType,
                                     std::int32_t enSecurityType);
    static void OnReply_QueryMaxQty(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                    const char* pData, int nLen);
    // Close hook: queries waiting on the closed connection end with -10001.
    static void OnClose_Connection(unsigned nConnID);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_HKCC_MaxQty* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_HKCC_MaxQty*>& ms_mapImpl;
};
