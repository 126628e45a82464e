// The controls the feed info window and the change sheet share: the
// interval pop-up (item N is check type N) and the expiry row (a check box,
// the days field, which takes only digits and one decimal point, and its
// label, the last two enabled only while the box is on).
#pragma once

#include "model/SubscriptionList.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The interval pop-up with the readable labels, showing `checkType` (one
// beyond the list shows as checked by hand).
QComboBox* MakeIntervalPopup(QWidget* parent, uint32_t checkType);
CheckType IntervalOf(const QComboBox& popup);

class ExpiryRow : public QWidget {
    Q_OBJECT
public:
    explicit ExpiryRow(QWidget* parent = nullptr);

    // Shows a stored term: on for a positive term, with its exact text
    // ("2.75"); a term out of range shows as off.
    void Show(float termDays);
    // The term the row gives: 0 while off or while the field reads as no
    // number of days.
    float TermDays() const;
    // The row differs from what Show last put in it.
    bool IsEdited() const;

    QCheckBox* Box() const { return m_box; }
    QLineEdit* DaysField() const { return m_days; }

private:
    void EnableDays();

    QCheckBox* m_box;
    QLineEdit* m_days;
    QLabel* m_unit;
    bool m_shownOn = false;
    QString m_shownText;
};
