// The info windows as a user meets them: what is typed reaches the
// subscription and the saved file, values the controls cannot show are not
// written back changed, one window per subscription in its staggered place,
// addresses checked before they are taken, the quit applying open windows,
// and each of the five options changing what the program does.
#include "InfoWindowTestSupport.h"

#include "window/DescriptionPane.h"
#include "window/DescriptionView.h"
#include "window/HeadlinePane.h"

#include "dialogs/ScheduleControls.h"
#include "net/HttpResponse.h"
#include "net/HttpURL.h"
#include "platform/SecretStore.h"
#include "viewer/DescriptionPage.h"
#include "viewer/FeedPasswords.h"
#include "viewer/HeadlineModel.h"
#include "viewer/ViewerCommandTable.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Builds the object name of an option's check box: the option value as four lowercase, zero-padded
// hex digits after "option", so a value of 0x20 is looked up as "option0020"; returns null when
// the window has no such box.
QCheckBox* OptionBox(QWidget* window, uint16_t option)
{
    return window->findChild<QCheckBox*>(QStringLiteral("option%1").arg(option, 4, 16, QLatin1Char('0')));
}

} // namespace

// Each control is edited, and its value is then checked twice: on the live subscription after the
// window closes, and on the copy read back after QuitAndReload saves and reloads the subscriptions
// file.
TEST_F(InfoWindowTest, TypedSettingsReachTheFeedAndTheSavedFile)
{
    QWidget* info = OpenInfo("Harbour");
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isModal());
    // The address field is filled from the subscription when the window opens, so a mismatch here
    // means the window shows a different feed.
    EXPECT_EQ(Child<QLineEdit>(info, "address")->text().toStdString(), fSite.URL("/harbour.rss"));
    Retype(info, "name", "Harbour Daily");
    Retype(info, "home", "https://harbour.example.org/");
    Retype(info, "encoding", "ISO-8859-15");
    // The combo box index is used as the CheckType value, so the menu order has to match the enum
    // order.
    Child<QComboBox>(info, "interval")->setCurrentIndex(kCheckEvery3Hours);
    auto* expiry = info->findChild<ExpiryRow*>();
    ASSERT_NE(expiry, nullptr);
    // The days field is only enabled while the expiry box is checked; typing into it before the
    // box is checked would have no effect.
    EXPECT_FALSE(expiry->DaysField()->isEnabled()) << "no expiry yet";
    expiry->Box()->setChecked(true);
    EXPECT_TRUE(expiry->DaysField()->isEnabled());
    QTest::keyClicks(expiry->DaysField(), "1.5");
    OptionBox(info, kOptionDistribute)->setChecked(true);
    ASSERT_TRUE(CloseInfo(info));
    // The window is gone from the lookup once it closes; the lookup uses the new name because the
    // rename has already been applied.
    EXPECT_EQ(FindInfoWindow(Find("Harbour Daily")->sid), nullptr);

    const SubscriptionList* feed = Find("Harbour Daily");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->homeURL.view(), "https://harbour.example.org/");
    // The encoding typed into the window is kept in the subscription's password field, and the
    // assertion below shows it also survives a reload.
    EXPECT_EQ(feed->password.view(), "ISO-8859-15");
    EXPECT_EQ(feed->checkType, kCheckEvery3Hours);
    EXPECT_EQ(feed->termDays, 1.5f);
    EXPECT_EQ(feed->options, kOptionDistribute);
    // markCount going above zero shows that applying the window told the viewer its subscriptions
    // changed, which is what leads to the auto-save.
    EXPECT_GT(fViewer->markCount, 0u) << "the auto-save knows";

    SubscriptionList* saved = QuitAndReload();
    const SubscriptionList* reloaded = FindSubscriptionByName(saved, "Harbour Daily");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->homeURL.view(), "https://harbour.example.org/");
    EXPECT_EQ(reloaded->password.view(), "ISO-8859-15");
    EXPECT_EQ(reloaded->checkType, kCheckEvery3Hours);
    EXPECT_EQ(reloaded->termDays, 1.5f);
    EXPECT_EQ(reloaded->options, kOptionDistribute) << "Distribute is kept in the file";
    DisposeSubscriptionList(saved);
}

