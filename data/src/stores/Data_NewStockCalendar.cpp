#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_NewStockCalendar.h>

#include <map>
#include <memory>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

// A copied text keeps at most its width minus one characters.
template <std::size_t N>
void Terminate(WCHAR (&text)[N]) {
    text[N - 1] = 0;
}

void Terminate(tagIPOListItemCN& r) {
    Terminate(r.t1), Terminate(r.t2), Terminate(r.t3), Terminate(r.t5), Terminate(r.t6);
    Terminate(r.t8), Terminate(r.t10), Terminate(r.t11), Terminate(r.t13), Terminate(r.t15);
}
void Terminate(tagIPOListItemHK& r) {
    Terminate(r.t1), Terminate(r.t2), Terminate(r.t4), Terminate(r.t5), Terminate(r.t6);
    Terminate(r.t7), Terminate(r.t8);
}
void Terminate(tagIPOListItemUS& r) {
    Terminate(r.t1), Terminate(r.t2), Terminate(r.t4), Terminate(r.t5), Terminate(r.t6);
}
void Terminate(tagIPODetailListEntry& r) {
    Terminate(r.t1), Terminate(r.t2);
}

// A new array of copies, or null for no rows.
template <typename Row>
Row* CopyRows(const Row* rows, std::int32_t count, std::int32_t& outCount) {
    outCount = 0;
    if (!rows || count <= 0) return nullptr;
    Row* copy = new Row[static_cast<std::size_t>(count)];
    for (std::int32_t i = 0; i < count; ++i) {
        copy[i] = rows[i];
        Terminate(copy[i]);
    }
    outCount = count;
    return copy;
}

struct ListDeleter {
    void operator()(tagIPOListItem* item) const {
        delete[] item->cn;
        delete[] item->hk;
        delete[] item->us;
        delete item;
    }
};

struct DetailDeleter {
    void operator()(tagIPODetailItem* item) const {
        delete[] item->cn.sub.entries;
        delete item;
    }
};

std::unique_ptr<tagIPOListItem, ListDeleter> CopyList(const tagIPOListItem& src) {
    std::unique_ptr<tagIPOListItem, ListDeleter> copy(new tagIPOListItem{});
    copy->header1 = src.header1;
    copy->header2 = src.header2;
    copy->cn = CopyRows(src.cn, src.cnCount, copy->cnCount);
    copy->hk = CopyRows(src.hk, src.hkCount, copy->hkCount);
    copy->us = CopyRows(src.us, src.usCount, copy->usCount);
    return copy;
}

std::unique_ptr<tagIPODetailItem, DetailDeleter> CopyDetail(const tagIPODetailItem& src) {
    std::unique_ptr<tagIPODetailItem, DetailDeleter> copy(new tagIPODetailItem(src));
    copy->cn.sub.entries = nullptr;  // never share the caller's array
    copy->cn.sub.entryCount = 0;
    Terminate(copy->text);
    tagIPODetailCN& cn = copy->cn;
    Terminate(cn.t1), Terminate(cn.t2), Terminate(cn.t4), Terminate(cn.t5), Terminate(cn.t7);
    Terminate(cn.t8), Terminate(cn.t9), Terminate(cn.t10);
    Terminate(cn.sub.t1), Terminate(cn.sub.t2), Terminate(cn.sub.t3), Terminate(cn.sub.t4);
    Terminate(cn.sub.t6);
    tagIPODetailHK& hk = copy->hk;
    Terminate(hk.t1), Terminate(hk.t2), Terminate(hk.t3), Terminate(hk.t4), Terminate(hk.t5);
    Terminate(hk.t6), Terminate(hk.t7), Terminate(hk.t8);
    cn.sub.entries = CopyRows(src.cn.sub.entries, src.cn.sub.entryCount, cn.sub.entryCount);
    return copy;
}

}  // namespace

class Data_Ledgerbank_NewStockCalendar {
public:
    virtual ~Data_Ledgerbank_NewStockCalendar() = default;
    OMCriticalSection lock;
    std::map<unsigned, std::unique_ptr<tagIPOListItem, ListDeleter>> lists;
    std::map<unsigned, std::unique_ptr<tagIPODetailItem, DetailDeleter>> details;
};

LB_FACADE_LIFECYCLE(IData_Ledgerbank_NewStockCalendar, Data_Ledgerbank_NewStockCalendar)

IData_Ledgerbank_NewStockCalendar::~IData_Ledgerbank_NewStockCalendar() = default;

void IData_Ledgerbank_NewStockCalendar::SetIPOListItem(unsigned cookie,
                                                       const tagIPOListItem* item) {
    LB_PRESENT_ONLY();
    if (!item) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (ms_pImpl->lists.count(cookie)) return;
    ms_pImpl->lists.emplace(cookie, CopyList(*item));
}

void IData_Ledgerbank_NewStockCalendar::GetIPOListItem(unsigned cookie, tagIPOListItem*& out) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->lists.find(cookie);
    if (it != ms_pImpl->lists.end()) out = it->second.get();
}

void IData_Ledgerbank_NewStockCalendar::DeleteIPOListItem(unsigned cookie) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lists.erase(cookie);
}

void IData_Ledgerbank_NewStockCalendar::SetIPODetailItem(unsigned cookie,
                                                         const tagIPODetailItem* item) {
    LB_PRESENT_ONLY();
    if (!item) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (ms_pImpl->details.count(cookie)) return;
    ms_pImpl->details.emplace(cookie, CopyDetail(*item));
}

void IData_Ledgerbank_NewStockCalendar::GetIPODetailItem(unsigned cookie,
                                                         tagIPODetailItem*& out) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->details.find(cookie);
    if (it != ms_pImpl->details.end()) out = it->second.get();
}

void IData_Ledgerbank_NewStockCalendar::DeleteIPODetailItem(unsigned cookie) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->details.erase(cookie);
}

void IData_Ledgerbank_NewStockCalendar::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lists.clear();
    ms_pImpl->details.clear();
}
