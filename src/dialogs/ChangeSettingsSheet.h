// The change sheet: the interval and the expiry of several selected feeds
// at once, each in a group that is changed only when its box is checked.
// A window-modal dialog over the viewer window; OK is enabled only while
// one of the groups is checked.
#pragma once

#include "viewer/SubscriptionSettings.h"

#include <QDialog>

#include <cstdint>

class ExpiryRow;
class QComboBox;
class QGroupBox;
class QPushButton;

class ChangeSettingsSheet : public QDialog {
    Q_OBJECT
public:
    ChangeSettingsSheet(QWidget* parent, const ScheduleSettings& preset);

    // The answers: the check type, or kLeaveCheckType when the schedule
    // group is off; the term (0: no expiry), or kLeaveTermDays when the
    // expiry group is off.
    uint32_t CheckTypeResult() const;
    float TermDaysResult() const;

    QGroupBox* ScheduleGroup() const { return m_schedule; }
    QGroupBox* ExpiryGroup() const { return m_expiryGroup; }
    QComboBox* IntervalPopup() const { return m_interval; }
    ExpiryRow* Expiry() const { return m_expiry; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void EnableOk();

    QGroupBox* m_schedule;
    QComboBox* m_interval;
    QGroupBox* m_expiryGroup;
    ExpiryRow* m_expiry;
    QPushButton* m_ok;
};

// Runs the sheet over `parent` from `checkType` and `termDays`; on OK (1)
// they receive the answers, on cancel (2) they are left alone.
int OpenChangeRssWindow(QWidget* parent, uint32_t& checkType, float& termDays);
