// The folder, search-feed, keyword-list and proxy sheets and the alerts,
// each shown by its function and answered as a user would: what is typed
// arrives in the template and the preferences file, cancelling changes
// nothing, and a refused field keeps the sheet open.
#include "SheetTestSupport.h"

#include "dialogs/Alerts.h"
#include "dialogs/NewSubscriptionSheets.h"
#include "dialogs/ProxySheet.h"
#include "settings/PreferencesFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The cast is not checked. Every dialog it is used on here comes from a sheet function that builds
// a SheetDialog; a message box goes through Box instead.
SheetDialog* Sheet(QDialog* dialog)
{
    return static_cast<SheetDialog*>(dialog);
}

// The sheet must have a QLineEdit with this object name, because the result of findChild is used
// without a check.
void Type(QDialog* dialog, const char* field, const QString& text)
{
    dialog->findChild<QLineEdit*>(field)->setText(text);
}

// Nineteen and twenty Japanese characters: 57 and 60 bytes of UTF-8.
QString Minato(int count)
{
    // Builds a string of `count` copies of one character. Minato(19) and Minato(20) fall on either
    // side of what the search sheets accept, as the tests below show.
    return QString(count, QChar(0x6E2F));
}

using Sheets = SheetTest;

} // namespace

// The folder sheet opens with its default name and refuses a name that context.isUsedName reports
// as taken. That refusal keeps the sheet open with a status line. The sheet then takes a name
// after trimming, so "  Local  " arrives as "Local".
TEST_F(Sheets, AFolderNeedsANameNoNodeHas)
{
    SheetContext context;
    // Only "News" counts as taken, so the trimmed "Local" has to pass this check.
    context.isUsedName = [](std::string_view name) { return name == "News"; };
    SubscriptionList result;
    // The whole exchange runs inside one act because the sheet stays open after the refused OK.
    // The script's polls fire while OpenNewGroupWindow waits for the sheet to end.
    ModalScript script({[](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>("name")->text(), "untitled folder");
        Type(dialog, "name", "News");
        Sheet(dialog)->OkButton()->click();
        // The status is read straight after the click, so the OK handler has to set the refusal
        // before click returns.
        EXPECT_EQ(Sheet(dialog)->StatusText(), "The same name is used.");
        Type(dialog, "name", "  Local  ");
        Sheet(dialog)->OkButton()->click();
    }});
    // The script is built before this call because the call does not return until the sheet ends.
    // The timers set in the ModalScript constructor fire during that wait.
    EXPECT_EQ(OpenNewGroupWindow(result, nullptr, context), kSheetOK);
    EXPECT_EQ(result.siteType, kSiteTypeGroup);
    EXPECT_EQ(result.name.view(), "Local");
}

TEST_F(Sheets, AFolderSheetCancelledOrEmptyGivesNothing)
{
    // A cancel and a name that trims to nothing both end as kSheetCancel. In both cases result
    // keeps its default siteType, so nothing is filled in.
    for (bool empty : {false, true}) {
        SubscriptionList result;
        ModalScript script({[empty](QDialog* dialog) {
            if (empty) {
                Type(dialog, "name", " ");
                Sheet(dialog)->OkButton()->click();
            } else {
                Sheet(dialog)->CancelButton()->click();
            }
        }});
        // A blank name does not keep the sheet open the way a taken name does. The sheet ends as a
        // cancel, even with an empty SheetContext.
        EXPECT_EQ(OpenNewGroupWindow(result, nullptr, {}), kSheetCancel);
        EXPECT_EQ(result.siteType, SiteType{});
    }
}

