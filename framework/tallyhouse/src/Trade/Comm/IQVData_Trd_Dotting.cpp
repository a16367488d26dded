#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_DottingOrder.h>
#include <Tallyhouse/IQVData_Trd_DottingOrderFill.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include "Trade/Comm/QVData_Trd_Dotting.h"

using namespace qv_trade;

template <>
struct QVTrdDottingTraits<Qdt_DottingOrder> {
    static std::uint64_t Key(const Qdt_DottingOrder& m) { return m.nOrderIDHash; }
    static int Live(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end, Qdt_DottingOrder** out) {
        QV_DATA_REQUIRE_OUT(IQVData_Trd_Order::IsInited(), 0);
        return IQVData_Trd_Order::GetOrderListByStockID(stockId, begin, end, out);
    }
};

template <>
struct QVTrdDottingTraits<Qdt_DottingSimpleOrderFill> {
    static std::uint64_t Key(const Qdt_DottingSimpleOrderFill& m) { return m.dealId; }
    static int Live(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end, Qdt_DottingSimpleOrderFill** out) {
        QV_DATA_REQUIRE_OUT(IQVData_Trd_Deal::IsInited(), 0);
        return IQVData_Trd_Deal::GetDealListByStockID(stockId, begin, end, out);
    }
};

class QVData_Trd_DottingOrder : public QVData_Trd_DottingStore<Qdt_DottingOrder> {};
class QVData_Trd_DottingOrderFill : public QVData_Trd_DottingStore<Qdt_DottingSimpleOrderFill> {};

// Both facades are the same operations over their own store and module.
#define QV_TRD_DOTTING_FACADE(F, Impl, Marker, Module, FSetList, FSetInfo, FIsHave, FGetList)                              \
    QV_DATA_FACADE_LIFECYCLE(F, Impl)                                                                         \
    void F::Clear() {                                                                                          \
        QV_DATA_REQUIRE_IMPL();                                                                                \
        ms_pImpl->Clear();                                                                                     \
    }                                                                                                          \
    void F::FSetList(std::uint64_t stockId, const Marker* markers, int count) {                                 \
        QV_DATA_REQUIRE_IMPL();                                                                                \
        ms_pImpl->SetList(stockId, markers, count);                                                            \
    }                                                                                                          \
    void F::FSetInfo(std::uint64_t stockId, std::uint64_t accountId, const Qdt_DottingDataInfo& info) {         \
        QV_DATA_REQUIRE_IMPL();                                                                                \
        ms_pImpl->SetDataInfo(stockId, accountId, info);                                                       \
    }                                                                                                          \
    bool F::FIsHave(const Qdt_DottingDataInfo& request, std::uint64_t* coveredBegin, std::uint64_t* coveredEnd) { \
        QV_DATA_REQUIRE_IMPL(false);                                                                           \
        return ms_pImpl->IsCovered(request, coveredBegin, coveredEnd);                                         \
    }                                                                                                          \
    int F::FGetList(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end, Marker** out) {              \
        QV_DATA_REQUIRE_IMPL(0);                                                                               \
        return ms_pImpl->GetList(stockId, begin, end, out);                                                    \
    }                                                                                                          \
    void F::ClearAccData(std::uint64_t accountId) {                                                            \
        ForwardClearAcc(Module, accountId);                                                                    \
        QV_DATA_REQUIRE_IMPL();                                                                                \
        ms_pImpl->ClearAccData(accountId);                                                                     \
    }                                                                                                          \
    bool F::OnIPCSetData(const OMLParam& param) {                                                              \
        QV_DATA_REQUIRE_IMPL(false);                                                                           \
        return ms_pImpl->ApplyChange(param);                                                                   \
    }

QV_TRD_DOTTING_FACADE(IQVData_Trd_DottingOrder, QVData_Trd_DottingOrder, Qdt_DottingOrder, QV_IPCSetDataModule_TrdDottingOrder,
                      SetDottingOrderList, SetDottingOrderDataInfo, IsHaveDottingOrderData, GetDottingOrderList)
QV_TRD_DOTTING_FACADE(IQVData_Trd_DottingOrderFill, QVData_Trd_DottingOrderFill, Qdt_DottingSimpleOrderFill,
                      QV_IPCSetDataModule_TrdDottingOrderFill, SetDottingOrderFillList, SetDottingOrderFillDataInfo,
                      IsHaveDottingOrderFillData, GetDottingOrderFillList)
