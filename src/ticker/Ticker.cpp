// The ticker's queue and its timers' decisions. Everything runs on the main
// thread; workers queue hot news between their yields, so the queue needs no
// lock. The presenter draws and owns the timers.
#include "ticker/Ticker.h"

#include "model/NewsList.h"
#include "platform/Encodings.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "ticker/TickerSounds.h"
#include "ticker/TickerText.h"
#include "viewer/ViewerOperations.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

// The single state every entry point shares; CloseTicker resets it to its defaults.
static TickerState gTickerState;
// Null until a window installs itself. Each entry point that draws, times or reads keys returns
// early while it is null, so entries can still be queued without a window.
static TickerPresenter* gTickerPresenter = nullptr;

// The object path, interface and method that SendMessageAndWait calls on the sender's bus name.
static constexpr char kEventsPath[] = "/org/varnoke/Events";
static constexpr char kEventsInterface[] = "org.varnoke.Events";
static constexpr char kEventsMethod[] = "Send";

// Clearing timerRunning keeps StopEffect from asking the newly installed window to stop a timer it
// never started.
void SetTickerPresenter(TickerPresenter* presenter)
{
    gTickerPresenter = presenter;
    gTickerState.timerRunning = false;
}

void ApplyTickerSettings()
{
    if (gTickerPresenter)
        gTickerPresenter->RedrawTickerSettings();
}

const TickerState& GetTickerState()
{
    return gTickerState;
}

/* ---- Queueing ---- */

static void QueueTickerEntry(const TickerQueue& entry)
{
    // A reference to the head pointer, so the head that AddTickerQueue returns is stored back into
    // the state.
    TickerQueue*& queue = gTickerState.queue;
    queue = AddTickerQueue(queue, FindLastQueue(queue, entry.priority), entry);
}

static uint32_t GetNewsEncoding(const NewsList& news)
{
    // UTF-8 stays the encoding when the item names no charset. Otherwise EncodingFromCharsetName
    // writes into `encoding`, and its result is not consulted.
    TextEncodingID encoding = kEncodingUTF8;
    if (!news.encodingName.empty())
        EncodingFromCharsetName(news.encodingName.view(), encoding);
    return encoding;
}

void AddNewsToTicker(const NewsList& news, uint32_t priority, std::string_view sound, std::string_view effect,
                     std::string_view source)
{
    TickerQueue entry;
    entry.priority = priority;
    entry.newsType = news.type;
    entry.newsID = news.nid;
    // News items have no sending process. Key handling sends replies only for message entries, and
    // SendMessageAndWait rejects process id 0 in any case.
    entry.newsSender = 0;
    entry.encoding = GetNewsEncoding(news);
    entry.link = news.linkURL.view();
    entry.sound = sound;
    entry.effect = GetTickerEffectByName(effect);
    entry.iconRef = news.type == kNewsTypeFeed ? TickerIcon::kFeed : TickerIcon::kMail;
    // The description is passed only when the item has one, so SummarizeMessage receives nullopt
    // rather than an empty text. Authors are joined with ", ".
    std::optional<std::string_view> description;
    if (news.descriptionRef)
        description = news.descriptionRef.view();
    SummarizeMessage(entry, source, JoinNewsValues(news.author.view(), ", "), news.headlineRef.view(), description);
    QueueTickerEntry(entry);
}

void AddNewsToTicker(const NewsList& news, std::string_view source)
{
    AddNewsToTicker(news, kTickerNewsPriority, news.sound.view(), news.effect.view(), source);
}

void AddMessageToTicker(std::string_view message, uint32_t priority, std::string_view sound, std::string_view effect,
                        std::string_view source, uint32_t messageID, uint32_t processID)
{
    TickerQueue entry;
    entry.priority = priority;
    entry.newsType = kTickerNewsTypeMessage;
    // The message id doubles as newsID, so an id of 0 makes CheckFunctionKey ignore F7 and F8 for
    // this entry. The process id becomes the reply target.
    entry.newsID = messageID;
    entry.newsSender = processID;
    entry.encoding = kEncodingUTF8;
    entry.sound = sound;
    entry.effect = GetTickerEffectByName(effect);
    entry.iconRef = TickerIcon::kApplication;
    SummarizeMessage(entry, source, {}, message, std::nullopt);
    QueueTickerEntry(entry);
}

