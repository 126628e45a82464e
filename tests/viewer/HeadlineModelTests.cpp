// The headline list's rows and the description pane's generated pages.
#include "viewer/DescriptionPage.h"
#include "viewer/HeadlineModel.h"

#include "model/ItemStore.h"

#include "ViewerTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Titles(const HeadlineModel& model)
{
    std::vector<std::string> titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles.push_back(
            model.data(model.index(row, HeadlineModel::kColumnTitle), Qt::DisplayRole).toString().toStdString());
    return titles;
}

} // namespace

TEST_F(ViewerCoreTest, HeadlinesListTheCurrentSubscriptionSeveralRowsOrAKeyword)
{
    WriteSubscriptions({{"Alpha", fSite.URL("/a.rss")}, {"Beta", fSite.URL("/b.rss")}});
    fSite.ServeDocument("/a.rss", RssDocument("Alpha", {"Kernel one", "Alpha two"}));
    fSite.ServeDocument("/b.rss", RssDocument("Beta", {"Beta kernel"}));
    Open();
    ASSERT_EQ(Fetch("Alpha"), 0);
    ASSERT_EQ(Fetch("Beta"), 0);

    HeadlineModel model(fViewer);
    fViewer->subscriptionID = Find("Alpha")->sid;
    model.Rebuild();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.CountUnread(), 2u);

    fViewer->subscriptionID = 98;
    fViewer->selections = {Find("Alpha")->sid, Find("Beta")->sid};
    model.Rebuild();
    EXPECT_EQ(model.rowCount(), 3);

    fViewer->subscriptionID = 99;
    model.Rebuild("kernel");
    std::vector<std::string> titles = Titles(model);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Beta kernel", "Kernel one"}));

    model.sort(HeadlineModel::kColumnTitle, Qt::AscendingOrder);
    EXPECT_EQ(Titles(model), (std::vector<std::string>{"Beta kernel", "Kernel one"}));
    model.sort(HeadlineModel::kColumnTitle, Qt::DescendingOrder);
    EXPECT_EQ(Titles(model), (std::vector<std::string>{"Kernel one", "Beta kernel"}));

    fViewer->subscriptionID = 0;
    model.Rebuild();
    EXPECT_EQ(model.rowCount(), 0);
    Close();
}

// The find field searches the item store's index of everything fetched:
// words in any order, phrases, prefixes, without regard to accents; what
// every word occurs in is found as well, stored or not.
TEST_F(ViewerCoreTest, TheFindFieldSearchesTheIndexOfEverythingKept)
{
    WriteSubscriptions({{"Alpha", fSite.URL("/a.rss")}});
    fSite.ServeDocument("/a.rss", RssDocument("Alpha", {"Caf\xC3\xA9 society", "Kernel one", "One more kernel"}));
    Open();
    ASSERT_EQ(Fetch("Alpha"), 0);
    WaitForItemStore();
    ASSERT_TRUE(IsItemStoreOpen());
    EXPECT_EQ(CountStoredItems(), 3);

    HeadlineModel model(fViewer);
    fViewer->subscriptionID = kKeywordSubscriptionID;
    const struct {
        std::string words;
        std::vector<std::string> titles;
    } cases[] = {
        {"cafe", {"Caf\xC3\xA9 society"}},
        {"one kernel", {"Kernel one", "One more kernel"}},
        {"\"kernel one\"", {"Kernel one"}},
        {"soc*", {"Caf\xC3\xA9 society"}},
        {"kern", {"Kernel one", "One more kernel"}}, // a part of a word, as ever
        {"kernel two", {}},
    };
    for (const auto& c : cases) {
        model.Rebuild(c.words);
        std::vector<std::string> titles = Titles(model);
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, c.titles) << c.words;
    }
    Close();
}

// Feeds fetched side by side end in any order: headlines that sort alike
// follow their subscriptions' order in the tree, whichever came first.
TEST_F(ViewerCoreTest, HeadlinesThatSortAlikeFollowTheTree)
{
    WriteSubscriptions({{"Alpha", fSite.URL("/a.rss")}, {"Beta", fSite.URL("/b.rss")}});
    // RssDocument dates every item alike.
    fSite.ServeDocument("/a.rss", RssDocument("Alpha", {"Alpha one", "Alpha two"}));
    fSite.ServeDocument("/b.rss", RssDocument("Beta", {"Beta one"}));
    Open();
    ASSERT_EQ(Fetch("Beta"), 0);
    ASSERT_EQ(Fetch("Alpha"), 0);
    HeadlineModel model(fViewer);
    fViewer->subscriptionID = 98;
    fViewer->selections = {Find("Alpha")->sid, Find("Beta")->sid};
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        model.sort(HeadlineModel::kColumnDate, order);
        model.Rebuild();
        EXPECT_EQ(Titles(model), (std::vector<std::string>{"Alpha one", "Alpha two", "Beta one"})) << order;
    }
    Close();
}

TEST(DescriptionPages, SubscriptionSummaryShowsTheLastFailure)
{
    SubscriptionList feed;
    feed.siteType = kSiteTypeRSS;
    feed.name = "Daily <News>";
    feed.accessURL = "http://127.0.0.1/x.rss";
    feed.accessState = kAccessStateDone;
    feed.accessErrors = -43;
    std::string page = MakePreDescriptionPage(feed, 5, 2);
    EXPECT_NE(page.find("Daily &lt;News&gt;"), std::string::npos);
    EXPECT_NE(page.find("5 items, 2 unread"), std::string::npos);
    EXPECT_NE(page.find("error -43"), std::string::npos);
    feed.accessErrors = 0;
    EXPECT_EQ(MakePreDescriptionPage(feed, 5, 2).find("failed"), std::string::npos);
}
