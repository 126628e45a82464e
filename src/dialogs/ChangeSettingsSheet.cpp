// The change sheet over several selected feeds.
#include "dialogs/ChangeSettingsSheet.h"

#include "dialogs/ScheduleControls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;

QString Text(const char* text)
{
    return QCoreApplication::translate("InfoWindows", text);
}

} // namespace

ChangeSettingsSheet::ChangeSettingsSheet(QWidget* parent, const ScheduleSettings& preset) : QDialog(parent)
{
    setWindowTitle(Text("Change Settings"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(Text("Change the checked settings of every selected feed:"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_schedule = new QGroupBox(Text("Change the schedule"), this);
    m_schedule->setCheckable(true);
    m_schedule->setChecked(false);
    auto* scheduleLayout = new QHBoxLayout(m_schedule);
    scheduleLayout->addWidget(new QLabel(Text("Check:"), m_schedule));
    m_interval = MakeIntervalPopup(m_schedule, preset.checkType);
    scheduleLayout->addWidget(m_interval, 1);
    layout->addWidget(m_schedule);

    m_expiryGroup = new QGroupBox(Text("Change the expiry"), this);
    m_expiryGroup->setCheckable(true);
    m_expiryGroup->setChecked(false);
    auto* expiryLayout = new QVBoxLayout(m_expiryGroup);
    m_expiry = new ExpiryRow(m_expiryGroup);
    m_expiry->Show(preset.termDays);
    expiryLayout->addWidget(m_expiry);
    layout->addWidget(m_expiryGroup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(kAnswerOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kAnswerCancel); });
    layout->addWidget(buttons);
    connect(m_schedule, &QGroupBox::toggled, this, &ChangeSettingsSheet::EnableOk);
    connect(m_expiryGroup, &QGroupBox::toggled, this, &ChangeSettingsSheet::EnableOk);
    EnableOk();
    setMinimumWidth(380);
}

void ChangeSettingsSheet::EnableOk()
{
    m_ok->setEnabled(m_schedule->isChecked() || m_expiryGroup->isChecked());
}

uint32_t ChangeSettingsSheet::CheckTypeResult() const
{
    return m_schedule->isChecked() ? uint32_t(IntervalOf(*m_interval)) : kLeaveCheckType;
}

float ChangeSettingsSheet::TermDaysResult() const
{
    return m_expiryGroup->isChecked() ? m_expiry->TermDays() : kLeaveTermDays;
}

int OpenChangeRssWindow(QWidget* parent, uint32_t& checkType, float& termDays)
{
    ChangeSettingsSheet sheet(parent, ScheduleSettings{ValidCheckType(checkType), ValidTermDays(termDays)});
    if (sheet.exec() != kAnswerOk)
        return kAnswerCancel;
    checkType = sheet.CheckTypeResult();
    termDays = sheet.TermDaysResult();
    return kAnswerOk;
}
