// The feed sheet with a scripted finder: refused and taken addresses, one
// feed found, several listed, none, an address that cannot be reached,
// Cancel during the search, the page shown or the clipboard as the source,
// and the switch to the mail-account sheet.
#include "SheetTestSupport.h"

#include "dialogs/NewSubscriptionSheets.h"
#include "model/MailPasswords.h"
#include "settings/PreferencesFile.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <set>

namespace {

constexpr char kSubscribed[] = "https://harbour.example/news.rss";

class FeedSheetTest : public SheetTest {
protected:
    FeedSheetTest()
    {
        m_context.finder = &m_finder;
        m_context.isSubscribedURL = [this](std::string_view url) { return m_subscribed.count(std::string(url)) > 0; };
        QApplication::clipboard()->clear();
    }
    std::unique_ptr<FeedSheet> Open()
    {
        auto sheet = std::make_unique<FeedSheet>(nullptr, m_context);
        sheet->show();
        return sheet;
    }
    static void Type(FeedSheet& sheet, const QString& text) { sheet.findChild<QLineEdit*>("address")->setText(text); }
    static void Press(FeedSheet& sheet, const char* button) { sheet.findChild<QPushButton*>(button)->click(); }
    static QString Address(FeedSheet& sheet) { return sheet.findChild<QLineEdit*>("address")->text(); }
    static QListWidget* Choices(FeedSheet& sheet) { return sheet.findChild<QListWidget*>("choices"); }

    ScriptedFinder m_finder;
    SheetContext m_context;
    std::set<std::string> m_subscribed{kSubscribed};
};

} // namespace

TEST_F(FeedSheetTest, RefusedOrSubscribedAddressesKeepTheSheetOpen)
{
    struct Case {
        const char* typed;
        const char* status;
    };
    const Case cases[] = {
        {"ftp://harbour.example/feed", "It doesn't seem to be the URL."},
        {"http://", "It doesn't seem to be the URL."},
        {"harbour example/rss", "It doesn't seem to be the URL."},
        {"https://harbour.example/news.rss", "The same URL is used."},
        {"  feed:https://harbour.example/news.rss\n", "The same URL is used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto sheet = Open();
        Type(*sheet, c.typed);
        sheet->OkButton()->click();
        EXPECT_EQ(sheet->StatusText(), c.status);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(m_finder.searches.empty());
    }
}

TEST_F(FeedSheetTest, AnEmptyFieldCancels)
{
    auto sheet = Open();
    Type(*sheet, "   ");
    sheet->OkButton()->click();
    EXPECT_EQ(sheet->result(), kSheetCancel);
}

TEST_F(FeedSheetTest, FeedAddressesAreTakenWithoutSearchingAndWithoutOuterSpace)
{
    auto sheet = Open();
    Type(*sheet, " feed://harbour.example/sport.rss \n");
    sheet->OkButton()->click();
    EXPECT_EQ(sheet->result(), kSheetOK);
    EXPECT_EQ(sheet->FeedURL(), "http://harbour.example/sport.rss");
    EXPECT_TRUE(m_finder.searches.empty());
}

TEST_F(FeedSheetTest, OneFeedFoundIsTaken)
{
    auto sheet = Open();
    Type(*sheet, "harbour.example");
    sheet->OkButton()->click();
    ASSERT_EQ(m_finder.searches.size(), 1u);
    EXPECT_EQ(m_finder.searches[0].address, "https://harbour.example");
    EXPECT_TRUE(m_finder.searches[0].bareHost);
    EXPECT_EQ(sheet->StatusText(), "Looking for the feed…");
    EXPECT_FALSE(sheet->OkButton()->isEnabled());
    // A second OK while it looks starts nothing.
    sheet->OkButton()->click();
    EXPECT_EQ(m_finder.searches.size(), 1u);
    m_finder.Answer(kNoErr, {{"https://harbour.example/weather.rss", "Weather"}});
    EXPECT_EQ(sheet->result(), kSheetOK);
    EXPECT_EQ(sheet->FeedURL(), "https://harbour.example/weather.rss");
}

TEST_F(FeedSheetTest, SeveralFeedsAreListedWithTheFirstChosen)
{
    auto sheet = Open();
    Type(*sheet, "https://harbour.example/index.html");
    sheet->OkButton()->click();
    EXPECT_FALSE(m_finder.searches[0].bareHost);
    m_finder.Answer(kNoErr,
                    {{"https://harbour.example/a.rss", "News"},
                     {"https://harbour.example/b.atom", ""},
                     {"https://harbour.example/c.rss", "Comments"}});
    EXPECT_TRUE(sheet->isVisible());
    QListWidget* choices = Choices(*sheet);
    ASSERT_TRUE(choices->isVisible());
    ASSERT_EQ(choices->count(), 3);
    EXPECT_EQ(choices->currentRow(), 0);
    EXPECT_TRUE(choices->item(0)->text().contains("News"));
    EXPECT_TRUE(choices->item(1)->text().contains("https://harbour.example/b.atom"));
    EXPECT_EQ(Address(*sheet), "https://harbour.example/a.rss");
    choices->setCurrentRow(2);
    sheet->OkButton()->click();
    EXPECT_EQ(sheet->result(), kSheetOK);
    EXPECT_EQ(sheet->FeedURL(), "https://harbour.example/c.rss");
    EXPECT_EQ(m_finder.searches.size(), 1u); // the chosen one is known to be a feed
}

TEST_F(FeedSheetTest, NoFeedFoundKeepsTheSheetWithTheFindersMessage)
{
    auto sheet = Open();
    Type(*sheet, "https://harbour.example/about.html");
    sheet->OkButton()->click();
    m_finder.Answer(kNoErr, {}, "The page announces no feed.");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), 0);
    EXPECT_EQ(sheet->StatusText(), "The page announces no feed.");
    EXPECT_TRUE(sheet->OkButton()->isEnabled());
    EXPECT_EQ(Address(*sheet), "https://harbour.example/about.html");
}

