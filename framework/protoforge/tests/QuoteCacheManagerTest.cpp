// The quote cache manager: owners per (kind, security), and the bulletins of
// a security leave the store with its last owner.
#include <Protoforge/IQVBiz_Qot_CacheManager.h>
#include <Tallyhouse/IQVData_Qot_Bulletin.h>
#include <testing/WarnProbe.h>

#include "ProtoforgeTestSupport.h"
#include "QuoteTestSupport.h"

namespace {

constexpr std::uint64_t kA = 1, kB = 2, kS = qtest::kHK1, kT = qtest::kHK2;

class CacheManagerTest : public qtest::QuoteEnv {
protected:
    static void Store(std::uint64_t nSecID) {
        Qdt_Qot_Bulletin b{};
        b.nID = 1;
        b.enType = 1;
        b.nTime = 100;
        IQVData_Qot_Bulletin::AddItemList(nSecID, static_cast<QV_BulletinType>(1), &b, 1);
    }
    static bool Stored(std::uint64_t nSecID) {
        Qdt_Qot_Bulletin b{};
        return IQVData_Qot_Bulletin::GetItemNewest(nSecID, static_cast<QV_BulletinType>(1), &b);
    }
};

TEST_F(CacheManagerTest, TheLastOwnerTakesTheBulletinsAlong) {
    Store(kS);
    ASSERT_TRUE(Stored(kS));
    IQVBiz_Qot_CacheManager::AddRef(kA, QV_QuoteCache_Bulletin, kS);
    IQVBiz_Qot_CacheManager::AddRef(kA, QV_QuoteCache_Bulletin, kS);
    IQVBiz_Qot_CacheManager::AddRef(kB, QV_QuoteCache_Bulletin, kS);
    IQVBiz_Qot_CacheManager::DelRef(kA);
    EXPECT_TRUE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
    EXPECT_TRUE(Stored(kS));
    IQVBiz_Qot_CacheManager::DelRef(7, QV_QuoteCache_Bulletin, kS);  // never an owner
    EXPECT_TRUE(Stored(kS));
    IQVBiz_Qot_CacheManager::DelRef(kB, QV_QuoteCache_Bulletin, kS);
    EXPECT_FALSE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
    EXPECT_FALSE(Stored(kS));
}

TEST_F(CacheManagerTest, OtherKindsAreCountedButNeverCleared) {
    Store(kS);
    IQVBiz_Qot_CacheManager::AddRef(kA, 5, kS);
    EXPECT_TRUE(IQVBiz_Qot_CacheManager::HasRef(5, kS));
    EXPECT_FALSE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
    IQVBiz_Qot_CacheManager::DelRef(kA, 5);
    EXPECT_FALSE(IQVBiz_Qot_CacheManager::HasRef(5, kS));
    EXPECT_TRUE(Stored(kS));
}

TEST_F(CacheManagerTest, ReleasingEverythingClearsEveryHeldSecurity) {
    Store(kS);
    Store(kT);
    IQVBiz_Qot_CacheManager::AddRef(kA, QV_QuoteCache_Bulletin, kS);
    IQVBiz_Qot_CacheManager::AddRef(kB, QV_QuoteCache_Bulletin, kT);
    IQVBiz_Qot_CacheManager::DelRef();
    EXPECT_FALSE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
    EXPECT_FALSE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kT));
    EXPECT_FALSE(Stored(kS));
    EXPECT_FALSE(Stored(kT));
}

TEST_F(CacheManagerTest, TheScopedHolderKeepsItsReferenceForItsLifetime) {
    Store(kS);
    {
        IQVBiz_Qot_CacheManagerAuto holder(kA, kS, QV_QuoteCache_Bulletin);
        EXPECT_TRUE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
        IQVBiz_Qot_CacheManagerAuto other(kB, kT, 5);
        other = holder;  // no reference taken or released
        EXPECT_TRUE(IQVBiz_Qot_CacheManager::HasRef(5, kT));  // kept: only values were copied
        EXPECT_TRUE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
    }
    EXPECT_FALSE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
    EXPECT_FALSE(Stored(kS));

    IQVBiz_Qot_CacheManager::UnInit();
    vltest::WarnProbe warn;
    EXPECT_FALSE(IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCache_Bulletin, kS));
    EXPECT_EQ(warn.Count(), 1);
}

}  // namespace
