// One URL transfer on Qt's network access manager. The reply's signals only
// write into the transfer's state and wake the waiting task; the task reads
// the outcome when it runs again. A file body is written through the HTTP
// client's BodyFile, so a broken transfer never replaces a cache file; a
// memory body stops at its limit.
#include "refresh/RefreshURLService.h"

#include "net/BodyFile.h"
#include "net/HttpClient.h"
#include "net/HttpResponse.h"
#include "net/HttpTransport.h"
#include "net/HttpURL.h"
#include "net/NetworkAccess.h"
#include "platform/QtText.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <string>

// Only 200 counts as success; of the other codes only 503 gets its own status, and StatusOf maps
// every other code to kHttpStatusErr.
constexpr int kHttpStatusOK = 200;
constexpr int kHttpStatusUnavailable = 503;

// Kept behind a unique_ptr so its address stays fixed for the reply's signal lambdas, which
// capture a raw pointer to it; finished starts true, so an Abort on a fresh object does nothing.
struct URLDownload::State {
    QPointer<QNetworkReply> reply;
    std::optional<BodyFile> body;
    // Whether memory is set picks the path in ReadBody: with memory the bytes are kept up to
    // memoryLimit, else they are appended to body.
    std::optional<std::string> memory; // the body of an in-memory transfer
    size_t memoryLimit = 0;
    bool cut = false;
    std::string finalURL;
    std::string contentType;
    uint64_t received = 0;
    bool finished = true;
    OSStatus result = kNoErr;
    NetWaiter waiter;

    // Leaves finished, reply and waiter alone; both callers Abort first, so reply is already null
    // and finished is true.
    void Reset()
    {
        body.reset();
        memory.reset();
        memoryLimit = 0;
        cut = false;
        finalURL.clear();
        contentType.clear();
        received = 0;
        result = kNoErr;
    }

    // The address that answered and what it said it sent.
    void NoteReply()
    {
        finalURL = reply->url().toString(QUrl::FullyEncoded).toStdString();
        contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    }

    // Runs at most once per transfer because of the finished flag. The reply's connections are
    // removed before abort, so a finished signal raised by the abort cannot reach Complete;
    // deleteLater is used because this may run inside one of the reply's own signal handlers.
    // Dropping body here skips Commit, so a failed or aborted file transfer leaves the target as
    // it was.
    void Finish(OSStatus outcome)
    {
        if (finished)
            return;
        finished = true;
        result = outcome;
        body.reset();
        if (reply) {
            QNetworkReply* old = reply;
            reply = nullptr;
            QObject::disconnect(old, nullptr, nullptr, nullptr);
            old->abort();
            old->deleteLater();
        }
        waiter.Wake();
    }

    void ReadBody()
    {
        if (finished || !reply)
            return;
        // received counts every byte that arrived, including those an in-memory transfer drops
        // past its limit.
        QByteArray bytes = reply->readAll();
        received += uint64_t(bytes.size());
        if (memory) {
            KeepInMemory(bytes);
            return;
        }
        // kMaxBodyBytes bounds only file bodies; the memory path has already returned with its own
        // limit.
        if (received > kMaxBodyBytes) {
            Finish(kHttpTooLargeErr);
            return;
        }
        if (OSStatus status = body->Append(bytes.constData(), size_t(bytes.size())); status != kNoErr)
            Finish(status);
    }

    // Keeps what fits under the limit; once it is reached the rest of the
    // body is not waited for, and a page that answered 200 counts as read.
    void KeepInMemory(const QByteArray& bytes)
    {
        // This cannot underflow, because the transfer finishes as soon as the size reaches the
        // limit, so size is below the limit on entry. With a limit of 10, 6 bytes held and an
        // 8-byte chunk: room is 4, 4 bytes are appended, the size reaches 10, and the transfer is
        // cut.
        const size_t room = memoryLimit - memory->size();
        memory->append(bytes.constData(), std::min(room, size_t(bytes.size())));
        if (memory->size() < memoryLimit)
            return;
        cut = true;
        NoteReply();
        const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Finish(httpStatus == kHttpStatusOK ? kNoErr : StatusOf(httpStatus));
    }

    static OSStatus StatusOf(int httpStatus)
    {
        return httpStatus == kHttpStatusUnavailable ? kHttpUnavailableErr : kHttpStatusErr;
    }

