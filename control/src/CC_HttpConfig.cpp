#include <Conductor/ICC_HttpConfig.h>

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_Http_AccBrokerList.h>
#include <Ledgerbank/IData_IM.h>
#include <Ledgerbank/IData_User.h>
#include <Linkhouse/HttpDownloadPool.h>
#include <Logbook/Logbook.h>
#include <platform/facade.h>
#include <platform/ipc.h>

#include <json/json.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::u16string Wide(const std::string& text) {
    std::vector<WCHAR> buffer(text.size() + 1);
    if (OM::UTF8ToUnicode(text.c_str(), buffer.data(), static_cast<int>(buffer.size())) < 0) return {};
    return std::u16string(buffer.data());
}

// Member of an object, null for a missing member or a value that is not an
// object (the reply comes from outside and may have any shape).
const Json::Value& Member(const Json::Value& v, const char* key) {
    static const Json::Value& kNull = *new Json::Value();  // never destroyed
    if (!v.isObject()) return kNull;
    const Json::Value* found = v.find(key, key + std::strlen(key));
    return found ? *found : kNull;
}

bool Present(const Json::Value& v, const char* key) { return !Member(v, key).isNull(); }

// Flags and texts are read as text: a number gives its decimal form.
std::string Text(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (v.isBool()) return v.asBool() ? "true" : "false";
    if (v.isIntegral()) return v.isInt64() ? std::to_string(v.asInt64()) : std::to_string(v.asUInt64());
    if (v.isDouble()) return v.asString();
    return {};
}

// Numbers other than 0 count as true; texts and anything else as false.
bool Boolean(const Json::Value& v) {
    if (v.isBool()) return v.asBool();
    if (v.isIntegral()) return v.isInt64() ? v.asInt64() != 0 : v.asUInt64() != 0;
    if (v.isDouble()) return v.asDouble() != 0.0;
    return false;
}

std::uint32_t Unsigned(const Json::Value& v) {
    if (v.isIntegral()) return static_cast<std::uint32_t>(v.isInt64() ? v.asInt64() : std::int64_t(v.asUInt64()));
    if (v.isDouble() && v.asDouble() >= 0 && v.asDouble() < 4294967296.0)
        return static_cast<std::uint32_t>(v.asDouble());
    return 0;
}

// Too long a text leaves the field empty.
template <std::size_t N>
void Put(WCHAR (&field)[N], const std::string& utf8) {
    if (OM::UTF8ToUnicode(utf8.c_str(), field, static_cast<int>(N)) < 0) field[0] = 0;
}

struct Reader {
    const char* lang;
    std::string LangText(const Json::Value& obj) const { return Text(Member(obj, lang)); }
};

void ReadUsHours(const Json::Value& conf) {
    int minutes[4] = {0, 0, 0, 0};
    const Json::Value& cfg = Member(conf, "us_pre_post_cfg");
    if (!cfg.isNull() && Present(cfg, "pre") && Present(cfg, "post")) {
        const Json::Value* parts[2] = {&Member(cfg, "pre"), &Member(cfg, "post")};
        int read[4];
        bool ok = true;
        for (int i = 0; i < 4; ++i)
            ok = cc_httpconfig::ParseTimeText(Text(Member(*parts[i / 2], i % 2 ? "end" : "start")), &read[i]) && ok;
        if (ok) std::memcpy(minutes, read, sizeof minutes);
    }
    const Json::Value& pre = Member(conf, "us_pre_market_trade_time");
    const Json::Value& post = Member(conf, "us_post_market_trade_time");
    if (pre.isNull() || post.isNull()) return;
    const std::string texts[4] = {Text(Member(pre, "start")), Text(Member(pre, "end")),
                                  Text(Member(post, "start")), Text(Member(post, "end"))};
    for (const auto& t : texts)
        if (t.empty()) return;
    Dts_USPrePostTradeTime times;
    Put(times.preStartText, texts[0]);
    Put(times.preEndText, texts[1]);
    Put(times.postStartText, texts[2]);
    Put(times.postEndText, texts[3]);
    times.preStart = 270;
    times.preEnd = 570;
    times.postStart = 960;
    times.postEnd = 1440;
    if (minutes[1] > minutes[0] && minutes[3] > minutes[2]) {
        times.preStart = minutes[0];
        times.preEnd = minutes[1];
        times.postStart = minutes[2];
        times.postEnd = minutes[3];
    }
    IData_HttpConfig::SetUSPrePostTradeTime(times);
}