// The first sheet picks engine 1 and is refused twice before it takes "fish  & chips". The run of
// spaces becomes one. The query is the engine's queryPrefix followed by the words, with spaces as
// + and & as %26.
TEST_F(Sheets, ASearchFeedKeepsItsKeywordsAndEngineForTheNextOne)
{
    SubscriptionList result;
    {
        // This block ends the first script before the second starts, so its pending poll timers,
        // owned by its m_context, go with it.
        ModalScript script({[](QDialog* dialog) {
            EXPECT_EQ(dialog->findChild<QComboBox*>("engine")->currentIndex(), 0);
            dialog->findChild<QComboBox*>("engine")->setCurrentIndex(1);
            // Refused: empty (a beep), then 20 Japanese characters.
            Sheet(dialog)->OkButton()->click();
            // An empty field is refused with no status message, so visibility is the only sign
            // that the sheet stayed open.
            EXPECT_TRUE(dialog->isVisible());
            Type(dialog, "keywords", Minato(20));
            Sheet(dialog)->OkButton()->click();
            EXPECT_EQ(Sheet(dialog)->StatusText(), "ASCII characters only for Search.");
            Type(dialog, "keywords", "fish  & chips");
            Sheet(dialog)->OkButton()->click();
        }});
        EXPECT_EQ(OpenNewSearchWindow(result, nullptr), kSheetOK);
    }
    // The name is the tidied keywords inside parentheses. The account is the engine's display
    // name.
    EXPECT_EQ(result.name.view(), "( fish & chips )");
    EXPECT_EQ(result.accessURL.view(), std::string(SearchEngines()[1].queryPrefix) + "fish+%26+chips");
    EXPECT_EQ(result.account.view(), SearchEngines()[1].name);
    EXPECT_TRUE(result.flags & kSubscriptionFlagSearch);

    // The keywords come from SearchKeyword, which the fixture clears only when it is built.
    // Clearing the sheet choices therefore leaves the engine to be read back from the preferences
    // file.
    ForgetSheetChoices(); // the engine survives a restart; the keywords last the run
    SubscriptionList second;
    ModalScript script({[](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QComboBox*>("engine")->currentIndex(), 1);
        // The keywords come back tidied, with one space, not as they were typed.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("keywords")->text(), "fish & chips");
        Type(dialog, "keywords", Minato(19));
        Sheet(dialog)->OkButton()->click();
    }});
    EXPECT_EQ(OpenNewSearchWindow(second, nullptr), kSheetOK);
    // Nineteen of the characters pass where twenty were refused, and the text reaches description
    // unchanged as UTF-8.
    EXPECT_EQ(second.description.view(), Minato(19).toStdString());
}

// The keyword-list sheet has no engine box. Its name is the keywords with the outer spaces dropped
// and each inner run of spaces made one.
TEST_F(Sheets, AKeywordListIsNamedByItsWords)
{
    SubscriptionList result;
    ModalScript script({[](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QComboBox*>("engine"), nullptr);
        Type(dialog, "keywords", Minato(20));
        Sheet(dialog)->OkButton()->click();
        EXPECT_EQ(Sheet(dialog)->StatusText(), "ASCII characters only for Search.");
        Type(dialog, "keywords", " strike   harbour ");
        Sheet(dialog)->OkButton()->click();
    }});
    EXPECT_EQ(OpenNewPseudoWindow(result, nullptr), kSheetOK);
    EXPECT_EQ(result.siteType, kSiteTypePseudo);
    EXPECT_EQ(result.name.view(), "strike harbour");
    EXPECT_FALSE(std::filesystem::exists(GetUserPreferencesFile())); // nothing to remember
}

// The sheet opens preset with the stored user and password. OK is refused, and the sheet stays
// open, for an empty password and again for one with a non-ASCII character. Cancel after that
// leaves the stored pair as it was.
TEST_F(Sheets, ProxyCredentialsArePresetAndStoredOnlyWhenBothAreValid)
{
    // Stores a pair for the sheet to preset. kNoErr is required because every later check reads
    // the store.
    ASSERT_EQ(SaveProxySetting("old", "word"), kNoErr);
    {
        ModalScript script({[](QDialog* dialog) {
            EXPECT_EQ(dialog->findChild<QLineEdit*>("user")->text(), "old");
            EXPECT_EQ(dialog->findChild<QLineEdit*>("password")->text(), "word");
            Type(dialog, "user", "ines");
            Type(dialog, "password", "");
            Sheet(dialog)->OkButton()->click();
            EXPECT_TRUE(dialog->isVisible());
            Type(dialog, "password", "caf\u00e9");
            Sheet(dialog)->OkButton()->click();
            EXPECT_TRUE(dialog->isVisible());
            // Cancelling after the two refusals must not keep either value that was typed.
            Sheet(dialog)->CancelButton()->click();
        }});
        EXPECT_EQ(ProxySettingSheet(nullptr), kSheetCancel);
    }
    EXPECT_EQ(LoadProxySetting().user, "old");
    ModalScript script({[](QDialog* dialog) {
        Type(dialog, "user", "ines");
        // A space inside the password is accepted.
        Type(dialog, "password", "s3cret word");
        Sheet(dialog)->OkButton()->click();
    }});
    EXPECT_EQ(ProxySettingSheet(nullptr), kSheetOK);
    // Both values are read back through the file backend the fixture selected, so no keyring takes
    // part.
    EXPECT_EQ(LoadProxySetting().user, "ines");
    EXPECT_EQ(LoadProxySetting().password, "s3cret word");
}

/* ---- Alerts ---- */

