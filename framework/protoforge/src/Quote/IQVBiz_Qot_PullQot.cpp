#include <Protoforge/IQVBiz_Qot_PullQot.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_PullQot {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_PullQot, QVBiz_Qot_PullQot)

void IQVBiz_Qot_PullQot::RegisterCallBack() {}