void ReadAuctionTips(const Json::Value& conf, const Reader& r) {
    const Json::Value& tips = Member(conf, "hk_cas_tips");
    if (tips.isNull()) return;
    for (const char* key : {"auction", "auction_limit"}) {
        const Json::Value& item = Member(tips, key);
        if (item.isNull()) continue;
        const std::string text = r.LangText(item);
        if (text.empty()) continue;
        WCHAR field[260] = {};
        Put(field, text);
        if (std::strcmp(key, "auction") == 0)
            IData_HttpConfig::SetHKAuctionTip(field);
        else
            IData_HttpConfig::SetHKAuctionLimitTip(field);
    }
}

void ReadTradePassTip(const Json::Value& conf, const Reader& r) {
    const Json::Value& tip = Member(conf, "trade_pwd_update_tip");
    if (tip.isNull()) return;
    Dts_TradePassUpdateTip out;
    out.enabled = Text(Member(tip, "notify")) == "1";
    out.forced = Text(Member(tip, "tip_brk")) == "1";
    Put(out.title, r.LangText(Member(tip, "title")));
    Put(out.text, r.LangText(Member(tip, "text")));
    Put(out.button, r.LangText(Member(tip, "button")));
    Put(out.link, Text(Member(tip, "url")));
    IData_HttpConfig::SetTradePassUpdateTip(out);
}

void ReadLimitOrder(const Json::Value& conf, const Reader& r) {
    const Json::Value& section = Member(conf, "hk_limit_order");
    if (section.isNull()) return;
    const Json::Value& tips = Member(section, "limit_order_tips");
    if (!tips.isNull()) {
        int start = 0, end = 0;
        if (cc_httpconfig::ParseTimeText(Text(Member(tips, "start")), &start) &&
            cc_httpconfig::ParseTimeText(Text(Member(tips, "end")), &end) && start < end) {
            Dts_LimitOrderTradeTip tip;
            // The record's built-in texts are not the reply's: a tip stores
            // only what the reply gave.
            tip.title[0] = 0;
            tip.content[0] = 0;
            tip.start = start;
            tip.end = end;
            Put(tip.title, r.LangText(Member(tips, "title")));
            Put(tip.content, r.LangText(Member(tips, "content")));
            IData_HttpConfig::SetLimitOrderTradeTip(tip);
        }
    }
    const Json::Value& state = Member(section, "limit_order_state");
    if (!state.isNull() && Present(state, "content")) {
        Dts_LimitOrderStateTip tip;
        tip.content[0] = 0;
        Put(tip.content, r.LangText(Member(state, "content")));
        IData_HttpConfig::SetLimitOrderStateTip(tip);
    }
}

void ReadBrokerSwitches(const Json::Value& conf, const Reader& r) {
    const Json::Value& section = Member(conf, "a_trade_switch");
    if (section.isNull()) return;
    std::vector<Dts_Broker_ForbidTradeInfo> list;
    const std::pair<const char*, QV_BrokerID> brokers[] = {{"gws", 1002}, {"pingans", 1004}};
    for (const auto& [key, id] : brokers) {
        const Json::Value& item = Member(section, key);
        if (item.isNull()) continue;
        Dts_Broker_ForbidTradeInfo info{};
        info.brokerId = id;
        info.forbidTrade = Boolean(Member(item, "trade_switch"));
        Put(info.notice, Text(Member(item, r.lang)));
        list.push_back(info);
    }
    IData_Http_AccBrokerList::SetBrokerForbidTradeList(list);
}

