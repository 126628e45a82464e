// The download list's transfers on QNetworkAccessManager. Each running entry
// owns a reply, its open file and a pace check; every signal goes through a
// context object of the entry's own, so that a cancelled transfer can never
// call back into an entry that is gone. Callbacks find their entry by id.
#include "agents/download/DownloadList.h"

#include "net/NetworkAccess.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

// What Qt may hold of a body before Drovik takes it: memory stays flat
// however large the file.
constexpr qint64 kReadBufferBytes = 512 * 1024;
// OnData reads the reply in pieces of this size until nothing is left, so one file write is at
// most 64 KiB and a full 512 KiB read buffer empties in eight reads.
constexpr qint64 kReadChunkBytes = 64 * 1024;
// Sent as the User-Agent header of every request built in Start.
constexpr char kUserAgent[] = "Drovik/1.0 (Varnoke enclosure downloader)";
// How often a window's pace is judged: a too slow download fails at most a
// sixth of a window late.
constexpr int kPaceChecksPerWindow = 6;

// Everything one running entry holds. It is made in Start and dropped by Fail, by Finish, or with
// its entry.
struct DownloadTransfer {
    // Deleting this object disconnects every signal Start connected at once, so no lambda holding
    // `this` and an id can run for a stopped transfer.
    std::unique_ptr<QObject> context; // receiver of every connection
    // Set to null by StopTransfer, so the destructor never aborts the same reply twice.
    QNetworkReply* reply = nullptr;
    QTimer paceTimer;
    // Started with the pace watch; its elapsed milliseconds are the time axis fed to IsTooSlow.
    QElapsedTimer sinceRequest;
    std::optional<TransferPaceWatch> pace;
    // Unlike the entry's doneLength, which counts only bytes written to the file, this also counts
    // error pages and redirect bodies. A server that keeps sending anything therefore passes the
    // pace rule.
    int64_t bodyBytes = 0; // every body byte read, error pages and redirects' too
    QFile file;
    // Counted by OnRedirect against maxRedirects.
    int redirects = 0;

    // The context goes first, so the finished signal that abort emits cannot reach OnFinished.
    // deleteLater is used because the reply may still be inside one of its own signals.
    ~DownloadTransfer()
    {
        context.reset();
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
};

DownloadEntry::DownloadEntry() = default;
DownloadEntry::~DownloadEntry() = default;

double DownloadEntry::DonePercent() const
{
    // A total of 0 means the length is unknown. For example, 300 of 1200 bytes gives 0.25; the
    // clamp holds a body longer than its Content-Length at 1.0.
    if (totalLength <= 0)
        return 0;
    return std::clamp(double(doneLength) / double(totalLength), 0.0, 1.0);
}

/* ---- The pace rule ---- */

TransferPaceWatch::TransferPaceWatch(int64_t windowMs, int64_t floorBytes)
    : m_windowMs(windowMs), m_floorBytes(floorBytes)
{
}

// Trace with a 30000 ms window and a 1024-byte floor. At 5000 ms with 0 bytes, windowStart is
// -25000 and the {0,0} front is too young, so the answer is false. At 30000 ms with 500 bytes,
// windowStart is 0, the front qualifies, 500 < 1024, and the answer is true.
bool TransferPaceWatch::IsTooSlow(int64_t elapsedMs, int64_t bodyBytes)
{
    m_samples.push_back({elapsedMs, bodyBytes});
    // The front stays the latest sample at least a window old, the start of
    // the span judged.
    const int64_t windowStart = elapsedMs - m_windowMs;
    // The size check never empties the deque. With a positive window, the newest sample is always
    // younger than windowStart, so it is never popped.
    while (m_samples.size() > 1 && m_samples[1].atMs <= windowStart)
        m_samples.pop_front();
    const Sample& start = m_samples.front();
    // The first sample sits at 0, the time of the request, so nothing is judged before a whole
    // window has passed.
    if (start.atMs > windowStart)
        return false;
    // Kept for BytesInWindow, which OnPaceCheck puts into the log.
    m_bytesInWindow = bodyBytes - start.bodyBytes;
    return m_bytesInWindow < m_floorBytes;
}

// (30000, 1024) gives "fewer than 1 KB in 30 s"; (2500, 1000) gives "fewer than 1000 bytes in 2500
// ms".
std::string DescribePaceRule(int windowMs, int64_t floorBytes)
{
    constexpr int kMsPerSecond = 1000;
    constexpr int64_t kBytesPerKB = 1024;
    const std::string amount = floorBytes % kBytesPerKB == 0 ? std::to_string(floorBytes / kBytesPerKB) + " KB"
                                                             : std::to_string(floorBytes) + " bytes";
    const std::string span = windowMs % kMsPerSecond == 0 ? std::to_string(windowMs / kMsPerSecond) + " s"
                                                          : std::to_string(windowMs) + " ms";
    return "fewer than " + amount + " in " + span;
}

// A single manager serves every transfer. It is also the context of the queued StartWaiting calls,
// so those calls go with it.
DownloadList::DownloadList(DownloadSettings settings)
    : m_settings(std::move(settings)), m_network(std::make_unique<QNetworkAccessManager>())
{
    // The reader's proxy choice, credentials and trusted authorities, and no
    // cookies, as for every request of the reader itself.
    PrepareNetworkAccess(*m_network);
}

// CancelAll sets m_cancelled first, so a queued StartWaiting that runs before the manager is gone
// starts nothing.
DownloadList::~DownloadList()
{
    CancelAll();
}

/* ---- The list ---- */

void DownloadList::Add(const DownloadOrder& order)
{
    for (const DownloadOrderItem& item : order) {
        auto entry = std::make_unique<DownloadEntry>();
        // Ids only grow and are never reused, so a callback carrying the id of a removed entry
        // finds nothing.
        entry->id = m_nextID++;
        entry->item = item;
        // A refused address enters the list already failed and never gets a transfer, so
        // StartWaiting skips it.
        if (!IsDownloadableURL(item.url)) {
            entry->state = DownloadState::kFailed;
            entry->errorCode = kDownloadBadAddressErr;
            LogFailure("refused to download %s: only http and https addresses are taken", item.url.c_str());
        }
        m_entries.push_back(std::move(entry));
    }
    // Runs before Changed, so the observer already sees the entries that just started.
    StartWaiting();
    Changed();
}

size_t DownloadList::CountActive() const
{
    // Waiting and running entries both count; only failed ones do not.
    return size_t(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->IsActive(); }));
}

