// A request's transfer on Qt's network access manager. The manager speaks
// HTTP/1.1 with kept-alive connections or HTTP/2, tries IPv6 and IPv4, goes
// through the proxy and unpacks gzip, deflate and brotli bodies; this side
// keeps the limits: the silence of each state and the request's deadline on
// TickCount, the body's size, and the log lines that say what went wrong.
#include "net/HttpTransport.h"

#include "net/HttpClient.h"
#include "net/NetworkAccess.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QSslError>

#include <algorithm>

// A body that keeps coming without a pause gives the event loop a turn
// after this many bytes, so that a window stays answering while a large
// answer streams in from a fast server.
constexpr uint64_t kBytesBetweenYields = uint64_t(1) << 20;

// Counts the CancelFeedRequests calls. A feed transfer keeps the value it started under, and
// CheckTimeouts stops it once the two differ; only inequality is tested, so the counter's
// wrap-around does not matter.
static uint32_t gFeedCancelGeneration = 0;

uint32_t FeedCancelGeneration()
{
    return gFeedCancelGeneration;
}

void CancelFeedRequests()
{
    // No transfer is touched here. Each running feed request sees the new count at its next wake,
    // aborts itself and ends with kHttpCancelledErr.
    ++gFeedCancelGeneration;
}

HttpTransfer::HttpTransfer(uint32_t tid, uint32_t timeLimit, std::optional<uint32_t> cancelGeneration)
    : m_tid(tid), m_timeLimit(timeLimit), m_cancelGeneration(cancelGeneration)
{
    m_startTicks = TickCount();
    // The connect state's silence is counted from construction, not from Start, so the time spent
    // building the request counts against gConnTimeout.
    m_ticks = m_startTicks;
}

HttpTransfer::~HttpTransfer()
{
    // Without a reply (Start never ran or failed) there is nothing to release.
    if (!m_reply)
        return;
    // Every lambda connected in Start captures this. Disconnecting first keeps them from running
    // on a destroyed transfer, including on the finished signal that abort itself emits.
    QObject::disconnect(m_reply, nullptr, nullptr, nullptr);
    if (m_reply->isRunning())
        m_reply->abort();
    m_reply->deleteLater();
}

// Every reply signal lands here. Stamping m_ticks restarts the current state's silence clock, and
// waking the waiter lets the coroutine suspended in AwaitHeader or ReceiveBody look at the reply
// again.
void HttpTransfer::Note()
{
    m_ticks = TickCount();
    m_waiter.Wake();
}

OSStatus HttpTransfer::Start(const QNetworkRequest& request, const std::optional<std::string>& form)
{
    std::optional<QByteArray> body;
    // Without a form, body stays empty and SendNetworkRequest receives nullopt.
    if (form)
        body = QByteArray(form->data(), qsizetype(form->size()));
    m_reply = SendNetworkRequest(request, body);
    if (!m_reply)
        return kParamErr;
    m_reply->setReadBufferSize(qint64(kTransferBufferSize));
    QNetworkReply* reply = m_reply;
    // From the sent request on, silence is measured against gRcvTimeout instead of gConnTimeout.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] {
        m_state = TransferState::kReceive;
        Note();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [this] { Note(); });
    // Also switches the state, so a header that comes in is timed as receiving even if requestSent
    // was not seen first.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
        m_state = TransferState::kReceive;
        Note();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { Note(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this](qint64, qint64) { Note(); });
    // Qt reports a total of -1 when no length is known, so only a positive total is kept. Failure
    // uses m_length only for the closed-early log line.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this](qint64, qint64 total) {
        if (total > 0)
            m_length = uint64_t(total);
        Note();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] { Note(); });
    // Only noted here: the handshake fails, since the errors are not ignored.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this](const QList<QSslError>& errors) {
        // Failure logs these strings. Whether any arrived also decides between kHttpCertificateErr
        // and kHttpSecureChannelErr on a failed handshake.
        for (const QSslError& error : errors)
            m_certificateErrors << error.errorString();
    });
    m_waiter.StartPolling();
    return kNoErr;
}

