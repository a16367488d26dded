// A recording double of the connection layer's tab relay (header only; the
// test program links Tabrelay). In the main process it answers message 1
// (one login-info message per connection type, then the server time) and
// message 2 (records the request and answers it as the server would, with
// the request body echoed back as the answer); in a tab it records 18-23.
#pragma once

#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>
#include <vlqv_msg.pb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vltest {

class RelayDouble {
public:
    struct Record {
        unsigned id;
        std::uint32_t wParam;
        std::uint64_t p1, p2, p3, p4, p5;
        std::string exData;
    };

    RelayDouble() = default;
    RelayDouble(const RelayDouble&) = delete;
    RelayDouble& operator=(const RelayDouble&) = delete;
    ~RelayDouble() { ITabIPCMsgDispatch::UnBind(this); }

    void BindMain(std::uint64_t serverTime) {
        ITabIPCMsgDispatch::Bind(1, [serverTime](unsigned, TabMsgBody body, TabMsgBody*) {
            const std::uint32_t tab = body->wparam();
            for (int type = ITabIPCMsgWrapper::kLogin; type <= ITabIPCMsgWrapper::kQuote; ++type) {
                ITabIPCMsgWrapper::M2TLoginInfo(tab, type, type != ITabIPCMsgWrapper::kData,
                                                "login-" + std::to_string(type));
            }
            ITabIPCMsgWrapper::M2TSetServerTime(serverTime);
            return true;
        }, this);
        ITabIPCMsgDispatch::Bind(2, [this](unsigned id, TabMsgBody body, TabMsgBody*) {
            Keep(id, *body);
            const std::string& request = body->exdata();
            ITabIPCMsgWrapper::M2TRecvCSData(body->wparam(), static_cast<int>(body->p1()),
                                             static_cast<unsigned>(body->p3()),
                                             static_cast<int>(body->p2()), ITabIPCMsgWrapper::kAnswer, 0,
                                             reinterpret_cast<const signed char*>(request.data()),
                                             static_cast<int>(request.size()));
            return true;
        }, this);
    }

    void BindTab() {
        for (unsigned id = 18; id <= 23; ++id) {
            if (id == 21) continue;  // the exit order belongs to the group manager
            ITabIPCMsgDispatch::Bind(id, [this](unsigned msgId, TabMsgBody body, TabMsgBody*) {
                Keep(msgId, *body);
                return true;
            }, this);
        }
    }

    std::vector<Record> records;

private:
    void Keep(unsigned id, const vlqv_msg::msg_body& b) {
        records.push_back({id, b.wparam(), b.p1(), b.p2(), b.p3(), b.p4(), b.p5(), b.exdata()});
    }
};

}  // namespace vltest
