// The network tests' fixtures: running requests, scripted local servers and
// the throw-away certificate authority.
#include "NetTestSupport.h"

#include "net/HttpClient.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

// Streams go out in 64 KiB chunks and pause while more than 256 KiB waits in the socket; byte n of
// a stream is n % 251.
constexpr uint64_t kStreamChunkBytes = 64 * 1024;
constexpr qint64 kStreamBacklogBytes = 256 * 1024;
constexpr int kPatternModulus = 251;
// The wake timer fires every 5 ms so that a wait for more events returns in time to recheck the
// condition and the deadline.
constexpr int kSpinSliceMs = 5;

/* ---- The event loop ---- */

bool SpinUntil(const std::function<bool()>& done, int milliseconds)
{
    // A condition already met returns before any event is processed.
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    // Events are taken one wait at a time rather than by a nested event
    // loop: once anything has asked the application to quit, every new
    // loop's exec() returns at once, and the wait would end early.
    QTimer wake;
    // Without this timer, WaitForMoreEvents could block until an unrelated event arrived and
    // overrun the deadline.
    wake.start(kSpinSliceMs);
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The condition is checked once more, so a condition met right at the deadline still counts as
    // met.
    return done();
}

void SpinFor(int milliseconds)
{
    // The condition is never met, so the event loop runs for the full time.
    SpinUntil([] { return false; }, milliseconds);
}

RunningRequest::RunningRequest(std::function<NetTask()> request) : fState(std::make_shared<State>())
{
    // The task writes through shared pointers, so that a test that gives up
    // on it leaves nothing dangling but the request's own arguments.
    StartWorkerTask([](std::function<NetTask()> request, std::shared_ptr<State> state) -> WorkerTask {
        // The status is stored before done is set, so Wait reads it only after the request has
        // ended.
        state->status = co_await request();
        state->done = true;
    }(std::move(request), fState));
}

OSStatus RunningRequest::Wait()
{
    // A request past kRequestDeadlineMs aborts the whole test binary instead of returning a
    // status.
    if (!SpinUntil([this] { return fState->done; }, kRequestDeadlineMs)) {
        std::fprintf(stderr, "net tests: a request did not end within %d ms\n", kRequestDeadlineMs);
        std::abort();
    }
    return fState->status;
}

OSStatus RunRequest(std::function<NetTask()> request)
{
    return RunningRequest(std::move(request)).Wait();
}

/* ---- Scratch space ---- */

