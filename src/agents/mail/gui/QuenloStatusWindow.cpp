// Quenlo's status window: the shared agent window with a button for the
// manual form.
#include "agents/mail/gui/QuenloStatusWindow.h"

#include "agents/mail/gui/MailFormWindow.h"

#include <QHBoxLayout>
#include <QPushButton>

QuenloStatusWindow::QuenloStatusWindow(QWidget* parent) : AgentStatusWindow(tr("Quenlo"), parent)
{
    auto* layout = new QHBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* manual = new QPushButton(tr("Send a Mail by Hand…"), Body());
    manual->setObjectName("showMailForm");
    layout->addWidget(manual);
    layout->addStretch();
    connect(manual, &QPushButton::clicked, this, &QuenloStatusWindow::ShowMailForm);
}

MailFormWindow* QuenloStatusWindow::MailForm()
{
    if (!m_form) {
        m_form = new MailFormWindow(this);
        m_form->setWindowFlag(Qt::Window);
        connect(m_form, &MailFormWindow::Failed, this, &AgentStatusWindow::ShowFailure);
    }
    return m_form;
}

void QuenloStatusWindow::ShowMailForm()
{
    MailForm()->show();
    MailForm()->raise();
    MailForm()->activateWindow();
}
