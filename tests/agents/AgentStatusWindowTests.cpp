// The agent status window's base over the skeleton, in one process: orders
// put through the message table fill and empty the queue line, a quit waits
// for the queue, and a failure brings the window forward with its text.
#include "agents/common/AgentOrders.h"
#include "agents/common/AgentSkeleton.h"
#include "agents/common/gui/AgentStatusWindow.h"
#include "platform/Messages.h"

#include "support/NetTestSupport.h"
#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr FourCharCode kTestClass = MakeFourCharCode("Test");
constexpr FourCharCode kTestOrder = MakeFourCharCode("Work");

} // namespace

TEST(AgentStatusWindow, FollowsTheQueueAndQuitsOnlyOnceItIsEmpty)
{
    // Each order's work waits until the test lets it finish.
    std::vector<std::function<void()>> working;
    InstallAgentOrder(kTestClass, kTestOrder, [&working](std::string_view order) -> Result<AgentWork> {
        if (order != "go")
            return RefuseOrder("not go");
        return [&working](std::function<void()> finished) { working.push_back(std::move(finished)); };
    });
    int quits = 0;
    SetAgentQuitAction([&quits] { ++quits; });
    InstallAgentQuitHandler();

    AgentStatusWindow window("Stand-in");
    window.FollowAgentQueue();
    EXPECT_EQ(window.QueueText(), "");

    MessageReply refused = DispatchMessage(kTestClass, kTestOrder, "stop");
    EXPECT_EQ(refused.result, kOrderRefusedErr);
    EXPECT_EQ(refused.reply, "not go");
    EXPECT_EQ(DispatchMessage(kTestClass, kTestOrder, "go").result, kNoErr);
    EXPECT_EQ(DispatchMessage(kTestClass, kTestOrder, "go").result, kNoErr);
    EXPECT_EQ(window.QueueText(), "2 orders waiting");
    ASSERT_TRUE(SpinUntil([&] { return working.size() == 1u; }, 5000));

    EXPECT_EQ(DispatchMessage(kAgentClassAevt, kAgentEventQuit, {}).result, kNoErr);
    EXPECT_TRUE(IsAgentQuitPending());
    working[0]();
    ASSERT_TRUE(SpinUntil([&] { return working.size() == 2u; }, 5000));
    EXPECT_EQ(window.QueueText(), "1 order waiting");
    SpinFor(50);
    EXPECT_EQ(quits, 0) << "quit with an order still at work";
    working[1]();
    working[1](); // a second call of the same work's end changes nothing
    ASSERT_TRUE(SpinUntil([&] { return quits == 1; }, 5000));
    EXPECT_EQ(window.QueueText(), "");
    EXPECT_FALSE(IsAgentQuitPending());
    EXPECT_EQ(CountAgentOrders(), 0u);

    // An empty queue quits at once, after the answer.
    EXPECT_EQ(DispatchMessage(kAgentClassAevt, kAgentEventQuit, {}).result, kNoErr);
    ASSERT_TRUE(SpinUntil([&] { return quits == 2; }, 5000));
    SetAgentQuitAction(nullptr);
}

TEST(AgentSkeleton, ARefusalKeepsItsStatusAndAlwaysHasAReason)
{
    struct Case {
        const char* what;
        AgentOrderReader reader;
        OSStatus result;
        std::string reply;
    };
    const Case cases[] = {
        {"a reader that throws", [](std::string_view) -> Result<AgentWork> { throw std::runtime_error("bad bytes"); },
         kOrderRefusedErr, "the order could not be read: bad bytes"},
        {"a taken order without work", [](std::string_view) -> Result<AgentWork> { return AgentWork(); },
         kOrderRefusedErr, "the order has nothing to do"},
        {"a refusal without a reason", [](std::string_view) -> Result<AgentWork> { return RefuseOrder(""); },
         kOrderRefusedErr, "refused"},
        {"a status of the reader's own",
         [](std::string_view) -> Result<AgentWork> {
             return Failure{"no such file", kFileNotFoundErr};
         },
         kFileNotFoundErr, "no such file"},
        {"a failure given as success",
         [](std::string_view) -> Result<AgentWork> {
             return Failure{"half read", kNoErr};
         },
         kGenericErr, "half read"},
    };
    for (const Case& c : cases) {
        InstallAgentOrder(kTestClass, kTestOrder, c.reader);
        const MessageReply refused = DispatchMessage(kTestClass, kTestOrder, "go");
        EXPECT_EQ(refused.result, c.result) << c.what;
        EXPECT_EQ(refused.reply, c.reply) << c.what;
        EXPECT_EQ(CountAgentOrders(), 0u) << c.what;
    }
}

TEST(AgentStatusWindow, AFailureComesForwardAsPlainTextAndCloseHidesIt)
{
    AgentStatusWindow window("Stand-in");
    EXPECT_FALSE(window.isVisible());
    window.ShowFailure("Failed in sending news as mail ( -3 ). <b>not bold</b> & more");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.FailureText(), "Failed in sending news as mail ( -3 ). <b>not bold</b> & more");
    window.ShowFailure("second");
    EXPECT_EQ(window.FailureText(), "second");
    auto* close = window.findChild<QPushButton*>("closeMessage");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(window.isVisible());
}
