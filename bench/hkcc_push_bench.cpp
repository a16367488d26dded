// A trade notice naming 10,000 orders, handled the whole way: the notice
// becomes 200 batch queries of 50 ids, each answered by the server's 50
// orders, converted and written into the order store until the last store
// announcement. The baseline, in the same run, is the least any client must
// do with the same answers: parse them and put the 10,000 records into a
// std::unordered_map.
#include <Crossway/QVInter_Proto.h>
#include <Eventide/IEventide.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <benchmark/benchmark.h>

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "TimeCollector.h"
#include "odr_sys_cmn.pb.h"
#include "odr_sys_interface.pb.h"

namespace {

constexpr std::uint64_t kUser = 42;
constexpr std::uint64_t kAcc = 1001;
constexpr int kOrders = 10000;
constexpr int kBatch = 50;

// The trade connection: accepts every send and keeps the serials in order.
class LoopSender : public QVInter_TCPProtoSender {
public:
    bool Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char*, int, const char*,
              int) override {
        *pConnID = 3;
        *pSerialNo = ++m_nSerial;
        if (nCmd == 4707) m_vecBatch.push_back(m_nSerial);
        return true;
    }
    unsigned m_nSerial = 0;
    std::vector<unsigned> m_vecBatch;
};

int g_nStored = 0;  // 33580 announcements seen

void OnEvent(unsigned nEventID, unsigned, const OMLParam&, bool) {
    if (nEventID == 33580) ++g_nStored;
}

std::string OrderID(int i) {
    std::string id(1, 'S');
    id.append(std::to_string(i));
    return id;
}

std::string LocalIDText(int i) {
    std::string text("PC|");
    text.append(std::to_string(900000 + i));
    text.push_back('|');
    return text;
}

// The 200 answers, order by order as the server sends them.
const std::vector<std::string>& Answers() {
    static const std::vector<std::string> answers = [] {
        std::vector<std::string> out;
        for (int b = 0; b < kOrders / kBatch; ++b) {
            order_sys_interface::OrderDetailRsp rsp;
            rsp.mutable_header()->set_account_id(kAcc);
            rsp.set_result_code(0);
            for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) {
                odr_sys_cmn::Order* o = rsp.add_order_list();
                o->set_side(1);
                o->set_market(1);
                o->set_symbol("00700");
                o->set_stock_name("Name");
                o->set_order_id(OrderID(i));
                o->set_order_type(1);
                o->set_qty("100");
                o->set_cum_qty("0");
                o->set_price("312.4");
                o->set_avg_fill_price("0");
                o->set_create_time(1700000000000000ULL);
                o->set_update_time(1700000000000000ULL + static_cast<std::uint64_t>(i));
                o->set_order_status(1);
                o->set_lot_type(1);
                o->set_version(1);
                o->set_currency(1);
                o->set_text(LocalIDText(i));
                o->set_security_type(1);
                o->set_flag_30(0);
                o->set_list_kind(1);
            }
            out.push_back(rsp.SerializeAsString());
        }
        return out;
    }();
    return answers;
}

std::string Notice() {
    odr_sys_cmn::NotifyMsg msg;
    msg.mutable_msg_header()->set_account_id(kAcc);
    msg.mutable_msg_header()->set_security_type(1);
    msg.set_notice_type(4);
    for (int i = 0; i < kOrders; ++i) msg.add_order_ids(OrderID(i));
    return msg.SerializeAsString();
}

LoopSender& Setup() {
    static LoopSender* pSender = [] {
        IEventide::Init();
        ITallyhouse::InitAll();
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IProtoforge::RegisterCallBack_NotifyEventideent(&OnEvent);
        IQVData_LoginUser::SetUserID(kUser);
        Qdt_Trd_AccItem item;
        item.accountId = kAcc;
        item.tradeMarket = QV_AccMarket_HK;
        item.ownerUserId = kUser;
        IQVData_Trd_AccList::SetAccList(kUser, std::list<Qdt_Trd_AccItem>{item});
        IQVData_Trd_AccList::SetAccCipher(kAcc, "0123456789abcdef", 16);
        auto* p = new LoopSender;
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, p);
        return p;
    }();
    return *pSender;
}

void BM_NoticeToStore(benchmark::State& state) {
    LoopSender& sender = Setup();
    const std::string notice = Notice();
    const std::vector<std::string>& answers = Answers();
    for (auto _ : state) {
        state.PauseTiming();
        IQVData_Trd_Order::ClearAccData(kAcc);
        sender.m_vecBatch.clear();
        g_nStored = 0;
        state.ResumeTiming();
        IQVInter_TCPProto::OnRecvPush(4716, 3, notice.data(), static_cast<int>(notice.size()));
        for (std::size_t b = 0; b < sender.m_vecBatch.size() && b < answers.size(); ++b)
            IQVInter_TCPProto::OnRecvReply(4707, 3, sender.m_vecBatch[b], QV_ProtoRet_SvrReply, answers[b].data(),
                                           static_cast<int>(answers[b].size()), 0);
        if (g_nStored != kOrders / kBatch) state.SkipWithError("not every batch reached the store");
    }
}
BENCHMARK(BM_NoticeToStore)->Unit(benchmark::kMillisecond);

struct Record {
    std::string id;
    std::string qty;
    std::string price;
    std::uint64_t nUpdate = 0;
    std::uint32_t nStatus = 0;
};

void BM_ParseAndMap(benchmark::State& state) {
    const std::vector<std::string>& answers = Answers();
    for (auto _ : state) {
        std::unordered_map<std::string, Record> map;
        for (const std::string& body : answers) {
            order_sys_interface::OrderDetailRsp rsp;
            rsp.ParseFromString(body);
            for (const odr_sys_cmn::Order& o : rsp.order_list())
                map[o.order_id()] = Record{o.order_id(), o.qty(), o.price(), o.update_time(), o.order_status()};
        }
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_ParseAndMap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // About 3-5x: the conversion, the batches and the announcements, with
    // the order store's look-ups and replaces answered from its key index.
    // The limit leaves room for a busy machine; a store that walks its list
    // per order again (quadratic in the notice, over 100x) fails it at once.
    reporter.AddRatio("hkcc_order_notice_vs_parse_map", reporter.Ratio("BM_NoticeToStore", "BM_ParseAndMap"), 12);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