size_t DownloadList::CountRunning() const
{
    return size_t(std::count_if(m_entries.begin(), m_entries.end(),
                                [](const auto& e) { return e->state == DownloadState::kRunning; }));
}

// Null once the entry was removed or finished; every callback checks this before it does anything.
DownloadEntry* DownloadList::Find(uint64_t id)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto& e) { return e->id == id; });
    return found == m_entries.end() ? nullptr : found->get();
}

void DownloadList::Remove(size_t index)
{
    // An out-of-range index is ignored.
    if (index >= m_entries.size())
        return;
    DownloadEntry& entry = *m_entries[index];
    // The reply is stopped before its file is deleted, so nothing writes to the file afterwards.
    // The freed slot then goes to a waiting entry.
    StopTransfer(entry);
    DeleteUnfinishedFile(entry);
    m_entries.erase(m_entries.begin() + long(index));
    StartWaiting();
    Changed();
}

void DownloadList::CancelAll()
{
    // Set before anything stops, so no StartWaiting, direct or queued, starts an entry again.
    m_cancelled = true;
    for (auto& entry : m_entries) {
        StopTransfer(*entry);
        DeleteUnfinishedFile(*entry);
    }
    const bool hadEntries = !m_entries.empty();
    m_entries.clear();
    // The observer hears nothing when the list was already empty.
    if (hadEntries)
        Changed();
}

void DownloadList::Changed()
{
    if (m_changeObserver)
        m_changeObserver();
}

// Counts the running entries over the whole list, so that however entries
// come and go, never more than maxRunning run; the waiting start in order.
void DownloadList::StartWaiting()
{
    if (m_cancelled)
        return;
    // Example: maxRunning 6, 4 running and 5 waiting; the first two waiting entries in list order
    // start. A maxRunning of 0 starts none.
    size_t running = CountRunning();
    for (auto& entry : m_entries) {
        if (running >= m_settings.maxRunning)
            break;
        if (entry->state != DownloadState::kWaiting)
            continue;
        Start(*entry);
        ++running;
    }
}

/* ---- A transfer ---- */