// A window opened and closed untouched writes nothing back changed; a
// stored value the controls cannot show is shown, and stored, as a valid one.
TEST_F(InfoWindowTest, UntouchedValuesSurviveAndOutOfRangeOnesBecomeValid)
{
    // Each case sets stored values, opens and closes the window without touching it, and checks
    // what the controls showed and what was written back; daysText is also the expected state of
    // the expiry box.
    struct Case {
        uint32_t checkType;
        float termDays;
        const char* daysText; // "" while expiry is off
        CheckType checkTypeAfter;
        float termDaysAfter;
    } const cases[] = {
        {kCheckEveryHour, 2.75f, "2.75", kCheckEveryHour, 2.75f},
        {kCheckAtLaunch, 0.5f, "0.5", kCheckAtLaunch, 0.5f},
        {kCheckEvery30Min, 7.0f, "7", kCheckEvery30Min, 7.0f},
        {kCheckEvery10Min, 0.1f, "0.1", kCheckEvery10Min, 0.1f},
        {kCheckManual, 0.0f, "", kCheckManual, 0.0f},
        {9, -3.0f, "", kCheckManual, 0.0f},
        {0x7FFFFFFF, std::numeric_limits<float>::quiet_NaN(), "", kCheckManual, 0.0f},
    };
    // The same subscription is reused, so each case starts from the values the previous case left,
    // which are then overwritten here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysText);
        SubscriptionList* feed = Find("Tides");
        feed->checkType = CheckType(c.checkType);
        feed->termDays = c.termDays;
        QWidget* info = OpenInfo("Tides");
        auto* expiry = info->findChild<ExpiryRow*>();
        EXPECT_EQ(expiry->DaysField()->text().toStdString(), c.daysText);
        // The expiry box is checked exactly when the days field shows text, so a termDays of zero,
        // below zero or NaN means no expiry.
        EXPECT_EQ(expiry->Box()->isChecked(), *c.daysText != 0);
        // Out-of-range intervals such as 9 or 0x7FFFFFFF select the Manual item, and closing then
        // stores kCheckManual.
        EXPECT_EQ(Child<QComboBox>(info, "interval")->currentIndex(), int(c.checkTypeAfter));
        ASSERT_TRUE(CloseInfo(info));
        EXPECT_EQ(feed->checkType, c.checkTypeAfter);
        // Floats are compared exactly; this works because the text is parsed back into the same
        // float, e.g. "0.1" gives the same value as 0.1f.
        EXPECT_EQ(feed->termDays, c.termDaysAfter);
    }
}

