#include <Protoforge/IQVBiz_Qot_Forecast.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_Forecast {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Forecast, QVBiz_Qot_Forecast)

void IQVBiz_Qot_Forecast::RegisterCallBack() {}