namespace {

// qobject_cast gives null for a dialog that is not a QMessageBox; Click asserts on that before
// using the box.
QMessageBox* Box(QDialog* dialog)
{
    return qobject_cast<QMessageBox*>(dialog);
}

// Builds an act that clicks `button`. When `text` is given, the act first copies the main and
// informative text, joined by a newline, so the test can check the wording after the alert has
// closed.
std::function<void(QDialog*)> Click(QMessageBox::StandardButton button, QString* text = nullptr)
{
    return [button, text](QDialog* dialog) {
        ASSERT_TRUE(Box(dialog));
        if (text)
            *text = Box(dialog)->text() + "\n" + Box(dialog)->informativeText();
        // button() gives null for a button the box lacks, so the alert has to offer the one asked
        // for.
        Box(dialog)->button(button)->click();
    };
}

} // namespace

// A count of 0 leaves out the sentence about permanent items, and a count of 2 adds it with the
// number. In both cases the name passed in appears in the text.
TEST_F(Sheets, AskDeleteAnswersAndNamesThePermanentItems)
{
    QString text;
    {
        ModalScript script({Click(QMessageBox::Cancel, &text)});
        EXPECT_EQ(AskDelete(nullptr, 0, "\u201cTide\u201d"), kSheetCancel);
    }
    EXPECT_TRUE(text.contains("Tide"));
    EXPECT_FALSE(text.contains("permanent"));
    {
        ModalScript script({Click(QMessageBox::Ok, &text)});
        EXPECT_EQ(AskDelete(nullptr, 2, "the 2 selected subscriptions"), kSheetOK);
    }
    EXPECT_TRUE(text.contains("2 permanent news items")) << text.toStdString();
}

// Each notice is answered with OK and its text is recorded. The check is a prefix, so the newline
// and the informative text that Click appends do not matter.
TEST_F(Sheets, NoticesAnswerOK)
{
    const std::vector<std::pair<const char*, std::function<int()>>> notices = {
        {"The selection cannot be removed.", [] { return UnremovableAlert(nullptr); }},
        {"No news to speak.", [] { return AudibleAlert(nullptr); }},
        {"The converter could not be started.", [] { return ConverterMissingAlert(nullptr); }},
        {"News are being spoken already.", [] { return AudibleBusyAlert(nullptr); }},
        {"The distribution settings are not complete.", [] { return MobileSettingAlert(nullptr); }},
        {"There are no news to distribute.", [] { return MobileNewsAlert(nullptr); }},
        {"Completed to transmit 4 news to News Stack.", [] { return PlayerAlert(4, 1, nullptr); }},
        {"iPod not connected.", [] { return PlayerAlert(-1, 0, nullptr); }},
        {"The music player's transfer ended.", [] { return PlayerAlert(-7, 0, nullptr); }},
    };
    for (const auto& [expected, show] : notices) {
        QString text;
        ModalScript script({Click(QMessageBox::Ok, &text)});
        EXPECT_EQ(show(), kSheetOK) << expected;
        EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
    }
    // AskTest is answered with Cancel and has to return kSheetCancel.
    ModalScript script({Click(QMessageBox::Cancel)});
    EXPECT_EQ(AskTest(nullptr), kSheetCancel);
}

// Each act flips the box's check box before clicking. A Cancel that still handed back the flipped
// state would turn check to true.
TEST_F(Sheets, OptionsHandBackTheCheckBoxOnlyOnOK)
{
    auto toggle = [](QMessageBox::StandardButton button) {
        return [button](QDialog* dialog) {
            Box(dialog)->checkBox()->setChecked(!Box(dialog)->checkBox()->isChecked());
            Box(dialog)->button(button)->click();
        };
    };
    // In each mode, check starts false, stays false after Cancel and becomes true after OK.
    for (int mode : {0, 1, 2}) {
        bool check = false;
        {
            ModalScript script({toggle(QMessageBox::Cancel)});
            EXPECT_EQ(PlayerNotesOptions(nullptr, mode, check), kSheetCancel);
        }
        EXPECT_FALSE(check) << mode;
        ModalScript script({toggle(QMessageBox::Ok)});
        EXPECT_EQ(PlayerNotesOptions(nullptr, mode, check), kSheetOK);
        EXPECT_TRUE(check) << mode;
    }
    // AudibleOptions starts from true here, so the flipped box comes back as false.
    bool check = true;
    ModalScript script({toggle(QMessageBox::Ok)});
    EXPECT_EQ(AudibleOptions(nullptr, check), kSheetOK);
    EXPECT_FALSE(check);
}