void HttpTransfer::Abort()
{
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

const char* HttpTransfer::StateName() const
{
    switch (m_state) {
    case TransferState::kConnect:
        return "kConnectState";
    case TransferState::kReceive:
        return "kReceiveState";
    }
    // Reached only for a value outside the two enumerators.
    return "idle";
}

// After every wake: a feed request stopped since it began ends with
// kHttpCancelledErr; a state silent for longer than its limit, or a request
// older than its time limit, is aborted with kHttpTimeoutErr.
OSStatus HttpTransfer::CheckTimeouts()
{
    // Cancellation is tested before the deadlines. A cancelled feed request therefore reports
    // kHttpCancelledErr even when its time limit has also passed.
    if (m_cancelGeneration && *m_cancelGeneration != gFeedCancelGeneration) {
        SysPrintf("Session[%06u]: # Stopped on %s", m_tid, StateName());
        m_stopReason = kHttpCancelledErr;
        Abort();
        return kHttpCancelledErr;
    }
    const uint32_t now = TickCount();
    // Unsigned subtraction keeps the elapsed count right across a TickCount wrap: a start of
    // 0xFFFFFFF0 and now of 0x10 give 0x20 ticks.
    if (now - m_startTicks > m_timeLimit) {
        const unsigned seconds = unsigned(m_timeLimit / kTicksPerSecond);
        // Chooses the log's unit. A 1800-second limit prints "30 minutes". A 60-second limit stays
        // "60 seconds" because it is under 120, and 150 seconds stays in seconds because it is not
        // a whole number of minutes.
        if (seconds >= 2 * 60 && seconds % 60 == 0)
            SysPrintf("Session[%06u]: # Timeout on %s: the request took more than %u minutes", m_tid, StateName(),
                      seconds / 60);
        else
            SysPrintf("Session[%06u]: # Timeout on %s: the request took more than %u seconds", m_tid, StateName(),
                      seconds);
        // The reason is set before Abort, so Failure returns the client's own reason instead of
        // the cancellation error the abort leaves on the reply.
        m_stopReason = kHttpTimeoutErr;
        Abort();
        return kHttpTimeoutErr;
    }
    // The limit follows the state at the time of the check, so a request that moved to kReceive is
    // judged by gRcvTimeout from its last event on.
    const uint32_t silence = m_state == TransferState::kConnect ? gConnTimeout : gRcvTimeout;
    if (now - m_ticks > silence) {
        SysPrintf("Session[%06u]: # Timeout on %s", m_tid, StateName());
        m_stopReason = kHttpTimeoutErr;
        Abort();
        return kHttpTimeoutErr;
    }
    return kNoErr;
}

int32_t HttpTransfer::Status() const
{
    if (!m_reply)
        return 0;
    // An absent attribute converts to 0, which is how Status keeps 0 until the header has been
    // read.
    return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

std::string HttpTransfer::HeaderText() const
{
    if (!m_reply)
        return {};
    // The status line is rebuilt from attributes. The manager hands over the status, reason and
    // fields separately, and the version written only says whether HTTP/2 was used.
    const bool http2 = m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    std::string text = http2 ? "HTTP/2 " : "HTTP/1.1 ";
    text += std::to_string(Status()) + " " +
        m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().toStdString() + "\r\n";
    for (const QNetworkReply::RawHeaderPair& field : m_reply->rawHeaderPairs())
        text += field.first.toStdString() + ": " + field.second.toStdString() + "\r\n";
    // The blank line ends the header as it would on the wire.
    return text + "\r\n";
}

// Errors the manager reports for an answer whose status is an error: the
// answer itself came, and its status says the rest.
static bool IsStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return true;
    default: // Qt's own enumeration: the rest are failures of the transfer
        return false;
    }
}

// Why a finished reply failed, logged; kNoErr when it did not.
OSStatus HttpTransfer::Failure()
{
    // A client abort outranks whatever error the abort left on the reply.
    if (m_stopReason != kNoErr)
        return m_stopReason;
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool headerCame = Status() != 0;
    // With a 404, Qt reports ContentNotFoundError. The status is read, it is at least 400 and
    // IsStatusError accepts the error, so the result is kNoErr and the caller judges 404 through
    // MapResponseStatus. A closed connection after a 404 still goes through the switch below.
    if (error == QNetworkReply::NoError || (headerCame && Status() >= 400 && IsStatusError(error)))
        return kNoErr;
    const std::string host = m_reply->url().host().toStdString();
    const std::string reason = m_reply->errorString().toStdString();
    // why points into reason, which lives until the function returns.
    const char* why = reason.c_str();
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        SysPrintf("Session[%06u]: # Cannot resolve %s [%d]", m_tid, host.c_str(), int(kHttpResolveErr));
        return kHttpResolveErr;
    case QNetworkReply::ConnectionRefusedError:
        SysPrintf("Session[%06u]: # Connection failed to connect [%d]: %s", m_tid, int(kConnectionRefusedErr), why);
        return kConnectionRefusedErr;
    case QNetworkReply::TimeoutError:
        SysPrintf("Session[%06u]: # Timeout on %s", m_tid, StateName());
        return kHttpTimeoutErr;
    case QNetworkReply::RemoteHostClosedError:
        // Three cases are told apart: a close before any status, a close mid-body with a stated
        // length, and a close mid-body with none. m_received counts unpacked bytes and m_length
        // the packed ones, so for a compressed body the two printed numbers need not match.
        if (!headerCame) {
            SysPrintf("Session[%06u]: # The connection closed before the response header ended", m_tid);
        } else if (m_length) {
            SysPrintf("Session[%06u]: # The connection closed after %llu of %llu bytes", m_tid,
                      static_cast<unsigned long long>(m_received), static_cast<unsigned long long>(*m_length));
        } else {
            SysPrintf("Session[%06u]: # The connection closed before the body ended", m_tid);
        }
        return kHttpClosedErr;
    case QNetworkReply::SslHandshakeFailedError:
        if (!m_certificateErrors.isEmpty()) {
            LogFailure("Varnoke Session[%06u]: the certificate of %s is not accepted: %s", m_tid, host.c_str(),
                       qPrintable(m_certificateErrors.join("; ")));
            return kHttpCertificateErr;
        }
        LogFailure("Varnoke Session[%06u]: no secure connection with %s: %s", m_tid, host.c_str(), why);
        return kHttpSecureChannelErr;
    case QNetworkReply::ProxyConnectionRefusedError:
        SysPrintf("Session[%06u]: # The proxy refused the connection: %s", m_tid, why);
        return kConnectionRefusedErr;
    case QNetworkReply::ProxyNotFoundError:
        SysPrintf("Session[%06u]: # Cannot resolve the proxy: %s", m_tid, why);
        return kHttpResolveErr;
    case QNetworkReply::ProxyConnectionClosedError:
        SysPrintf("Session[%06u]: # The proxy closed the connection: %s", m_tid, why);
        return kHttpClosedErr;
    case QNetworkReply::ProxyTimeoutError:
        SysPrintf("Session[%06u]: # The proxy did not answer in time", m_tid);
        return kHttpTimeoutErr;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        SysPrintf("Session[%06u]: # The proxy refused the sign-in", m_tid);
        return kHttpProxySignInErr;
    case QNetworkReply::AuthenticationRequiredError:
        SysPrintf("Session[%06u]: # The server refused the sign-in", m_tid);
        return kHttpSignInErr;
    case QNetworkReply::ProtocolFailure:
        // The same Qt error means an unreadable status line before a status exists and a broken
        // body after one.
        if (!headerCame) {
            SysPrintf("Session[%06u]: # No readable status line in the response: %s", m_tid, why);
            return kHttpStatusErr;
        }
        SysPrintf("Session[%06u]: # The body could not be read: %s", m_tid, why);
        return kHttpClosedErr;
    default: // Qt's own enumeration: every other failure is the transport's
        SysPrintf("Session[%06u]: # Connection failed [%d]: %s", m_tid, int(kTransportErr), why);
        return kTransportErr;
    }
}

