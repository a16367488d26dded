// The own broker's A-share replies: the frame reader, the reply head and the
// securities-account handler behind them, then the item converters on every
// element of "List". Input: the reply body exactly as the trade connection
// hands it over.
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "Trade/CN/QVProto_Trd_CN_Comm.h"
#include "Trade/CN/QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr std::uint64_t kAcc = 11;

// Accepts every send on one connection, numbering the packets.
class Sender : public QVInter_TCPProtoSender {
public:
    bool Send(unsigned, unsigned* pConnID, unsigned* pSerialNo, const char*, int, const char*, int) override {
        *pConnID = 2;
        *pSerialNo = ++m_nSerial == 0 ? ++m_nSerial : m_nSerial;
        m_nLast = *pSerialNo;
        return true;
    }
    unsigned m_nSerial = 0;
    unsigned m_nLast = 0;
};

void IgnoreEvent(unsigned, unsigned, const OMLParam&, bool) {}

Sender& Init() {
    static Sender* p = [] {
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        IProtoforge::RegisterCallBack_NotifyEventideent(&IgnoreEvent);
        Qdt_Trd_AccItem acc{};
        acc.accountId = kAcc;
        acc.brokerId = 1002;
        acc.ownerUserId = 5;
        IQVData_Trd_AccList::SetAccList(5, {acc});
        auto* s = new Sender;
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, s);
        return s;
    }();
    return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sender& sender = Init();
    if (size > 65536) return 0;
    std::unique_ptr<char[]> exact(new char[size ? size : 1]);
    if (size) std::memcpy(exact.get(), data, size);
    const char* p = exact.get();
    const int n = static_cast<int>(size);

    // The whole handler, as a reply to a pending query.
    if (IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kAcc) != 0)
        IQVProto_Trd_CN_SecuAcc::OnReply_QuerySecuAccList(2, sender.m_nLast, QV_ProtoRet_SvrReply, p, n);

    // The converters on whatever list the reply holds.
    QVJsonReader reader;
    if (!CNTrd_Velnor_ParseReply(reader, p, n)) return 0;
    CNTrd_Velnor_Head head;
    CNTrd_Velnor_ReadHead(reader, kAcc, head);
    Json::Value list;
    if (!CNTrd_GetJsonArray(reader, "List", list, 0)) return 0;
    for (const Json::Value& element : list) {
        QVJsonReader item(element);
        char text[256] = {};
        CNTrd_Velnor_ReadMarket(item, false);
        CNTrd_Velnor_ReadCcy(item, false);
        CNTrd_Velnor_ReadOrderID(item, text, sizeof(text));
        CNTrd_Velnor_ReadOrderFillID(item, text, sizeof(text));
        CNTrd_Velnor_ReadSide(item);
        CNTrd_Velnor_ReadOrderStatus(item);
        CNTrd_Velnor_ReadMarket(item, true);
    }
    return 0;
}
