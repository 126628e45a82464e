// The manual mail form. The delivery runs as an order's does, off the event
// loop, and the Send button waits for it.
#include "agents/mail/gui/MailFormWindow.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

namespace {

QLineEdit* MakeLine(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

} // namespace

MailFormWindow::MailFormWindow(QWidget* parent)
    : QWidget(parent), m_deliver(DeliverMailPart), m_signIn(LoadSmtpCredentials)
{
    setObjectName("mailForm");
    setWindowTitle(tr("Send Mail"));
    m_host = MakeLine(this, "hostField");
    m_from = MakeLine(this, "fromField");
    m_to = MakeLine(this, "toField");
    m_subject = MakeLine(this, "subjectField");
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName("bodyField");
    m_status = new QLabel(this);
    m_status->setObjectName("sendStatus");
    m_status->setWordWrap(true);
    m_send = new QPushButton(tr("Send"), this);
    m_send->setObjectName("sendMail");
    m_send->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(tr("SMTP server:"), m_host);
    form->addRow(tr("From:"), m_from);
    form->addRow(tr("To:"), m_to);
    form->addRow(tr("Subject:"), m_subject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);
    resize(460, 360);
    connect(m_send, &QPushButton::clicked, this, &MailFormWindow::SendMail);
}

void MailFormWindow::SetDelivery(MailDelivery deliver, std::function<SmtpCredentials()> signIn)
{
    m_deliver = std::move(deliver);
    m_signIn = std::move(signIn);
}

MailOrder MailFormWindow::Order() const
{
    MailOrder order;
    order.smtpHost = m_host->text().trimmed().toStdString();
    order.fromAddress = m_from->text().trimmed().toStdString();
    order.toAddress = m_to->text().trimmed().toStdString();
    order.mailSubject = m_subject->text().toStdString();
    order.mailBody = m_body->toPlainText().toStdString();
    return order;
}

QString MailFormWindow::StatusText() const
{
    return m_status->text();
}

void MailFormWindow::SendMail()
{
    if (m_sending)
        return;
    const MailOrder order = Order();
    if (Result<void> check = CheckMailOrder(order); !check) {
        m_status->setText(tr("Not sent: %1.").arg(QString::fromStdString(check.Reason())));
        return;
    }
    m_sending = true;
    m_send->setEnabled(false);
    m_status->setText(tr("Sending…"));
    // Read here: the secret store may answer through this thread's event loop.
    const SmtpCredentials credentials = m_signIn ? m_signIn() : SmtpCredentials();
    QPointer<MailFormWindow> self(this);
    std::thread([self, deliver = m_deliver, order, credentials] {
        const int32_t result = deliver(order, credentials, order.mailSubject, order.mailBody);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return; // the program ended while the mail was out
        QMetaObject::invokeMethod(
            application,
            [self, result] {
                if (self)
                    self->Finish(result);
            },
            Qt::QueuedConnection);
    }).detach();
}

void MailFormWindow::Finish(int32_t result)
{
    m_sending = false;
    m_send->setEnabled(true);
    if (result == 0) {
        LogInfo("Completed to Send Mail.");
        m_status->setText(tr("Sent."));
        return;
    }
    LogFailure("Failed to Send Mail [ %d ].", result);
    const QString text = QString::fromStdString(FormatMailFailure(result));
    m_status->setText(text);
    emit Failed(text);
}
