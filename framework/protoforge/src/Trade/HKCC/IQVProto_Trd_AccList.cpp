#include <Protoforge/IQVProto_Trd_AccList.h>

#include "QVProto_Facade.h"

class QVProto_Trd_AccList {};

QV_PROTO_FACADE_ONE(IQVProto_Trd_AccList, QVProto_Trd_AccList)

void IQVProto_Trd_AccList::RegisterCallBack() {}