    static OSStatus MapError(QNetworkReply::NetworkError error, int httpStatus)
    {
        switch (error) {
        case QNetworkReply::NoError:
            return kNoErr;
        case QNetworkReply::HostNotFoundError:
            return kHttpResolveErr;
        case QNetworkReply::TimeoutError:
            return kHttpTimeoutErr;
        case QNetworkReply::ConnectionRefusedError:
            return kConnectionRefusedErr;
        case QNetworkReply::SslHandshakeFailedError:
            return kHttpCertificateErr;
        case QNetworkReply::OperationCanceledError:
            return kURLDownloadAbortedErr;
        case QNetworkReply::TooManyRedirectsError:
            return kHttpMovedErr;
        default:
            break;
        }
        // A 404 arrives as an error outside this list and maps through StatusOf to kHttpStatusErr;
        // a status of 0 means no HTTP answer came, so it maps to kTransportErr.
        return httpStatus != 0 ? StatusOf(httpStatus) : kTransportErr;
    }

    void Complete()
    {
        if (finished || !reply)
            return;
        // Takes the last buffered bytes first; that may already finish the transfer at the memory
        // limit or on a file error.
        ReadBody();
        if (finished)
            return;
        NoteReply();
        int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        OSStatus status = MapError(reply->error(), httpStatus);
        // A reply with no network error but a status other than 200, such as 204, still fails.
        if (status == kNoErr && httpStatus != kHttpStatusOK)
            status = kHttpStatusErr;
        // The file replaces its target only after both checks pass.
        if (status == kNoErr && body)
            status = body->Commit();
        Finish(status);
    }
};

URLDownload::URLDownload() : m_state(std::make_unique<State>())
{
    // Polling starts once and serves every transfer this object runs.
    m_state->waiter.StartPolling();
}

URLDownload::~URLDownload()
{
    Abort();
}

OSStatus URLDownload::Start(std::string_view url, const std::filesystem::path& file)
{
    // Aborting first disconnects any running reply before Reset clears the state its lambdas use.
    Abort();
    if (!IsHttpURL(url) || !HasNetEventLoop())
        return kParamErr;
    State& state = *m_state;
    state.Reset();
    state.body.emplace(file);
    if (OSStatus status = state.body->Open(); status != kNoErr) {
        // No request is sent, and this status is returned directly rather than through Result.
        state.body.reset();
        return status;
    }
    Send(url);
    return kNoErr;
}

OSStatus URLDownload::StartInMemory(std::string_view url, size_t byteLimit)
{
    Abort();
    if (!IsHttpURL(url) || !HasNetEventLoop() || byteLimit == 0)
        return kParamErr;
    State& state = *m_state;
    state.Reset();
    state.memory.emplace();
    state.memoryLimit = byteLimit;
    Send(url);
    return kNoErr;
}

void URLDownload::Send(std::string_view url)
{
    State& state = *m_state;
    QNetworkRequest request(QUrl(ToQString(url)));
    std::string_view agent = HttpUserAgent();
    request.setHeader(QNetworkRequest::UserAgentHeader, ToQString(agent));
    // Cleared before sending so that Finish in the null-reply branch records its status and wakes
    // the waiter.
    state.finished = false;
    state.reply = SendNetworkRequest(request, std::nullopt);
    if (!state.reply) {
        state.Finish(kParamErr); // no event loop to run the transfer
        return;
    }
    // The raw pointer stays valid because Finish, which the destructor reaches through Abort,
    // disconnects these lambdas before State is freed.
    State* watched = m_state.get();
    QObject::connect(state.reply, &QNetworkReply::readyRead, [watched] { watched->ReadBody(); });
    QObject::connect(state.reply, &QNetworkReply::finished, [watched] { watched->Complete(); });
}

bool URLDownload::IsFinished() const
{
    return m_state->finished;
}

OSStatus URLDownload::Result() const
{
    return m_state->result;
}

void URLDownload::Abort()
{
    m_state->Finish(kURLDownloadAbortedErr);
}

void URLDownload::StopKeepingBody()
{
    State& state = *m_state;
    // A transfer that is idle or writes a file has nothing to keep, so it is aborted.
    if (state.finished || !state.reply || !state.memory)
        return Abort();
    // Takes the bytes still buffered; they may reach the limit and finish the transfer there.
    state.ReadBody();
    if (state.finished)
        return;
    const int httpStatus = state.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (httpStatus != kHttpStatusOK || state.memory->empty())
        return Abort();
    state.cut = true;
    state.NoteReply();
    state.Finish(kNoErr);
}

const std::string& URLDownload::Body() const
{
    // A static empty string keeps the returned reference valid when no in-memory body exists.
    static const std::string kNoBody;
    return m_state->memory ? *m_state->memory : kNoBody;
}

bool URLDownload::IsCut() const
{
    return m_state->cut;
}

const std::string& URLDownload::FinalURL() const
{
    return m_state->finalURL;
}

const std::string& URLDownload::ContentType() const
{
    return m_state->contentType;
}

NetWaiter::Awaiter URLDownload::Wait()
{
    return m_state->waiter.Wait();
}
