// The settings window driven offscreen over a scratch home: typing and
// choosing reach the records and the preferences file when the window
// closes or the program quits, an untouched window writes the same values
// back, colours repaint the viewer's headlines at once, and stored values
// out of the menus' range show valid items.
#include "ViewerTestSupport.h"
#include "dialogs/SheetTestSupport.h"
#include "platform/Folders.h"
#include "platform/ResourceStore.h"

#include "settings/CurrentSettings.h"
#include "settings/PreferencesFile.h"
#include "settings/StyleSheets.h"
#include "settingswindow/DistributionPane.h"
#include "settingswindow/SettingsWindow.h"
#include "viewer/HeadlineModel.h"
#include "viewer/SubscriptionPaneModel.h"
#include "window/HeadlinePane.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fstream>

namespace {

class SettingsWindowTest : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        setenv("EMAIL", "reader@example.org", 1);
        LoadSettings();
    }
    void TearDown() override
    {
        if (GetSettingsWindow())
            CloseSettingsWindow();
        unsetenv("EMAIL");
        ViewerCoreTest::TearDown();
    }
    // Stores `change` applied to the records in force, as a last run left them.
    template <typename Change> void StoreSettings(Change change)
    {
        SettingsRecord environs = GetSettings();
        ExtendedSettingsRecord extendedSettings = GetExtendedSettings();
        change(environs, extendedSettings);
        SetSettings(environs);
        SetExtendedSettings(extendedSettings);
        ASSERT_EQ(SaveSettings(), kNoErr);
        LoadSettings();
    }
    // The viewer window over one fetched feed, "Harbour", with two headlines.
    std::unique_ptr<ShellViewer> OpenViewerOnHarbour()
    {
        WriteSubscriptions({{"Harbour", fSite.URL("/harbour.rss"), kCheckManual}});
        fSite.ServeDocument("/harbour.rss", RssDocument("Harbour", {"Quay repaired", "Crane arrives"}));
        std::unique_ptr<ShellViewer> shell = OpenViewerWindow();
        fViewer = GetViewerState();
        EXPECT_EQ(Fetch("Harbour"), 0);
        return shell;
    }
    template <typename Control> Control* Child(const char* name)
    {
        auto* control = GetSettingsWindow()->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void Type(const char* field, const QString& text)
    {
        auto* edit = Child<QLineEdit>(field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void Choose(const char* menu, int index) { Child<QComboBox>(menu)->setCurrentIndex(index); }
    // Closes as the close box does.
    static void CloseWindow()
    {
        ASSERT_TRUE(GetSettingsWindow()->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(GetSettingsWindow(), nullptr);
    }
    std::optional<std::string> StoredEntry(FourCharCode type) const
    {
        return GetResourceFile(GetUserPreferencesFile(), type, kSettingsRecordID);
    }
};

} // namespace

TEST_F(SettingsWindowTest, TypedAndChosenValuesArriveInTheFileOnClose)
{
    OpenSettingsWindow();
    Child<QCheckBox>("openStartup")->setChecked(false);
    Choose("toolbarMode", 2);
    Child<QCheckBox>("toolbarSmall")->setChecked(true);
    Choose("htmlSize", 1);
    Choose("autoSwitch", 0);
    Child<QCheckBox>("usePlayer")->setChecked(false);
    Choose("tickerSize", 0);
    Choose("htmlFont", 1);
    const std::string htmlFamily = Child<QComboBox>("htmlFont")->currentText().toStdString();
    Child<QRadioButton>("upload")->click();
    Type("siteAddress", "ftp://news.example.org/up");
    Type("siteUser", "reader");
    Type("sitePassword", "s3cret");
    Choose("period", 0);
    Child<QCheckBox>("autoStart")->setChecked(true);
    CloseWindow();

    LoadSettings(); // what the next start reads
    EXPECT_FALSE(OpensViewerAtStart());
    EXPECT_EQ(ToolbarMode(), 3);
    EXPECT_EQ(ToolbarSize(), 2);
    EXPECT_EQ(DescriptionTextSize(), 9);
    EXPECT_EQ(SwitchesPaneAutomatically(), -1);
    EXPECT_FALSE(UsesMediaPlayer());
    EXPECT_EQ(TickerTextSize(), 12);
    EXPECT_EQ(DescriptionFontName(), htmlFamily);
    EXPECT_EQ(DistributionType(), kMobileTypeSite);
    EXPECT_EQ(UploadSiteAddress(), "ftp://news.example.org/up");
    EXPECT_EQ(UploadSiteUser(), "reader");
    EXPECT_EQ(UploadSitePassword(), "s3cret");
    EXPECT_EQ(DistributionInterval(), 600u);
    EXPECT_TRUE(DistributesAutomatically());
    EXPECT_TRUE(IsReadyForDistribution());
    EXPECT_TRUE(LoadWindowBounds(kSettingsWindowID).has_value());
}

// The check box adds the desktop's autostart entry when the window closes,
// shows the setting the next time, and takes the entry away again.
TEST_F(SettingsWindowTest, StartAtLoginAddsAndRemovesTheAutostartEntry)
{
    const std::filesystem::path entry = GetXDGConfigHome() / "autostart" / "varnoke.desktop";
    OpenSettingsWindow();
    ASSERT_FALSE(Child<QCheckBox>("startAtLogin")->isChecked());
    Child<QCheckBox>("startAtLogin")->setChecked(true);
    EXPECT_FALSE(std::filesystem::exists(entry)) << "nothing changes before the window closes";
    CloseWindow();
    EXPECT_TRUE(std::filesystem::is_regular_file(entry));

    LoadSettings();
    OpenSettingsWindow();
    EXPECT_TRUE(Child<QCheckBox>("startAtLogin")->isChecked());
    Child<QCheckBox>("startAtLogin")->setChecked(false);
    CloseWindow();
    EXPECT_FALSE(std::filesystem::exists(entry));
    LoadSettings();
    EXPECT_FALSE(StartsAtLogin());
}

TEST_F(SettingsWindowTest, ClosingUntouchedWritesTheSameRecordsBack)
{
    StoreSettings([](SettingsRecord& e, ExtendedSettingsRecord& x) {
        e.toolbarMode = 0;
        e.htmlSize = 5;
        e.headlineSize = 3;
        e.mobilePeriod = 2;
        e.mobileLimits = 100 * 1024;
        e.autoSwitch = 1;
        x.mobileMailAddr = "phone@example.net";
        x.mobileSmtpHost = "smtp.example.net";
        x.mobileSmtpAddr = "me@example.net";
        x.mobileSiteUser = "keeper";
    });
    const std::optional<std::string> envr = StoredEntry(kSettingsRecordType);
    const std::optional<std::string> eenv = StoredEntry(kExtendedSettingsRecordType);
    ASSERT_TRUE(envr && eenv);

    OpenSettingsWindow();
    CloseWindow();
    EXPECT_EQ(StoredEntry(kSettingsRecordType), envr);
    EXPECT_EQ(StoredEntry(kExtendedSettingsRecordType), eenv);
}

TEST_F(SettingsWindowTest, StoredValuesShowTheirItems)
{
    StoreSettings([](SettingsRecord& e, ExtendedSettingsRecord&) {
        e.htmlSize = 13;
        e.tickerSize = 15;
        e.mobileLimits = 12345; // no item carries it
        e.toolbarMode = 40;     // damaged
        e.headlineSize = 9;     // damaged
    });
    OpenSettingsWindow();
    EXPECT_EQ(Child<QComboBox>("htmlSize")->currentIndex() + 1, 6);
    EXPECT_EQ(Child<QComboBox>("tickerSize")->currentIndex() + 1, 4);
    auto* limits = Child<QComboBox>("limits");
    EXPECT_EQ(limits->currentIndex(), limits->count() - 1);
    EXPECT_EQ(Child<QComboBox>("toolbarMode")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>("headlineSize")->currentIndex() + 1, kDefaultHeadlineSize);
    Choose("htmlSize", 1);
    CloseWindow();
    EXPECT_EQ(DescriptionTextSize(), 9);
    EXPECT_EQ(DistributionSizeLimit(), 0) << "the last item's limit is stored";
    EXPECT_EQ(ToolbarMode(), 1) << "a damaged mode is not written back";
    EXPECT_EQ(HeadlineTextSize(), kDefaultHeadlineSize);
}

TEST_F(SettingsWindowTest, SwitchingToUploadKeepsTheMailFields)
{
    StoreSettings([](SettingsRecord& e, ExtendedSettingsRecord& x) {
        e.mobileType = kMobileTypeMail;
        x.mobileMailAddr = "phone@example.net";
        x.mobileSmtpHost = "smtp.example.net";
        x.mobileSmtpAddr = "me@example.net";
    });
    OpenSettingsWindow();
    EXPECT_FALSE(Child<QLineEdit>("siteUser")->isEnabled());
    Child<QRadioButton>("upload")->click();
    EXPECT_FALSE(Child<QLineEdit>("mailAddress")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>("limits")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>("siteUser")->isEnabled());
    CloseWindow();
    EXPECT_EQ(DistributionType(), kMobileTypeSite);
    EXPECT_EQ(DistributionMailAddress(), "phone@example.net");
    EXPECT_EQ(DistributionSmtpHost(), "smtp.example.net");
    EXPECT_EQ(DistributionSenderAddress(), "me@example.net");
}

TEST_F(SettingsWindowTest, EmptySenderIsProposedAndTheServerKept)
{
    StoreSettings([](SettingsRecord&, ExtendedSettingsRecord& x) { x.mobileSmtpHost = "smtp.example.net"; });
    OpenSettingsWindow();
    EXPECT_EQ(Child<QLineEdit>("smtpHost")->text(), "smtp.example.net");
    EXPECT_EQ(Child<QLineEdit>("sender")->text(), "reader@example.org");
}

TEST_F(SettingsWindowTest, FieldsRefuseWhatTheRecordCannotHoldAndSaySo)
{
    OpenSettingsWindow();
    DistributionPane* pane = GetSettingsWindow()->Distribution();
    Type("mailAddress", "ab");
    // A key that types a character outside ASCII, as an input method sends it.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\u00e9"));
    QApplication::sendEvent(Child<QLineEdit>("mailAddress"), &accented);
    EXPECT_EQ(Child<QLineEdit>("mailAddress")->text(), "ab");
    EXPECT_TRUE(pane->StatusText().contains("ASCII")) << pane->StatusText().toStdString();
    QTest::keyClicks(Child<QLineEdit>("mailAddress"), "c");
    EXPECT_EQ(Child<QLineEdit>("mailAddress")->text(), "abc");
    Type("mailAddress", "d");
    EXPECT_TRUE(pane->StatusText().isEmpty()) << "an accepted key clears the complaint";

    Child<QRadioButton>("upload")->click();
    Type("siteUser", QString(kMobileAccountSize + 5, 'u'));
    EXPECT_EQ(Child<QLineEdit>("siteUser")->text().size(), qsizetype(kMobileAccountSize - 1));
    EXPECT_FALSE(pane->StatusText().isEmpty());
    CloseWindow();
    EXPECT_EQ(DistributionMailAddress(), "d");
    EXPECT_EQ(UploadSiteUser(), std::string(kMobileAccountSize - 1, 'u'));
}

TEST_F(SettingsWindowTest, TabCyclesThroughTheChosenMethodsFields)
{
    SettingsWindow* window = OpenSettingsWindow();
    window->Tabs()->setCurrentWidget(window->Distribution());
    QApplication::setActiveWindow(window);
    struct Cycle {
        const char* method;
        std::vector<const char*> fields;
    };
    for (const Cycle& cycle : {Cycle{"mail", {"mailAddress", "smtpHost", "sender", "smtpUser", "smtpPassword"}},
                               Cycle{"upload", {"siteAddress", "siteUser", "sitePassword"}}}) {
        Child<QRadioButton>(cycle.method)->click();
        Child<QLineEdit>(cycle.fields[0])->setFocus();
        for (size_t step = 1; step <= cycle.fields.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(cycle.fields[step % cycle.fields.size()]))
                << cycle.method << " step " << step;
        }
    }
}

TEST_F(SettingsWindowTest, StyleSheetMenuListsOnlyNamableSheets)
{
    for (const char* name : {"+Tech News.css", "-Hidden.css", "Mine.css", "abcdefghijklmnopqrstuvwxyz.css"})
        std::ofstream(GetCSSFolder() / name) << "h3 { }";
    OpenSettingsWindow();
    auto* menu = Child<QComboBox>("styleSheet");
    EXPECT_GE(menu->findText("Mine"), 3);
    EXPECT_GE(menu->findText("Default"), 3);
    for (const char* hidden : {"+Tech News", "Tech News", "-Hidden", "abcdefghijklmnopqrstuvwxyz"})
        EXPECT_EQ(menu->findText(hidden), -1) << hidden;

    // Chosen at once.
    const int mine = menu->findText("Mine");
    menu->setCurrentIndex(mine);
    emit menu->activated(mine);
    EXPECT_EQ(ChosenStyleSheet(), "Mine");
    emit menu->activated(0);
    EXPECT_EQ(ChosenStyleSheet(), std::nullopt);
}

TEST_F(SettingsWindowTest, QuitAppliesTheOpenWindowsEdits)
{
    OpenSettingsWindow();
    Child<QCheckBox>("showCounts")->setChecked(false);
    Type("mailAddress", "quit@example.org");
    CloseSettingsWindow(); // the quit sequence's step
    EXPECT_EQ(GetSettingsWindow(), nullptr);
    LoadSettings();
    EXPECT_FALSE(ShowsUnreadCounts());
    EXPECT_EQ(DistributionMailAddress(), "quit@example.org");
}

TEST_F(SettingsWindowTest, TestAsksThenTellsWhatIsMissing)
{
    StoreSettings([](SettingsRecord& e, ExtendedSettingsRecord& x) {
        e.mobileType = kMobileTypeMail;
        x.mobileMailAddr.clear();
    });
    OpenSettingsWindow();
    std::vector<QString> texts;
    auto record = [&texts](QDialog* dialog) {
        texts.push_back(static_cast<QMessageBox*>(dialog)->text());
        static_cast<QMessageBox*>(dialog)->button(QMessageBox::Ok)->click();
    };
    {
        ModalScript script({record, record});
        Child<QPushButton>("test")->click();
        EXPECT_EQ(script.acted, 2u);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[1].contains("not complete")) << texts[1].toStdString();

    Type("mailAddress", "phone@example.net");
    Type("smtpHost", "smtp.example.net");
    texts.clear();
    {
        // The answer comes once the agent was looked for: after the click.
        ModalScript script({record, record});
        Child<QPushButton>("test")->click();
        EXPECT_TRUE(SpinUntil([&script] { return script.acted == 2; }, 15000));
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[1].contains("Nothing was sent")) << "no fake success";
}

TEST_F(SettingsWindowTest, ColourRepaintsTheHeadlineListAtOnce)
{
    std::unique_ptr<ShellViewer> shell = OpenViewerOnHarbour();
    ViewerWindow* viewer = GetViewerWindow();
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    viewer->Pane()->SelectSubscription(Find("Harbour")->sid);
    ASSERT_GT(viewer->Headlines()->Model()->rowCount(), 0);
    auto redPixels = [viewer] {
        QApplication::processEvents();
        QImage image = viewer->Headlines()->List()->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return count;
    };
    EXPECT_EQ(redPixels(), 0);

    OpenSettingsWindow();
    ModalScript script({[](QDialog* dialog) {
        static_cast<QColorDialog*>(dialog)->setCurrentColor(Qt::red);
        dialog->accept();
    }});
    Child<QPushButton>("unreadColor")->click();
    EXPECT_EQ(UnreadHeadlineColor(), (RGBColor{0xFFFF, 0, 0}));
    EXPECT_GT(redPixels(), 0) << "the unread headlines are drawn in the new colour before the window closes";
    CloseSettingsWindow();
    shell->Close();
    fViewer = nullptr;
}

// Item counts on or off show in the subscription pane when the window closes.
TEST_F(SettingsWindowTest, TheCountSettingRedrawsTheSubscriptionPaneOnClose)
{
    std::unique_ptr<ShellViewer> shell = OpenViewerOnHarbour();
    ViewerWindow* viewer = GetViewerWindow();
    ASSERT_NE(viewer, nullptr);
    QApplication::processEvents();
    auto rowText = [&] {
        return viewer->Pane()->Model()->IndexOf(Find("Harbour")->sid).data().toString().toStdString();
    };
    for (const bool shown : {false, true}) {
        OpenSettingsWindow();
        Child<QCheckBox>("showCounts")->setChecked(shown);
        CloseSettingsWindow();
        EXPECT_EQ(rowText(), shown ? "Harbour (2)" : "Harbour");
    }
    shell->Close();
    fViewer = nullptr;
}
