#include <Protoforge/IQVBiz_Qot_Capital.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_Capital {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Capital, QVBiz_Qot_Capital)

void IQVBiz_Qot_Capital::RegisterCallBack() {}
