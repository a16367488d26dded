#include <Tallyhouse/IQVData_Qot_TickerStatistics.h>

#include "QVData_Facade.h"

class QVData_Qot_TickerStatistics {};

QV_DATA_FACADE_LIFECYCLE(IQVData_Qot_TickerStatistics, QVData_Qot_TickerStatistics)

void IQVData_Qot_TickerStatistics::Clear() { QV_DATA_REQUIRE_IMPL(); }