void ReadPartnerNotice(const Json::Value& conf, const Reader& r) {
    const Json::Value& section = Member(conf, "gws_switch");
    if (section.isNull()) return;
    DtsChangChenUnderCarriage info{};
    info.value = Boolean(Member(section, "trade_switch")) ? 1 : 0;
    const Json::Value& pc = Member(section, "pc");
    if (!pc.isNull()) {
        Put(info.text1, r.LangText(Member(pc, "content")));
        Put(info.text2, r.LangText(Member(pc, "more")));
    }
    IData_Http_AccBrokerList::SetChangChenUnderCarriageInfo(info);
}

void ReadCommonTip(const Json::Value& conf, const char* key, const Reader& r,
                   void (*store)(const Dts_CommonTip&)) {
    const Json::Value& section = Member(conf, key);
    if (section.isNull()) return;
    Dts_CommonTip tip{};
    if (Present(section, "content")) Put(tip.content, r.LangText(Member(section, "content")));
    const Json::Value& more = Member(section, "more");
    if (!more.isNull()) {
        Put(tip.more, r.LangText(more));
        tip.linkId = static_cast<std::int32_t>(Unsigned(Member(more, "urlid")));
    }
    store(tip);
}

void ReadHiddenAccounts(const Json::Value& conf) {
    const Json::Value& list = Member(conf, "service_qvid_hidden_list");
    if (!list.isArray()) {
        Logbook(3, "IM", "CC_HttpConfig", "CC_HttpConfig::OnDownloadComplete", __LINE__)
            << "Parse Filter IM User Failed!";
        return;
    }
    std::vector<std::int64_t> ids;
    for (const Json::Value& item : list) {
        std::istringstream in(Text(item));
        std::int64_t id = 0;
        if (!(in >> id)) id = 0;
        ids.push_back(id);
    }
    IData_IM_Roster::UpdateFilterUserID(ids);
}

}  // namespace

namespace cc_httpconfig {

std::string ConfigHost() { return CommSettings::GetCommString(kSettingsSection, "ConfigHost", kDefaultConfigHost); }

std::u16string ConfigUrl(std::int64_t userId) {
    return Wide("https://" + ConfigHost() + "/conf/conf_update?user_id=" + std::to_string(userId) +
                "&web_sig=0&req_conf=simple_conf");
}

int ClientVersionNumber() {
    const auto blob = ICommConfig::GetCommBlob("App", "Version");
    if (!blob) return 0;
    int numbers[2] = {0, 0};
    int found = 0;
    const std::string& text = *blob;
    for (std::size_t i = 0; i < text.size() && found < 2;) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000)
            value = value * 10 + (text[i++] - '0');
        numbers[found++] = static_cast<int>(value);
    }
    return numbers[0] * 100 + numbers[1];
}

bool ParseTimeText(const std::string& text, int* minutes) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    auto number = [](const std::string& part, int* out) {
        if (part.empty() || part.size() > 4) return false;
        int value = 0;
        for (char c : part) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            value = value * 10 + (c - '0');
        }
        *out = value;
        return true;
    };
    int hours = 0, mins = 0;
    if (!number(text.substr(0, colon), &hours) || !number(text.substr(colon + 1), &mins)) return false;
    const bool ok = (hours <= 23 && mins <= 59) || (hours == 24 && mins == 0);
    if (ok) *minutes = hours * 60 + mins;
    return ok;
}

bool ApplyReply(const std::string& json) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (json.empty() || !reader->parse(json.data(), json.data() + json.size(), &root, &errors)) return false;
    const Json::Value& conf = Member(root, "simple_conf");
    if (conf.isNull()) return false;
    const Reader r{IData_ErrCode::GetLanguageID() == 0 ? "sc" : "tc"};
    ReadUsHours(conf);
    ReadAuctionTips(conf, r);
    ReadTradePassTip(conf, r);
    ReadLimitOrder(conf, r);
    ReadBrokerSwitches(conf, r);
    ReadPartnerNotice(conf, r);
    ReadCommonTip(conf, "odd_lot_trade_tip", r, &IData_HttpConfig::SetOddLotTradeTip);
    ReadCommonTip(conf, "grey_market_trade_tip", r, &IData_HttpConfig::SetGreyMarketTradeTip);
    ReadHiddenAccounts(conf);
    return true;
}

}  // namespace cc_httpconfig

