// The frame every sheet shares: a window-modal dialog over the viewer with a
// form of fields, a status line for what the user must correct, and OK and
// Cancel buttons that end it with the sheets' answer codes. Each sheet
// checks its fields when OK is pressed and stays open when they fail.
#pragma once

#include "dialogs/SheetParams.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class SheetDialog : public QDialog {
    Q_OBJECT
public:
    SheetDialog(QWidget* parent, const QString& title);

    QString StatusText() const;
    QPushButton* OkButton() const;
    QPushButton* CancelButton() const;

protected:
    // OK was pressed: check the fields, then Answer(kSheetOK) or stay.
    virtual void Confirm() = 0;
    // Ends the sheet with `answer`.
    void Answer(SheetAnswer answer) { done(answer); }
    // Escape and the window's close button cancel.
    void reject() override;

    // Shows `text` on the status line; `beep` sounds the alert beep with it.
    void SetStatus(const QString& text, bool beep);
    // The end of a sheet that names a new row: an empty name cancels, a name
    // `isUsedName` knows keeps the sheet open with "The same name is used.",
    // any other is OK.
    void ConfirmName(const std::string& name, const std::function<bool(std::string_view)>& isUsedName);

    QFormLayout* Form() const { return m_form; }
    QVBoxLayout* Body() const { return m_body; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

private:
    QVBoxLayout* m_body;
    QFormLayout* m_form;
    QLabel* m_status;
    QDialogButtonBox* m_buttons;
};

// Runs `sheet` modally over its parent window (the parent's event loop, and
// so the worker tasks, keep running) and returns its answer; a sheet closed
// in any other way answers kSheetCancel.
int RunSheet(QDialog& sheet);

// The text of a line field: white space around it dropped, as UTF-8.
std::string FieldText(const class QLineEdit* field);
