// The aggregator account sheet. While the sign-in runs the fields and Sign
// In are disabled and Cancel ends the sheet; an answer that comes after the
// sheet closed is dropped (the sheet is watched through a QPointer).
#include "dialogs/AccountSheet.h"

#include "platform/QtText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <utility>

static AccountSignIn gSignIn;

void SetAccountSignIn(AccountSignIn signIn)
{
    gSignIn = std::move(signIn);
}

AccountSheet::AccountSheet(QWidget* parent) : SheetDialog(parent, tr("Aggregator Account"))
{
    m_server = new QLineEdit(this);
    m_server->setObjectName("server");
    m_server->setPlaceholderText(tr("https://example.org/api/greader.php"));
    Form()->addRow(tr("Server:"), m_server);
    m_user = new QLineEdit(this);
    m_user->setObjectName("user");
    Form()->addRow(tr("User name:"), m_user);
    m_password = new QLineEdit(this);
    m_password->setObjectName("password");
    m_password->setEchoMode(QLineEdit::Password);
    Form()->addRow(tr("API password:"), m_password);
    m_name = new QLineEdit(this);
    m_name->setObjectName("name");
    m_name->setPlaceholderText(tr("the server's name"));
    Form()->addRow(tr("Shown as:"), m_name);
    m_insecure = new QCheckBox(tr("Allow an unencrypted connection"), this);
    m_insecure->setObjectName("insecure");
    Form()->addRow(QString(), m_insecure);
    OkButton()->setText(tr("Sign In"));
}

SyncAccount AccountSheet::Account() const
{
    SyncAccount account;
    account.server = FieldText(m_server);
    if (!account.server.empty() && account.server.find("://") == std::string::npos)
        account.server = "https://" + account.server;
    account.user = FieldText(m_user);
    account.name = FieldText(m_name);
    account.allowInsecure = m_insecure->isChecked();
    return account;
}

// Taken exactly as typed: spaces may belong to it.
std::string AccountSheet::Password() const
{
    return m_password->text().toStdString();
}

static bool IsLoopbackHost(const QString& host)
{
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString CheckAccountFields(const SyncAccount& account, const std::string& password)
{
    const QUrl url(ToQString(account.server), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "https" && scheme != "http"))
        return QObject::tr("The server needs an http or https address.");
    if (account.user.empty())
        return QObject::tr("The user name is needed.");
    if (password.empty())
        return QObject::tr("The API password is needed.");
    if (scheme == "http" && !account.allowInsecure && !IsLoopbackHost(url.host()))
        return QObject::tr("This address is not encrypted: allow an unencrypted connection, or use https.");
    return {};
}

void AccountSheet::Confirm()
{
    if (m_signingIn)
        return;
    const SyncAccount account = Account();
    const std::string password = Password();
    if (QString fault = CheckAccountFields(account, password); !fault.isEmpty()) {
        SetStatus(fault, true);
        return;
    }
    if (!gSignIn) {
        SetStatus(tr("Accounts cannot be signed in to in this run."), true);
        return;
    }
    SetSigningIn(true);
    QPointer<AccountSheet> sheet(this);
    gSignIn(account, password, [sheet](const SyncOutcome& outcome) {
        if (sheet)
            sheet->TakeOutcome(outcome);
    });
}

void AccountSheet::TakeOutcome(const SyncOutcome& outcome)
{
    SetSigningIn(false);
    if (outcome.status == kNoErr) {
        Answer(kSheetOK);
        return;
    }
    const QString reason = outcome.message.empty() ? tr("The server refused to sign in (%1).").arg(outcome.status)
                                                   : ToQString(outcome.message);
    SetStatus(reason, true);
}

void AccountSheet::SetSigningIn(bool signingIn)
{
    m_signingIn = signingIn;
    for (QWidget* field :
         {static_cast<QWidget*>(m_server), static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password),
          static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_insecure), static_cast<QWidget*>(OkButton())})
        field->setEnabled(!signingIn);
    if (signingIn)
        SetStatus(tr("Signing in\u2026"), false);
}

int OpenAccountSheet(QWidget* window)
{
    AccountSheet sheet(window);
    return RunSheet(sheet);
}
