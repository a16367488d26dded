#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/LedgerbankTabLink.h>
#include <Tallyhouse/ITallyhouse.h>

#include <map>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using ledgerbank::TabMessage;

TabMessage Message(unsigned id) {
    TabMessage m;
    m.id = id;
    return m;
}

// The group as the user store sees it: what it sends, with the wait flag,
// and its bound handlers, to deliver what other processes would send.
class FakeGroup : public ledgerbank::TabLink {
public:
    struct Sent {
        TabMessage message;
        bool wait;
        bool toMain;
        bool lockedWhenSent;  // the store's state of p1 at the moment of sending
    };

    bool IsMain() override { return main; }
    void Bind(unsigned id, ledgerbank::TabMessageHandler handler, void* owner) override {
        handlers[id] = {std::move(handler), owner};
    }
    void UnBind(void* owner) override {
        for (auto it = handlers.begin(); it != handlers.end();)
            it = it->second.second == owner ? handlers.erase(it) : std::next(it);
    }
    bool Send(const TabMessage& message, bool wait) override {
        sent.push_back({message, wait, false, IData_User::Login_IsTradeLocked(message.p1)});
        return true;
    }
    bool SendToMain(const TabMessage& message, bool wait) override {
        sent.push_back({message, wait, true, true});
        return true;
    }
    void NotifyEventAll(unsigned eventId, bool async) override {
        events.push_back({eventId, async});
    }

    bool Deliver(const TabMessage& message) {
        const auto it = handlers.find(message.id);
        return it != handlers.end() && it->second.first(message);
    }

    bool main = true;
    std::map<unsigned, std::pair<ledgerbank::TabMessageHandler, void*>> handlers;
    std::vector<Sent> sent;
    std::vector<std::pair<unsigned, bool>> events;
};

class UserTabLinkTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        ITallyhouse::InitAll();
        ledgerbank::SetTabLinkForTesting(&group);
    }
    void TearDown() override {
        StoresTest::TearDown();  // the store unbinds from the fake
        ledgerbank::SetTabLinkForTesting(nullptr);
        ITallyhouse::UnInitAll();
    }
    FakeGroup group;
};

TEST_F(UserTabLinkTest, AStartingTabAsksTheMainOnceAndTheMainPostsTheState) {
    group.main = false;
    ILedgerbank::Init(true);
    ILedgerbank::Init(true);
    ASSERT_EQ(group.sent.size(), 1u);
    EXPECT_EQ(group.sent[0].message.id, 12u);
    EXPECT_TRUE(group.sent[0].toMain);
    EXPECT_TRUE(group.sent[0].wait);
    EXPECT_EQ(group.handlers.size(), 3u);  // 12, 29 and 55 are bound
    // In a tab, message 12 does nothing.
    EXPECT_TRUE(group.Deliver(Message(12)));
    EXPECT_EQ(group.sent.size(), 1u);

    // The main answers with the state, posted, never waiting for the tabs.
    group.main = true;
    IData_User::Login_SetUserID(10);
    IData_User::Login_SetTradeLockedAndAccCipher(100, false, "ab", 2);
    group.sent.clear();
    EXPECT_TRUE(group.Deliver(Message(12)));
    ASSERT_EQ(group.sent.size(), 1u);
    EXPECT_EQ(group.sent[0].message.id, 29u);
    EXPECT_FALSE(group.sent[0].wait);
    EXPECT_FALSE(group.sent[0].toMain);

    // A tab applies it and raises the unlock event once, synchronously.
    const TabMessage state = group.sent[0].message;
    IData_User::Clear();
    group.events.clear();
    EXPECT_TRUE(group.Deliver(state));
    EXPECT_FALSE(IData_User::Login_IsTradeLocked(100));
    EXPECT_EQ(group.events, (std::vector<std::pair<unsigned, bool>>{{3077u, false}}));
    TabMessage torn = state;
    torn.exData.resize(torn.exData.size() / 2);
    EXPECT_FALSE(group.Deliver(torn));
}

TEST_F(UserTabLinkTest, LockChangesGoToTheGroupBeforeTheyApplyHere) {
    IData_User::Login_SetTradeLocked(7, false);
    ASSERT_EQ(group.sent.size(), 1u);
    const auto& lock = group.sent[0];
    EXPECT_EQ(lock.message.id, 55u);
    EXPECT_TRUE(lock.wait);
    EXPECT_EQ(lock.message.p1, 7u);
    EXPECT_EQ(lock.message.p2, 0u);
    EXPECT_EQ(lock.message.p3, 1u);
    EXPECT_TRUE(lock.lockedWhenSent);  // not yet unlocked here
    EXPECT_FALSE(IData_User::Login_IsTradeLocked(7));

    IData_User::Login_SetTradeLockedAndAccCipher(8, true, "xyz", 3);
    ASSERT_EQ(group.sent.size(), 2u);
    EXPECT_EQ(group.sent[1].message.p3, ~std::uint64_t{0});
    EXPECT_EQ(group.sent[1].message.exData, "xyz");
}

TEST_F(UserTabLinkTest, ReceivedLockChangesFollowTheirMask) {
    IData_User::Login_SetUserID(3);
    IData_User::Login_SetTradeLockedAndAccCipher(9, true, "old", 3);
    TabMessage lockOnly{55, 0, 9, 0, 1, "new"};
    EXPECT_TRUE(group.Deliver(lockOnly));
    EXPECT_FALSE(IData_User::Login_IsTradeLocked(9));
    char cipher[256];
    std::uint64_t tradeUser = 0;
    ASSERT_EQ(IData_User::Login_GetAccCipherAndUserID(9, cipher, &tradeUser), 3);
    EXPECT_EQ(std::string(cipher, 3), "old");  // mask bit 1 clear: the cipher stays

    TabMessage both{55, 0, 9, 1, ~std::uint64_t{0}, "new!"};
    group.sent.clear();
    EXPECT_TRUE(group.Deliver(both));
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(9));
    ASSERT_EQ(IData_User::Login_GetAccCipherAndUserID(9, cipher, &tradeUser), 4);
    EXPECT_EQ(std::string(cipher, 4), "new!");
    EXPECT_TRUE(group.sent.empty());  // nothing is sent on
}

}  // namespace
