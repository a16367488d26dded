// Quote server bodies as the quote modules take them. The first byte picks
// the path: 0 a quote push (6212) decoded and stored into a data center
// emptied before every input, 1 the older push form of the merged
// subscription path, 2 a subscription answer (6211). The rest is the body,
// copied into a block of exactly its size so a read past it is caught.
#include <Protoforge/IQVProto_Quote_Subscribe.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/ITallyhouse.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "Quote/QVBiz_Qot_StockQuotePbParser.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdSub.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inited = (ITallyhouse::InitAll(), true);
    (void)inited;
    if (size < 1 || size > 65536) return 0;
    const std::size_t len = size - 1;
    std::unique_ptr<char[]> body(new char[len ? len : 1]);
    std::memcpy(body.get(), data + 1, len);
    const int n = static_cast<int>(len);
    switch (data[0] % 3) {
    case 0: {
        IQVData_Qot_SecQot::Clear();
        VLCmdStockQuoteSub::QuotePush push;
        if (!QVProto_ParseFromArray(push, body.get(), n)) return 0;
        QVQuote_ChangedMap changed;
        QVBiz_Qot_StockQuotePbParser::ParsePushStockList(push, &changed);
        break;
    }
    case 1:
        IQVProto_Quote_Subscribe::OnPush_QuotePush(3, body.get(), n);
        break;
    default: {
        VLCmdSub::SubscribeSetRsp rsp;
        QVProto_ParseFromArray(rsp, body.get(), n);
        break;
    }
    }
    return 0;
}
