#include <Protoforge/IQVBiz_Qot_Permission.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_Permission {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Permission, QVBiz_Qot_Permission)

void IQVBiz_Qot_Permission::RegisterCallBack() {}