TEST_F(InfoWindowTest, TheDaysFieldTakesOnlyDigitsAndOnePoint)
{
    // typed is what the keys send, shown is what the filter keeps, and termDays is the parsed
    // result. Anything other than a digit is dropped, and only the first point is kept, so
    // "1a.2.5x" becomes "1.25" and "2,5" becomes "25".
    struct Case {
        const char* typed;
        const char* shown;
        float termDays;
    } const cases[] = {
        {"12", "12", 12.0f}, {"1.5", "1.5", 1.5f}, {"1a.2.5x", "1.25", 1.25f}, {"-3", "3", 3.0f},  {"2,5", "25", 25.0f},
        {"3.", "3.", 3.0f},  {".", ".", 0.0f},     {"1e9", "19", 19.0f},       {" 4 ", "4", 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // termDays is reset to zero so every case starts with an empty days field and an unchecked
        // box.
        Find("Ferries")->termDays = 0.0f;
        QWidget* info = OpenInfo("Ferries");
        auto* expiry = info->findChild<ExpiryRow*>();
        expiry->Box()->setChecked(true);
        QTest::keyClicks(expiry->DaysField(), c.typed);
        EXPECT_EQ(expiry->DaysField()->text().toStdString(), c.shown);
        ASSERT_TRUE(CloseInfo(info));
        // A lone "." parses to 0 and a trailing point is ignored, so "3." stores 3.
        EXPECT_EQ(Find("Ferries")->termDays, c.termDays);
    }
}

TEST_F(InfoWindowTest, OneWindowPerSubscriptionInItsStaggeredPlace)
{
    // Seven windows are opened: the three feeds, the folder, mail and search entries, and a new
    // folder, so the placement wraps once.
    std::vector<uint32_t> sids;
    for (const char* name : {"Harbour", "Tides", "Ferries"})
        sids.push_back(Find(name)->sid);
    sids.insert(sids.end(), {fFolder, fMail, fSearch});
    sids.push_back(AddFolderToViewer(fViewer, "Inland"));
    std::vector<QWidget*> windows;
    for (uint32_t sid : sids) {
        windows.push_back(OpenInfoWindow(fViewer, sid));
        ASSERT_NE(windows.back(), nullptr);
    }
    // Opening a subscription that already has a window returns the same widget rather than a
    // second one, and the top-level count confirms there is no duplicate.
    EXPECT_EQ(OpenInfoWindow(fViewer, sids[1]), windows[1]) << "brought forward, not opened twice";
    EXPECT_EQ(OpenInfoWindow(fViewer, fKeywords), nullptr) << "keyword lists have none";
    EXPECT_EQ(QApplication::topLevelWidgets().count(windows[1]), 1);

    // The first window is placed at (8, 48). The expectation below for the seventh window, one
    // 12-pixel step in from the first, shows that the places repeat every six windows with each
    // round shifted diagonally.
    EXPECT_EQ(windows[0]->pos(), QPoint(8, 48));
    EXPECT_EQ(windows[6]->pos(), windows[0]->pos() + QPoint(12, 12)) << "the seventh, a round later";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* window : windows) {
        const QRect frame = window->frameGeometry();
        // Only frames that fit on the screen are required to lie inside the available area; a
        // larger window cannot fit anyway.
        if (frame.width() <= area.width() && frame.height() <= area.height()) {
            EXPECT_TRUE(area.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        }
    }
    // With none open the places start again at the top left.
    CloseAllInfoWindows();
    EXPECT_FALSE(IsExistInfoWindow());
    // Once every window is closed, the next one opened takes the first place again, whichever
    // subscription it belongs to.
    QWidget* again = OpenInfoWindow(fViewer, sids[3]);
    EXPECT_EQ(again->pos(), QPoint(8, 48));
}

TEST_F(InfoWindowTest, AHomePageChangeIsStoredOnlyAFeedAddressChangeRefreshes)
{
    SubscriptionList* feed = Find("Harbour");
    // The feed has been checked before, so a prevCheckTime of zero after closing can only come
    // from the window resetting it.
    ASSERT_NE(feed->prevCheckTime, 0u);
    QWidget* info = OpenInfo("Harbour");
    // The new home page points at port 1 on the loopback address, so no fetch is needed; the test
    // only checks whether a fetch is scheduled.
    Retype(info, "home", "http://127.0.0.1:1/harbour/");
    ASSERT_TRUE(CloseInfo(info));
    EXPECT_EQ(feed->homeURL.view(), "http://127.0.0.1:1/harbour/");
    EXPECT_NE(feed->prevCheckTime, 0u) << "not due";
    // TickAfter runs the scheduler 60 seconds ahead; no request for the moved path shows that a
    // home page change does not trigger a fetch.
    TickAfter(60);
    EXPECT_EQ(fSite.CountRequests("/moved.rss"), 0u);

    info = OpenInfo("Harbour");
    std::string moved = fSite.URL("/moved.rss");
    // The address is typed with a feed: prefix, which the window removes before it stores the URL.
    Retype(info, "address", QString::fromStdString("feed:" + moved));
    ASSERT_TRUE(CloseInfo(info));
    EXPECT_EQ(feed->accessURL.view(), moved) << "the feed: form normalised";
    EXPECT_EQ(feed->prevCheckTime, 0u) << "due at once";
    TickAfter(60);
    // Exactly one request shows that resetting prevCheckTime made the feed due on the next tick,
    // and the headline that follows comes from the moved address.
    EXPECT_EQ(fSite.CountRequests("/moved.rss"), 1u);
    std::vector<std::string> headlines = HeadlinesOf(feed);
    EXPECT_NE(std::find(headlines.begin(), headlines.end(), "Moved news"), headlines.end());
}

// An address that is no web address, or that another subscription reads,
// keeps the window open with the reason, and nothing of it is stored.
TEST_F(InfoWindowTest, ARefusedAddressKeepsTheWindowOpenAndStoresNothing)
{
    const std::string tides = fSite.URL("/tides.rss");
    struct Case {
        std::string typed;
        const char* reason;
    } const cases[] = {
        {"mailto:harbour@example.org", "not a web address"},       {"", "an empty address"},
        {"http://127.0.0.1/has\nbreak", "a line break"},           {tides, "Tides reads it"},
        {"  " + tides + " ", "Tides reads it, typed with blanks"},
    };
    // Every case edits the same subscription and must leave its original address unchanged.
    SubscriptionList* feed = Find("Harbour");
    const std::string address = feed->accessURL.str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        QWidget* info = OpenInfo("Harbour");
        Retype(info, "name", "Renamed");
        // The address is set directly instead of retyped, so text with a line break or leading
        // blanks reaches the check unchanged.
        Child<QLineEdit>(info, "address")->setText(QString::fromStdString(c.typed));
        EXPECT_FALSE(CloseInfo(info));
        EXPECT_TRUE(info->isVisible());
        // The problem label is only shown while a refusal is pending.
        EXPECT_TRUE(Child<QLabel>(info, "problem")->isVisible());
        EXPECT_EQ(feed->accessURL.view(), address);
        EXPECT_EQ(feed->name.view(), "Harbour");
        // Putting the old address back lets it close with the rest applied.
        Child<QLineEdit>(info, "address")->setText(QString::fromStdString(address));
        ASSERT_TRUE(CloseInfo(info));
        EXPECT_EQ(feed->name.view(), "Renamed");
        // The name is put back because the next case finds the subscription by its original name.
        feed->name = "Harbour";
    }
}

