// The change sheet: OK only while a group is checked, the "leave it" answers
// of an unchecked group, cancelling changing nothing, and the viewer's
// command applying the answers to every selected plain feed and refilling
// their open info windows.
#include "InfoWindowTestSupport.h"

#include "dialogs/ChangeSettingsSheet.h"
#include "dialogs/ScheduleControls.h"
#include "viewer/ViewerCommandTable.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Works the next change sheet that opens with `drive`, then presses OK or Cancel.
class SheetDriver {
public:
    SheetDriver(std::function<void(ChangeSettingsSheet&)> drive, bool ok) : m_drive(std::move(drive)), m_ok(ok)
    {
        QTimer::singleShot(0, &m_context, [this] { Drive(); });
    }
    bool shown = false;
    bool modalToWindow = false;

private:
    void Drive()
    {
        auto* sheet = qobject_cast<ChangeSettingsSheet*>(QApplication::activeModalWidget());
        if (!sheet) {
            QTimer::singleShot(10, &m_context, [this] { Drive(); });
            return;
        }
        shown = true;
        modalToWindow = sheet->windowModality() == Qt::WindowModal;
        m_drive(*sheet);
        if (m_ok)
            sheet->OkButton()->click();
        else
            sheet->reject();
    }

    std::function<void(ChangeSettingsSheet&)> m_drive;
    bool m_ok;
    QObject m_context;
};

} // namespace

TEST(ChangeSettingsSheetAlone, OkFollowsTheGroupsAndUncheckedGroupsLeaveTheirValue)
{
    ChangeSettingsSheet sheet(nullptr, ScheduleSettings{kCheckEveryHour, 2.75f});
    EXPECT_FALSE(sheet.OkButton()->isEnabled());
    EXPECT_EQ(sheet.IntervalPopup()->currentIndex(), int(kCheckEveryHour));
    EXPECT_EQ(sheet.Expiry()->DaysField()->text(), "2.75");
    EXPECT_EQ(sheet.CheckTypeResult(), kLeaveCheckType);
    EXPECT_EQ(sheet.TermDaysResult(), kLeaveTermDays);

    sheet.ExpiryGroup()->setChecked(true);
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    EXPECT_EQ(sheet.CheckTypeResult(), kLeaveCheckType) << "only the expiry group checked";
    EXPECT_EQ(sheet.TermDaysResult(), 2.75f);
    sheet.Expiry()->Box()->setChecked(false);
    EXPECT_FALSE(sheet.Expiry()->DaysField()->isEnabled());
    EXPECT_EQ(sheet.TermDaysResult(), 0.0f) << "expiry off";

    sheet.ScheduleGroup()->setChecked(true);
    sheet.ExpiryGroup()->setChecked(false);
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    sheet.IntervalPopup()->setCurrentIndex(kCheckEvery10Min);
    EXPECT_EQ(sheet.CheckTypeResult(), uint32_t(kCheckEvery10Min));
    EXPECT_EQ(sheet.TermDaysResult(), kLeaveTermDays);
    sheet.ScheduleGroup()->setChecked(false);
    EXPECT_FALSE(sheet.OkButton()->isEnabled());
}

TEST_F(InfoWindowTest, TheChangeSheetAppliesToEverySelectedPlainFeed)
{
    SubscriptionList* harbour = Find("Harbour");
    SubscriptionList* tides = Find("Tides");
    SubscriptionList* ferries = Find("Ferries");
    harbour->termDays = 2.75f;
    SelectRows({harbour->sid, tides->sid, fFolder});
    fWindow->UpdateCommandStates();
    QAction* change = fWindow->CommandAction(kCommandChangeSettings);
    ASSERT_TRUE(change->isEnabled());
    QWidget* info = OpenInfo("Tides");

    {
        SheetDriver cancel(
            [](ChangeSettingsSheet& sheet) {
                sheet.ScheduleGroup()->setChecked(true);
                sheet.IntervalPopup()->setCurrentIndex(kCheckEvery30Min);
            },
            false);
        change->trigger();
        ASSERT_TRUE(cancel.shown);
        EXPECT_EQ(harbour->checkType, kCheckManual) << "cancelled";
        EXPECT_EQ(tides->checkType, kCheckManual);
    }
    {
        SheetDriver ok(
            [](ChangeSettingsSheet& sheet) {
                // Preset from the first plain feed selected.
                EXPECT_EQ(sheet.Expiry()->DaysField()->text(), "2.75");
                sheet.ScheduleGroup()->setChecked(true);
                sheet.IntervalPopup()->setCurrentIndex(kCheckEvery30Min);
            },
            true);
        change->trigger();
        ASSERT_TRUE(ok.shown);
        EXPECT_TRUE(ok.modalToWindow);
    }
    EXPECT_EQ(harbour->checkType, kCheckEvery30Min);
    EXPECT_EQ(tides->checkType, kCheckEvery30Min);
    EXPECT_EQ(ferries->checkType, kCheckManual) << "not selected";
    EXPECT_EQ(harbour->termDays, 2.75f) << "the expiry group was off";
    EXPECT_EQ(tides->termDays, 0.0f);
    EXPECT_EQ(Child<QComboBox>(info, "interval")->currentIndex(), int(kCheckEvery30Min)) << "its window refilled";

    {
        SheetDriver ok(
            [](ChangeSettingsSheet& sheet) {
                sheet.ExpiryGroup()->setChecked(true);
                sheet.Expiry()->Box()->setChecked(true);
                sheet.Expiry()->DaysField()->setText("3.5");
            },
            true);
        change->trigger();
        ASSERT_TRUE(ok.shown);
    }
    EXPECT_EQ(harbour->termDays, 3.5f);
    EXPECT_EQ(tides->termDays, 3.5f);
    EXPECT_EQ(harbour->checkType, kCheckEvery30Min) << "the schedule group was off";
    // The open window shows the new term and closing it keeps it.
    EXPECT_EQ(info->findChild<ExpiryRow*>()->DaysField()->text(), "3.5");
    ASSERT_TRUE(CloseInfo(info));
    EXPECT_EQ(tides->termDays, 3.5f);
    EXPECT_EQ(tides->checkType, kCheckEvery30Min);
}
