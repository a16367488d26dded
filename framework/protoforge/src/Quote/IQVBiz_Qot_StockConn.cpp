#include <Protoforge/IQVBiz_Qot_StockConn.h>

#include "QVProto_Facade.h"

class QVBiz_Qot_StockConn {};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_StockConn, QVBiz_Qot_StockConn)

void IQVBiz_Qot_StockConn::RegisterCallBack() {}
