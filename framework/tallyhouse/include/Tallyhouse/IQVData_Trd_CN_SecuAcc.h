// Securities (exchange) accounts of every A-share trading account. Setters
// forward the change to the client's other processes first, then apply it.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <list>

class OMLParam;
class QVData_Trd_CN_SecuAcc;

class TALLYHOUSE_EXPORT IQVData_Trd_CN_SecuAcc {
public:
    static void Init();
    static void UnInit();
    static void Clear();  // not forwarded
    static bool IsInited();

    // An empty list is not forwarded; the local list still becomes empty.
    static void SetSecuAccList(std::uint64_t account, const std::list<Qdt_Trd_CN_SecuAcc>& list);
    // Free the array with ITallyhouse::DeleteArr.
    static int GetSecuAccList(std::uint64_t account, Qdt_Trd_CN_SecuAcc** out);
    // Number of the account's records of that market; out gets the first of
    // them with a non-empty secuAcc (else the first of them, else all zero).
    static int GetMktSecuAccCountAndFirst(std::uint64_t account, QV_MktType_CN market, Qdt_Trd_CN_SecuAcc* out);
    static void ClearAccData(std::uint64_t account);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_CN_SecuAcc> ms_pImpl;
};
