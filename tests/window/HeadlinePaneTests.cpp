// The headline pane and the description pane in the window on the
// offscreen platform (plain text stand-in for the web view): an item shown
// is written to the support folder, marking read and permanent with their
// files and the cool list (kept while shown), a removed feed's rows leaving
// a search, next unread across feeds, and the fixed page of a feed whose
// check failed.
#include "window/DescriptionPane.h"
#include "window/HeadlinePane.h"
#include "window/ViewerWindow.h"

#include "ViewerTestSupport.h"
#include "feeds/PermanentsFile.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "settings/CurrentSettings.h"
#include "viewer/HeadlineModel.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerOperations.h"
#include "window/SubscriptionPane.h"

#include <QTreeView>
#include <gtest/gtest.h>

namespace {

constexpr FourCharCode kHold = MakeFourCharCode("hold");
constexpr FourCharCode kUnhold = MakeFourCharCode("uhld");
constexpr FourCharCode kNextUnread = MakeFourCharCode("nxtU");
constexpr FourCharCode kPrevUnread = MakeFourCharCode("prvU");
constexpr FourCharCode kMarkAllRead = MakeFourCharCode("mrkA");

class HeadlinePaneWindow : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        WriteSubscriptions(
            {{"First", fSite.URL("/first.rss"), kCheckManual}, {"Second", fSite.URL("/second.rss"), kCheckManual}});
        fSite.ServeDocument("/first.rss", RssDocument("First", {"One", "Two"}));
        fSite.ServeDocument("/second.rss", RssDocument("Second", {"Three"}));
        LoadSettings();
        fShell = OpenViewerWindow();
        fViewer = GetViewerState();
        fWindow = GetViewerWindow();
        ASSERT_EQ(Fetch("First"), 0);
        ASSERT_EQ(Fetch("Second"), 0);
        fWindow->Pane()->SelectSubscription(Find("First")->sid);
    }
    void TearDown() override
    {
        if (fShell)
            fShell->Close();
        fShell.reset();
        fViewer = nullptr;
        ViewerCoreTest::TearDown();
    }
    NewsList* Selected() const { return fViewer->newsID ? FindNewsByID(fViewer->news, fViewer->newsID) : nullptr; }

    std::unique_ptr<ShellViewer> fShell;
    ViewerWindow* fWindow = nullptr;
};

} // namespace

TEST_F(HeadlinePaneWindow, ShowingAnItemWritesItsPageAndMarksItRead)
{
    ASSERT_EQ(fWindow->Headlines()->Model()->rowCount(), 2);
    fWindow->Headlines()->List()->setCurrentIndex(fWindow->Headlines()->Model()->index(0, 0));
    NewsList* item = Selected();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->flags & kNewsFlagRead);
    std::optional<std::string> page = GetDataFromFile(GetUserSupportFolder() / "description.html");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<H3 class=vkhead><A HREF=\"" + item->linkURL.str() + "\">"), std::string::npos) << *page;
    EXPECT_EQ(fWindow->Description()->SnapBackURL(), item->linkURL.str());

    // Two rows selected: no item is shown.
    fWindow->Headlines()->List()->selectAll();
    EXPECT_EQ(fViewer->newsID, 0u);
}

TEST_F(HeadlinePaneWindow, PermanentMarksKeepTheirFileAndTheCoolList)
{
    fWindow->Headlines()->List()->setCurrentIndex(fWindow->Headlines()->Model()->index(0, 0));
    NewsList* item = Selected();
    ASSERT_NE(item, nullptr);
    fWindow->ProcessCommand(kHold);
    EXPECT_TRUE(item->flags & kNewsFlagPermanent);
    EXPECT_TRUE(std::filesystem::exists(GetPermanentRdfFile()));
    EXPECT_NE(FindCoolSubscriptionID(fViewer->subscriptions), 0u);

    // Releasing the last one deletes the file and the list.
    fWindow->ProcessCommand(kUnhold);
    EXPECT_FALSE(item->flags & kNewsFlagPermanent);
    EXPECT_FALSE(std::filesystem::exists(GetPermanentRdfFile()));
    EXPECT_EQ(FindCoolSubscriptionID(fViewer->subscriptions), 0u);
}

