#include <Dealhouse/IDealhouse.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/IQVBusiness_Quote_Subscribe.h>

#include <vector>

namespace {

using ModuleFunc = void (*)();

// Never destroyed: a late call during exit still finds the lists.
struct Lists {
    std::vector<ModuleFunc> init, uninit, clear;
};
Lists& TheLists() {
    static Lists* pLists = new Lists;
    return *pLists;
}

}  // namespace

void IDealhouse::InitAll() {
    Lists& lists = TheLists();
    lists.init.push_back(&IQVBusiness_Quote_Subscribe::Init);
    lists.uninit.push_back(&IQVBusiness_Quote_Subscribe::UnInit);
    lists.clear.push_back(&IQVBusiness_Quote_Subscribe::Clear);
    lists.init.push_back(&IQVBusiness_Quote_Kline::Init);
    lists.uninit.push_back(&IQVBusiness_Quote_Kline::UnInit);
    lists.clear.push_back(&IQVBusiness_Quote_Kline::Clear);
    for (const ModuleFunc f : lists.init) f();
}

void IDealhouse::ClearAll() {
    for (const ModuleFunc f : TheLists().clear) f();
}

void IDealhouse::UnInitAll() {
    Lists& lists = TheLists();
    for (const ModuleFunc f : lists.uninit) f();
    lists.init.clear();
    lists.uninit.clear();
    lists.clear.clear();
}

std::size_t IDealhouse::InitListSizeForTesting() {
    return TheLists().init.size();
}
