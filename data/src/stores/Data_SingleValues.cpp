#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_SingleValues.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "LedgerbankFacade.h"

class DataUniteBuyPower {
public:
    virtual ~DataUniteBuyPower() = default;
    OMCriticalSection lock;
    Dts_UniteBuyPowerItem item{};
};

class Data_AVUserSig {
public:
    virtual ~Data_AVUserSig() = default;
    OMCriticalSection lock;
    std::string sig;
};

LB_FACADE_LIFECYCLE(IDataUniteBuyPower, DataUniteBuyPower)
LB_FACADE_LIFECYCLE(IData_AVUserSig, Data_AVUserSig)

IDataUniteBuyPower::~IDataUniteBuyPower() = default;
IData_AVUserSig::~IData_AVUserSig() = default;

void IDataUniteBuyPower::SetUniteBuyPower(Dts_UniteBuyPowerItem item) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->item = item;
}

void IDataUniteBuyPower::GetUniteBuyPower(Dts_UniteBuyPowerItem* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    *out = ms_pImpl->item;
}

void IDataUniteBuyPower::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->item = {};
}

void IData_AVUserSig::SetAVUserSig(const char* sig) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->sig = sig ? sig : "";
}

void IData_AVUserSig::GetAVUserSIg(char* out, int capacity) {
    LB_CREATE_ON_USE();
    if (!out || capacity <= 0) {
        OM_WARN();
        return;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const std::size_t n =
        std::min(ms_pImpl->sig.size(), static_cast<std::size_t>(capacity) - 1);
    std::memcpy(out, ms_pImpl->sig.data(), n);
    out[n] = 0;
}

void IData_AVUserSig::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->sig.clear();
}
