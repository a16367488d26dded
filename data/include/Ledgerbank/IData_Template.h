// The smallest store of the library: its lock and nothing else. It shows the
// frame every store follows; the registry does not make it.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

class Data_Template;

class LEDGERBANK_EXPORT IData_Template {
public:
    virtual ~IData_Template();

    static void Init();
    static void UnInit();
    static bool IsPresent();
    // Makes the store when absent, then takes and releases its lock.
    static void Clear();

private:
    static plat::FacadeSlot<Data_Template> ms_pImpl;
};
