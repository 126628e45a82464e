// Quenlo's windows on the offscreen platform, with the order handling in
// the same process: a failed order brings the status window forward with
// its text, and the manual form checks its fields, sends the mail whole and
// shows the outcome.
#include "agents/mail/MailAgent.h"
#include "agents/mail/gui/MailFormWindow.h"
#include "agents/mail/gui/QuenloStatusWindow.h"
#include "platform/Messages.h"

#include "support/NetTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

// The delivery and sign-in hooks replace real SMTP, so no network is used. The second delivery
// call fails, and the failed hook hands its text to the status window, which shows it.
TEST(QuenloWindow, AFailedOrderShowsItsFailure)
{
    QuenloStatusWindow window;
    window.FollowAgentQueue();
    auto delivered = std::make_shared<std::atomic<int>>(0);
    MailAgentHooks hooks;
    // A zero pause lets the parts go out back to back instead of a second apart.
    hooks.pauseMilliseconds = 0;
    hooks.signIn = [] { return SmtpCredentials(); };
    hooks.deliver = [delivered](const MailOrder&, const SmtpCredentials&, const std::string&, const std::string&) {
        // The shared counter outlives the test's stack because the hook may still hold it after
        // the test ends.
        return ++*delivered == 2 ? kSmtpReadTimeoutErr : 0;
    };
    hooks.failed = [&window](int32_t, const std::string& text) { window.ShowFailure(QString::fromStdString(text)); };
    InstallMailOrder(hooks);
    // The window is hidden until a failure arrives.
    EXPECT_FALSE(window.isVisible());

    const MailOrder order{"smtp.example",
                          "me@example.org",
                          "you@example.org",
                          "News",
                          "a\xC2\xA7"
                          "b\xC2\xA7"
                          "c",
                          4};
    EXPECT_EQ(DispatchMessage(kCreatorQuenlo, kEventSendMail, BuildMailOrder(order)).result, kNoErr);
    ASSERT_TRUE(SpinUntil([&] { return window.isVisible(); }, 10000));
    // The failure text carries the status in parentheses and a reason in words.
    EXPECT_TRUE(window.FailureText().contains("( -11 )")) << window.FailureText().toStdString();
    EXPECT_TRUE(window.FailureText().contains("did not answer in time"));
    // The test waits for the queue to drain before reading the counter, so any part sent after the
    // failure would be counted.
    ASSERT_TRUE(SpinUntil([] { return CountAgentOrders() == 0; }, 10000));
    // A count above 2 means delivery went on past the failing call.
    EXPECT_EQ(delivered->load(), 2) << "the part after the failure was sent";
}

// The delivery callback records each send as user|host|subject|body and returns whatever result
// the test has set. The mutex guards the list because the callback may run on a thread other than
// the test's, and the test locks it before reading.
TEST(QuenloWindow, TheManualFormChecksSendsAndTells)
{
    QuenloStatusWindow window;
    MailFormWindow* form = window.MailForm();
    auto sent = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    auto result = std::make_shared<std::atomic<int32_t>>(0);
    form->SetDelivery(
        [sent, mutex, result](const MailOrder& order, const SmtpCredentials& credentials, const std::string& subject,
                              const std::string& body) {
            std::lock_guard lock(*mutex);
            sent->push_back(credentials.user + "|" + order.smtpHost + "|" + subject + "|" + body);
            return result->load();
        },
        [] {
            return SmtpCredentials{"joe", "pw"};
        });
    form->findChild<QLineEdit*>("hostField")->setText("smtp.example:2525");
    form->findChild<QLineEdit*>("fromField")->setText("me@example.org");
    // The space makes the address invalid, so the form refuses before calling delivery.
    form->findChild<QLineEdit*>("toField")->setText("you @example.org");
    form->findChild<QLineEdit*>("subjectField")->setText("Hello");
    // The form sends the body as one mail even though it contains §.
    form->findChild<QPlainTextEdit*>("bodyField")->setPlainText("Long body \xC2\xA7 not divided");

    form->findChild<QPushButton*>("sendMail")->click();
    EXPECT_TRUE(form->StatusText().startsWith("Not sent: the recipient address")) << form->StatusText().toStdString();
    EXPECT_TRUE(sent->empty());

    form->findChild<QLineEdit*>("toField")->setText("you@example.org");
    form->findChild<QPushButton*>("sendMail")->click();
    // The send is asynchronous; IsSending turning false marks the outcome.
    ASSERT_TRUE(SpinUntil([&] { return !form->IsSending(); }, 10000));
    EXPECT_EQ(form->StatusText(), "Sent.");
    {
        std::lock_guard lock(*mutex);
        ASSERT_EQ(sent->size(), 1u);
        // The user comes from the sign-in callback, not from any form field.
        EXPECT_EQ(sent->front(), "joe|smtp.example:2525|Hello|Long body \xC2\xA7 not divided");
    }

    *result = kSmtpConnectErr;
    form->findChild<QPushButton*>("sendMail")->click();
    ASSERT_TRUE(SpinUntil([&] { return !form->IsSending(); }, 10000));
    // A failed send shows the status in the form and brings the status window forward with the
    // same text.
    EXPECT_TRUE(form->StatusText().contains("( -5 )"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.FailureText(), form->StatusText());
}
