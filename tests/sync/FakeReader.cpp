// Starting fake_reader.py and talking to its control calls through the
// program's own HTTP client (plain http to 127.0.0.1 is allowed).
#include "FakeReader.h"

#include "net/HttpClient.h"
#include "support/NetTestSupport.h"

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

constexpr int kStartMs = 10000;

FakeReader::FakeReader(FakeReaderOptions options) : m_options(options)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with the test program, also when a test ends it early.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QStringList arguments{VARNOKE_FAKE_READER_SCRIPT,
                          "--flavour",
                          options.flavour == ReaderFlavour::kFreshRSS ? "freshrss" : "miniflux",
                          "--feeds",
                          QString::number(options.feeds),
                          "--items",
                          QString::number(options.items),
                          "--user",
                          kFakeReaderUser,
                          "--password",
                          kFakeReaderPassword,
                          "--port",
                          QString::number(options.port)};
    m_process->start("python3", arguments);
    if (!m_process->waitForStarted(kStartMs)) {
        std::fprintf(stderr, "fake reader: python3 did not start\n");
        return;
    }
    while (!m_process->canReadLine() && m_process->waitForReadyRead(kStartMs)) { }
    QByteArray line = m_process->readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        std::fprintf(stderr, "fake reader: no port announced\n");
        return;
    }
    m_port = uint16_t(line.mid(5).toUInt());
}

FakeReader::~FakeReader()
{
    Kill();
}

void FakeReader::Kill()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(kStartMs);
}

std::string FakeReader::ServerURL() const
{
    std::string base = "http://127.0.0.1:" + std::to_string(m_port);
    return m_options.flavour == ReaderFlavour::kFreshRSS ? base + "/api/greader.php" : base;
}

SyncAccount FakeReader::Account() const
{
    SyncAccount account;
    account.server = ServerURL();
    account.user = kFakeReaderUser;
    account.name = "Fake";
    return account;
}

static std::optional<std::string> ControlCall(uint16_t port, std::string_view command, std::string_view query)
{
    HttpExchangeRequest request;
    request.url =
        "http://127.0.0.1:" + std::to_string(port) + "/_control/" + std::string(command) + "?" + std::string(query);
    HttpExchangeAnswer answer;
    OSStatus status = RunRequest([&] { return HttpExchange(request, answer); });
    if (status != kNoErr || answer.status != 200)
        return std::nullopt;
    return answer.body;
}

bool FakeReader::Control(std::string_view command, std::string_view query)
{
    return ControlCall(m_port, command, query) == "OK";
}

std::optional<JsonValue> FakeReader::State()
{
    std::optional<std::string> body = ControlCall(m_port, "state", {});
    if (!body)
        return std::nullopt;
    return ParseJson(*body);
}