TEST_F(InfoWindowTest, EditsOfARemovedSubscriptionAreDropped)
{
    QWidget* info = OpenInfo("Ferries");
    uint32_t sid = Find("Ferries")->sid;
    Retype(info, "name", "Gone");
    // The subscription is removed while its window is still open with an unapplied rename.
    ASSERT_EQ(RemoveSubscriptionFromViewer(fViewer, sid), kNoErr);
    // CloseInfo still succeeds: the edits have nowhere to go and are dropped without an error.
    EXPECT_TRUE(CloseInfo(info));
    EXPECT_EQ(Find("Gone"), nullptr);
    EXPECT_FALSE(IsExistInfoWindow());
}

// The windows of removed subscriptions go with them; the others stay.
TEST_F(InfoWindowTest, RemovingASubscriptionClosesItsWindow)
{
    OpenInfo("Ferries");
    QWidget* kept = OpenInfo("Harbour");
    const uint32_t sid = Find("Ferries")->sid;
    ASSERT_EQ(RemoveSubscriptionFromViewer(fViewer, sid), kNoErr);
    // Removal alone does not close the window; this call closes the windows whose subscriptions
    // are gone and leaves the rest.
    CloseInfoWindowsOfRemoved();
    EXPECT_EQ(FindInfoWindow(sid), nullptr);
    EXPECT_EQ(FindInfoWindow(Find("Harbour")->sid), kept);
    EXPECT_TRUE(CloseInfo(kept));
}

