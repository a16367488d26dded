#include <Protoforge/IQVBiz_Qot_EventNotice.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_EventNotice {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_EventNotice, QVBiz_Qot_EventNotice)

void IQVBiz_Qot_EventNotice::RegisterCallBack() {}
