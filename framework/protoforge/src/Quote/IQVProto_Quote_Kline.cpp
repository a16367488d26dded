#include <Protoforge/IQVProto_Quote_Kline.h>

#include "QVProto_Facade.h"

class QVProto_Quote_Kline {};

QV_PROTO_FACADE_ONE(IQVProto_Quote_Kline, QVProto_Quote_Kline)

void IQVProto_Quote_Kline::RegisterCallBack() {}
