#include <Protoforge/IQVBiz_Qot_Broker.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_Broker {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Broker, QVBiz_Qot_Broker)

void IQVBiz_Qot_Broker::RegisterCallBack() {}
