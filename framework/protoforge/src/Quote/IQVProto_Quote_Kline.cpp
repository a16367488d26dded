#include <Protoforge/IQVProto_Quote_Kline.h>

#include "QVProto_Facade.h"

class QVProto_Quote_Kline {};

QV_PROTO_FACADE_ONE(IQVProto_Quote_Kline, QVProto_Quote_Kline)

void IQVProto_Quote_Kline::RegisterCallBack() {}

// The K-line series module fills these in; until then a push is refused.
bool IQVProto_Quote_Kline::OnPush_TimeShare(std::uint64_t, QV_SubscribeBit, const std::string&) {
    if (!ms_pImpl) OM_WARN();
    return false;
}

bool IQVProto_Quote_Kline::OnPush_Kline(std::uint64_t, QV_SubscribeBit, const std::string&) {
    if (!ms_pImpl) OM_WARN();
    return false;
}
