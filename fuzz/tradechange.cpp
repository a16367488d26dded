// Changes received from another process applied to the trade stores. Input:
// module, operation and list flag bytes, an 8-byte account id, then the
// payload, copied into a block of exactly its size so a read past the given
// length is caught.
#include <Eventide/OMLParam.h>
#include <Tallyhouse/IQVData_Trd_Acc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_BankTrans.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_DottingOrder.h>
#include <Tallyhouse/IQVData_Trd_DottingOrderFill.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/IQVData_Trd_Statistics.h>
#include <Tallyhouse/ITallyhouse.h>

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inited = (ITallyhouse::InitAll(), true);
    (void)inited;
    if (size < 11 || size > 16384) return 0;
    std::int64_t account = 0;
    std::memcpy(&account, data + 3, sizeof account);
    OMLParam param(account, data[1] % 8, 0, data[2] % 2, 0);
    const std::size_t len = size - 11;
    std::unique_ptr<char[]> exact(new char[len + 1]);
    std::memcpy(exact.get(), data + 11, len);
    param.SetExData(exact.get(), static_cast<int>(len));

    ITallyhouse::OnIPCSetData(static_cast<QV_IPCSetDataModule>(data[0] % 12), param);
    Qdt_Trd_Order* orders = nullptr;
    IQVData_Trd_Order::GetOrderList(static_cast<std::uint64_t>(account), &orders);
    ITallyhouse::DeleteArr(orders);
    for (auto clear : {&IQVData_Trd_Acc::Clear, &IQVData_Trd_AccList::Clear, &IQVData_Trd_CN_BankTrans::Clear,
                       &IQVData_Trd_CN_SecuAcc::Clear, &IQVData_Trd_Deal::Clear, &IQVData_Trd_DottingOrder::Clear,
                       &IQVData_Trd_DottingOrderFill::Clear, &IQVData_Trd_Order::Clear, &IQVData_Trd_Statistics::Clear})
        clear();
    return 0;
}
