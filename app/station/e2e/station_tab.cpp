// A tab process for the station's group test: once up, it subscribes two
// stocks for two push types under owner key 0xABC and probe set 4 through
// its own subscription manager, which hands the change to the main process.
// Bus channel 20 code 1 ends the process.
#include <Conductor/QotSubMgr.h>
#include <vltesting_ipc/TabProcess.h>

#include <cstdint>

int main(int argc, char** argv) {
    vltest::TabProcess frame;
    if (!frame.Start(argc, argv)) return 2;
    QotSub::IQotSubMgr::Init();
    frame.EndOnExitOrder();
    const std::uint64_t stocks[] = {11, 22};
    const std::uint64_t types[] = {1, 5};
    QotSub::IQotSubMgr::SubLot(0xABC, stocks, 2, types, 2, 4);
    frame.Loop();
    QotSub::IQotSubMgr::UnInit();
    return 0;
}
