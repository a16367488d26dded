#include <Protoforge/IQVProto_Trd_CN_Bind.h>

#include "QVProto_Facade.h"

class QVProto_Trd_CN_Bind {};

QV_PROTO_FACADE_ONE(IQVProto_Trd_CN_Bind, QVProto_Trd_CN_Bind)

void IQVProto_Trd_CN_Bind::RegisterCallBack() {}
