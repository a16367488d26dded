// Texts the processes of one group (a main process and the tabs it started)
// leave for each other in the group's shared store. Calls may come from any
// thread; before Init the getters give empty pointers, after an open
// failure empty texts.
#pragma once

#include <Tabrelay/TabrelayExport.h>

#include <list>
#include <memory>
#include <string>

class TABRELAY_EXPORT ITabIPCShareCommon {
public:
    static void Init(unsigned int mainProcessId);
    static void Uninit();

    static void SetSessionKey(const std::string& text);
    static void SetUserCfg(const std::string& text);
    static void SetAppCfg(const std::string& text);
    static void SetStockScreenerStrateCfg(const std::string& text);
    static void SetAdptCfg(const std::string& text);
    static void SetSyncCfg(const std::string& text);
    static void SetDim2Cfg(const std::string& text);
    static std::shared_ptr<std::string> GetSessionKey();
    static std::shared_ptr<std::string> GetUserCfg();
    static std::shared_ptr<std::string> GetAppCfg();
    static std::shared_ptr<std::string> GetStockScreenerStrateCfg();
    static std::shared_ptr<std::string> GetAdptCfg();
    static std::shared_ptr<std::string> GetSyncCfg();
    static std::shared_ptr<std::string> GetDim2Cfg();

    // "4120;7788": decimal ids joined by ";", in list order.
    static void SetTabProcessIds(const std::list<unsigned int>& ids);
    // Pieces split at ";", each read as decimal up to its first non-digit,
    // zeros dropped.
    static std::shared_ptr<std::list<unsigned int>> GetTabProcessIds();

    // Parses the stored id text (exposed for tests of the text form).
    static std::list<unsigned int> ParseIds(const std::string& text);
};
