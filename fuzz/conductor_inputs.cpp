// Server inputs of the control center. The first byte picks the reader
// (modulo 6): 0 a server notice (a handler bound under its key checks that
// it is handed only bytes of the notice), 1 a pushed settings change,
// 2 the length-prefixed unpack, 3 the personal-information reader, 4 the
// last-login reader, 5 an account-list page (every record's texts stay
// terminated inside their fields).
#include <Bedrock/OMBinSrz.h>
#include <Conductor/CC_RecordHelpers.h>
#include <Conductor/CC_TradeAccList.h>
#include <Conductor/ICC_SvrNotify.h>
#include <Conductor/ICC_UserCfg.h>
#include <Ledgerbank/IData_PersonalInfo.h>

#include "CCCmd2008.pb.h"
#include "vlqv_msg.pb.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* g_begin = nullptr;
const char* g_end = nullptr;

void Check(std::uint16_t, const std::u16string&, qv_cs_error, const char* content,
           std::uint32_t length, CallBackNotifyParameter* param) {
    if (content < g_begin || content + length > g_end) std::abort();
    if (param->pNotify != g_begin || param->pNotify + param->nNotifyLen != g_end) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 17) return 0;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const auto length = std::uint32_t(size - 1);
    switch (data[0] % 6) {
    case 0: {
        ICC_SvrNotify::Init();
        if (length >= 2) {
            const std::string narrow = std::to_string(std::uint8_t(body[0])) + ":" +
                                       std::to_string(std::uint8_t(body[1]));
            const std::u16string key(narrow.begin(), narrow.end());
            ICC_SvrNotify::BindNotifyCmd(1005, key.c_str(), &Check, &g_begin);
        }
        g_begin = body;
        g_end = body + length;
        ICC_SvrNotify::OnNotify(length ? body : nullptr, int(length));
        break;
    }
    case 1:
        ICC_UserCfg::OnUserCfg_Sync(0, length ? body : nullptr, length);
        break;
    case 2: {
        vlqv_msg::msg_body msg;
        if (CC_UnpackMsgWithLen(body, int(length), &msg)) {
            std::string again;
            if (!CC_PackMsgWithLen(&msg, again)) std::abort();
        }
        break;
    }
    case 3: {
        auto info = std::make_unique<Dts_PersonalInfo>();
        OMBinDeSrz reader(body, length, true);
        CC_DeSrzPersonalInfo(reader, *info);
        if (info->nickName[127] || info->profile[1023]) std::abort();
        break;
    }
    case 5: {
        CCCmd2008::Response page;
        if (CC_UnpackMsgWithLen(body, int(length), &page) && page.has_data_ok()) {
            for (const CCUsrTrdAcc::TrdAcc& acc : page.data_ok().acc_list()) {
                const Dts_TradeAccItem item = CC_TradeAccList::MakeAccItem(acc);
                if (item.cardNumber[31] || item.displayCardNumber[31] || item.fullName[63] ||
                    item.brokerName[15] || item.market < -1 || item.market > 3)
                    std::abort();
                for (const Dts_TradeAccName& name : item.names)
                    if (name.name[0] == 0 || name.name[255]) std::abort();
            }
        }
        CC_TradeAccList list;
        list.OnGetAccList_Result(0, body, int(length), 1, nullptr);
        break;
    }
    default: {
        Dts_LastLoginInfo info;
        OMBinDeSrz reader(body, length, true);
        CC_DeSrzLastLoginInfo(reader, info);
        if (info.address[127] || info.text[127]) std::abort();
        break;
    }
    }
    return 0;
}
