// The proxy credentials sheet. Both fields must be filled with ASCII text of
// at most 63 bytes, the room the preferences file gives each.
#include "dialogs/ProxySheet.h"

#include "net/HttpClient.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/PreferencesFile.h"

#include <QFormLayout>
#include <QLineEdit>

ProxySheet::ProxySheet(QWidget* parent) : SheetDialog(parent, tr("Proxy Settings"))
{
    const ProxySetting stored = LoadProxySetting();
    m_user = new QLineEdit(ToQString(stored.user), this);
    m_user->setObjectName("user");
    Form()->addRow(tr("User name:"), m_user);
    m_password = new QLineEdit(ToQString(stored.password), this);
    m_password->setObjectName("password");
    m_password->setEchoMode(QLineEdit::Password);
    Form()->addRow(tr("Password:"), m_password);
}

std::string ProxySheet::User() const
{
    return FieldText(m_user);
}

// A password is taken exactly as typed: spaces may belong to it.
std::string ProxySheet::Password() const
{
    return m_password->text().toStdString();
}

void ProxySheet::Confirm()
{
    if (!IsProxyCredentialText(User()) || !IsProxyCredentialText(Password())) {
        SetStatus(tr("Both are needed, in ASCII characters, at most 63 of each."), true);
        return;
    }
    Answer(kSheetOK);
}

int ProxySettingSheet(QWidget* window)
{
    ProxySheet sheet(window);
    const int answer = RunSheet(sheet);
    if (answer != kSheetOK)
        return answer;
    if (OSStatus status = SaveProxySetting(sheet.User(), sheet.Password()); status != kNoErr)
        LogFailure("the proxy credentials were not saved (%d)", int(status));
    HttpInitProxyAuth();
    return answer;
}
