#include <Protoforge/IQVBiz_Qot_TickerStatistics.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_TickerStatistics {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_TickerStatistics, QVBiz_Qot_TickerStatistics)

void IQVBiz_Qot_TickerStatistics::RegisterCallBack() {}