void DownloadList::Start(DownloadEntry& entry)
{
    // Callbacks carry the id and not the entry, because the entry may be erased before they run.
    const uint64_t id = entry.id;
    QNetworkRequest request(QUrl(QString::fromStdString(entry.item.url)));
    // Qt follows redirects up to the limit, never from https down to http;
    // OnRedirect checks each target as well.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The same limit OnRedirect counts against.
    request.setMaximumRedirectsAllowed(m_settings.maxRedirects);
    // The bytes as the server holds them; Content-Length then counts them.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);

    entry.state = DownloadState::kRunning;
    entry.transfer = std::make_unique<DownloadTransfer>();
    DownloadTransfer& transfer = *entry.transfer;
    transfer.context = std::make_unique<QObject>();
    QObject* context = transfer.context.get();
    // The connections below all take the context as receiver, so StopTransfer and the destructor
    // can cut them together.
    transfer.reply = m_network->get(request);
    transfer.reply->setReadBufferSize(kReadBufferBytes);
    QObject::connect(transfer.reply, &QNetworkReply::redirected, context,
                     [this, id](const QUrl& target) { OnRedirect(id, target.toEncoded().toStdString()); });
    QObject::connect(transfer.reply, &QNetworkReply::sslErrors, context,
                     [this, id](const QList<QSslError>& errors) { OnCertificateErrors(id, errors); });
    QObject::connect(transfer.reply, &QNetworkReply::metaDataChanged, context, [this, id] { OnHead(id); });
    QObject::connect(transfer.reply, &QNetworkReply::readyRead, context, [this, id] { OnData(id); });
    QObject::connect(transfer.reply, &QNetworkReply::finished, context, [this, id] { OnFinished(id); });
    // The pace rule is off for a window of 0 or less: no watch and no timer.
    if (m_settings.rateWindowMs > 0) {
        transfer.pace.emplace(m_settings.rateWindowMs, m_settings.rateFloorBytes);
        transfer.sinceRequest.start();
        // A 30000 ms window is checked every 5000 ms. The floor of 1 keeps a window under 6 ms
        // from giving a zero interval.
        transfer.paceTimer.setInterval(std::max(m_settings.rateWindowMs / kPaceChecksPerWindow, 1));
        QObject::connect(&transfer.paceTimer, &QTimer::timeout, context, [this, id] { OnPaceCheck(id); });
        transfer.paceTimer.start();
    }
    LogInfo("downloading %s", entry.item.url.c_str());
}

static int HttpStatus(QNetworkReply* reply)
{
    // An attribute that is not set converts to 0, so the status is 0 before a head has arrived or
    // when the connection failed.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

void DownloadList::OnRedirect(uint64_t id, const std::string& target)
{
    DownloadEntry* entry = Find(id);
    if (!entry || !entry->transfer)
        return;
    DownloadTransfer& transfer = *entry->transfer;
    LogInfo("redirect %d of %s to %s", transfer.redirects + 1, entry->item.url.c_str(), target.c_str());
    // Counted before the comparison: with maxRedirects 10, the eleventh redirect fails.
    if (++transfer.redirects > m_settings.maxRedirects) {
        Fail(*entry, kDownloadTooManyRedirectsErr,
             "more than " + std::to_string(m_settings.maxRedirects) + " redirects");
        return;
    }
    // A target of any other scheme fails the entry even where Qt's policy would have followed it.
    if (!IsDownloadableURL(target)) {
        Fail(*entry, kDownloadBadAddressErr, "redirected to " + target);
        return;
    }
}

// Nothing is ignored: the handshake fails after this and the reply ends in
// an error. The row says why, the log which check failed.
void DownloadList::OnCertificateErrors(uint64_t id, const QList<QSslError>& errors)
{
    DownloadEntry* entry = Find(id);
    if (!entry || !entry->transfer)
        return;
    for (const QSslError& error : errors)
        LogFailure("the certificate of %s does not verify: %s", entry->item.url.c_str(),
                   error.errorString().toUtf8().constData());
    // The entry does not fail here. OnFinished then fails it with the classified code, and this
    // detail stays shown with that code.
    entry->errorDetail = "the server's certificate does not verify";
}

// Each header is counted as name plus value plus 4. For example, "Content-Length: 1200" counts 14
// + 4 + 4 = 22 bytes.
void DownloadList::OnHead(uint64_t id)
{
    DownloadEntry* entry = Find(id);
    if (!entry || !entry->transfer)
        return;
    QNetworkReply* reply = entry->transfer->reply;
    int64_t headBytes = 0;
    for (const auto& [name, value] : reply->rawHeaderPairs())
        headBytes += name.size() + value.size() + 4;
    if (headBytes > m_settings.maxHeaderBytes) {
        Fail(*entry, kDownloadServerErr, "a response head of " + std::to_string(headBytes) + " bytes");
        return;
    }
    const int status = HttpStatus(reply);
    // Only a 2xx head sets the total, so a redirect's or an error page's length is never taken. A
    // negative length becomes 0, meaning unknown.
    if (status >= 200 && status < 300) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        entry->totalLength = length.isValid() ? std::max<int64_t>(length.toLongLong(), 0) : 0;
        Changed();
    }
}

