// Bank-securities transfers and linked bank accounts of every A-share trading
// account. Setters forward the change to the client's other processes first,
// then apply it here.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <list>

class OMLParam;
class QVData_Trd_CN_BankTrans;

class TALLYHOUSE_EXPORT IQVData_Trd_CN_BankTrans {
public:
    static void Init();
    static void UnInit();
    static void Clear();  // both lists of every account; not forwarded
    static bool IsInited();

    // Empty lists are not forwarded; the local list still becomes empty.
    static void SetTransActionList(std::uint64_t account, const std::list<Qdt_Trd_CN_BankTransAction>& list);
    static int GetTransActionList(std::uint64_t account, Qdt_Trd_CN_BankTransAction** out);
    static void SetBankAccList(std::uint64_t account, const std::list<Qdt_Trd_CN_BankTransAcc>& list);
    static int GetBankAccList(std::uint64_t account, Qdt_Trd_CN_BankTransAcc** out);
    // False, with an all-zero output and a failed check, when there is none.
    static bool GetFirstBankAcc(std::uint64_t account, Qdt_Trd_CN_BankTransAcc* out);
    // Removes both the transfers and the bank accounts of the account.
    static void ClearAccData(std::uint64_t account);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_CN_BankTrans> ms_pImpl;
};