NetTask HttpTransfer::AwaitHeader()
{
    for (;;) {
        // A readable status means the header is in, even if the reply has finished as well.
        if (Status() != 0)
            co_return kNoErr;
        // The reply finished without a status. Failure names the transport's reason; when it
        // records none, the answer had no status line that could be read.
        if (!m_reply || m_reply->isFinished()) {
            OSStatus status = Failure();
            if (status == kNoErr) {
                SysPrintf("Session[%06u]: # No readable status line in the response", m_tid);
                status = kHttpStatusErr;
            }
            co_return status;
        }
        // Resumes after Note or the waiter's own wake. CheckTimeouts then runs on every wake, so a
        // connection that stays silent still ends.
        co_await m_waiter.Wait();
        if (OSStatus status = CheckTimeouts())
            co_return status;
    }
}

NetTask HttpTransfer::ReceiveBody(BodyFile& file)
{
    // Set here as well, so body silence is always timed with gRcvTimeout even if no signal
    // switched the state.
    m_state = TransferState::kReceive;
    // The yields are counted from where the last one happened. If the read that passes 1 MiB ends
    // at 1,100,000 bytes, the next yield comes at 2,148,576.
    uint64_t nextYield = kBytesBetweenYields;
    for (;;) {
        // Drains everything already buffered before waiting, since data that is already buffered
        // may bring no new readyRead.
        while (m_reply->bytesAvailable() > 0) {
            QByteArray piece = m_reply->read(qint64(kTransferBufferSize));
            m_received += uint64_t(piece.size());
            // The size is checked after counting but before writing, so the piece that crosses
            // kMaxBodyBytes never reaches the file.
            if (m_received > kMaxBodyBytes) {
                SysPrintf("Session[%06u]: # The body is larger than %llu bytes", m_tid,
                          static_cast<unsigned long long>(kMaxBodyBytes));
                m_stopReason = kHttpTooLargeErr;
                Abort();
                co_return kHttpTooLargeErr;
            }
            if (OSStatus status = file.Append(piece.constData(), size_t(piece.size())); status != kNoErr) {
                // The file reports its own size limit as kHttpTooLargeErr, and that case gets its
                // own log line.
                if (status == kHttpTooLargeErr)
                    SysPrintf("Session[%06u]: # The body is larger than its limit", m_tid);
                else
                    SysPrintf("Session[%06u]: # Cannot write the body [%d]", m_tid, int(status));
                m_stopReason = status;
                Abort();
                co_return status;
            }
            if (m_received >= nextYield) {
                nextYield = m_received + kBytesBetweenYields;
                co_await TaskYield();
                // Without this check, a server that never pauses would keep the loop in the inner
                // while, and the deadline and cancellation would go untested.
                if (OSStatus status = CheckTimeouts())
                    co_return status;
            }
        }
        // The reply is finished and drained. Failure decides, giving kNoErr for a complete body or
        // an answer whose status is an error.
        if (m_reply->isFinished())
            co_return Failure();
        co_await m_waiter.Wait();
        if (OSStatus status = CheckTimeouts())
            co_return status;
    }
}
