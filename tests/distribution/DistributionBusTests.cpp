// Distributing to a stand-in mail or upload agent on the private session bus
// this test runs under: items are marked only after the agent took the
// order, and stay unmarked, for the next distribution, after a refusal, a
// time-out or with no agent at all.
#include "distribution/NewsDistribution.h"
#include "distribution/NewsWebPage.h"
#include "platform/Files.h"
#include "settings/CurrentSettings.h"

#include "support/NetTestSupport.h"
#include "support/ScratchSpace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// An order's time-out short enough for a test, long enough for a loaded machine.
constexpr uint32_t kShortTimeoutTicks = 60 * 2;

// Each test gets a feed marked kOptionDistribute with two items, and extended settings that point
// mail and upload at 127.0.0.1. The earlier settings are saved here and put back by the
// destructor.
class DistributionBus : public ::testing::Test {
protected:
    DistributionBus()
    {
        m_feed.options = kOptionDistribute;
        m_saved = GetExtendedSettings();
        ExtendedSettingsRecord environs = m_saved;
        environs.mobileMailAddr = "phone@example.org";
        environs.mobileSmtpHost = "127.0.0.1";
        environs.mobileSmtpAddr = "me@example.org";
        environs.mobileSiteAddr = "ftp://127.0.0.1/news.html";
        environs.mobileSiteUser = "me";
        SetExtendedSettings(environs);
        // This headline holds markup characters so that the mail and page paths can be checked for
        // how each treats them.
        AddItem("Markets & <more>");
        AddItem("Weather");
    }
    ~DistributionBus() override
    {
        // The agent is asked to quit and given five seconds before it is killed. The final wait
        // reaps it either way.
        if (m_agent) {
            QuitAgent(m_creator);
            if (!m_agent->waitForFinished(5000))
                m_agent->kill();
            m_agent->waitForFinished();
        }
        SetExtendedSettings(m_saved);
        // Frees the list AddItem built, after the settings are restored.
        DisposeNewsList(m_news);
    }

    void AddItem(std::string_view headline)
    {
        NewsList item;
        item.type = kNewsTypeFeed;
        item.parent = &m_feed;
        item.headlineRef = headline;
        item.linkURL = "http://example.org/";
        // The list that AddNewsList returns replaces m_news, so later calls and the destructor see
        // every item.
        m_news = AddNewsList(m_news, item);
    }

    // Starts the agent for `creator`, with its order log in m_folder and `answerMilliseconds` of
    // delay before it answers mail orders. It then waits up to ten seconds for the agent to appear
    // on the bus.
    void StartAgent(FourCharCode creator, int answerMilliseconds = 0)
    {
        m_agent = std::make_unique<QProcess>();
        m_creator = creator;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STANDIN_ORDERS", m_folder.path() + "/orders.log");
        environment.insert("STANDIN_MAIL_ANSWER_MS", QString::number(answerMilliseconds));
        m_agent->setProcessEnvironment(environment);
        m_agent->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_agent->start(STANDIN_ORDER_AGENT, {QString::fromStdString(FourCharCodeToString(creator))});
        // An ASSERT inside this void helper only returns from the helper, so the calling test
        // carries on even if the agent never showed up.
        ASSERT_TRUE(SpinUntil([creator] { return IsAgentRunning(creator); }, 10000));
    }

    std::string OrderLog() const
    {
        QFile file(m_folder.path() + "/orders.log");
        // A log the agent has not written yet reads as empty, so searches in it fail until the
        // agent writes it.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Sends the collected news (a test mail when none) and waits for the result.
    OSStatus Mail(uint32_t timeoutTicks = kAgentOrderTimeoutTicks)
    {
        // The result is held in a shared_ptr so that the completion callback can still write to it
        // if it runs after Mail has returned.
        auto result = std::make_shared<std::optional<OSStatus>>();
        SendNewsAsMail(
            CollectNewsForMail(m_news, false), [this] { return m_news; },
            [result](OSStatus status) { *result = status; }, timeoutTicks);
        EXPECT_TRUE(SpinUntil([&] { return result->has_value(); }, 30000));
        // If no answer came within 30 seconds, kGenericErr is returned.
        return result->value_or(kGenericErr);
    }

    size_t CountDistributed() const
    {
        size_t count = 0;
        for (const NewsList* item = m_news; item; item = item->next)
            count += (item->flags & kNewsFlagDistributed) ? 1 : 0;
        return count;
    }

    SubscriptionList m_feed;
    NewsList* m_news = nullptr;
    ExtendedSettingsRecord m_saved;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_agent;
    FourCharCode m_creator = 0;
};

} // namespace