CapturedLog::CapturedLog()
{
    // Flushing first keeps output printed before the capture out of it.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

CapturedLog::~CapturedLog()
{
    // The capture is ended on destruction even when the test never read the text.
    Text();
}

std::string CapturedLog::Text()
{
    // fCapturing makes GetCapturedStdout run once; later calls return the stored text.
    if (fCapturing) {
        std::fflush(stdout);
        fText = testing::internal::GetCapturedStdout();
        fCapturing = false;
    }
    return fText;
}

/* ---- Exchanges ---- */

TestExchange::TestExchange(QTcpSocket* socket, std::function<void(TestExchange&)> responder)
    : fSocket(socket), fResponder(std::move(responder))
{
    // bytesWritten drives StreamMore, so a stream continues as the socket drains.
    QObject::connect(fSocket, &QTcpSocket::readyRead, this, [this] { ReadRequest(); });
    QObject::connect(fSocket, &QTcpSocket::bytesWritten, this, [this] { StreamMore(); });
    // Reads bytes that arrived before the connections were made.
    ReadRequest();
}

TestExchange::~TestExchange()
{
    // Disconnecting first stops the abort's signals from calling back into an exchange being
    // destroyed.
    QObject::disconnect(fSocket, nullptr, this, nullptr);
    fSocket->abort();
    fSocket->deleteLater();
}

void TestExchange::ReadRequest()
{
    // Once relaying, every byte goes raw to the relayed port and none is parsed as a request.
    if (fRelay) {
        QByteArray bytes = fSocket->readAll();
        fRelay->write(bytes);
        return;
    }
    // After the answer, further bytes are read and dropped.
    if (fAnswered) {
        fSocket->readAll();
        return;
    }
    fRequest += fSocket->readAll().toStdString();
    // The request is kept up to the blank line that ends the header, any body is dropped, and the
    // responder runs once.
    size_t end = fRequest.find("\r\n\r\n");
    if (end == std::string::npos)
        return;
    fRequest.resize(end + 4);
    fAnswered = true;
    fResponder(*this);
}

void TestExchange::Send(std::string_view bytes)
{
    fSocket->write(bytes.data(), qint64(bytes.size()));
}

void TestExchange::Close()
{
    fSocket->disconnectFromHost();
}

void TestExchange::Trickle(std::string bytes, int intervalMs, uint32_t advanceTicks, bool endless)
{
    fTrickleTimer = std::make_unique<QTimer>();
    // The counter lives in a shared_ptr because the lambda is copied into the connection and must
    // advance the same count on every tick.
    auto next = std::make_shared<size_t>(0);
    QObject::connect(fTrickleTimer.get(), &QTimer::timeout, this, [this, bytes, advanceTicks, endless, next] {
        // Each tick writes one byte and advances the test clock; when the bytes run out the
        // exchange closes, unless endless, which keeps sending 'x'.
        if (*next >= bytes.size() && !endless) {
            fTrickleTimer->stop();
            Close();
            return;
        }
        char byte = *next < bytes.size() ? bytes[*next] : 'x';
        ++*next;
        fSocket->write(&byte, 1);
        AdvanceTestClock(advanceTicks);
    });
    fTrickleTimer->start(intervalMs);
}

void TestExchange::Stream(uint64_t total)
{
    fStreamLeft = total;
    StreamMore();
}

void TestExchange::StreamMore()
{
    // One chunk per call; bytesWritten calls again, so 100000 bytes go as 65536, then 34464, and
    // then the connection closes.
    if (fStreamLeft == 0 || fSocket->bytesToWrite() > kStreamBacklogBytes)
        return;
    std::string chunk(size_t(std::min(fStreamLeft, kStreamChunkBytes)), '\0');
    // fStreamSent counts across chunks, so the pattern runs on unbroken: byte 251 is 0 again.
    for (char& byte : chunk)
        byte = char(fStreamSent++ % kPatternModulus);
    fStreamLeft -= chunk.size();
    fSocket->write(chunk.data(), qint64(chunk.size()));
    if (fStreamLeft == 0)
        Close();
}

// On connecting, the tunnel's 200 reply goes to the client; the relay's bytes are copied back, and
// its disconnection closes the client.
void TestExchange::RelayTo(uint16_t port)
{
    fRelay = std::make_unique<QTcpSocket>();
    QObject::connect(fRelay.get(), &QTcpSocket::readyRead, this, [this] { fSocket->write(fRelay->readAll()); });
    QObject::connect(fRelay.get(), &QTcpSocket::disconnected, this, [this] { Close(); });
    QObject::connect(fRelay.get(), &QTcpSocket::connected, this,
                     [this] { Send("HTTP/1.0 200 Connection established\r\n\r\n"); });
    fRelay->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

/* ---- Servers ---- */

TestServer::TestServer(Responder responder, const QSslConfiguration* tls) : fResponder(std::move(responder))
{
    // A TLS configuration makes this an SSL server, and fSecure makes its URLs start with https.
    if (tls != nullptr) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        fServer = std::move(server);
        fSecure = true;
    } else {
        fServer = std::make_unique<QTcpServer>();
    }
    // Every pending socket is taken, and each exchange gets a copy of the same responder.
    QObject::connect(fServer.get(), &QTcpServer::pendingConnectionAvailable, fServer.get(), [this] {
        while (QTcpSocket* socket = fServer->nextPendingConnection())
            fExchanges.push_back(std::make_unique<TestExchange>(socket, fResponder));
    });
    // Port 0 lets the system choose a free port on the loopback address.
    if (!fServer->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("the test server cannot listen");
}

TestServer::~TestServer()
{
    // Exchanges go first, which aborts their sockets before the server closes.
    fExchanges.clear();
    fServer->close();
}

uint16_t TestServer::Port() const
{
    return fServer->serverPort();
}

std::string TestServer::URL(std::string_view path) const
{
    return URLNamed("127.0.0.1", path);
}

// A test can name another host, such as localhost, the only name in the test certificate.
std::string TestServer::URLNamed(std::string_view host, std::string_view path) const
{
    return std::string(fSecure ? "https://" : "http://") + std::string(host) + ":" + std::to_string(Port()) +
        std::string(path);
}

std::vector<std::string> TestServer::Requests() const
{
    std::vector<std::string> requests;
    // Exchanges with an empty request are left out.
    for (const auto& exchange : fExchanges)
        if (!exchange->Request().empty())
            requests.push_back(exchange->Request());
    return requests;
}

// Returns a loopback port the system handed out and that was closed again, so nothing listens on
// it.
uint16_t UnusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    uint16_t port = server.serverPort();
    server.close();
    return port;
}

std::string UserAgentLine()
{
    return "User-Agent: " + std::string(HttpUserAgent()) + "\r\n";
}

std::string OkResponse(std::string_view body, std::string_view fields)
{
    // Every real server sends some field; an answer with none is one whose
    // header the client could not read.
    std::string allFields = fields.empty() ? std::string("Server: test\r\n") : std::string(fields);
    // A body whose length is stated ends without waiting for the close.
    if (!body.empty() && fields.find("Content-Length") == std::string_view::npos)
        allFields += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // For example, OkResponse("hi", "") gives "HTTP/1.0 200 OK\r\nServer: test\r\nContent-Length:
    // 2\r\n\r\nhi".
    return "HTTP/1.0 200 OK\r\n" + allFields + "\r\n" + std::string(body);
}

/* ---- Certificates ---- */

static bool RunOpenSSL(const fs::path& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("openssl", arguments);
    // A crash, a nonzero exit or a run over 30 seconds counts as failure, and openssl's merged
    // output is printed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "openssl %s failed: %s\n", qPrintable(arguments.join(' ')), process.readAll().constData());
        return false;
    }
    return true;
}

