// One request on the shared network access manager, driven step by step from
// a coroutine: send, wait for the response header, copy the body. Every step
// waits on the transfer's NetWaiter and gives up after its state's silence
// limit or the request's own deadline, both measured with TickCount, so a
// test clock drives them. Used only by the HTTP client.
#pragma once

#include "net/BodyFile.h"
#include "net/HttpResponse.h"
#include "net/NetAwait.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

// The states whose silence is timed.
enum class TransferState {
    kConnect, // looking the name up, connecting, setting up TLS, sending
    kReceive, // waiting for the header, and then the body
};

// Silence limits of the states, in ticks; fixed for the program's life.
constexpr uint32_t gConnTimeout = 20 * 60;
constexpr uint32_t gRcvTimeout = 20 * 60;

// Every feed request ends by this deadline, however steadily its server
// trickles bytes (60 s): a worker slot is never held longer.
constexpr uint32_t kFeedTimeLimit = 60 * 60;
// Any other request (an image, an enclosure's check, a web API) may take
// this long (30 minutes: a large answer on a very slow line).
constexpr uint32_t kTransferTimeLimit = 30 * 60 * 60;

// The largest body written; a body that never ends stops here (64 MB).
constexpr uint64_t kMaxBodyBytes = uint64_t(64) << 20;

// The most of a body held in memory between the network and the file: the
// manager's read buffer is held to it, so a server sending faster than the
// disk writes is slowed down instead of filling memory.
constexpr size_t kTransferBufferSize = 65536;

// The number of CancelFeedRequests calls so far: a feed request started
// under another count is stopped at its next wake.
uint32_t FeedCancelGeneration();

class HttpTransfer {
public:
    // `tid` numbers the request in log lines; a request with a
    // `cancelGeneration` is a feed request, stopped by CancelFeedRequests.
    HttpTransfer(uint32_t tid, uint32_t timeLimit, std::optional<uint32_t> cancelGeneration);
    // Aborts a request still running; the reply goes on a later turn of the
    // event loop, since the transfer may end inside one of its signals.
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Sends a GET, or a POST of `form`. kParamErr without a manager (no
    // event loop).
    OSStatus Start(const QNetworkRequest& request, const std::optional<std::string>& form);
    QNetworkReply* Reply() const { return m_reply; }

    // Waits until the response header has come: kNoErr, or why none came
    // (the codes of net/HttpResponse.h, logged).
    NetTask AwaitHeader();
    // The server's status, 0 until the header has come.
    int32_t Status() const;
    // The header as text, "HTTP/<version> <status> <reason>" and a line per
    // field, for the parsers of net/HttpResponse.h and the log.
    std::string HeaderText() const;

    // Copies the body into `file` until it ends, within kMaxBodyBytes and
    // the file's own limit: kNoErr, or why it stopped (logged).
    NetTask ReceiveBody(BodyFile& file);

    // Stops the request; nothing more is read.
    void Abort();

private:
    void Note();
    OSStatus CheckTimeouts();
    OSStatus Failure();
    const char* StateName() const;

    uint32_t m_tid;
    uint32_t m_timeLimit;
    std::optional<uint32_t> m_cancelGeneration;
    uint32_t m_startTicks;
    uint32_t m_ticks; // the last event of the request
    TransferState m_state = TransferState::kConnect;
    uint64_t m_received = 0;          // body bytes written, unpacked
    std::optional<uint64_t> m_length; // the stated length of the packed body
    OSStatus m_stopReason = kNoErr;   // why the client aborted it
    QStringList m_certificateErrors;
    NetWaiter m_waiter;
    QPointer<QNetworkReply> m_reply; // declared last: disconnected before the waiter goes
};