// The quit's saves come after the open windows applied their edits, and a
// refused address is dropped then, keeping the rest.
TEST_F(InfoWindowTest, QuittingAppliesOpenWindowsBeforeTheSave)
{
    // The selection mixes two feeds with a keyword list, so one Show Info command has to open
    // windows for the feeds and skip the list.
    SelectRows({Find("Harbour")->sid, Find("Tides")->sid, fKeywords});
    // Command states are only recalculated on request, so the enabled check depends on this call
    // after changing the selection.
    fWindow->UpdateCommandStates();
    QAction* showInfo = fWindow->CommandAction(kCommandShowInfo);
    ASSERT_TRUE(showInfo->isEnabled());
    showInfo->trigger();
    QWidget* harbour = FindInfoWindow(Find("Harbour")->sid);
    QWidget* tides = FindInfoWindow(Find("Tides")->sid);
    ASSERT_NE(harbour, nullptr);
    ASSERT_NE(tides, nullptr);
    EXPECT_EQ(FindInfoWindow(fKeywords), nullptr);
    Retype(harbour, "name", "Harbour at Quit");
    Retype(tides, "name", "Tides at Quit");
    // The gopher address will be refused when the quit applies the window; the test expects the
    // rename in the same window to be kept anyway.
    Child<QLineEdit>(tides, "address")->setText("gopher://127.0.0.1/tides");

    SubscriptionList* saved = QuitAndReload();
    EXPECT_FALSE(IsExistInfoWindow());
    EXPECT_NE(FindSubscriptionByName(saved, "Harbour at Quit"), nullptr);
    const SubscriptionList* reloaded = FindSubscriptionByName(saved, "Tides at Quit");
    ASSERT_NE(reloaded, nullptr);
    // The reloaded subscription still has its old address, so the refused address was dropped at
    // quit without blocking the rename.
    EXPECT_EQ(reloaded->accessURL.view(), fSite.URL("/tides.rss"));
    DisposeSubscriptionList(saved);
}

TEST_F(InfoWindowTest, ShowInfoIsOffForKeywordListsAlone)
{
    // A selection that is only a keyword list disables Show Info, because no window could open; a
    // folder enables it.
    SelectRows({fKeywords});
    fWindow->UpdateCommandStates();
    EXPECT_FALSE(fWindow->CommandAction(kCommandShowInfo)->isEnabled());
    SelectRows({fFolder});
    fWindow->UpdateCommandStates();
    EXPECT_TRUE(fWindow->CommandAction(kCommandShowInfo)->isEnabled());
}

TEST_F(InfoWindowTest, MailFolderAndSearchWindowsShowAndKeepTheirFields)
{
    QWidget* mail = OpenInfoWindow(fViewer, fMail);
    EXPECT_EQ(Child<QLineEdit>(mail, "server")->text(), "pop.example.org");
    // The password field is empty until the secret store holds a password for the account.
    EXPECT_TRUE(Child<QLineEdit>(mail, "password")->text().isEmpty()) << "none kept yet";
    Retype(mail, "account", "keeper");
    Child<QComboBox>(mail, "interval")->setCurrentIndex(kCheckEveryHour);
    ASSERT_TRUE(CloseInfo(mail));
    const SubscriptionList* account = FindSubscriptionByID(fViewer->subscriptions, fMail);
    EXPECT_EQ(account->account.view(), "keeper");
    EXPECT_EQ(account->checkType, kCheckEveryHour);
    // Changing the account resets prevCheckTime, so the account is checked again at once.
    EXPECT_EQ(account->prevCheckTime, 0u) << "a changed account is checked again";
    // The mail password is never held on the subscription, only in the secret store.
    EXPECT_TRUE(account->password.empty());

    QWidget* folder = OpenInfoWindow(fViewer, fFolder);
    Retype(folder, "name", "Coastline");
    ASSERT_TRUE(CloseInfo(folder));
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, fFolder)->name.view(), "Coastline");

    QWidget* search = OpenInfoWindow(fViewer, fSearch);
    EXPECT_EQ(Child<QLabel>(search, "keywords")->text(), "lighthouse keeper");
    EXPECT_EQ(Child<QLabel>(search, "engine")->text(), "Coast Search");
    // With no line edits at all in the search window, nothing in it can be changed.
    EXPECT_EQ(search->findChildren<QLineEdit*>().size(), 0) << "read-only";
    ASSERT_TRUE(CloseInfo(search));
}

