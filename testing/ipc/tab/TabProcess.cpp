#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <platform/windows.h>
#include <vltesting_ipc/TabProcess.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vltest {

bool TabProcess::Start(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::uint64_t key = 0;
    std::uint8_t tabId = 0;
    std::uint32_t mainId = 0, runTime = 0;
    if (!ITabIPCMgr::ParseCommandLine(args, &key, &tabId, &mainId, &runTime)) return false;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
    qv_common::IMessageDispatch::Init();
    IEventide::Init();
    ITabIPCMgr::SetInitInfo(key, tabId, mainId, runTime);
    CIPCManageHelper::Init({3, GetCurrentProcessId(), 80});
    ITabIPCMgr::Init();
    m_started = true;
    return true;
}

void TabProcess::EndOnExitOrder(bool ignore, std::function<void()> onExit) {
    qv_common::IMessageDispatch::Bind(
        ITabIPCMgr::kExitChannel,
        [ignore, onExit = std::move(onExit)](unsigned, unsigned code, qv_common::MsgBodyPtr) {
            if (code != 1 || ignore) return;
            if (onExit) onExit();
            PostQuitMessage(0);
        },
        &m_owner);
}

void TabProcess::Loop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

TabProcess::~TabProcess() {
    if (!m_started) return;
    qv_common::IMessageDispatch::UnBind(&m_owner);
    ITabIPCMgr::Uninit();
    CIPCManageHelper::Uninit();
    IEventide::UnInit();
    qv_common::IMessageDispatch::UnInit();
}

}  // namespace vltest
