// The interval pop-up and the expiry row of the info window and the change sheet.
#include "dialogs/ScheduleControls.h"

#include "viewer/SubscriptionSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

// Labels here are looked up under the info windows' translation context.
constexpr char kContext[] = "InfoWindows";
// The days field is sized for 7 digits but accepts up to 9 characters.
constexpr int kDaysFieldCharacters = 7;
constexpr int kDaysFieldMaxLength = 9;

QString Translate(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

} // namespace

QComboBox* MakeIntervalPopup(QWidget* parent, uint32_t checkType)
{
    auto* popup = new QComboBox(parent);
    for (const char* label : CheckTypeLabels())
        popup->addItem(Translate(label));
    // Item N is check type N; ValidCheckType decides what an out-of-range stored type shows.
    popup->setCurrentIndex(int(ValidCheckType(checkType)));
    return popup;
}

CheckType IntervalOf(const QComboBox& popup)
{
    // An index of -1, when no item is current, is read as 0 before validation.
    return ValidCheckType(uint32_t(std::max(popup.currentIndex(), 0)));
}

ExpiryRow::ExpiryRow(QWidget* parent) : QWidget(parent)
{
    m_box = new QCheckBox(Translate("Remove read items after"), this);
    m_days = new QLineEdit(this);
    m_days->setObjectName(QStringLiteral("days"));
    // Digits and one decimal point: typed, pasted or dropped alike.
    m_days->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), m_days));
    m_days->setMaxLength(kDaysFieldMaxLength);
    m_days->setAlignment(Qt::AlignRight);
    // This is seven widths of the digit zero plus 12 pixels; with an 8-pixel zero, the field is 68
    // pixels wide.
    m_days->setFixedWidth(m_days->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kDaysFieldCharacters + 12);
    m_unit = new QLabel(Translate("days"), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box);
    layout->addWidget(m_days);
    layout->addWidget(m_unit);
    layout->addStretch(1);
    connect(m_box, &QCheckBox::toggled, this, &ExpiryRow::EnableDays);
    // Run once here so the field and label start disabled along with the unchecked box.
    EnableDays();
}

void ExpiryRow::Show(float termDays)
{
    // The validated term decides both the box and the text, and both are recorded for IsEdited.
    termDays = ValidTermDays(termDays);
    m_shownOn = termDays > 0.0f;
    m_shownText = m_shownOn ? QString::fromStdString(TermDaysText(termDays)) : QString();
    m_box->setChecked(m_shownOn);
    m_days->setText(m_shownText);
    EnableDays();
}

float ExpiryRow::TermDays() const
{
    if (!m_box->isChecked())
        return 0.0f;
    // Text for which ParseTermDays gives no value counts as 0, the same as off.
    return ParseTermDays(m_days->text().toStdString()).value_or(0.0f);
}

bool ExpiryRow::IsEdited() const
{
    // While the box is off, the days text is not compared. A row shown on with "2.75" and now
    // unchecked is edited; one shown off, with digits typed but the box still off, is not.
    return m_box->isChecked() != m_shownOn || (m_box->isChecked() && m_days->text() != m_shownText);
}

void ExpiryRow::EnableDays()
{
    m_days->setEnabled(m_box->isChecked());
    m_unit->setEnabled(m_box->isChecked());
}