// The mail window shows the account's password from the secret store and
// keeps a new one there; the password goes with a changed account, and a
// removed account's password is deleted unless another subscription of the
// same account still uses it.
TEST_F(InfoWindowTest, MailPasswordIsShownAndKeptInTheSecretStore)
{
    // Mail passwords are stored in the secret store under "account@server", built from the
    // subscription's account and server fields.
    ASSERT_EQ(SaveSecret(kSecretServiceMail, "reader@pop.example.org", "tide table"), kNoErr);
    QWidget* mail = OpenInfoWindow(fViewer, fMail);
    auto* password = Child<QLineEdit>(mail, "password");
    EXPECT_EQ(password->text(), "tide table");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(password->isEnabled());
    Retype(mail, "password", "low water");
    ASSERT_TRUE(CloseInfo(mail));
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "reader@pop.example.org"), "low water");
    EXPECT_TRUE(FindSubscriptionByID(fViewer->subscriptions, fMail)->password.empty());

    // A second subscription of the same account shares the password.
    const uint32_t twin = AddNode(kSiteTypePOP, "Letters again", [](SubscriptionList& n) {
        n.accessURL = "pop.example.org";
        n.account = "reader";
    });
    mail = OpenInfoWindow(fViewer, twin);
    EXPECT_EQ(Child<QLineEdit>(mail, "password")->text(), "low water");
    // A new server takes the password along; the old key stays for the first.
    Retype(mail, "server", "pop2.example.org");
    ASSERT_TRUE(CloseInfo(mail));
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "reader@pop2.example.org"), "low water");
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "reader@pop.example.org"), "low water");

    ASSERT_EQ(RemoveSubscriptionFromViewer(fViewer, twin), kNoErr);
    // Removing the second node deletes its key because no other subscription uses it; the shared
    // key stays for the first.
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "reader@pop2.example.org"), std::nullopt);
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "reader@pop.example.org"), "low water");

    // An emptied field deletes it.
    mail = OpenInfoWindow(fViewer, fMail);
    // The field is emptied with real key events rather than clear(), so the change goes through
    // the same input path a user takes.
    Child<QLineEdit>(mail, "password")->selectAll();
    QTest::keyClick(Child<QLineEdit>(mail, "password"), Qt::Key_Backspace);
    ASSERT_TRUE(CloseInfo(mail));
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "reader@pop.example.org"), std::nullopt);

    // No password reaches the subscriptions file.
    mail = OpenInfoWindow(fViewer, fMail);
    Retype(mail, "password", "spring tide");
    ASSERT_TRUE(CloseInfo(mail));
    // The file is saved explicitly and read as raw bytes, so a password written anywhere in it, in
    // any field, would be found.
    ASSERT_EQ(SaveSubscriptionsToFile(fViewer->subscriptions), kNoErr);
    std::optional<std::string> saved = ReadBytes(GetSubscriptionsFile());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->find("spring tide"), std::string::npos);
}