/* ---- Running ---- */

// Measures the head's texts and prepares its effect.
static void SetupHead(TickerPresenter& presenter)
{
    // Requires a non-empty queue; IdleEventLoop calls this only after checking that a head exists.
    TickerQueue& head = *gTickerState.queue;
    int32_t screenWidth = presenter.GetTickerScreenWidth();
    // A title width of 0 is what CalcDrawingWidth reads as "no title", which drops the gap and the
    // second icon.
    int32_t titleWidth = head.title.empty() ? 0 : presenter.MeasureTickerText(head.title.view(), head.script);
    // TruncateMessage gets the screen and title widths and a callback that measures text in the
    // head's script. Its fitted text and width become the drawing.
    TruncatedMessage fitted = TruncateMessage(head.message.view(), screenWidth, titleWidth, [&](std::string_view text) {
        return presenter.MeasureTickerText(text, head.script);
    });
    SetupTickerParams(gTickerState, screenWidth, titleWidth, std::move(fitted.text), fitted.width);
}

static void StopEffect(TickerPresenter& presenter)
{
    // timerRunning makes this a no-op when no timer is installed, so it can be called on every
    // removal and at close.
    if (!gTickerState.timerRunning)
        return;
    presenter.StopEffectTimer();
    gTickerState.timerRunning = false;
}

void IdleEventLoop()
{
    TickerPresenter* presenter = gTickerPresenter;
    if (!presenter)
        return;
    // Keys are read first, while the head is still on screen and before a finished head is
    // removed.
    CheckFunctionKey();
    TickerQueue*& queue = gTickerState.queue;
    if (queue && (queue->flags & kTickerFlagDone)) {
        // The finished head's timer stops before the head is removed. The next head, if there is
        // one, can start later in this same step.
        StopEffect(*presenter);
        queue = RemoveTickerQueueHead(queue);
        if (!queue)
            presenter->HideTicker();
    }
    // A started head is driven by its effect timer until its rest phase marks it done.
    if (!queue || (queue->flags & kTickerFlagStarted))
        return;
    // The head is left unstarted, so a later idle step retries once fewer than
    // kTickerBusyWorkerCount workers are running.
    if (CountRunningThreads() >= kTickerBusyWorkerCount) {
        presenter->HideTicker(); // nothing to show while the next entry waits
        return;
    }
    presenter->ShowTicker();
    // SetupHead and the Started flag must come before StartEffectTimer. The presenter fires the
    // timer once immediately, and that first firing must find the head prepared.
    SetupHead(*presenter);
    queue->flags |= kTickerFlagStarted;
    gTickerState.timerRunning = true;
    presenter->StartEffectTimer(GetTickerEffectPeriod(queue->effect));
    // An empty sound name plays nothing.
    if (!queue->sound.empty())
        PlaySound(queue->sound.view());
}

void FireTickerEffectTimer()
{
    TickerPresenter* presenter = gTickerPresenter;
    // A finished entry's strip is already clear; its timer only waits for
    // the idle step to remove it.
    if (!presenter || (gTickerState.queue && (gTickerState.queue->flags & kTickerFlagDone)))
        return;
    // Rest-phase firings return kUnchanged, which leaves the picture alone with no redraw.
    TickerFrame frame = FireTickerEffect(gTickerState);
    if (frame.kind != TickerFrameKind::kUnchanged)
        presenter->DrawTickerFrame(gTickerState, frame);
}

/* ---- Keys ---- */

// F8 on a message tells its sender; the key sound only when that worked.
static void ReplyToSender(const TickerQueue& head, FourCharCode eventID)
{
    // SendMessageAndWait returns kNoErr once the call is queued on the bus, so the sound confirms
    // sending, not delivery.
    OSStatus status = SendMessageAndWait(kTickerReplyClass, eventID, head.newsSender, head.newsID);
    if (status == kNoErr)
        PlaySound(kTickerKeySound);
}