class CC_HttpConfig : public ICC_HttpConfig {
public:
    CC_HttpConfig() = default;
    // Unregisters first: a late notice of the pool finds nobody.
    ~CC_HttpConfig() override {
        IHttpDownloadPool::UnregisterCallback(this);
        for (const auto& [id, path] : m_files) {
            IHttpDownloadPool::DeleteTask(id);
            ::unlink(path.c_str());
        }
    }

    bool GetConfig() {
        const std::u16string url = cc_httpconfig::ConfigUrl(static_cast<std::int64_t>(IData_User::Login_GetUserID()));
        const std::string file = MakeTargetFile();
        if (file.empty()) {
            OM_WARN();
            return false;
        }
        if (m_nRequest != 0) {
            // Its kind-2 notice no longer matches; its file goes with it.
            IHttpDownloadPool::DeleteTask(m_nRequest);
            m_nRequest = 0;
        }
        IHttpTaskInfo info;
        info.m_strUrl = url;
        info.m_strFilePath = Wide(file);
        info.m_mapHeader[u"Content-Type"] = u"application/json";
        info.m_mapHeader[u"X-Velnor-Client-Type"] = u"win";
        info.m_mapHeader[u"X-Velnor-Client-Version"] = Wide(std::to_string(cc_httpconfig::ClientVersionNumber()));
        const int id = IHttpDownloadPool::AddTask(
            &info,
            [this](int taskId, int value, void* pointer, int kind, void* data, int code) {
                OnNotice(taskId, value, pointer, kind, data, code);
            },
            this);
        if (id == 0) {
            ::unlink(file.c_str());
            OM_WARN();
            return false;
        }
        m_files[id] = file;
        m_nRequest = id;
        return true;
    }

private:
    // A fresh file of our own in the per-user private folder: nobody else
    // can place a link or read the reply there.
    static std::string MakeTargetFile() {
        const std::string folder = plat::RuntimeSubdir("httpconfig");
        if (folder.empty()) return {};
        std::string path = folder + "/conf-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) return {};
        ::close(fd);
        return path;
    }

    void OnNotice(int taskId, int, void*, int kind, void*, int code) {
        if (kind != HTTP_NOTICE_FILE && kind != HTTP_NOTICE_CANCELLED) return;
        const auto file = m_files.find(taskId);
        if (file == m_files.end()) return;
        const std::string path = file->second;
        m_files.erase(file);
        if (taskId == m_nRequest) {
            m_nRequest = 0;
            OnDownloadComplete(code > 30 ? 2 : code, path);
        }
        DeleteTheFile(Wide(path).c_str());
    }

    static void OnDownloadComplete(int code, const std::string& path) {
        if (code != 0) return;
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        std::ostringstream text;
        text << in.rdbuf();
        cc_httpconfig::ApplyReply(text.str());
    }

    int m_nRequest = 0;
    // Target files of requests not yet over, by task id.
    std::map<int, std::string> m_files;
};

namespace {
plat::FacadeSlot<CC_HttpConfig> g_httpConfig;
}

ICC_HttpConfig::ICC_HttpConfig() = default;
ICC_HttpConfig::~ICC_HttpConfig() = default;

bool ICC_HttpConfig::GetConfig() {
    Init();
    const auto hold = g_httpConfig.Get();
    if (!hold) {
        OM_WARN();
        return false;
    }
    return hold->GetConfig();
}

void ICC_HttpConfig::Init() { g_httpConfig.Create(); }
void ICC_HttpConfig::UnInit() { g_httpConfig.Destroy(); }
void ICC_HttpConfig::SetCallBack() {}
