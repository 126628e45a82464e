// The aggregator account sheet, answered as a user would: fields that cannot
// be sent keep it open with their reason, the sign-in runs while the sheet
// stays responsive and shows "Signing in…", a refusal shows the server's
// reason and lets the user try again, and an answer after Cancel is dropped.
#include "SheetTestSupport.h"

#include "dialogs/AccountSheet.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

SheetDialog* Sheet(QDialog* dialog)
{
    return static_cast<SheetDialog*>(dialog);
}

void Fill(QDialog* dialog, const QString& server, const QString& user, const QString& password, bool insecure)
{
    dialog->findChild<QLineEdit*>("server")->setText(server);
    dialog->findChild<QLineEdit*>("user")->setText(user);
    dialog->findChild<QLineEdit*>("password")->setText(password);
    dialog->findChild<QCheckBox*>("insecure")->setChecked(insecure);
}

// A sign-in the test answers when it wants, recording what it was given.
class AccountSheets : public SheetTest {
protected:
    AccountSheets()
    {
        SetAccountSignIn([this](const SyncAccount& account, const std::string& password, AccountSignInDone done) {
            m_accounts.push_back(account);
            m_passwords.push_back(password);
            m_done = std::move(done);
        });
    }
    ~AccountSheets() override { SetAccountSignIn({}); }

    std::vector<SyncAccount> m_accounts;
    std::vector<std::string> m_passwords;
    AccountSignInDone m_done;
};

} // namespace

TEST(AccountFields, OnlyFieldsTheServerCanTakeAreSent)
{
    struct Case {
        const char* server;
        const char* user;
        const char* password;
        bool insecure;
        const char* fault; // a word of the reason; "" when sent
    } const cases[] = {
        {"https://news.example/api/greader.php", "ann", "pw", false, ""},
        {"http://127.0.0.1:8080/api", "ann", "pw", false, ""},
        {"http://localhost/api", "ann", "pw", false, ""},
        {"http://[::1]:81/api", "ann", "pw", false, ""},
        {"http://news.example/api", "ann", "pw", true, ""},
        {"http://news.example/api", "ann", "pw", false, "unencrypted"},
        {"http://127.0.0.1.example/api", "ann", "pw", false, "unencrypted"},
        {"ftp://news.example/", "ann", "pw", false, "http"},
        {"https://", "ann", "pw", false, "http"},
        {"https://news.example/", "", "pw", false, "user"},
        {"https://news.example/", "ann", "", false, "password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        const QString fault = CheckAccountFields({c.server, c.user, "", c.insecure}, c.password);
        if (*c.fault == '\0')
            EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        else
            EXPECT_TRUE(fault.contains(c.fault)) << fault.toStdString();
    }
}

TEST_F(AccountSheets, ARefusalIsShownAndASecondTrySucceeds)
{
    ModalScript script({[this](QDialog* dialog) {
        auto* sheet = static_cast<AccountSheet*>(dialog);
        EXPECT_EQ(Sheet(dialog)->OkButton()->text(), "Sign In");
        // Refused on the sheet, before any sign-in.
        Fill(dialog, "http://news.example/api", "ann", "pw", false);
        Sheet(dialog)->OkButton()->click();
        EXPECT_TRUE(sheet->StatusText().contains("unencrypted"));
        EXPECT_TRUE(m_accounts.empty());

        Fill(dialog, "news.example/api/greader.php", " ann ", " s3cret ", false);
        dialog->findChild<QLineEdit*>("name")->setText("Home");
        Sheet(dialog)->OkButton()->click();
        ASSERT_EQ(m_accounts.size(), 1u);
        EXPECT_TRUE(sheet->IsSigningIn());
        EXPECT_EQ(sheet->StatusText(), "Signing in\u2026");
        EXPECT_FALSE(Sheet(dialog)->OkButton()->isEnabled());
        // The sheet answers while the server is slow.
        QTest::qWait(20);
        EXPECT_TRUE(dialog->isVisible());
        m_done({-1, "the server refused the user name or password"});
        EXPECT_EQ(sheet->StatusText(), "the server refused the user name or password");
        EXPECT_TRUE(Sheet(dialog)->OkButton()->isEnabled());
        EXPECT_TRUE(dialog->isVisible());

        Sheet(dialog)->OkButton()->click();
        ASSERT_EQ(m_accounts.size(), 2u);
        m_done({kNoErr, ""});
    }});
    EXPECT_EQ(OpenAccountSheet(nullptr), kSheetOK);
    ASSERT_EQ(m_accounts.size(), 2u);
    EXPECT_EQ(m_accounts[1].server, "https://news.example/api/greader.php");
    EXPECT_EQ(m_accounts[1].user, "ann");
    EXPECT_EQ(m_accounts[1].name, "Home");
    EXPECT_FALSE(m_accounts[1].allowInsecure);
    EXPECT_EQ(m_passwords[1], " s3cret "); // exactly as typed
}

TEST_F(AccountSheets, CancelWhileSigningInDropsTheLateAnswer)
{
    {
        ModalScript script({[](QDialog* dialog) {
            Fill(dialog, "http://news.example/api", "ann", "pw", true);
            Sheet(dialog)->OkButton()->click();
            Sheet(dialog)->CancelButton()->click();
        }});
        EXPECT_EQ(OpenAccountSheet(nullptr), kSheetCancel);
    }
    ASSERT_EQ(m_accounts.size(), 1u);
    EXPECT_TRUE(m_accounts[0].allowInsecure);
    ASSERT_TRUE(m_done);
    m_done({kNoErr, ""}); // the sheet is gone: nothing happens

    SetAccountSignIn({});
    ModalScript script({[](QDialog* dialog) {
        Fill(dialog, "https://news.example/api", "ann", "pw", false);
        Sheet(dialog)->OkButton()->click();
        EXPECT_TRUE(Sheet(dialog)->StatusText().contains("cannot"));
        Sheet(dialog)->CancelButton()->click();
    }});
    EXPECT_EQ(OpenAccountSheet(nullptr), kSheetCancel);
}
