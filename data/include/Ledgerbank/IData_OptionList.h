// The option contracts (US and HK options) learnt from the server's option
// list answers, by id and by code. Its static members work on one instance
// of the class itself (`_instance`).
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/StockListDefine.h>
#include <option_list_svr.pb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LEDGERBANK_EXPORT IData_OptionList {
public:
    // Told the ids or codes a lookup did not find.
    using EmptyCallBack = void (*)(std::uint64_t id, const std::string& code,
                                   e_country_type country);

    static void Init();
    static void Uninit();
    // Registry spelling of Uninit.
    static void UnInit() { Uninit(); }
    static bool Exists();

    static int UpdateItems(const option_list_svr::GetOptionInfoListRsp* rsp);
    static int UpdateItems(const char* data, unsigned length);

    static std::shared_ptr<option_list_svr::OptionInfo> GetItem(std::uint64_t optionId);
    // `country` 1 (HK) or 2 (US).
    static std::shared_ptr<option_list_svr::OptionInfo> GetItem(const std::string& code,
                                                                e_country_type country);
    static void SetEmptyCallBack(EmptyCallBack callback);

    // At least 9 characters of which at least 3 are the digits 0-9.
    static bool IsOptionCode(const std::string& code);
    static bool IsOptionCode(const std::u16string& code);

    IData_OptionList();
    ~IData_OptionList();

private:
    int _UpdateItems(const option_list_svr::GetOptionInfoListRsp* rsp);

    static std::mutex ms_instanceLock;
    static IData_OptionList* _instance;

    EmptyCallBack m_emptyCallBack = nullptr;
    std::mutex m_lock;
    std::multimap<std::uint64_t, std::shared_ptr<option_list_svr::OptionInfo>> m_byId;
    std::multimap<std::string, std::shared_ptr<option_list_svr::OptionInfo>> m_byCode;
};
