// The form for sending one mail by hand: SMTP server, sender, recipient,
// subject and body, sent whole (no division) with the same checks and the
// same delivery as an order.
#pragma once

#include "agents/mail/MailAgent.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class MailFormWindow : public QWidget {
    Q_OBJECT

public:
    explicit MailFormWindow(QWidget* parent = nullptr);

    // The delivery the Send button uses; DeliverMailPart unless replaced.
    void SetDelivery(MailDelivery deliver, std::function<SmtpCredentials()> signIn = LoadSmtpCredentials);

    // Checks the fields and sends the mail; the outcome goes to the form's
    // status line, a failure also through Failed.
    void SendMail();

    MailOrder Order() const;
    QString StatusText() const;
    bool IsSending() const { return m_sending; }

signals:
    void Failed(const QString& text);

private:
    void Finish(int32_t result);

    QLineEdit* m_host = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_send = nullptr;
    bool m_sending = false;
    MailDelivery m_deliver;
    std::function<SmtpCredentials()> m_signIn;
};