// Each option set in the window changes what the program does with the feed.
TEST_F(InfoWindowTest, EachOptionChangesWhatTheProgramDoes)
{
    SubscriptionList* feed = Find("Harbour");
    // The baseline with every option off: no site column, the description pane not switched to the
    // page, and a fetch that leaves needDownloadCheck off.
    fWindow->Pane()->SelectSubscription(feed->sid);
    ASSERT_EQ(fWindow->Headlines()->Model()->SiteColumnRole(), HeadlineModel::SiteRole::kHidden);
    NewsList* first = fWindow->Headlines()->Model()->NewsAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(ShouldSwitchDescription(*first, -1));
    // The flag is cleared first so that, after the fetch, it can only have been set by that fetch.
    fViewer->needDownloadCheck = false;
    ASSERT_EQ(Fetch("Harbour"), 0);
    EXPECT_FALSE(fViewer->needDownloadCheck);

    QWidget* info = OpenInfo("Harbour");
    for (uint16_t option :
         {kOptionRetainRead, kOptionShowCategory, kOptionAlwaysShowPage, kOptionDownloadEnclosures, kOptionDistribute})
        OptionBox(info, option)->setChecked(true);
    ASSERT_TRUE(CloseInfo(info));

    // The headline model changes its site column role as soon as the window applies; no
    // reselection is needed.
    EXPECT_EQ(fWindow->Headlines()->Model()->SiteColumnRole(), HeadlineModel::SiteRole::kCategory) << "listed again";
    // The item is fetched again because applying the options may rebuild the model and invalidate
    // the earlier pointer.
    first = fWindow->Headlines()->Model()->NewsAt(0);
    EXPECT_TRUE(ShouldSwitchDescription(*first, -1)) << "the page is shown";
    ASSERT_TRUE(MarkNewsReadInViewer(fViewer, first->nid));
    EXPECT_TRUE(first->flags & kNewsFlagRetained) << "read items retained";
    ASSERT_EQ(Fetch("Harbour"), 0);
    EXPECT_TRUE(fViewer->needDownloadCheck) << "enclosures wait for the download check";
    info = OpenInfo("Harbour");
    // The Distribute box is checked again on reopening, so the option was stored and not only
    // acted on.
    EXPECT_TRUE(OptionBox(info, kOptionDistribute)->isChecked());
    ASSERT_TRUE(CloseInfo(info));
}

