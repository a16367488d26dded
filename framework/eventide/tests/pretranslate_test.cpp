#include <Eventide/IMgr_PreTranslateMsg.h>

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
