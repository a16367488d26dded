#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_Chat_Expression.h>
#include <Logbook/Logbook.h>

#include <algorithm>
#include <map>

#include "LedgerbankFacade.h"

namespace {

constexpr int kCopySize = 260;

void LogIM(const char* function, int line, const std::string& text) {
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "IM", "Data_Chat_Expression", function, line) << text;
}

template <typename Char>
void CopyBounded(Char* out, int capacity, const std::basic_string<Char>& text) {
    const std::size_t n =
        std::min(text.size(), static_cast<std::size_t>(std::min(capacity, kCopySize) - 1));
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

}  // namespace

class Data_Chat_Expression {
public:
    virtual ~Data_Chat_Expression() = default;
    OMCriticalSection lock;
    std::map<std::string, std::shared_ptr<GroupExpressionData>> groups;
    std::vector<std::string> order;
    std::map<std::string, std::u16string> images;
    std::string version;
};

LB_FACADE_LIFECYCLE(IData_Chat_Expression, Data_Chat_Expression)

IData_Chat_Expression::~IData_Chat_Expression() = default;

void IData_Chat_Expression::InsertGroupID(const char* id) {
    LB_CREATE_ON_USE();
    if (!id) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (ms_pImpl->groups.count(id) == 0) ms_pImpl->order.emplace_back(id);
}

void IData_Chat_Expression::InsertGroupID2GroupData(const char* id,
                                                    std::shared_ptr<GroupExpressionData> data) {
    LB_CREATE_ON_USE();
    if (!id) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->groups.emplace(id, data);
    if (!data) return;
    for (const ExpressionItem& item : data->list)
        ms_pImpl->images.emplace(std::string(id) + item.emoticon_id, item.imagePath);
}

int IData_Chat_Expression::GetEmotionGroupSize() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<int>(ms_pImpl->order.size());
}

bool IData_Chat_Expression::GetGroupID(int index, char* out, int capacity) {
    LB_CREATE_ON_USE(false);
    if (!out || capacity <= 0) return false;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (index < 0 || static_cast<std::size_t>(index) >= ms_pImpl->order.size()) {
        LogIM("IData_Chat_Expression::GetGroupID", __LINE__, "Index is out of range!");
        return false;
    }
    CopyBounded(out, capacity, ms_pImpl->order[static_cast<std::size_t>(index)]);
    return true;
}

std::shared_ptr<GroupExpressionData> IData_Chat_Expression::GetGroupExpressionData(
    const char* id) {
    LB_CREATE_ON_USE(nullptr);
    if (!id) return nullptr;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->groups.find(id);
    if (it == ms_pImpl->groups.end()) {
        LogIM("IData_Chat_Expression::GetGroupExpressionData", __LINE__,
              std::string("GroupID ") + id + " doesn't exist!");
        return nullptr;
    }
    return it->second;
}

int IData_Chat_Expression::GetEmotionSize(const char* id) {
    LB_CREATE_ON_USE(0);
    if (!id) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->groups.find(id);
    if (it == ms_pImpl->groups.end()) {
        LogIM("IData_Chat_Expression::GetEmotionSize", __LINE__,
              "QVLogID =  xx: GroupID doesn't exist!");
        return 0;
    }
    return it->second ? static_cast<int>(it->second->list.size()) : 0;
}

bool IData_Chat_Expression::GetImgPath(const char* key, WCHAR* out, int capacity) {
    LB_CREATE_ON_USE(false);
    if (!key || !out || capacity <= 0) return false;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->images.find(key);
    if (it == ms_pImpl->images.end()) return false;
    CopyBounded(out, capacity, it->second);
    return true;
}

void IData_Chat_Expression::GetVersion(char* out, int capacity) {
    LB_CREATE_ON_USE();
    if (!out || capacity <= 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    CopyBounded(out, capacity, ms_pImpl->version);
}

void IData_Chat_Expression::SetVersion(const char* version) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->version = version ? version : "";
}

void IData_Chat_Expression::Clear() {
    LB_CREATE_ON_USE();
    LogIM("IData_Chat_Expression::Clear", __LINE__, "QVLogID = 1059: IData_Chat_Expression::Clear");
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->order.clear();
    ms_pImpl->groups.clear();
    ms_pImpl->images.clear();
}
