// The spoken-news progress window: the status line, the item at work, the
// items remaining, the errors and the last error, a progress bar of two
// steps per item, Stop while the run works and OK when it ended with errors.
// One window serves every run; it follows the run it started.
#pragma once

#include "distribution/SpokenNews.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class SpokenProgressWindow : public QWidget {
    Q_OBJECT

public:
    // How long a run that ended well stays on screen.
    static constexpr int kHideDelayMilliseconds = 1500;

    explicit SpokenProgressWindow(QWidget* parent = nullptr);
    ~SpokenProgressWindow() override;

    // Starts a run over `items` and shows the window; false, with nothing
    // started, while another run works.
    bool Start(std::vector<SpokenItem> items, SpokenRunOptions options = {});

    // Draws `progress` (the run's observer calls it; the screenshots too).
    void ShowProgress(const SpokenProgress& progress);

    // The run followed, null before the first.
    SpokenRun* Run() const { return m_run.get(); }

signals:
    // A run ended; `progress` is its last state.
    void runEnded(const SpokenProgress& progress);

private:
    void StopPressed();

    std::shared_ptr<SpokenRun> m_run;
    QLabel* m_status = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_errors = nullptr;
    QLabel* m_errorMessage = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_hideTimer = nullptr;
};