TEST_F(FeedSheetTest, AnAddressThatCannotBeReachedIsTakenAsTyped)
{
    auto sheet = Open();
    Type(*sheet, "http://127.0.0.1:9/feed");
    sheet->OkButton()->click();
    m_finder.Answer(kIOErr, {}, "connection refused");
    EXPECT_EQ(sheet->result(), kSheetOK);
    EXPECT_EQ(sheet->FeedURL(), "http://127.0.0.1:9/feed");
}

TEST_F(FeedSheetTest, AFeedSubscribedWhileTheSearchRanIsRefused)
{
    auto sheet = Open();
    Type(*sheet, "harbour.example");
    sheet->OkButton()->click();
    m_finder.Answer(kNoErr, {{kSubscribed, "News"}});
    EXPECT_EQ(sheet->result(), 0);
    EXPECT_EQ(sheet->StatusText(), "The same URL is used.");
}

TEST_F(FeedSheetTest, CancelStopsTheSearchAndThenTheSheet)
{
    auto sheet = Open();
    Type(*sheet, "harbour.example");
    sheet->OkButton()->click();
    sheet->CancelButton()->click();
    EXPECT_EQ(m_finder.cancels, 1);
    EXPECT_FALSE(m_finder.IsRunning());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->OkButton()->isEnabled());
    EXPECT_EQ(sheet->StatusText(), "");
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(sheet->result(), kSheetCancel);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(FeedSheetTest, ClosingTheSheetWhileItSearchesCancelsTheSearch)
{
    auto sheet = Open();
    Type(*sheet, "harbour.example");
    sheet->OkButton()->click();
    sheet.reset();
    EXPECT_EQ(m_finder.cancels, 1);
}

TEST_F(FeedSheetTest, FromWebPageSearchesThePageShownElseTheClipboard)
{
    {
        m_context.webPageURL = "https://harbour.example/story/1.html";
        QApplication::clipboard()->setText("https://elsewhere.example/");
        auto sheet = Open();
        Press(*sheet, "fromWebPage");
        ASSERT_EQ(m_finder.searches.size(), 1u);
        EXPECT_EQ(m_finder.searches[0].address, "https://harbour.example/story/1.html");
        m_finder.Answer(kNoErr, {{"https://harbour.example/story.rss", "Stories"}});
        EXPECT_EQ(Address(*sheet), "https://harbour.example/story.rss");
        EXPECT_TRUE(sheet->isVisible()); // the user confirms
        sheet->OkButton()->click();
        EXPECT_EQ(sheet->result(), kSheetOK);
        EXPECT_EQ(m_finder.searches.size(), 1u);
    }
    m_context.webPageURL.clear();
    {
        QApplication::clipboard()->setText("  feed://elsewhere.example/rss\nmore");
        auto sheet = Open();
        Press(*sheet, "fromWebPage");
        EXPECT_EQ(Address(*sheet), "feed://elsewhere.example/rss");
        EXPECT_EQ(m_finder.searches.size(), 1u);
    }
    {
        QApplication::clipboard()->setText("https://elsewhere.example/");
        auto sheet = Open();
        Type(*sheet, "typed.example");
        Press(*sheet, "fromWebPage");
        ASSERT_EQ(m_finder.searches.size(), 2u);
        m_finder.Answer(kGenericErr, {}, "The page could not be loaded (404).");
        EXPECT_EQ(sheet->StatusText(), "The page could not be loaded (404).");
        EXPECT_EQ(Address(*sheet), "typed.example"); // left as it was
    }
    {
        QApplication::clipboard()->clear();
        auto sheet = Open();
        Press(*sheet, "fromWebPage");
        EXPECT_EQ(sheet->StatusText(), "No page shown and no address on the clipboard.");
        EXPECT_EQ(m_finder.searches.size(), 2u);
    }
}

TEST_F(FeedSheetTest, WithoutAFinderTheAddressIsTakenAsTyped)
{
    m_context.finder = nullptr;
    auto sheet = Open();
    Type(*sheet, "harbour.example/rss");
    sheet->OkButton()->click();
    EXPECT_EQ(sheet->result(), kSheetOK);
    EXPECT_EQ(sheet->FeedURL(), "https://harbour.example/rss");
}

