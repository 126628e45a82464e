// Lists exchanged with a real peer reader, newsboat, run in a scratch home
// of its own: its export of a plain address list reads into Varnoke whole,
// and Varnoke's export reads into newsboat whole.
#include "ImportTree.h"
#include "NewsboatRun.h"

#include "importexport/OpmlExport.h"
#include "importexport/OpmlImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPeerFeeds = 50;

class PeerReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Its own home for each test and process: ctest runs the tests side by side.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_home = fs::path(::testing::TempDir()) /
            ("varnoke-newsboat-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home / ".config");
        fs::create_directories(m_home / ".local" / "share");
        ASSERT_EQ(std::system("command -v newsboat >/dev/null"), 0) << "newsboat is not installed";
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Runs newsboat with `arguments` in its own home; its standard output.
    std::string RunNewsboat(const std::string& arguments, int& status) const
    {
        return RunNewsboatIn(m_home, arguments, status);
    }

    static std::string Address(int index)
    {
        return "http://127.0.0.1:9/feeds/" + std::to_string(index) + "/rss.xml?a=1&b=" + std::to_string(index);
    }

    fs::path m_home;
};

TEST_F(PeerReader, ItsExportOfNeverFetchedFeedsImportsEveryFeed)
{
    {
        std::ofstream urls(m_home / "urls");
        for (int index = 0; index < kPeerFeeds; ++index)
            urls << Address(index) << "\n";
    }
    int status = 0;
    const std::string exported = RunNewsboat("-u urls -e", status);
    ASSERT_EQ(status, 0);
    ImportTree tree;
    ImportReport report = ImportOpmlText(exported, tree.head);
    ASSERT_EQ(report.status, kNoErr) << report.message;
    EXPECT_EQ(report.result.feedsAdded, uint32_t(kPeerFeeds));
    for (int index = 0; index < kPeerFeeds; ++index) {
        const SubscriptionList* feed = FindSubscriptionByURL(tree.head, Address(index));
        ASSERT_NE(feed, nullptr) << Address(index);
        // Its titles are empty: the name comes from the address.
        EXPECT_EQ(feed->name.view(), NameFromFeedAddress(Address(index)));
    }
}

TEST_F(PeerReader, ImportsVarnokesExportWithEveryFeed)
{
    ImportTree tree;
    SubscriptionList* group = tree.Group("AT&T <News>");
    for (int index = 0; index < kPeerFeeds; ++index)
        tree.Feed("Feed \"" + std::to_string(index) + "\" & more", Address(index), index % 2 ? group : nullptr);
    const fs::path file = m_home / "varnoke.opml";
    ASSERT_EQ(SaveSubscriptionsAsOpml(file, tree.head, kExportTreeTitle), kNoErr);
    {
        std::ofstream(m_home / "urls").flush();
    }
    int status = 0;
    RunNewsboat("-u urls -i varnoke.opml", status);
    ASSERT_EQ(status, 0);
    std::ifstream urls(m_home / "urls");
    std::set<std::string> addresses;
    for (std::string line; std::getline(urls, line);)
        addresses.insert(line.substr(0, line.find(' ')));
    for (int index = 0; index < kPeerFeeds; ++index)
        EXPECT_TRUE(addresses.count(Address(index))) << Address(index);
    EXPECT_EQ(addresses.size(), size_t(kPeerFeeds));
}

} // namespace
