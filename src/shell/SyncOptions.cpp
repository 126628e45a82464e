// The aggregator orders of the command line and their messages. Adding an
// account needs no running copy: the sign-in and the files are the sync
// library's, so the order runs here and only tells a running copy that the
// accounts changed. Synchronising needs the copy that holds the tree.
#include "shell/SyncOptions.h"

#include "platform/Log.h"
#include "platform/Tasks.h"
#include "shell/Agents.h"
#include "shell/Application.h"
#include "sync/SyncService.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

constexpr int kFailureExitStatus = 1;
constexpr uint32_t kSyncNowTimeoutTicks = 60 * 60 * 10; // a first synchronisation of a large account

static SyncNowHook gSyncNowHook;
static std::function<void()> gAccountsChangedHook;

/* ---- --add-account ---- */

// One line of standard input, without its line end; the terminal does not
// show it while it is typed. Null when the input ends first.
static std::optional<std::string> ReadPasswordLine()
{
    bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fprintf(stderr, "API password: ");
    }
    std::string line;
    bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!read && line.empty())
        return std::nullopt;
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

static WorkerTask AddAccountTask(SyncAccount account, std::string password, SyncOutcome* outcome)
{
    co_await AddSyncAccount(std::move(account), std::move(password), outcome);
    QCoreApplication::quit();
}

// An order that stands alone: no operands and no other options but `allowed`.
static bool IsLoneOrder(const CommandLine& line, std::string_view order, std::string_view allowed = {})
{
    if (!line.operands.empty())
        return false;
    for (const GivenOption& option : line.options) {
        if (option.name != order && option.name != allowed)
            return false;
    }
    return true;
}

static int RunAddAccount(const CommandLine& line, int argc, char** argv)
{
    const std::vector<std::string>& values = *line.Values("--add-account");
    if (!IsLoneOrder(line, "--add-account", "--insecure") || values.size() != 2 || values[0].empty() ||
        values[1].empty()) {
        std::fprintf(stderr,
                     "varnoke: usage: varnoke --add-account URL USER [--insecure] (the password on standard "
                     "input)\n");
        return kUsageExitStatus;
    }
    std::optional<std::string> password = ReadPasswordLine();
    if (!password || password->empty()) {
        std::fprintf(stderr, "varnoke: no password on standard input\n");
        return kFailureExitStatus;
    }
    QCoreApplication application(argc, argv);
    SyncAccount account;
    account.server = values[0];
    account.user = values[1];
    account.allowInsecure = line.Has("--insecure");
    SyncOutcome outcome;
    StartWorkerTask(AddAccountTask(account, std::move(*password), &outcome));
    QCoreApplication::exec();
    if (outcome.status != kNoErr) {
        std::fprintf(stderr, "varnoke: %s\n", outcome.message.c_str());
        return kFailureExitStatus;
    }
    if (IsMessageNameOwned(kCreatorVarnoke))
        SendMessageNoReply(kCreatorVarnoke, kEventClassRssv, kEventSyncAccountsChanged);
    std::printf("%s\n", outcome.message.c_str());
    return 0;
}

/* ---- --sync-now ---- */

static int RunSyncNow(const CommandLine& line, int argc, char** argv)
{
    if (!IsLoneOrder(line, "--sync-now")) {
        std::fprintf(stderr, "varnoke: --sync-now takes no arguments\n");
        return kUsageExitStatus;
    }
    QCoreApplication application(argc, argv);
    if (!IsMessageNameOwned(kCreatorVarnoke)) {
        std::fprintf(stderr, "varnoke: Varnoke is not running, so it cannot synchronise\n");
        return kFailureExitStatus;
    }
    MessageReply answer =
        SendMessageWithReply(kCreatorVarnoke, kEventClassRssv, kEventSyncNow, {}, kSyncNowTimeoutTicks);
    std::string text =
        answer.reply.empty() ? "the running Varnoke answered " + std::to_string(answer.result) : answer.reply;
    if (answer.result != kNoErr) {
        std::fprintf(stderr, "varnoke: %s\n", text.c_str());
        return kFailureExitStatus;
    }
    std::printf("%s\n", text.c_str());
    return 0;
}

std::optional<int> RunSyncOption(const CommandLine& line, int argc, char** argv)
{
    if (line.Has("--add-account"))
        return RunAddAccount(line, argc, argv);
    if (line.Has("--sync-now"))
        return RunSyncNow(line, argc, argv);
    if (line.Has("--insecure")) {
        std::fprintf(stderr, "varnoke: --insecure goes with --add-account\n");
        return kUsageExitStatus;
    }
    return std::nullopt;
}

/* ---- In the running copy ---- */

void SetSyncNowHook(SyncNowHook hook)
{
    gSyncNowHook = std::move(hook);
}

void SetSyncAccountsChangedHook(std::function<void()> hook)
{
    gAccountsChangedHook = std::move(hook);
}

void InstallSyncMessageHandlers()
{
    InstallDeferredMessageHandler(kEventClassRssv, kEventSyncNow, [](std::string_view, MessageAnswer answer) {
        if (!gSyncNowHook) {
            answer(kMessageNotHandledErr, "this Varnoke cannot synchronise accounts yet");
            return;
        }
        gSyncNowHook(std::move(answer));
    });
    InstallMessageHandler(kEventClassRssv, kEventSyncAccountsChanged, [](std::string_view, std::string&) {
        if (gAccountsChangedHook)
            gAccountsChangedHook();
        return kNoErr;
    });
}
