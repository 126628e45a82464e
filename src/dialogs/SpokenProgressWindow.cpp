// The spoken-news progress window's controls and how a run's progress is
// drawn on them.
#include "dialogs/SpokenProgressWindow.h"

#include "platform/QtText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text, so a headline or error message containing markup characters is shown literally
    // instead of as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString StatusText(const SpokenProgress& progress)
{
    switch (progress.status) {
    case SpokenRunStatus::kConverting:
        return QObject::tr("Transforming %n news to audible.", nullptr, int(progress.total));
    case SpokenRunStatus::kAborting:
        return QObject::tr("Aborting.");
    case SpokenRunStatus::kFailed:
        return QObject::tr("Failed.");
    case SpokenRunStatus::kFinished:
        break;
    }
    return QObject::tr("Finished.");
}

} // namespace

SpokenProgressWindow::SpokenProgressWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("spokenProgress");
    setWindowTitle(tr("Speak"));
    m_status = MakeLabel(this, "status");
    m_headline = MakeLabel(this, "headline");
    m_headline->setWordWrap(true);
    m_remaining = MakeLabel(this, "remaining");
    m_errors = MakeLabel(this, "errors");
    m_errorMessage = MakeLabel(this, "errorMessage");
    m_errorMessage->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("progress");
    m_progress->setTextVisible(false);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName("stop");
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName("ok");
    // OK appears only when a run ends with errors; ShowProgress switches between it and Stop.
    m_ok->hide();
    m_hideTimer = new QTimer(this);
    // Single-shot: the window hides once, kHideDelayMilliseconds after a run that ended well,
    // unless Start stops the timer first.
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_stop, &QPushButton::clicked, this, &SpokenProgressWindow::StopPressed);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::hide);

    auto* counters = new QHBoxLayout;
    counters->addWidget(m_remaining);
    counters->addStretch();
    counters->addWidget(m_errors);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_headline);
    layout->addWidget(m_progress);
    layout->addLayout(counters);
    layout->addWidget(m_errorMessage);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

SpokenProgressWindow::~SpokenProgressWindow()
{
    // The run goes on without a window to draw in.
    if (m_run)
        m_run->Unobserve();
}

bool SpokenProgressWindow::Start(std::vector<SpokenItem> items, SpokenRunOptions options)
{
    std::shared_ptr<SpokenRun> run = StartSpokenNews(
        std::move(items), [this](const SpokenProgress& progress) { ShowProgress(progress); }, std::move(options));
    if (!run)
        return false;
    // The previous run is unobserved before it is replaced, so its late reports cannot draw over
    // the new one.
    if (m_run)
        m_run->Unobserve();
    m_run = std::move(run);
    // Otherwise a hide still pending from the previous run's end would close the window on the new
    // run.
    m_hideTimer->stop();
    // Draws the run's current state at once instead of waiting for its first report.
    ShowProgress(m_run->Progress());
    show();
    raise();
    activateWindow();
    return true;
}

void SpokenProgressWindow::ShowProgress(const SpokenProgress& progress)
{
    m_status->setText(StatusText(progress));
    m_headline->setText(ToQString(progress.headline));
    // Clamped so that done beyond total gives 0 rather than wrapping the unsigned subtraction:
    // total 5 and done 7 give 0.
    const size_t remaining = progress.total - std::min(progress.done, progress.total);
    m_remaining->setText(tr("%n remaining", nullptr, int(remaining)));
    if (progress.errors == 0)
        m_errors->clear();
    else
        m_errors->setText(progress.errors == 1 ? tr("1 error") : tr("%1 errors").arg(progress.errors));
    m_errorMessage->setText(progress.errors ? tr(progress.errorMessage.c_str()) : QString());
    // The bar has two steps per item, and its maximum is at least 1 so an empty run still has a
    // valid range. Total 3, done 1 and step 1 give 3 of 6.
    m_progress->setMaximum(int(std::max<size_t>(1, progress.total * 2)));
    m_progress->setValue(int(std::min(progress.done * 2 + size_t(progress.step), progress.total * 2)));
    if (!progress.ended) {
        m_stop->show();
        // Stop stays visible but disabled once an abort is under way.
        m_stop->setEnabled(progress.status != SpokenRunStatus::kAborting);
        m_ok->hide();
        return;
    }
    m_progress->setValue(m_progress->maximum());
    m_stop->hide();
    // A clean or stopped run hides itself after the delay. A run with errors keeps the window up,
    // with OK as the default button, so the message can be read.
    if (progress.errors == 0 || progress.stopped) {
        m_ok->hide();
        m_hideTimer->start(kHideDelayMilliseconds);
    } else {
        m_ok->show();
        m_ok->setDefault(true);
    }
    emit runEnded(progress);
}

void SpokenProgressWindow::StopPressed()
{
    if (m_run)
        m_run->Stop();
}
