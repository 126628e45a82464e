// The proxy credentials sheet: the user name and password a proxy asks for,
// preset from the preferences file, stored there on OK and handed to the
// HTTP client at once.
#pragma once

#include "dialogs/SheetDialog.h"

class QLineEdit;

class ProxySheet : public SheetDialog {
    Q_OBJECT
public:
    explicit ProxySheet(QWidget* parent);
    std::string User() const;
    std::string Password() const;

protected:
    void Confirm() override;

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};

// Shows the sheet; on kSheetOK the credentials are stored and the HTTP
// client reloads them. Returns the answer.
int ProxySettingSheet(QWidget* window);
