#include <Protoforge/IQVBiz_Qot_PushQot.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_PushQot {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_PushQot, QVBiz_Qot_PushQot)

void IQVBiz_Qot_PushQot::RegisterCallBack() {}