TEST_F(HeadlinePaneWindow, TheCoolListShownGoesOnlyWhenTheUserLeavesIt)
{
    fWindow->Headlines()->List()->setCurrentIndex(fWindow->Headlines()->Model()->index(0, 0));
    NewsList* item = Selected();
    ASSERT_NE(item, nullptr);
    fWindow->ProcessCommand(kHold);
    const uint32_t cool = FindCoolSubscriptionID(fViewer->subscriptions);
    ASSERT_NE(cool, 0u);
    fWindow->Pane()->SelectSubscription(cool);
    ASSERT_EQ(fWindow->Headlines()->Model()->rowCount(), 1);
    fWindow->Headlines()->List()->setCurrentIndex(fWindow->Headlines()->Model()->index(0, 0));

    // Released while the cool list is shown: the list and its row stay.
    fWindow->ProcessCommand(kUnhold);
    SpinFor(20);
    EXPECT_FALSE(std::filesystem::exists(GetPermanentRdfFile()));
    EXPECT_EQ(FindCoolSubscriptionID(fViewer->subscriptions), cool);
    EXPECT_EQ(fWindow->Headlines()->Model()->NewsAt(0), item);
    EXPECT_TRUE(fWindow->Pane()->Model()->IndexOf(cool).isValid());

    // Another subscription chosen: the cool list goes, row and all.
    fWindow->Pane()->SelectSubscription(Find("Second")->sid);
    SpinFor(20);
    EXPECT_EQ(FindCoolSubscriptionID(fViewer->subscriptions), 0u);
    EXPECT_FALSE(fWindow->Pane()->Model()->IndexOf(cool).isValid());
    EXPECT_EQ(fViewer->subscriptionID, Find("Second")->sid);
    EXPECT_EQ(fWindow->Headlines()->Model()->rowCount(), 1);
}

TEST_F(HeadlinePaneWindow, ASubscriptionRemovedTakesItsRowsOutOfAnySearchShowingThem)
{
    fWindow->FilterKeyword("Three");
    ASSERT_EQ(fViewer->subscriptionID, 99u);
    ASSERT_EQ(fWindow->Headlines()->Model()->rowCount(), 1);
    ASSERT_EQ(RemoveSubscriptionFromViewer(fViewer, Find("Second")->sid), kNoErr);
    EXPECT_EQ(fWindow->Headlines()->Model()->rowCount(), 0);
    EXPECT_EQ(fViewer->subscriptionID, 99u); // the search itself stays
}

TEST_F(HeadlinePaneWindow, NextUnreadGoesOnToTheNextFeedThenStops)
{
    fWindow->ProcessCommand(kNextUnread);
    fWindow->ProcessCommand(kNextUnread);
    EXPECT_EQ(fWindow->Headlines()->Model()->CountUnread(), 0u);
    // The list has no unread row left: the next feed with unread news.
    fWindow->ProcessCommand(kNextUnread);
    EXPECT_EQ(fViewer->subscriptionID, Find("Second")->sid);
    fWindow->ProcessCommand(kNextUnread);
    ASSERT_NE(Selected(), nullptr);
    EXPECT_EQ(HeadlineText(*Selected()), "Three");
    // The last one: nothing happens.
    fWindow->ProcessCommand(kNextUnread);
    EXPECT_EQ(fViewer->subscriptionID, Find("Second")->sid);

    fWindow->Pane()->SelectSubscription(Find("First")->sid);
    fWindow->ProcessCommand(kPrevUnread); // nothing unread: a beep, no selection
    EXPECT_EQ(fViewer->newsID, 0u);
}

TEST_F(HeadlinePaneWindow, MarkAllReadAndTheInfoLine)
{
    fWindow->ProcessCommand(kMarkAllRead);
    EXPECT_EQ(fWindow->Headlines()->Model()->CountUnread(), 0u);
    EXPECT_EQ(CountUnreadNewsBySubscription(fViewer->news, Find("Second")), 1u);
    EXPECT_EQ(fWindow->Headlines()->Model()->InfoText(), "2 headlines");
}
