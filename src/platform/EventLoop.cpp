// Event-loop helpers on Qt's application object.
#include "platform/EventLoop.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool PostToEventLoop(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        LogFailure("no event loop to post work to");
        return false;
    }
    // Queued, so the work runs later on the application object's thread when its loop processes
    // events; true means only that it was queued.
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    return true;
}

void QuitApplicationEventLoop()
{
    // The quit is queued behind events already posted; with no application object nothing happens.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

/* ---- Quit signals ---- */

// A signal handler may only write to a pipe; the event loop reads it.
static int gSignalPipe[2] = {-1, -1};
static std::function<void()> gQuitOnSignal;

static void WriteSignalToPipe(int signalNumber)
{
    char byte = char(signalNumber);
    // Only write is called, as it is async-signal-safe; the pipe is non-blocking, so a full pipe
    // drops the byte instead of stalling the handler.
    [[maybe_unused]] ssize_t written = write(gSignalPipe[1], &byte, 1);
}

void InstallQuitSignalHandler(std::function<void()> quit)
{
    // The pipe is created only on the first call; O_CLOEXEC keeps it out of programs this process
    // starts.
    if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogFailure("cannot watch quit signals: %s", strerror(errno));
        return;
    }
    gQuitOnSignal = std::move(quit);
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // Reads until the non-blocking read fails, so several pending signals lead to a single
        // quit call.
        while (read(gSignalPipe[0], bytes, sizeof bytes) > 0) { }
        if (gQuitOnSignal)
            gQuitOnSignal();
    });
    struct sigaction action = {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}
