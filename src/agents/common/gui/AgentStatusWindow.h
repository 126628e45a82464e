// The base of every agent's status window: hidden while orders go well, it
// comes forward with the text of a failure, shows how many orders wait, and
// hides again on Close. Each agent adds its own parts below the message.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class AgentStatusWindow : public QWidget {
    Q_OBJECT

public:
    // `title` is the agent's name as the window's title.
    explicit AgentStatusWindow(const QString& title, QWidget* parent = nullptr);
    ~AgentStatusWindow() override;

    // Shows `message` and brings the window to the front; a later failure
    // replaces the text.
    void ShowFailure(const QString& message);

    // Hides the window; its text stays until the next failure.
    void CloseMessage();

    // Follows the skeleton's queue: "3 orders waiting", or nothing.
    void FollowAgentQueue();
    void SetOrderCount(size_t count);

    QString FailureText() const;
    QString QueueText() const;

protected:
    // Where a derived window puts its own parts, below the message.
    QWidget* Body() const { return m_body; }

private:
    QLabel* m_message = nullptr;
    QLabel* m_queue = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_close = nullptr;
};
