#include <Protoforge/IQVProto_Quote_Subscribe.h>

#include "QVProto_Facade.h"

class QVProto_Quote_Subscribe {};

QV_PROTO_FACADE_ONE(IQVProto_Quote_Subscribe, QVProto_Quote_Subscribe)

void IQVProto_Quote_Subscribe::RegisterCallBack() {}
