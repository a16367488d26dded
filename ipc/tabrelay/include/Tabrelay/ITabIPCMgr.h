// The group of a main process and the tab processes it starts: the role of
// this process, starting tabs, watching the others and the exit protocol.
// Every call runs on the user-interface thread. Bus channel 20 reports:
// code 1 this tab must end, code 2 every tab has gone after the main
// process announced its exit.
#pragma once

#include <Tabrelay/TabrelayExport.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TABRELAY_EXPORT ITabIPCMgr {
public:
    static constexpr unsigned kExitChannel = 20;

    static void SetInitInfo(std::uint64_t wndKey, std::uint8_t tabId, std::uint32_t mainProcessId,
                            std::uint32_t mainRunTime);
    static void Init();
    static void Uninit();

    static bool IsTab();
    static bool IsMain();
    static std::uint32_t GetMainProcessId();
    static std::uint32_t GetMainProcessRunTime();
    static std::uint8_t GetCurTabId();
    static std::uint64_t GetTabProcessWndKey();
    static std::shared_ptr<std::list<std::uint32_t>> GetTabProcessIds();

    static bool CreateTabProcess(std::uint64_t wndKey);
    // True: the tabs were told, and channel 20 code 2 follows (at the latest
    // after 5 s). False: there is no tab to wait for.
    static bool MainProcessExit();
    static bool IsMainProcessExit();
    static bool IsM2TExitApp();

    // The four keys of a tab's command line, when all are there; false for a
    // main process. Keys stand as separate arguments ("-tab_id=3").
    static bool ParseCommandLine(const std::vector<std::string>& args, std::uint64_t* wndKey,
                                 std::uint8_t* tabId, std::uint32_t* mainProcessId,
                                 std::uint32_t* mainRunTime);
    // The program started as a tab: the running program unless set (tests
    // start a helper program instead).
    static void SetTabProgram(const std::string& path);
    // The fixed text in GUID form mixed into the group's message key; the
    // same in every process of the system. Set once at start-up, before Init.
    static void SetMessageKeyConstant(const std::string& guidText);
    // The tab id that follows `last` when `inUse` are taken.
    static std::uint8_t NextTabId(std::uint8_t last, const std::set<std::uint8_t>& inUse);
};