// The agent takes the order, so both items are flagged as distributed and a second collection
// finds nothing.
TEST_F(DistributionBus, TakenMailMarksItsItemsAndTheNextCollectsNothing)
{
    StartAgent(kCreatorQuenlo);
    EXPECT_EQ(Mail(), kNoErr);
    EXPECT_EQ(CountDistributed(), 2u);
    EXPECT_TRUE(CollectNewsForMail(m_news, false).empty());
    // The body reached the agent as bound: markup characters unescaped.
    ASSERT_TRUE(SpinUntil([this] { return OrderLog().find("order mail") != std::string::npos; }, 10000));
    // The expected body keeps & and < > as typed, with the separator line between the two
    // headlines.
    EXPECT_NE(OrderLog().find("Markets & <more>\n\xC2\xA7\nWeather"), std::string::npos) << OrderLog();
    EXPECT_NE(OrderLog().find("toAddress 17:phone@example.org"), std::string::npos);
}

TEST_F(DistributionBus, ItemsStayUnmarkedWhenTheOrderIsNotTaken)
{
    // No agent on the bus, and none in the test's folder to start.
    EXPECT_EQ(Mail(), kDistributionNoAgentErr);
    EXPECT_EQ(CountDistributed(), 0u);

    // An empty recipient is refused by the agent.
    StartAgent(kCreatorQuenlo);
    ExtendedSettingsRecord environs = GetExtendedSettings();
    environs.mobileMailAddr.clear();
    SetExtendedSettings(environs);
    // The agent refuses the order. Neither item is flagged, and both are collected again for the
    // next mail.
    EXPECT_EQ(Mail(), kOrderRefusedErr);
    EXPECT_EQ(CountDistributed(), 0u);
    EXPECT_EQ(CollectNewsForMail(m_news, false).size(), 2u);
}

TEST_F(DistributionBus, AnAgentThatAnswersTooLateLeavesItemsUnmarked)
{
    // The agent's 4000 ms delay outlasts the 120-tick limit passed to Mail, so the send ends with
    // kMessageTimeoutErr before any item is flagged.
    StartAgent(kCreatorQuenlo, 4000);
    EXPECT_EQ(Mail(kShortTimeoutTicks), kMessageTimeoutErr);
    EXPECT_EQ(CountDistributed(), 0u);
}

// Every item is marked old, so nothing is collected. Mail sends a test message instead, and that
// marks no item.
TEST_F(DistributionBus, TestMailCarriesTheTestMessageAndMarksNothing)
{
    StartAgent(kCreatorQuenlo);
    MarkAllNews(m_news, kNewsFlagOld);
    EXPECT_EQ(Mail(), kNoErr);
    ASSERT_TRUE(SpinUntil([this] { return OrderLog().find("order mail") != std::string::npos; }, 10000));
    EXPECT_NE(OrderLog().find("test message"), std::string::npos) << OrderLog();
    EXPECT_EQ(CountDistributed(), 0u);
}

// The upload writes the page under XDG_DATA_HOME, set here to a scratch folder, and hands its path
// to the agent. The page is encoded as ISO-8859-1 because the headlines are ASCII, and its markup
// characters are escaped, unlike in the mail body.
TEST_F(DistributionBus, UploadHandsTheWrittenPageToTheAgent)
{
    ScratchFolder home;
    ScopedVariable data{"XDG_DATA_HOME", home.Path().string()};
    StartAgent(kCreatorTarvish);
    auto result = std::make_shared<std::optional<OSStatus>>();
    UploadTarvish(CollectNewsForWeb(m_news, false), [result](OSStatus status) { *result = status; });
    ASSERT_TRUE(SpinUntil([&] { return result->has_value(); }, 30000));
    EXPECT_EQ(**result, kNoErr);
    const std::filesystem::path page = home.Path() / "varnoke" / "varnoke.html";
    const std::string written = GetDataFromFile(page).value_or("");
    EXPECT_NE(written.find("charset=ISO-8859-1"), std::string::npos);
    EXPECT_NE(written.find("Markets &amp; &lt;more&gt;"), std::string::npos);
    ASSERT_TRUE(SpinUntil([this] { return OrderLog().find("order upload") != std::string::npos; }, 10000));
    // The path is logged with its byte length before the colon, the same way as the mail address.
    EXPECT_NE(OrderLog().find("filePath " + std::to_string(page.string().size()) + ":" + page.string()),
              std::string::npos)
        << OrderLog();
    // The page way marks nothing.
    EXPECT_EQ(CountDistributed(), 0u);
}

// QProcess and the waits in SpinUntil run through Qt's event loop, which needs a QCoreApplication
// created before the tests.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