bool DownloadList::OpenDestination(DownloadEntry& entry)
{
    DownloadTransfer& transfer = *entry.transfer;
    QNetworkReply* reply = transfer.reply;
    const std::string disposition = reply->rawHeader("Content-Disposition").toStdString();
    std::string address = reply->url().toString().toStdString();
    if (reply->url().fileName().isEmpty())
        address = entry.item.url;
    const std::string name = MakeDownloadFileName(address, disposition);
    const DownloadKind kind = ClassifyDownload(name, reply->rawHeader("Content-Type").toStdString());
    const std::optional<fs::path> folder = ChooseDownloadFolder(m_settings.folders, kind, entry.item.site);
    if (!folder) {
        Fail(entry, kDownloadRefusedTypeErr, "refused the type of " + name);
        return false;
    }
    const CreatedDownloadFile created = CreateDownloadFile(*folder, name, transfer.file);
    if (created.status != kNoErr) {
        Fail(entry, created.status, "cannot create " + name);
        return false;
    }
    // Set only after a successful create, so DeleteUnfinishedFile only ever removes a file this
    // list made.
    entry.destination = created.path;
    return true;
}

void DownloadList::OnData(uint64_t id)
{
    DownloadEntry* entry = Find(id);
    if (!entry || !entry->transfer)
        return;
    DownloadTransfer& transfer = *entry->transfer;
    const int status = HttpStatus(transfer.reply);
    // A non-2xx body is drained and counted for the pace rule; it never reaches the file and never
    // fills the read buffer.
    if (status < 200 || status >= 300) {
        transfer.bodyBytes += transfer.reply->readAll().size(); // an error page or a redirect's body
        return;
    }
    // The file is created at the first 2xx data, so an error response never leaves a file behind.
    if (!transfer.file.isOpen() && !OpenDestination(*entry))
        return;
    while (transfer.reply->bytesAvailable() > 0) {
        const QByteArray chunk = transfer.reply->read(kReadChunkBytes);
        if (chunk.isEmpty())
            break;
        // A short write fails the entry, which also deletes the partial file.
        if (transfer.file.write(chunk) != chunk.size()) {
            Fail(*entry, kDownloadCannotCreateErr - 2,
                 "cannot write " + entry->destination.string() + ": " + transfer.file.errorString().toStdString());
            return;
        }
        entry->doneLength += chunk.size();
        transfer.bodyBytes += chunk.size();
    }
    // One change notice per readyRead, not per chunk.
    Changed();
}

// The status of a reply that ended in an error, with the reason for the log.
static OSStatus ClassifyFailure(QNetworkReply* reply, bool bodyStarted, std::string& why)
{
    const int status = HttpStatus(reply);
    why = reply->errorString().toStdString();
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        return kDownloadHostNotFoundErr;
    case QNetworkReply::TimeoutError:
        return kDownloadTimeoutErr;
    case QNetworkReply::TooManyRedirectsError:
        return kDownloadTooManyRedirectsErr;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
        return kDownloadBadAddressErr;
    case QNetworkReply::RemoteHostClosedError:
        return bodyStarted || status != 0 ? kDownloadShortBodyErr : kDownloadConnectErr;
    default:
        break;
    }
    if (status == 404 || status == 410)
        return kDownloadNotFoundErr;
    if (status == 401 || status == 403 || status == 407)
        return kDownloadAccessDeniedErr;
    // This also takes a 3xx response that Qt did not follow.
    if (status >= 300) {
        why = "HTTP " + std::to_string(status);
        return kDownloadServerErr;
    }
    return bodyStarted ? kDownloadShortBodyErr : kDownloadConnectErr;
}

