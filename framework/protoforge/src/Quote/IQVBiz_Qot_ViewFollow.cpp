#include <Protoforge/IQVBiz_Qot_ViewFollow.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_ViewFollow {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_ViewFollow, QVBiz_Qot_ViewFollow)

void IQVBiz_Qot_ViewFollow::RegisterCallBack() {}