// A private feed's sign-in: the user name goes into the address, the
// password into the secret store under the new address's key and never into
// the subscriptions file; a changed user moves it, an emptied password
// deletes it, and a password without a user name is refused.
TEST_F(InfoWindowTest, FeedSignInGoesToTheAddressAndTheSecretStore)
{
    const std::string plain = fSite.URL("/harbour.rss");
    const std::string asJoe = std::string(plain).insert(7, "joe%20k@");
    QWidget* info = OpenInfo("Harbour");
    auto* password = Child<QLineEdit>(info, "password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Child<QLineEdit>(info, "user")->text().isEmpty());
    Retype(info, "user", "joe k");
    Retype(info, "password", "tide table");
    ASSERT_TRUE(CloseInfo(info));
    const uint32_t sid = Find("Harbour")->sid;
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, sid)->accessURL.view(), asJoe);
    // The feed password key comes from FeedSecretAccount applied to the address that includes the
    // user name, so a different user gives a different key.
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(asJoe)), "tide table");

    // Shown again as kept; a new user name takes the password along.
    info = OpenInfoWindow(fViewer, sid);
    EXPECT_EQ(Child<QLineEdit>(info, "user")->text(), "joe k");
    EXPECT_EQ(Child<QLineEdit>(info, "password")->text(), "tide table");
    Retype(info, "user", "ann");
    ASSERT_TRUE(CloseInfo(info));
    const std::string asAnn = std::string(plain).insert(7, "ann@");
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, sid)->accessURL.view(), asAnn);
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(asAnn)), "tide table");
    // Unlike the shared mail password, a feed's old key is deleted once its address changes,
    // because only this subscription used it.
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(asJoe)), std::nullopt) << "the old key is deleted";

    // A password typed into the address field is taken out of it.
    info = OpenInfoWindow(fViewer, sid);
    // A user and password typed into the address are split out: the user stays in the stored URL
    // and the password, percent-decoded, goes to the secret store.
    Retype(info, "address", QString::fromStdString(std::string(plain).insert(7, "ann:low%20water@")));
    ASSERT_TRUE(CloseInfo(info));
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, sid)->accessURL.view(), asAnn);
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(asAnn)), "low water");

    // A password needs a user name: the window stays open and says so.
    info = OpenInfoWindow(fViewer, sid);
    Child<QLineEdit>(info, "user")->clear();
    Retype(info, "password", "spring tide");
    // A password without a user name is refused, and neither the address nor the secret changes.
    EXPECT_FALSE(CloseInfo(info));
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, sid)->accessURL.view(), asAnn) << "nothing stored";
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(asAnn)), "low water");
    // Emptying the password too makes the feed public again.
    Child<QLineEdit>(info, "password")->clear();
    // Once the password is also empty the close is accepted, the address loses its user part and
    // the secret is deleted.
    ASSERT_TRUE(CloseInfo(info));
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, sid)->accessURL.view(), plain);
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(asAnn)), std::nullopt);

    info = OpenInfoWindow(fViewer, sid);
    Retype(info, "user", "kim");
    Retype(info, "password", "neap tide");
    ASSERT_TRUE(CloseInfo(info));
    SubscriptionList* saved = QuitAndReload();
    const SubscriptionList* reloaded = FindSubscriptionByName(saved, "Harbour");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->accessURL.view(), std::string(plain).insert(7, "kim@"));
    DisposeSubscriptionList(saved);
    std::optional<std::string> file = ReadBytes(GetSubscriptionsFile());
    ASSERT_TRUE(file);
    // The file is searched for both percent-encoded and plain forms of every password used earlier
    // in the test.
    for (const char* secret : {"neap", "low%20water", "low water", "tide table"})
        EXPECT_EQ(file->find(secret), std::string::npos) << secret;
    // The reloaded address with its user name still finds the password in the secret store.
    EXPECT_EQ(LoadFeedPassword(std::string(plain).insert(7, "kim@")), "neap tide");
}

// The failure page's link opens the info window of its own feed, through
// the description pane, as a click on it does.
TEST_F(InfoWindowTest, TheSignInFailurePagesLinkOpensTheFeedsInfoWindow)
{
    SubscriptionList* feed = Find("Ferries");
    // An access error marks the sign-in as failed and a finished access state lets
    // MakeAccessErrorPage build the failure page.
    feed->accessErrors = kHttpSignInErr;
    feed->accessState = kAccessStateDone;
    auto* page = fWindow->Description()->View()->findChild<QTextBrowser*>();
    ASSERT_NE(page, nullptr) << "the plain stand-in of the web view";
    page->setHtml(QString::fromStdString(MakeAccessErrorPage(*feed)));
    const QString link = QString::fromStdString(MakeViewerLink({ViewerLinkKind::kFeedInfo, feed->sid}));
    ASSERT_TRUE(page->toHtml().contains(link));
    EXPECT_EQ(FindInfoWindow(feed->sid), nullptr);
    // The signal is emitted by hand, which runs the same path as a click on the link in the
    // description pane.
    emit page->anchorClicked(QUrl(link));
    // Pending events are processed so any queued handling of the click finishes before the window
    // is looked up.
    QCoreApplication::processEvents();
    QWidget* info = FindInfoWindow(feed->sid);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Child<QLineEdit>(info, "address")->text().toStdString(), feed->accessURL.str());
    ASSERT_TRUE(CloseInfo(info));
    // An unknown subscription opens nothing.
    emit page->anchorClicked(QUrl(QStringLiteral("varnoke:feed-info/999999")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsExistInfoWindow());
}