void DownloadList::OnFinished(uint64_t id)
{
    DownloadEntry* entry = Find(id);
    if (!entry || !entry->transfer)
        return;
    QNetworkReply* reply = entry->transfer->reply;
    // On success, the last bytes still buffered are written first. OnData may fail the entry, so
    // the entry is found again below.
    if (reply->error() == QNetworkReply::NoError)
        OnData(id);
    entry = Find(id);
    if (!entry || !entry->transfer)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        std::string why;
        const OSStatus code = ClassifyFailure(reply, entry->doneLength > 0, why);
        Fail(*entry, code, why);
        return;
    }
    const int status = HttpStatus(reply);
    // A reply that Qt ended without an error but with a non-2xx status.
    if (status < 200 || status >= 300) {
        Fail(*entry, kDownloadServerErr, "HTTP " + std::to_string(status));
        return;
    }
    // Makes sure a 2xx response with an empty body still creates its file.
    if (!entry->transfer->file.isOpen() && !OpenDestination(*entry))
        return;
    // Checked only when the length is known. For example, a Content-Length of 1200 with 900 bytes
    // written fails as "900 of 1200 bytes".
    if (entry->totalLength > 0 && entry->doneLength != entry->totalLength) {
        Fail(*entry, kDownloadShortBodyErr,
             std::to_string(entry->doneLength) + " of " + std::to_string(entry->totalLength) + " bytes");
        return;
    }
    // The flush comes before Finish, so a write error still fails the entry while its file can be
    // deleted.
    if (!entry->transfer->file.flush()) {
        Fail(*entry, kDownloadCannotCreateErr - 2, "cannot write " + entry->destination.string());
        return;
    }
    Finish(*entry);
}

// Driven by the timer and not by data, so a server that sends nothing is still judged.
void DownloadList::OnPaceCheck(uint64_t id)
{
    DownloadEntry* entry = Find(id);
    if (!entry || !entry->transfer || !entry->transfer->pace)
        return;
    DownloadTransfer& transfer = *entry->transfer;
    if (!transfer.pace->IsTooSlow(transfer.sinceRequest.elapsed(), transfer.bodyBytes))
        return;
    entry->errorDetail = DescribePaceRule(m_settings.rateWindowMs, m_settings.rateFloorBytes);
    // A pace failure shows as a timeout. The row gets the rule; the log also gets the byte count.
    Fail(*entry, kDownloadTimeoutErr,
         entry->errorDetail + " (" + std::to_string(transfer.pace->BytesInWindow()) + " bytes arrived)");
}

/* ---- Ends ---- */

void DownloadList::Fail(DownloadEntry& entry, OSStatus code, const std::string& why)
{
    // Later calls for the same entry are ignored, so the first code stands.
    if (entry.state == DownloadState::kFailed)
        return;
    LogFailure("download of %s failed (%d): %s", entry.item.url.c_str(), int(code), why.c_str());
    entry.state = DownloadState::kFailed;
    entry.errorCode = code;
    // The reply and connections go before the file is deleted; the reset then drops the QFile and
    // the pace state.
    StopTransfer(entry);
    DeleteUnfinishedFile(entry);
    entry.transfer.reset();
    // After the reply's own signal has returned.
    QMetaObject::invokeMethod(
        m_network.get(), [this] { StartWaiting(); }, Qt::QueuedConnection);
    Changed();
}

void DownloadList::StopTransfer(DownloadEntry& entry)
{
    if (!entry.transfer)
        return;
    entry.transfer->paceTimer.stop();
    // Connections are cut before the abort, so the finished signal it emits cannot re-enter
    // OnFinished.
    entry.transfer->context.reset();
    // Leaves the pointer null so the transfer's destructor skips the reply.
    if (QNetworkReply* reply = std::exchange(entry.transfer->reply, nullptr)) {
        reply->abort();
        reply->deleteLater();
    }
}

void DownloadList::DeleteUnfinishedFile(DownloadEntry& entry)
{
    // Closed before removal so the handle no longer refers to the file.
    if (entry.transfer)
        entry.transfer->file.close();
    if (entry.destination.empty())
        return;
    std::error_code error;
    fs::remove(entry.destination, error);
    if (error)
        LogFailure("cannot delete the unfinished %s: %s", entry.destination.c_str(), error.message().c_str());
    else
        LogInfo("deleted the unfinished %s", entry.destination.c_str());
    // Cleared so a second call deletes nothing. A failed entry removed later therefore touches no
    // file.
    entry.destination.clear();
}

void DownloadList::Finish(DownloadEntry& entry)
{
    // Kept because the entry itself is erased below.
    const uint64_t id = entry.id;
    StopTransfer(entry);
    // Closed before the action runs, so the action sees a complete file. A finished file is never
    // deleted by this list.
    entry.transfer->file.close();
    entry.transfer.reset();
    LogInfo("downloaded %s to %s", entry.item.url.c_str(), entry.destination.c_str());
    if (m_finishedAction)
        m_finishedAction(entry);
    // Searched by id; if the entry is not found, nothing is erased.
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto& e) { return e->id == id; });
    if (found != m_entries.end())
        m_entries.erase(found);
    QMetaObject::invokeMethod(
        m_network.get(), [this] { StartWaiting(); }, Qt::QueuedConnection);
    Changed();
}
