// The aggregator account sheet: the server's address, the user, the API
// password, an optional name to show and the choice to allow an unencrypted
// connection. Sign In hands them to the sign-in the shell installs, which
// talks to the server while the sheet stays open and answers; a refusal is
// shown on the sheet's status line, a success ends it. The password is
// handed over, never kept or logged here.
#pragma once

#include "dialogs/SheetDialog.h"
#include "sync/SyncData.h"
#include "sync/SyncService.h"

#include <QPointer>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;

// Signs in with the account and password and calls `done` once, later or at
// once, with the outcome (kNoErr, or a status and its one-line reason).
using AccountSignInDone = std::function<void(const SyncOutcome& outcome)>;
using AccountSignIn =
    std::function<void(const SyncAccount& account, const std::string& password, AccountSignInDone done)>;
// The shell's sign-in; empty removes it (the sheet then says it cannot sign in).
void SetAccountSignIn(AccountSignIn signIn);

class AccountSheet : public SheetDialog {
    Q_OBJECT
public:
    explicit AccountSheet(QWidget* parent);

    // The account as the fields give it: a server address without a scheme
    // is taken as https.
    SyncAccount Account() const;
    std::string Password() const;
    bool IsSigningIn() const { return m_signingIn; }

protected:
    void Confirm() override;

private:
    void SetSigningIn(bool signingIn);
    void TakeOutcome(const SyncOutcome& outcome);

    QLineEdit* m_server;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_name;
    QCheckBox* m_insecure;
    bool m_signingIn = false;
};

// What is wrong with the fields, as the status line says it; empty when
// they may be sent: an http or https server with a host, a user, a
// password, and plain http only to this computer (loopback) or when allowed.
QString CheckAccountFields(const SyncAccount& account, const std::string& password);

// Shows the sheet over `window` and returns kSheetOK once the sign-in
// succeeded, kSheetCancel otherwise.
int OpenAccountSheet(QWidget* window);
