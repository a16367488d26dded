// Quote server bodies as the quote modules take them. The first byte picks
// the path: 0 a quote push (6212) through the quote push module (decoded,
// stored into a data center emptied before every input, queued and
// announced), 1 the older push form of the merged
// subscription path, 2 a subscription answer (6211), 3 a block fetch answer
// (6824) stored, 4 a ticker page (6128), 5 a plate page (6700) and 6 a
// related-plate answer (6701), their securities stored. The rest is the
// body, copied into a block of exactly its size so a read past it is caught.
#include <Eventide/IEventide.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/IQVProto_Quote_Subscribe.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/Qdt_Qot_SecQot.h>
#include <Tallyhouse/ITallyhouse.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "Quote/QVBiz_Qot_StockQuotePbParser.h"
#include "VLCmdPlate6700_6719.pb.h"
#include "VLCmdStockQuoteFetch.pb.h"
#include "VLCmdSub.pb.h"
#include "VLCmdTick.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inited = (IEventide::Init(), ITallyhouse::InitAll(), IQVBiz_Qot_PushQot::Init(), true);
    (void)inited;
    if (size < 1 || size > 65536) return 0;
    const std::size_t len = size - 1;
    std::unique_ptr<char[]> body(new char[len ? len : 1]);
    std::memcpy(body.get(), data + 1, len);
    const int n = static_cast<int>(len);
    IQVData_Qot_SecQot::Clear();
    const QVQuote_ParseContext ctx{1, 0};
    QVQuote_ChangedMap changed;
    switch (data[0] % 7) {
    case 0:
        IQVBiz_Qot_PushQot::OnPush_PushQot(3, body.get(), n);
        break;
    case 3: {
        VLCmdStockQuoteFetch::FetchQuoteRsp rsp;
        if (QVProto_ParseFromArray(rsp, body.get(), n))
            QVBiz_Qot_StockQuotePbParser::ParsePullStockList(rsp, &changed);
        break;
    }
    case 4: {
        VLCmdTick::TickRsp rsp;
        if (!QVProto_ParseFromArray(rsp, body.get(), n)) return 0;
        for (const auto& item : rsp.tick_list()) {
            Qdt_Qot_SecQot_Ticker t{};
            QVBiz_Qot_StockQuotePbParser::TickerItemFromPbToQV(item, t, 0);
        }
        break;
    }
    case 5: {
        VLCmdHPPlate::Plate_PullMemberInfo_Rsp rsp;
        if (QVProto_ParseFromArray(rsp, body.get(), n))
            for (const auto& sec : rsp.quote_list()) QVBiz_Qot_StockQuotePbParser::ParseOneStock(sec, &changed, ctx);
        break;
    }
    case 6: {
        VLCmdHPPlate::Plate_USFutrue_RelatedList_Rsp rsp;
        if (QVProto_ParseFromArray(rsp, body.get(), n))
            for (const auto& sec : rsp.quote_list()) QVBiz_Qot_StockQuotePbParser::ParseOneStock(sec, &changed, ctx);
        break;
    }
    case 1:
        IQVProto_Quote_Subscribe::OnPush_QuotePush(3, body.get(), n);
        break;
    case 2: {
        VLCmdSub::SubscribeSetRsp rsp;
        QVProto_ParseFromArray(rsp, body.get(), n);
        break;
    }
    }
    return 0;
}
