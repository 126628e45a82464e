// The headline list's rows and the description pane's generated pages.
#include "viewer/DescriptionPage.h"
#include "viewer/HeadlineModel.h"

#include "feeds/PermanentsFile.h"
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

// A long text leaves its record once the store holds it, and comes back
// whole wherever it is read: the item's page, a keyword search, the saved
// permanents. A permanent item keeps its text in the record.
TEST_F(ViewerCoreTest, LongTextsAreReadBackFromTheStoreWhereverTheyAreShown)
{
    std::string article = "<p>Opening words.</p>";
    while (article.size() < 3 * kLongestInlineTextBytes)
        article += "<p>Harbour and caf\xC3\xA9 news, told at length.</p>";
    article += "<p>The closing zebra.</p>";
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Long"
                           "</title><link>http://127.0.0.1/</link>";
    for (const char* title : {"First long", "Second long"})
        document += std::string("<item><title>") + title + "</title><link>http://127.0.0.1/" + title +
            "</link><description><![CDATA[" + article + "]]></description></item>";
    fSite.ServeDocument("/long.rss",
                        document +
                            "<item><title>Short</title><description>Brief</description></item>"
                            "</channel></rss>");
    WriteSubscriptions({{"Long", fSite.URL("/long.rss")}});
    Open();
    ASSERT_EQ(Fetch("Long"), 0);
    WaitForItemStore();
    // The store tells the window's thread what it holds on a later turn.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();

    std::vector<NewsList*> items;
    for (NewsList* item = fViewer->news; item; item = item->next)
        items.push_back(item);
    ASSERT_EQ(items.size(), 3u);
    NewsList& first = *items[0];
    EXPECT_TRUE(first.flags & kNewsFlagTextInStore);
    EXPECT_TRUE(first.description.empty());
    EXPECT_FALSE(items[2]->flags & kNewsFlagTextInStore) << "a short text stays in the record";
    EXPECT_NE(MakeNewsDescriptionPage(first, {}).find("The closing zebra."), std::string::npos);
    const std::string_view zebra = "ZEBRA";
    EXPECT_TRUE(IsMatchedKeywordNews(&first, std::span(&zebra, 1)));

    // Marked permanent after its text left it, it is saved whole.
    first.flags |= kNewsFlagPermanent;
    const std::filesystem::path permanents = fHome.Path() / "Permanents-test.rdf";
    ASSERT_EQ(SavePermanentsAsRdf(permanents, fViewer->news), kNoErr);
    EXPECT_NE(ReadBytes(permanents).value_or("").find("The closing zebra."), std::string::npos);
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
