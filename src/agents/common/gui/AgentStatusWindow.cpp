// The agent status window's base: a message line, the queue line, room for
// the agent's own parts and a Close button.
#include "agents/common/gui/AgentStatusWindow.h"

#include "agents/common/AgentSkeleton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The window is top-level (Qt::Window) even when it has a parent. Every widget is a child of this
// window, so Qt deletes them with it. In the button row the queue label takes the spare width
// (stretch 1), which pushes Close to the right. The body takes the spare height.
AgentStatusWindow::AgentStatusWindow(const QString& title, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(title);
    setObjectName("agentStatusWindow");
    m_message = new QLabel(this);
    m_message->setObjectName("errMessage");
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText); // an agent's text is never markup
    m_queue = new QLabel(this);
    m_queue->setObjectName("orderQueue");
    m_body = new QWidget(this);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName("closeMessage");
    connect(m_close, &QPushButton::clicked, this, &AgentStatusWindow::CloseMessage);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_queue, 1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_body, 1);
    layout->addLayout(buttons);
    resize(420, 160);
}

AgentStatusWindow::~AgentStatusWindow()
{
    // Passes nullptr to SetAgentQueueObserver in place of the callback that FollowAgentQueue
    // installs, since that callback captures this and must not outlive the window.
    SetAgentQueueObserver(nullptr);
}

void AgentStatusWindow::ShowFailure(const QString& message)
{
    m_message->setText(message);
    // raise and activateWindow after show bring the window forward even when it is already visible
    // behind others.
    show();
    raise();
    activateWindow();
}

void AgentStatusWindow::CloseMessage()
{
    hide();
}

void AgentStatusWindow::FollowAgentQueue()
{
    // The observer is installed first and the current count shown next, so the label is right at
    // once rather than only after the next change.
    SetAgentQueueObserver([this](size_t count) { SetOrderCount(count); });
    SetOrderCount(CountAgentOrders());
}

void AgentStatusWindow::SetOrderCount(size_t count)
{
    // Zero clears the label instead of showing "0 orders", and one takes the singular; for
    // example, 3 gives "3 orders waiting".
    if (count == 0)
        m_queue->clear();
    else if (count == 1)
        m_queue->setText(tr("1 order waiting"));
    else
        m_queue->setText(tr("%1 orders waiting").arg(count));
}

QString AgentStatusWindow::FailureText() const
{
    return m_message->text();
}

QString AgentStatusWindow::QueueText() const
{
    return m_queue->text();
}
