// Cost of the switchboard's bookkeeping on the paths every quote takes: a
// request and its reply, and a push, each delivered to two receivers.
#include <Crossway/QVInter_Proto.h>
#include <benchmark/benchmark.h>

namespace {

class CountingSender : public QVInter_TCPProtoSender {
public:
    bool Send(unsigned, unsigned* pConnID, unsigned* pSerialNo, const char*, int, const char*,
              int) override {
        *pConnID = 3;
        *pSerialNo = ++m_nSerial;
        return true;
    }

private:
    unsigned m_nSerial = 0;
};

class CountingReceiver : public QVInter_TCPProtoReceiver {
public:
    explicit CountingReceiver(bool bTakes) : m_bTakes(bTakes) {}
    bool OnRecvReply(unsigned, unsigned, unsigned, QV_ProtoRet, const char*, int, int) override {
        ++m_nCount;
        return m_bTakes;
    }
    bool OnRecvPush(unsigned, unsigned, const char*, int) override {
        ++m_nCount;
        return m_bTakes;
    }
    void OnClose(unsigned) override {}

private:
    bool m_bTakes;
    long m_nCount = 0;
};

struct Setup {
    Setup() {
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Quote, &sender);
        IQVInter_TCPProto::AddImpl_Receiver(&taker);
        IQVInter_TCPProto::AddImpl_Receiver(&other);
    }
    ~Setup() {
        IQVInter_TCPProto::RemoveImpl_Receiver(&other);
        IQVInter_TCPProto::RemoveImpl_Receiver(&taker);
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Quote, nullptr);
    }
    CountingSender sender;
    CountingReceiver taker{true};
    CountingReceiver other{false};
};

void BM_SendAndReply(benchmark::State& state) {
    Setup setup;
    const char body[64] = {1};
    // Keep some requests outstanding, as a busy quote connection does.
    unsigned nConnID = 0, nSerialNo = 0;
    for (int i = 0; i < state.range(0); ++i)
        IQVInter_TCPProto::Send(QV_TCPProtoCategory_Quote, 6160, &nConnID, &nSerialNo, body,
                                sizeof body, nullptr, 0);
    for (auto _ : state) {
        IQVInter_TCPProto::Send(QV_TCPProtoCategory_Quote, 6160, &nConnID, &nSerialNo, body,
                                sizeof body, nullptr, 0);
        benchmark::DoNotOptimize(IQVInter_TCPProto::OnRecvReply(
            6160, nConnID, nSerialNo, QV_ProtoRet_SvrReply, body, sizeof body, 0));
    }
    IQVInter_TCPProto::OnClose(3);
}
BENCHMARK(BM_SendAndReply)->Arg(0)->Arg(1000);

void BM_Push(benchmark::State& state) {
    Setup setup;
    const char body[256] = {1};
    for (auto _ : state)
        benchmark::DoNotOptimize(IQVInter_TCPProto::OnRecvPush(6212, 3, body, sizeof body));
}
BENCHMARK(BM_Push);

}  // namespace

BENCHMARK_MAIN();
