#include <Eventide/IMgr_PreTranslateMsg.h>

#include <functional>
#include <memory>
#include <string>

#include "EventideTestSupport.h"

namespace {

using namespace evtest;

class Handler : public OMPreMsgReceiver {
public:
    Handler(std::string& log, char name, bool consume)
        : m_log(log), m_name(name), m_consume(consume) {}
    bool PreTranslateMsg(MSG*) override {
        m_log += m_name;
        return m_consume;
    }

private:
    std::string& m_log;
    char m_name;
    bool m_consume;
};

using PreTranslateTest = EventideFixture;

TEST_F(PreTranslateTest, OfferedInRegistrationOrderUntilConsumed) {
    std::string log;
    MSG msg{};
    auto a = std::make_unique<Handler>(log, 'a', false);
    auto b = std::make_unique<Handler>(log, 'b', true);
    auto c = std::make_unique<Handler>(log, 'c', true);
    EXPECT_TRUE(IMgr_PreTranslateMsg::TranslateMsg(&msg));
    EXPECT_EQ(log, "ab");

    log.clear();
    b.reset();  // the others keep their order
    EXPECT_TRUE(IMgr_PreTranslateMsg::TranslateMsg(&msg));
    EXPECT_EQ(log, "ac");

    log.clear();
    c.reset();
    EXPECT_FALSE(IMgr_PreTranslateMsg::TranslateMsg(&msg));
    EXPECT_EQ(log, "a");
}

// Handlers come and go while a message is offered (a dialog closing on a
// key, a window opened by one): the offer goes on over those still there.
TEST_F(PreTranslateTest, HandlersMayComeAndGoDuringTheOffer) {
    std::string log;
    MSG msg{};
    class Closer : public OMPreMsgReceiver {
    public:
        std::function<void()> onOffer;
        bool PreTranslateMsg(MSG*) override {
            onOffer();
            return false;
        }
    };
    auto a = std::make_unique<Handler>(log, 'a', false);
    auto closer = std::make_unique<Closer>();
    auto b = std::make_unique<Handler>(log, 'b', false);
    auto c = std::make_unique<Handler>(log, 'c', false);
    std::unique_ptr<Handler> added;
    closer->onOffer = [&] {
        log += 'x';
        b.reset();  // a later handler leaves
        added = std::make_unique<Handler>(log, 'n', false);
        closer.reset();  // and the one being asked leaves too
    };
    EXPECT_FALSE(IMgr_PreTranslateMsg::TranslateMsg(&msg));
    EXPECT_EQ(log, "axc");  // a newcomer is asked from the next message on

    log.clear();
    EXPECT_FALSE(IMgr_PreTranslateMsg::TranslateMsg(&msg));
    EXPECT_EQ(log, "acn");
}

TEST_F(PreTranslateTest, RegistrationErrors) {
    std::string log;
    Handler h(log, 'h', false);
    EXPECT_FALSE(IMgr_PreTranslateMsg::AddHandler(&h));  // joined in its constructor
    EXPECT_FALSE(IMgr_PreTranslateMsg::AddHandler(nullptr));
    EXPECT_TRUE(IMgr_PreTranslateMsg::RemoveHandler(&h));
    EXPECT_FALSE(IMgr_PreTranslateMsg::RemoveHandler(&h));
    EXPECT_TRUE(IMgr_PreTranslateMsg::AddHandler(&h));
}

TEST_F(PreTranslateTest, BeforeInitNothingIsOffered) {
    IEventide::UnInit();
    std::string log;
    MSG msg{};
    {
        Handler h(log, 'h', true);
        EXPECT_FALSE(IMgr_PreTranslateMsg::TranslateMsg(&msg));
    }
    EXPECT_EQ(log, "");
    IEventide::Init();
}

}  // namespace
