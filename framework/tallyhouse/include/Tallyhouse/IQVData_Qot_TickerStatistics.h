// Placeholder store of the ticker statistics facade: it holds no data.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

class QVData_Qot_TickerStatistics;

class TALLYHOUSE_EXPORT IQVData_Qot_TickerStatistics {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

private:
    static plat::FacadeSlot<QVData_Qot_TickerStatistics> ms_pImpl;
};
