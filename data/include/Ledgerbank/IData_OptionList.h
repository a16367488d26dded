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
    using OptionInfoPtr = std::shared_ptr<option_list_svr::OptionInfo>;
    using OptionInfoList = std::vector<OptionInfoPtr>;
    // Told the ids (with no codes and country 0) or the codes (with no ids
    // and the asked country) that one lookup did not find, so that they can
    // be fetched.
    using EmptyCallBack = void (*)(const std::vector<std::uint64_t>& ids,
                                   const std::vector<std::string>& codes, e_country_type country);

    static void Init();
    static void Uninit();
    // Registry spelling of Uninit.
    static void UnInit() { Uninit(); }
    static bool Exists();

    // Merge the options of a successful, non-empty answer and return how
    // many ids the store knows (0 for a failed or empty answer, or without
    // instance). What the store already knows stays as it is: an id keeps
    // its first option, and a code keeps the first option of that code in
    // its market (US or HK, by the id range), so that the id table and the
    // code table may hold different descriptions of one option.
    static int UpdateItems(const option_list_svr::GetOptionInfoListRsp* rsp);
    static int UpdateItems(const option_list_svr::GetOptionInfoByStringCodeRsp* rsp);
    // The bytes of a GetOptionInfoListRsp; 0 when they do not parse.
    static int UpdateItems(const char* data, unsigned length);

    // The options found, in the order asked; what is missing goes to the
    // empty callback (or is recorded as a failed check). Codes that are no
    // option code text are skipped. Null without instance.
    static std::shared_ptr<OptionInfoList> GetItems(const std::vector<std::uint64_t>& ids);
    static std::shared_ptr<OptionInfoList> GetItems(const std::vector<std::string>& codes,
                                                    e_country_type country);
    // The one option of that id or code, else null.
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
    int _UpdateItems(int ret,
                     const google::protobuf::RepeatedPtrField<option_list_svr::OptionInfo>& options,
                     bool logIds);

    static std::mutex ms_instanceLock;
    static IData_OptionList* _instance;

    EmptyCallBack m_emptyCallBack = nullptr;
    std::mutex m_lock;
    std::map<std::uint64_t, OptionInfoPtr> m_byId;
    // One code may name a US and an HK option; each market keeps its own.
    std::map<std::string, OptionInfoPtr> m_usByCode;
    std::map<std::string, OptionInfoPtr> m_hkByCode;
};
