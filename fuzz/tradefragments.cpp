// Sequences of trade-data fragments (tab message 53) from a few senders, fed
// to the receiving store and to a plain model of the reassembly rules: the
// changes applied, their order and their bytes must agree.
//
// Input: records of {sender (1 byte, low 2 bits), serial (1 byte, low 2
// bits), flags (1 byte), header size (1 byte: 12 unless bit 7 is set),
// length (1 byte), that many data bytes}.
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_K7R_Ex.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Ledgerbank/LedgerbankGroupSync.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

class Group : public ledgerbank::GroupSync {
public:
    bool IsTab() override { return false; }
    bool IsPeerRunning(std::uint32_t) override { return true; }
    void Bind(unsigned id, ledgerbank::GroupMessageHandler h, void* owner) override {
        if (id == 53) {
            handler = std::move(h);
            this->owner = owner;
        }
    }
    void UnBind(void* who) override {
        if (who == owner) handler = nullptr;
    }
    bool Post(const ledgerbank::GroupMessage&, std::uint32_t) override { return true; }
    bool PostToTabs(const ledgerbank::GroupMessage&) override { return true; }
    void SetSharedDim2Cfg(const std::string&) override {}
    std::shared_ptr<std::string> GetSharedDim2Cfg() override { return nullptr; }

    ledgerbank::GroupMessageHandler handler;
    void* owner = nullptr;
};

struct Applied {
    std::uint64_t p1;
    std::string data;
    bool operator==(const Applied& o) const { return p1 == o.p1 && data == o.data; }
};

std::vector<Applied> g_applied;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Group* group = [] {
        auto* g = new Group;
        ledgerbank::SetGroupSyncForTesting(g);
        IData_K7R_Ex::SetApplyForTesting([](QV_IPCSetDataModule, const OMLParam& param) {
            int n = 0;
            const char* bytes = param.GetExData(&n);
            g_applied.push_back(
                {static_cast<std::uint64_t>(param.P1),
                 bytes ? std::string(bytes, static_cast<std::size_t>(n)) : std::string()});
            return true;
        });
        return g;
    }();
    ILedgerbank::UnInit();
    IData_K7R_Ex::Clear();
    if (!group->handler) std::abort();
    g_applied.clear();

    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> model;
    std::vector<Applied> expected;
    std::size_t at = 0;
    std::uint64_t serial = 0;
    while (at + 5 <= size) {
        const std::uint32_t sender = 100 + (data[at] & 3);
        const std::uint32_t cookie = data[at + 1] & 3;
        const std::uint32_t flags = data[at + 2];
        const std::size_t header = (data[at + 3] & 0x80) ? (data[at + 3] & 0x0F) : 12;
        std::size_t length = data[at + 4];
        at += 5;
        if (length > size - at) length = size - at;
        ledgerbank::GroupMessage m;
        m.id = 53;
        m.hasWParam = true;
        m.wParam = sender;
        m.p[0] = ++serial;
        m.hasExParam = true;
        m.exParam.assign(header, '\0');
        for (std::size_t i = 0; i < header && i < 12; ++i) {
            const std::uint32_t field = i < 4 ? 3u : i < 8 ? cookie : flags;
            m.exParam[i] = static_cast<char>((field >> (8 * (i % 4))) & 0xFF);
        }
        m.hasExData = length > 0;
        m.exData.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;

        const bool taken = group->handler(m);
        const bool valid = header == 12 && (flags & 3) != 0;
        if (taken != valid) std::abort();
        if (!valid) continue;
        const auto key = std::make_pair(cookie, sender);
        const bool last = (flags & 4) != 0;
        std::string joined = m.exData;
        auto found = model.find(key);
        if (!(flags & 1) && found != model.end()) joined = found->second + m.exData;
        if (found != model.end()) model.erase(found);
        if (last)
            expected.push_back({serial, joined});
        else
            model[key] = joined;
    }
    if (!(g_applied == expected)) std::abort();
    ILedgerbank::UnInit();
    return 0;
}