static std::optional<TestCertificates> MakeTestCertificates(const fs::path& folder)
{
    // Each key is a new unencrypted P-256 EC key.
    const QStringList curve = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // A self-signed authority valid for two days, marked as a CA that may sign certificates.
    if (!RunOpenSSL(folder,
                    QStringList{"req", "-x509"} + curve +
                        QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                    "/CN=Varnoke Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"}))
        return std::nullopt;
    if (!RunOpenSSL(folder,
                    QStringList{"req"} + curve +
                        QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}))
        return std::nullopt;
    // The server certificate names only localhost and is for server authentication.
    WriteBytes(folder / "server.ext",
               "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
               "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    if (!RunOpenSSL(folder,
                    {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                     "-out", "server.pem", "-days", "2", "-extfile", "server.ext"}))
        return std::nullopt;
    QList<QSslCertificate> chain = QSslCertificate::fromPath(QString::fromStdString((folder / "server.pem").string()));
    std::optional<std::string> keyText = ReadBytes(folder / "server.key");
    if (chain.isEmpty() || !keyText)
        return std::nullopt;
    TestCertificates certificates;
    certificates.authority = folder / "ca.pem";
    certificates.localhost = QSslConfiguration::defaultConfiguration();
    certificates.localhost.setLocalCertificateChain(chain);
    certificates.localhost.setPrivateKey(QSslKey(QByteArray::fromStdString(*keyText), QSsl::Ec));
    // VerifyNone keeps the server from asking clients for certificates.
    certificates.localhost.setPeerVerifyMode(QSslSocket::VerifyNone);
    return certificates;
}

const TestCertificates* GetTestCertificates()
{
    static ScratchFolder folder;
    // The certificates are made once per process on first call; nullptr means openssl failed.
    static std::optional<TestCertificates> certificates = MakeTestCertificates(folder.Path());
    return certificates ? &*certificates : nullptr;
}
