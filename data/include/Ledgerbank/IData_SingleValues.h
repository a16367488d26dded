// Two one-value stores: the current trade account's unified buying power and
// the user signature the audio/video SDK logs in with. Neither is saved.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>

struct Dts_UniteBuyPowerItem {
    std::uint64_t userId;
    std::int64_t buyEnableValue;
};
static_assert(sizeof(Dts_UniteBuyPowerItem) == 16);

class DataUniteBuyPower;
class Data_AVUserSig;

class LEDGERBANK_EXPORT IDataUniteBuyPower {
public:
    virtual ~IDataUniteBuyPower();
    static void SetUniteBuyPower(Dts_UniteBuyPowerItem item);
    // Null is refused with a failed check.
    static void GetUniteBuyPower(Dts_UniteBuyPowerItem* out);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<DataUniteBuyPower> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_AVUserSig {
public:
    virtual ~IData_AVUserSig();
    static void SetAVUserSig(const char* sig);
    // Copies at most capacity - 1 bytes and always terminates (callers pass
    // a zeroed buffer of 1024 bytes).
    static void GetAVUserSIg(char* out, int capacity = 1024);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_AVUserSig> ms_pImpl;
};