/* ---- Through the functions that show the sheets ---- */

TEST_F(FeedSheetTest, TheIntervalChosenIsProposedAgainAfterARestart)
{
    SubscriptionList result;
    {
        ModalScript script({[](QDialog* dialog) {
            dialog->findChild<QLineEdit*>("address")->setText("feed:https://harbour.example/tide.rss");
            dialog->findChild<QComboBox*>("interval")->setCurrentIndex(kCheckEvery30Min);
            static_cast<SheetDialog*>(dialog)->OkButton()->click();
        }});
        EXPECT_EQ(NewSubscription(result, nullptr, m_context), kSheetOK);
    }
    EXPECT_EQ(result.siteType, kSiteTypeRSS);
    EXPECT_EQ(result.accessURL.view(), "https://harbour.example/tide.rss");
    EXPECT_EQ(result.checkType, kCheckEvery30Min);
    ForgetSheetChoices();
    FeedSheet again(nullptr, m_context);
    EXPECT_EQ(again.findChild<QComboBox*>("interval")->currentIndex(), kCheckEvery30Min);
}

TEST_F(FeedSheetTest, CancellingChangesNothing)
{
    SubscriptionList result;
    result.name = "untouched";
    ModalScript script({[](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("address")->setText("https://harbour.example/tide.rss");
        dialog->findChild<QComboBox*>("interval")->setCurrentIndex(kCheckEvery3Hours);
        static_cast<SheetDialog*>(dialog)->CancelButton()->click();
    }});
    EXPECT_EQ(OpenNewRssWindow(result, nullptr, m_context), kSheetCancel);
    EXPECT_EQ(result.name.view(), "untouched");
    EXPECT_FALSE(std::filesystem::exists(GetUserPreferencesFile()));
    EXPECT_EQ(GetSheetChoices().rssCheck, kCheckAtLaunch);
}

TEST_F(FeedSheetTest, TheKindPopUpSwitchesToTheMailSheetWhichKeepsThePasswordInTheSecretStore)
{
    m_context.isUsedName = [](std::string_view name) { return name == "Taken"; };
    SubscriptionList result;
    ModalScript script({
        [](QDialog* feed) { feed->findChild<QComboBox*>("kind")->setCurrentIndex(1); },
        [](QDialog* mail) {
            auto* sheet = static_cast<SheetDialog*>(mail);
            EXPECT_EQ(mail->findChild<QComboBox*>("kind")->currentIndex(), 1);
            mail->findChild<QLineEdit*>("name")->setText("Taken");
            mail->findChild<QLineEdit*>("server")->setText("pop.harbour.example");
            mail->findChild<QLineEdit*>("account")->setText("ines");
            mail->findChild<QLineEdit*>("password")->setText(" s3cret pass ");
            mail->findChild<QComboBox*>("interval")->setCurrentIndex(kCheckEveryHour);
            sheet->OkButton()->click();
            EXPECT_EQ(sheet->StatusText(), "The same name is used.");
            mail->findChild<QLineEdit*>("name")->setText(" Office mail ");
            sheet->OkButton()->click();
        },
    });
    EXPECT_EQ(NewSubscription(result, nullptr, m_context), kSheetOK);
    EXPECT_EQ(script.acted, 2u);
    EXPECT_EQ(result.siteType, kSiteTypePOP);
    EXPECT_EQ(result.name.view(), "Office mail");
    EXPECT_EQ(result.accessURL.view(), "pop.harbour.example");
    EXPECT_EQ(result.account.view(), "ines");
    EXPECT_TRUE(result.password.empty());
    EXPECT_EQ(result.checkType, kCheckEveryHour);
    // Neither the template nor the preferences file holds the password: the
    // secret store does, exactly as typed, for this account on this server.
    std::optional<std::string> stored = ReadBytes(GetUserPreferencesFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("s3cret"), std::string::npos);
    EXPECT_EQ(LoadMailPassword(result), " s3cret pass ");
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "ines@pop.harbour.example"), " s3cret pass ");
    EXPECT_EQ(FileModeOf(GetSecretsFile()), 0600u);
    ForgetSheetChoices();
    EXPECT_EQ(GetSheetChoices().popCheck, kCheckEveryHour);
    EXPECT_EQ(GetSheetChoices().rssCheck, kCheckAtLaunch);
}

TEST_F(FeedSheetTest, CancellingTheMailSheetEndsTheCommand)
{
    SubscriptionList result;
    ModalScript script({
        [](QDialog* feed) { feed->findChild<QComboBox*>("kind")->setCurrentIndex(1); },
        [](QDialog* mail) { static_cast<SheetDialog*>(mail)->CancelButton()->click(); },
    });
    EXPECT_EQ(NewSubscription(result, nullptr, m_context), kSheetCancel);
    EXPECT_EQ(script.acted, 2u);
    EXPECT_EQ(result.siteType, SiteType{});
    EXPECT_FALSE(std::filesystem::exists(GetSecretsFile())) << "nothing kept";
}
