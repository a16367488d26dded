#include <Protoforge/IQVBiz_Qot_Bulletin.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_Bulletin {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Bulletin, QVBiz_Qot_Bulletin)

void IQVBiz_Qot_Bulletin::RegisterCallBack() {}
