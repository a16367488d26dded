#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <new>

#include "LedgerbankFacade.h"

class Data_TradeAccList {
public:
    virtual ~Data_TradeAccList() = default;

    // The first record of that account, walking users in ascending order.
    Dts_TradeAccItem* Find(std::uint64_t accountId) {
        for (auto& [user, items] : lists)
            for (auto& item : items)
                if (item.accountId == accountId) return &item;
        return nullptr;
    }

    OMCriticalSection lock;
    std::uint64_t changeToUserId = 0;
    std::uint64_t changeToHK = 0;
    std::uint64_t changeToUS = 0;
    bool oneTradePass = true;
    std::map<std::uint64_t, std::vector<Dts_TradeAccItem>> lists;
    std::map<std::uint64_t, bool> usMargin;
};

LB_FACADE_LIFECYCLE(IData_TradeAccList, Data_TradeAccList)

IData_TradeAccList::~IData_TradeAccList() = default;

namespace {

bool InSet(const std::set<TradeMarketType>& markets, std::int32_t market) {
    return markets.count(TradeMarket_Other) || markets.count(static_cast<TradeMarketType>(market));
}

int CountIn(const std::vector<Dts_TradeAccItem>& items, const std::set<TradeMarketType>& markets) {
    return static_cast<int>(
        std::count_if(items.begin(), items.end(),
                      [&](const Dts_TradeAccItem& i) { return InSet(markets, i.market); }));
}

}  // namespace

void IData_TradeAccList::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lists.clear();
}

bool IData_TradeAccList::IsAllOneTradePassMode() {
    LB_CREATE_ON_USE(true);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->oneTradePass;
}

void IData_TradeAccList::SetAllOneTradePassMode(bool one) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->oneTradePass = one;
}

int IData_TradeAccList::LoginUser_GetAccCount(TradeMarketType market) {
    return LoginUser_GetAccCount(std::set<TradeMarketType>{market});
}

int IData_TradeAccList::LoginUser_GetAccCount(const std::set<TradeMarketType>& markets) {
    const std::uint64_t user = IData_User::Login_GetUserID();  // outside our lock: user comes first
    LB_CREATE_ON_USE(0);
    if (markets.empty()) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->lists.find(user);
    return it == ms_pImpl->lists.end() ? 0 : CountIn(it->second, markets);
}

std::uint64_t IData_TradeAccList::LoginUser_GetFirstHKAccID() {
    return GetUserMktFirstAccID(IData_User::Login_GetUserID(), TradeMarket_HK);
}

std::uint64_t IData_TradeAccList::LoginUser_GetFirstUSAccID() {
    return GetUserMktFirstAccID(IData_User::Login_GetUserID(), TradeMarket_US);
}

void IData_TradeAccList::SetChangeToAccID_HK(std::uint64_t userId, std::uint64_t accountId) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->changeToUserId = userId;
    ms_pImpl->changeToHK = accountId;
}

void IData_TradeAccList::SetChangeToAccID_US(std::uint64_t userId, std::uint64_t accountId) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->changeToUserId = userId;
    ms_pImpl->changeToUS = accountId;
}

std::uint64_t IData_TradeAccList::GetChangeToAccID_HK() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->changeToHK;
}

std::uint64_t IData_TradeAccList::GetChangeToAccID_US() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->changeToUS;
}

std::uint64_t IData_TradeAccList::GetUserMktFirstAccID(std::uint64_t userId,
                                                       TradeMarketType market) {
    return GetUserMktFirstAccID(userId, std::vector<TradeMarketType>{market});
}

std::uint64_t IData_TradeAccList::GetUserMktFirstAccID(
    std::uint64_t userId, const std::vector<TradeMarketType>& markets) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Data_TradeAccList& s = *ms_pImpl;
    const auto has = [&](TradeMarketType m) {
        return std::find(markets.begin(), markets.end(), m) != markets.end();
    };
    if (userId == s.changeToUserId && has(TradeMarket_HK) && s.changeToHK) return s.changeToHK;
    if (userId == s.changeToUserId && has(TradeMarket_US) && s.changeToUS) return s.changeToUS;
    const auto it = s.lists.find(userId);
    if (it == s.lists.end()) return 0;
    for (TradeMarketType market : markets) {
        for (const auto& item : it->second) {
            if (item.market != market && item.market != TradeMarket_Other) continue;
            if (item.accountId) return item.accountId;
            break;
        }
    }
    return 0;
}

std::uint8_t IData_TradeAccList::GetAccState(std::uint64_t accountId) {
    LB_CREATE_ON_USE(3);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Dts_TradeAccItem* item = ms_pImpl->Find(accountId);
    return item ? item->state : 3;
}

void IData_TradeAccList::SetAccState(std::uint64_t accountId, std::uint8_t state) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (Dts_TradeAccItem* item = ms_pImpl->Find(accountId)) item->state = state;
}

bool IData_TradeAccList::IsAccOKOpened(std::uint8_t state) {
    return state == 3 || state == 4 || state == 5;
}

