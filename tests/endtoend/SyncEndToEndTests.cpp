// Aggregator accounts through the real program: `varnoke --add-account`
// against the fake reader server, the running copy synchronising at start
// and on `varnoke --sync-now`, the account's groups in its subscriptions,
// and a refusal ending the command with one line and a non-zero status.
#include "FakeReader.h"

#include "importexport/OpmlImport.h"
#include "model/SubscriptionList.h"
#include "support/VarnokeLauncher.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kOrderTimeoutMs = 60000;

class SyncEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_varnoke.IsReady());
        ASSERT_TRUE(m_reader.IsRunning());
        // No window of the web engine is needed to see the tree.
        m_varnoke.SetVariable("VARNOKE_WEBVIEW", "off");
        m_varnoke.SetVariable("QT_QPA_PLATFORM", "offscreen");
    }

    OrderRun Run(const QStringList& arguments, const QByteArray& input = {})
    {
        return m_varnoke.RunOrder(arguments, input, kOrderTimeoutMs);
    }

    QStringList AddAccount() const
    {
        return {"--add-account", QString::fromStdString(m_reader.ServerURL()), kFakeReaderUser};
    }

    FakeReader m_reader{{ReaderFlavour::kFreshRSS, 4, 12}};
    VarnokeLauncher m_varnoke{VARNOKE_BINARY, VARNOKE_SHARE};
};

TEST_F(SyncEndToEnd, AnAccountAddedFromTheCommandLineIsMirroredByTheRunningCopy)
{
    // A wrong password: one line and a failure status, no account kept.
    OrderRun run = Run(AddAccount(), "not the password\n");
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(run.errors.find(kFakeReaderPassword), std::string::npos);
    // Nothing runs to synchronise yet.
    run = Run({"--sync-now"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("not running"), std::string::npos) << run.errors;

    run = Run(AddAccount(), QByteArray(kFakeReaderPassword) + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // The copy that starts synchronises by itself, then once more when asked.
    ASSERT_TRUE(m_varnoke.Start());
    ASSERT_TRUE(m_varnoke.WaitForOutput("synchronised", 30000)) << m_varnoke.Output().toStdString();
    run = Run({"--sync-now"});
    ASSERT_EQ(run.exitCode, 0) << run.errors << m_varnoke.Output().toStdString();
    EXPECT_NE(run.output.find("4 feeds"), std::string::npos) << run.output;

    const fs::path exported = m_varnoke.Root() / "mirrored.opml";
    run = Run({"--export", QString::fromStdString(exported.string())});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(m_varnoke.Quit());
    SubscriptionList* tree = nullptr;
    ASSERT_EQ(ImportOpmlFile(exported, tree).status, kNoErr);
    const SubscriptionList* feed = FindSubscriptionByURL(tree, "http://example.org/feed1.xml");
    ASSERT_NE(feed, nullptr);
    EXPECT_NE(feed->parent, nullptr) << "a mirrored feed sits in a group";
    DisposeSubscriptionList(tree);
}

TEST_F(SyncEndToEnd, AFailingServerGivesTheReasonToSyncNow)
{
    ASSERT_EQ(Run(AddAccount(), QByteArray(kFakeReaderPassword) + "\n").exitCode, 0);
    ASSERT_TRUE(m_varnoke.Start());
    ASSERT_TRUE(m_varnoke.WaitForOutput("synchronised", 30000)) << m_varnoke.Output().toStdString();
    m_reader.Kill();
    OrderRun run = Run({"--sync-now"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_TRUE(m_varnoke.Quit());
}

} // namespace