static void TakeOpenKey(TickerPresenter& presenter, TickerQueue& head)
{
    // F8 sets Read as well as Opened, so a later F7 is ignored for this entry.
    head.flags |= kTickerFlagRead | kTickerFlagOpened;
    // A message entry only answers its sender; nothing is marked in the viewer and no link is
    // opened.
    if (head.newsType == kTickerNewsTypeMessage) {
        ReplyToSender(head, kTickerReplyOpened);
        return;
    }
    PlaySound(kTickerKeySound);
    MarkNewsReadInViewer(nullptr, head.newsID);
    // An entry without a link is marked read, but nothing is opened.
    if (!head.link.empty())
        presenter.OpenTickerLink(head.link.view());
}

static void TakeReadKey(TickerQueue& head)
{
    // Only Read is set, so F8 can still open the entry after F7.
    head.flags |= kTickerFlagRead;
    if (head.newsType == kTickerNewsTypeMessage) {
        ReplyToSender(head, kTickerReplyRead);
        return;
    }
    PlaySound(kTickerKeySound);
    MarkNewsReadInViewer(nullptr, head.newsID);
}

void CheckFunctionKey()
{
    TickerPresenter* presenter = gTickerPresenter;
    TickerQueue* head = gTickerState.queue;
    // Keys act only on a started head with a nonzero id, so a message queued with id 0 takes no
    // keys.
    if (!presenter || !head || head->newsID == 0 || !(head->flags & kTickerFlagStarted))
        return;
    // F8 wins when both keys are held. F7 is then skipped on later steps because F8 has set Read.
    if (!(head->flags & kTickerFlagOpened) && presenter->IsTickerKeyDown(TickerKey::kF8)) {
        TakeOpenKey(*presenter, *head);
        return;
    }
    if (!(head->flags & kTickerFlagRead) && presenter->IsTickerKeyDown(TickerKey::kF7))
        TakeReadKey(*head);
}

/* ---- Replies ---- */

// A bus name the process owns: a well-known one when it has any (those
// export the events object), else its unique connection name.
static QString FindBusNameOfProcess(QDBusConnectionInterface& daemon, uint32_t processID)
{
    // Every registered name is listed, and its owner's pid is requested in turn, one daemon call
    // per name.
    QDBusReply<QStringList> names = daemon.registeredServiceNames();
    if (!names.isValid())
        return {};
    QString unique;
    for (const QString& name : names.value()) {
        QDBusReply<uint> owner = daemon.servicePid(name);
        if (!owner.isValid() || owner.value() != processID)
            continue;
        // The first well-known name the process owns wins. A unique name (starting with ':') is
        // kept only as a fallback, and it is the last one seen.
        if (!name.startsWith(':'))
            return name;
        unique = name;
    }
    return unique;
}

OSStatus SendMessageAndWait(FourCharCode eventClass, FourCharCode eventID, uint32_t processID, uint32_t messageID)
{
    // Process id 0 means there is no sender, so the bus is never touched.
    if (processID == 0)
        return kGenericErr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return kProcessNotFoundErr;
    QString target = FindBusNameOfProcess(*bus.interface(), processID);
    if (target.isEmpty())
        return kProcessNotFoundErr;
    // Big-endian: messageID 0x01020304 gives the bytes 01 02 03 04, with the shift falling from 24
    // to 0.
    QByteArray parameter(4, '\0');
    for (int i = 0; i < 4; ++i)
        parameter[i] = char((messageID >> (24 - 8 * i)) & 0xFF);
    QDBusMessage call = QDBusMessage::createMethodCall(target, kEventsPath, kEventsInterface, kEventsMethod);
    call << QString::fromStdString(FourCharCodeToString(eventClass))
         << QString::fromStdString(FourCharCodeToString(eventID)) << parameter;
    // Auto-start is off, so the call never launches a service; only a process already on the bus
    // receives it.
    call.setAutoStartService(false);
    // send only queues the call. No reply is awaited, and kNoErr means the call was queued.
    if (!bus.send(call))
        return kGenericErr;
    return kNoErr;
}

void CloseTicker()
{
    // The timer is stopped before the queue is freed. The presenter stays installed, and resetting
    // gTickerState clears both timerRunning and the queue pointer.
    if (gTickerPresenter)
        StopEffect(*gTickerPresenter);
    DisposeTickerQueue(gTickerState.queue);
    gTickerState = TickerState();
}