bool IData_TradeAccList::IsUserMktHaveAccOKOpened(std::uint64_t userId, TradeMarketType market) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->lists.find(userId);
    if (it == ms_pImpl->lists.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const Dts_TradeAccItem& i) {
        return i.market == market && IsAccOKOpened(i.state);
    });
}

bool IData_TradeAccList::IsTradePassBeenSet(std::uint64_t accountId) {
    LB_CREATE_ON_USE(true);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Dts_TradeAccItem* item = ms_pImpl->Find(accountId);
    return item ? item->tradePassSet != 0 : true;
}

void IData_TradeAccList::SetTradePassBeenSet(std::uint64_t accountId, bool set) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (Dts_TradeAccItem* item = ms_pImpl->Find(accountId)) item->tradePassSet = set ? 1 : 0;
}

bool IData_TradeAccList::GetAccUserIDAndBrokerID(std::uint64_t accountId,
                                                 std::uint64_t* profileUserId, int* brokerId) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(profileUserId && brokerId, false);
    *profileUserId = 0;
    *brokerId = -1;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Dts_TradeAccItem* item = ms_pImpl->Find(accountId);
    if (!item) {
        OM_WARN();
        return false;
    }
    *profileUserId = item->profileUserId;
    *brokerId = item->brokerId;
    return true;
}

bool IData_TradeAccList::IsAccIDOK(std::uint64_t accountId) {
    const std::uint64_t tradeUser = IData_User::GetTradeUserID();
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Dts_TradeAccItem* item = ms_pImpl->Find(accountId);
    return item && item->ownerUserId == tradeUser;
}

bool IData_TradeAccList::FindAccItem(std::uint64_t accountId) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->Find(accountId) != nullptr;
}

Dts_TradeAccItem* IData_TradeAccList::GetAccItem(std::uint64_t accountId) {
    LB_CREATE_ON_USE(nullptr);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Dts_TradeAccItem* item = ms_pImpl->Find(accountId);
    return item ? new (std::nothrow) Dts_TradeAccItem(*item) : nullptr;
}

void IData_TradeAccList::GetAccItem_Delete(Dts_TradeAccItem* item) {
    delete item;
}

bool IData_TradeAccList::IsGetSucceed(std::uint64_t userId) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->lists.count(userId) != 0;
}

int IData_TradeAccList::GetAccList(std::uint64_t userId, TradeMarketType market,
                                   Dts_TradeAccItem** out) {
    return GetAccList(userId, std::set<TradeMarketType>{market}, out);
}

int IData_TradeAccList::GetAccList(std::uint64_t userId, const std::set<TradeMarketType>& markets,
                                   Dts_TradeAccItem** out) {
    LB_CREATE_ON_USE(0);
    if (!out || *out || markets.empty()) {
        OM_WARN();
        return 0;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->lists.find(userId);
    if (it == ms_pImpl->lists.end()) return 0;
    const int count = CountIn(it->second, markets);
    if (count <= 0) return 0;
    auto* array = new (std::nothrow) Dts_TradeAccItem[static_cast<std::size_t>(count)];
    if (!array) {
        OM_WARN();
        return 0;
    }
    int n = 0;
    for (const auto& item : it->second)
        if (InSet(markets, item.market)) array[n++] = item;
    *out = array;
    return count;
}

void IData_TradeAccList::GetAccList_Delete(Dts_TradeAccItem* array) {
    delete[] array;
}

void IData_TradeAccList::SetAllAccList(std::uint64_t userId,
                                       const std::vector<Dts_TradeAccItem>& items) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lists[userId] = items;
    std::list<Qdt_Trd_AccItem> forwarded;
    for (const auto& item : items) {
        Qdt_Trd_AccItem acc{};
        acc.accountId = item.accountId;
        acc.ownerUserId = item.profileUserId;
        acc.tradeMarket = item.market >= 0 && item.market <= 3 ? item.market + 1 : 0;
        acc.brokerId = item.brokerId;
        std::memcpy(acc.extText1, item.cardNumber, sizeof acc.extText1);
        acc.extText1[31] = 0;
        forwarded.push_back(acc);
    }
    IQVData_Trd_AccList::SetAccList(userId, forwarded);
    for (const auto& [user, list] : ms_pImpl->lists)
        ms_pImpl->usMargin[user] =
            std::any_of(list.begin(), list.end(), [](const Dts_TradeAccItem& i) {
                return i.market == TradeMarket_US && i.accountType == 1;
            });
}

bool IData_TradeAccList::IsHasUSMarginAcc(std::uint64_t userId) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->usMargin.find(userId);
    return it != ms_pImpl->usMargin.end() && it->second;
}

bool IData_TradeAccList::GetAccNameByLanguageID(const Dts_TradeAccItem* item, LanguageID language,
                                                WCHAR* out, int size) {
    if (!item || !out || size <= 0) {
        OM_WARN();
        return false;
    }
    for (const auto& name : item->names) {
        if (name.language != language) continue;
        int n = 0;
        while (n < size - 1 && n < 255 && name.name[n]) {
            out[n] = name.name[n];
            ++n;
        }
        out[n] = 0;
        return n > 0;
    }
    return false;
}
