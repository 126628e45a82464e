// The sheets' shared frame: the form, the status line, the buttons and the
// answer codes they end with.
#include "dialogs/SheetDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

constexpr int kSheetMinimumWidth = 440;

SheetDialog::SheetDialog(QWidget* parent, const QString& title) : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumWidth(kSheetMinimumWidth);
    m_body = new QVBoxLayout(this);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_body->addLayout(m_form);
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_status->setWordWrap(true);
    // One line of height is kept even when the status is empty, so a message appearing does not
    // shift the buttons.
    m_status->setMinimumHeight(m_status->fontMetrics().height());
    m_body->addWidget(m_status);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_body->addWidget(m_buttons);
    // OK calls Confirm rather than accept, so the sheet ends only when Confirm calls Answer;
    // failed checks leave it open.
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { Confirm(); });
    // Cancel goes through reject, which answers kSheetCancel.
    connect(m_buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
}

QString SheetDialog::StatusText() const
{
    return m_status->text();
}

QPushButton* SheetDialog::OkButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

QPushButton* SheetDialog::CancelButton() const
{
    return m_buttons->button(QDialogButtonBox::Cancel);
}

void SheetDialog::reject()
{
    Answer(kSheetCancel);
}

void SheetDialog::SetStatus(const QString& text, bool beep)
{
    m_status->setText(text);
    if (beep)
        QApplication::beep();
}

int RunSheet(QDialog& sheet)
{
    sheet.setWindowModality(Qt::WindowModal);
    const int answer = sheet.exec();
    // Any result outside the range from kSheetOK to kSheetKindChanged becomes kSheetCancel, so
    // callers see only the sheets' answer codes.
    return answer >= kSheetOK && answer <= kSheetKindChanged ? answer : kSheetCancel;
}

std::string FieldText(const QLineEdit* field)
{
    return field->text().trimmed().toStdString();
}

void SheetDialog::ConfirmName(const std::string& name, const std::function<bool(std::string_view)>& isUsedName)
{
    // The callers in this document pass text already trimmed by FieldText, so a name of spaces
    // only counts as empty here.
    if (name.empty()) {
        Answer(kSheetCancel);
        return;
    }
    // The name goes through the name type's Fit before the lookup, so it is compared as a
    // subscription name would hold it; an empty isUsedName skips the check.
    if (isUsedName && isUsedName(decltype(SubscriptionList::name)::Fit(name))) {
        SetStatus(tr("The same name is used."), true);
        return;
    }
    Answer(kSheetOK);
}
