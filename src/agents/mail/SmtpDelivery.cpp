// The SMTP dialogue on a blocking QSslSocket. Each step sends one command
// and reads one reply; a reply is read line by line until a line whose
// fourth character is not "-", so a bare "250" ends it too.
#include "agents/mail/SmtpDelivery.h"

#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <vector>

namespace {

// A reply line longer than this is not SMTP.
constexpr qint64 kReplyLineLimit = 511;

// A reply whose first three characters are not all digits gets this code; 0 is no SMTP code, and
// Run and Wrong turn it into kSmtpGarbledErr.
constexpr int kNotReadErr = 0;

// status says whether a whole reply was read; code means something only when status is 0.
struct Reply {
    int32_t status = 0; // 0, or a negative code when the reply did not come
    int code = 0;
    // In an EHLO reply lines[0] is the greeting text and the later lines are extensions, which is
    // why Offers and OffersAuth start at index 1.
    std::vector<std::string> lines; // the text after each code
};

// An address literal is judged by its value; a name counts only when it is exactly "localhost",
// and nothing is resolved.
bool IsLoopbackHost(const std::string& host)
{
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(host)))
        return address.isLoopback();
    return host == "localhost";
}

// One dialogue on one connected socket.
class SmtpSession {
public:
    SmtpSession(QSslSocket& socket, const SmtpLimits& limits, QDeadlineTimer deadline)
        : m_socket(socket), m_limits(limits), m_deadline(deadline)
    {
    }

    // The write may only be buffered; the loop waits until the plain buffer and, under TLS, the
    // encrypted buffer are empty, each wait bounded by Wait.
    int32_t Send(std::string_view bytes)
    {
        if (m_socket.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return kSmtpWriteErr;
        while (m_socket.bytesToWrite() > 0 || (m_socket.isEncrypted() && m_socket.encryptedBytesToWrite() > 0)) {
            if (m_deadline.hasExpired())
                return kSmtpDeadlineErr;
            // A failed wait on a socket that is still connected is a timeout; otherwise the write
            // failed.
            if (!m_socket.waitForBytesWritten(Wait(m_limits.writeMilliseconds)))
                return m_socket.state() == QAbstractSocket::ConnectedState ? kSmtpWriteTimeoutErr : kSmtpWriteErr;
        }
        return 0;
    }

    Reply Receive()
    {
        Reply reply;
        for (;;) {
            std::string line;
            // A nonzero status from ReadLine ends the reply at once, keeping the lines read so
            // far.
            reply.status = ReadLine(line);
            if (reply.status != 0)
                return reply;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            reply.code = ReadCode(line);
            // The text after the code and separator; a line of four characters or fewer stores an
            // empty text, so lines keeps one entry per reply line.
            reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
            // A reply continues only while each line has a valid code followed by "-": "250-SIZE"
            // continues, while "250 OK", a bare "250" and a line without a code end it.
            if (reply.code < 100 || reply.code > 599 || line.size() < 4 || line[3] != '-')
                return reply;
        }
    }

    // Sends `command` and reads the reply; status and code as Receive.
    Reply Exchange(std::string_view command)
    {
        Reply reply;
        reply.status = Send(command);
        if (reply.status != 0)
            return reply;
        return Receive();
    }

    bool StartTLS(const std::string& peerName)
    {
        // The socket was connected by address, so the certificate has to be checked against the
        // configured host name set here.
        m_socket.setPeerVerifyName(QString::fromStdString(peerName));
        m_socket.startClientEncryption();
        return m_socket.waitForEncrypted(Wait(m_limits.connectMilliseconds));
    }

private:
    // The lesser of the step's limit and the time left, never negative; with 200 ms left and a
    // 30000 ms limit it waits 200 ms.
    int Wait(int milliseconds) const { return int(std::clamp<qint64>(m_deadline.remainingTime(), 0, milliseconds)); }

    int32_t ReadLine(std::string& line)
    {
        while (!m_socket.canReadLine()) {
            // More than a line's worth buffered with no LF means the line is overlong, so reading
            // stops without waiting for more.
            if (m_socket.bytesAvailable() > kReplyLineLimit) {
                LogFailure("Overflowed line buffer.");
                return kSmtpLineOverflowErr;
            }
            if (m_deadline.hasExpired())
                return kSmtpDeadlineErr;
            if (m_socket.waitForReadyRead(Wait(m_limits.readMilliseconds)))
                continue;
            // A failed wait counts as a closed connection when the socket left the connected state
            // or saw the remote close; otherwise it is a timeout, reported as the deadline's once
            // that has passed.
            if (m_socket.state() != QAbstractSocket::ConnectedState ||
                m_socket.error() == QAbstractSocket::RemoteHostClosedError) {
                LogFailure("The SMTP server closed the connection in the middle of a reply.");
                return kSmtpClosedErr;
            }
            LogFailure("Timeout for read.");
            return m_deadline.hasExpired() ? kSmtpDeadlineErr : kSmtpReadTimeoutErr;
        }
        // A read that stops before an LF is overlong; the LF is removed here and a CR by Receive.
        const QByteArray bytes = m_socket.readLine(kReplyLineLimit + 2);
        if (!bytes.endsWith('\n')) {
            LogFailure("Overflowed line buffer.");
            return kSmtpLineOverflowErr;
        }
        line.assign(bytes.constData(), size_t(bytes.size() - 1));
        return 0;
    }

    static int ReadCode(const std::string& line)
    {
        int code = 0;
        // Exactly the first three characters are read; "25" or "2x0" give kNotReadErr.
        for (size_t i = 0; i < 3; ++i) {
            if (i >= line.size() || line[i] < '0' || line[i] > '9')
                return kNotReadErr;
            code = code * 10 + (line[i] - '0');
        }
        return code;
    }

    QSslSocket& m_socket;
    const SmtpLimits& m_limits;
    QDeadlineTimer m_deadline;
};

QSslConfiguration MakeTLSConfiguration()
{
    // Peers must present a certificate that verifies; the defaults' authorities are kept and those
    // from the PEM file named by kExtraCAFileVariable added, and a file that yields none is logged
    // and the defaults alone used.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString extra = qEnvironmentVariable(kExtraCAFileVariable);
    if (!extra.isEmpty()) {
        QList<QSslCertificate> authorities = configuration.caCertificates();
        const QList<QSslCertificate> added = QSslCertificate::fromPath(extra, QSsl::Pem);
        if (added.isEmpty())
            LogFailure("No certificate authority in %s", qPrintable(extra));
        authorities += added;
        configuration.setCaCertificates(authorities);
    }
    return configuration;
}

// The EHLO argument: our host name when it resolves, else our address as a
// literal.
std::string GetGreetingName(const QSslSocket& socket)
{
    // The name is used only if it resolves; otherwise the local address goes out as an address
    // literal, tagged "IPv6:" for IPv6 as SMTP writes such literals.
    const QString name = QHostInfo::localHostName();
    if (!name.isEmpty() && QHostInfo::fromName(name).error() == QHostInfo::NoError)
        return name.toStdString();
    const QHostAddress local = socket.localAddress();
    if (local.protocol() == QAbstractSocket::IPv6Protocol)
        return "[IPv6:" + local.toString().toStdString() + "]";
    return "[" + local.toString().toStdString() + "]";
}

bool Offers(const Reply& ehlo, std::string_view keyword)
{
    for (size_t i = 1; i < ehlo.lines.size(); ++i) {
        std::string line = ehlo.lines[i];
        // Lines are compared uppercase, so `keyword` must be uppercase; a server's "starttls"
        // matches, as does "STARTTLS x", but "STARTTLSX" does not.
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (line == keyword || line.starts_with(std::string(keyword) + " "))
            return true;
    }
    return false;
}

bool OffersAuth(const Reply& ehlo, std::string_view method)
{
    for (size_t i = 1; i < ehlo.lines.size(); ++i) {
        std::string line = ehlo.lines[i];
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (!line.starts_with("AUTH ") && !line.starts_with("AUTH="))
            continue;
        // The added space lets the last method match like the others: "AUTH LOGIN PLAIN " holds "
        // PLAIN "; the "=" search covers lines such as "AUTH=LOGIN".
        line += ' ';
        if (line.find(" " + std::string(method) + " ") != std::string::npos ||
            line.find("=" + std::string(method) + " ") != std::string::npos)
            return true;
    }
    return false;
}

std::string Base64Line(std::string_view text)
{
    // One unwrapped Base64 line ended by CR LF, the form AUTH commands and answers take.
    return QByteArray(text.data(), qsizetype(text.size())).toBase64().toStdString() + "\r\n";
}

// The dialogue after connecting. Answers the result code.
class SmtpDialogue {
public:
    SmtpDialogue(QSslSocket& socket, const SmtpServer& server, const SmtpCredentials& credentials,
                 const SmtpLimits& limits, QDeadlineTimer deadline)
        : m_socket(socket), m_session(socket, limits, deadline), m_server(server), m_credentials(credentials)
    {
    }

    int32_t Run(std::string_view from, std::string_view to, std::string_view message)
    {
        // The server speaks first; a failed or non-220 greeting ends the dialogue without QUIT.
        Reply greeting = m_session.Receive();
        if (greeting.status != 0)
            return Failed("greeting", greeting.status);
        if (greeting.code != 220) {
            LogFailure("Bad initial response : %d.", greeting.code);
            return greeting.code == kNotReadErr ? kSmtpGarbledErr : greeting.code;
        }
        // The steps run in this order, each only when every step before it returned 0; the first
        // nonzero result is the answer.
        int32_t result = Hello();
        if (result == 0)
            result = Secure();
        if (result == 0)
            result = Authenticate();
        if (result == 0)
            result = Step("MAIL FROM:<" + std::string(from) + ">\r\n", "MAIL", {250});
        if (result == 0)
            result = Step("RCPT TO:<" + std::string(to) + ">\r\n", "RCPT", {250, 251});
        if (result == 0)
            result = Step("DATA\r\n", "DATA", {354});
        // `message` already ends with the "." line, so this single Step sends the whole mail and
        // reads the server's verdict on it.
        if (result == 0)
            result = Step(message, "final DATA", {250, 251});
        if (result != 0)
            return result;
        // Once the data has been accepted, QUIT's outcome cannot change the result.
        Reply quit = m_session.Exchange("QUIT\r\n");
        if (quit.status != 0)
            LogInfo("The mail was accepted; the server did not answer QUIT (%d), so it counts as sent.", quit.status);
        return 0;
    }

private:
    int32_t Hello()
    {
        const std::string name = GetGreetingName(m_socket);
        m_ehlo = m_session.Exchange("EHLO " + name + "\r\n");
        if (m_ehlo.status != 0)
            return Failed("EHLO", m_ehlo.status);
        // A server that rejects EHLO gets HELO instead; m_ehlo is emptied so Secure and
        // Authenticate see no extensions.
        if (m_ehlo.code == 250)
            return 0;
        m_ehlo = Reply{}; // no extensions
        return Step("HELO " + name + "\r\n", "HELO", {250});
    }

    int32_t Secure()
    {
        // With implicit TLS the socket is encrypted from the start, so STARTTLS is skipped.
        if (m_socket.isEncrypted())
            return 0;
        if (!Offers(m_ehlo, "STARTTLS")) {
            // Without STARTTLS the dialogue goes on unencrypted only when no user is to sign in or
            // the server is on this host; otherwise it quits before AUTH.
            if (!m_credentials.user.empty() && !IsLoopbackHost(m_server.host)) {
                LogFailure("The SMTP server offers no STARTTLS; the password is not sent unencrypted.");
                return Quit(kSmtpNoSTARTTLSErr);
            }
            return 0;
        }
        int32_t result = Step("STARTTLS\r\n", "STARTTLS", {220});
        if (result != 0)
            return result;
        if (!m_session.StartTLS(m_server.host)) {
            LogFailure("TLS with the SMTP server failed: %s", qPrintable(m_socket.errorString()));
            return kSmtpTLSErr;
        }
        // The extensions offered before TLS are replaced by those the server lists over the
        // encrypted channel, so AUTH is chosen from the new list.
        m_ehlo = m_session.Exchange("EHLO " + GetGreetingName(m_socket) + "\r\n");
        if (m_ehlo.status != 0)
            return Failed("EHLO", m_ehlo.status);
        return m_ehlo.code == 250 ? 0 : Wrong("EHLO", m_ehlo.code);
    }

    int32_t Authenticate()
    {
        if (m_credentials.user.empty())
            return 0;
        // PLAIN is tried first, as one command carrying the Base64 of NUL, user, NUL, password.
        if (OffersAuth(m_ehlo, "PLAIN")) {
            const std::string token = std::string(1, '\0') + m_credentials.user + '\0' + m_credentials.password;
            return Step("AUTH PLAIN " + Base64Line(token), "AUTH", {235});
        }
        if (OffersAuth(m_ehlo, "LOGIN")) {
            // LOGIN takes three exchanges: the command and the user each expect 334, the password
            // 235.
            int32_t result = Step("AUTH LOGIN\r\n", "AUTH", {334});
            if (result == 0)
                result = Step(Base64Line(m_credentials.user), "AUTH", {334});
            if (result == 0)
                result = Step(Base64Line(m_credentials.password), "AUTH", {235});
            return result;
        }
        LogFailure("The SMTP server offers neither AUTH PLAIN nor AUTH LOGIN.");
        return Quit(kSmtpNoAuthMethodErr);
    }

    // Sends `command` and expects one of `codes`. The command itself is never
    // logged: it may hold credentials.
    int32_t Step(std::string_view command, const char* name, std::initializer_list<int> codes)
    {
        Reply reply = m_session.Exchange(command);
        if (reply.status != 0)
            return Failed(name, reply.status);
        // Any code not in the list, kNotReadErr included, fails the step.
        if (std::find(codes.begin(), codes.end(), reply.code) == codes.end())
            return Wrong(name, reply.code);
        return 0;
    }

    // No reply came, so no QUIT is attempted; the negative status is the result.
    int32_t Failed(const char* step, int32_t status)
    {
        LogFailure("No SMTP reply to %s (%d).", step, status);
        return status;
    }

    // The server did answer, so QUIT is sent, and the server's code, or kSmtpGarbledErr for a
    // code-less reply, becomes the result.
    int32_t Wrong(const char* step, int code)
    {
        LogFailure("Bad response for %s : %d.", step, code);
        return Quit(code == kNotReadErr ? kSmtpGarbledErr : code);
    }

    int32_t Quit(int32_t result)
    {
        // QUIT's reply is read only to finish the exchange; its content and any failure are
        // ignored.
        if (m_session.Send("QUIT\r\n") == 0)
            m_session.Receive();
        return result;
    }

    QSslSocket& m_socket;
    SmtpSession m_session;
    const SmtpServer& m_server;
    const SmtpCredentials& m_credentials;
    // Set by Hello and replaced after STARTTLS; Secure and Authenticate read it.
    Reply m_ehlo;
};

} // namespace

Result<SmtpServer> ParseSmtpServer(std::string_view field, bool withCredentials)
{
    SmtpServer server;
    std::string_view host = field;
    std::string_view port;
    // A bracketed host may hold colons, as an IPv6 literal does: "[::1]:2525" gives host "::1" and
    // port 2525, "[::1]" gives no port.
    if (field.starts_with("[")) {
        const size_t close = field.find(']');
        if (close == std::string_view::npos)
            return Failure{"the SMTP server's address has no closing bracket", kParamErr};
        host = field.substr(1, close - 1);
        std::string_view after = field.substr(close + 1);
        if (!after.empty() && !after.starts_with(":"))
            return Failure{"the SMTP server has text after its address", kParamErr};
        if (!after.empty())
            port = after.substr(1);
        else
            port = {};
        if (!after.empty() && port.empty())
            return Failure{"the SMTP server's port is empty", kParamErr};
    } else if (std::count(field.begin(), field.end(), ':') == 1) {
        // Unbracketed, only exactly one colon splits host and port; a text with more colons, such
        // as a bare IPv6 address, is all host with no port.
        const size_t colon = field.find(':');
        host = field.substr(0, colon);
        port = field.substr(colon + 1);
        if (port.empty())
            return Failure{"the SMTP server's port is empty", kParamErr};
    }
    if (host.empty())
        return Failure{"the SMTP server is empty", kParamErr};
    // Host characters are letters, digits, ".", "-", "_", ":" and bytes from 0x80 up; anything
    // else, spaces included, is rejected.
    for (char c : host) {
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
            c == ':' || static_cast<unsigned char>(c) >= 0x80;
        if (!allowed)
            return Failure{"the SMTP server's name holds a character no host name has", kParamErr};
    }
    server.host = std::string(host);
    // Without a port, the submission port is used when credentials are, else the relay port;
    // implicitTLS is not set here.
    if (port.empty()) {
        server.port = withCredentials ? kSmtpSubmissionPort : kSmtpRelayPort;
        return server;
    }
    uint32_t number = 0;
    for (char c : port) {
        // Parsing stops once the number is past 65535, so at most 655359 is reached; leading zeros
        // are accepted, "0587" gives 587.
        if (c < '0' || c > '9' || number > 65535)
            return Failure{"the SMTP server's port is not a number", kParamErr};
        number = number * 10 + uint32_t(c - '0');
    }
    if (number == 0 || number > 65535)
        return Failure{"the SMTP server's port is out of range", kParamErr};
    server.port = uint16_t(number);
    // Only the implicit TLS port itself starts TLS on connect; any other port relies on STARTTLS.
    server.implicitTLS = server.port == kSmtpImplicitTLSPort;
    return server;
}

int32_t SMTPMessageDeliver(const SmtpServer& server, const SmtpCredentials& credentials, std::string_view from,
                           std::string_view to, std::string_view message, const SmtpLimits& limits)
{
    // An empty message is refused before any lookup.
    if (message.empty())
        return kSmtpNoMessageErr;
    // One deadline, started here, bounds every connect, read and write across all addresses.
    QDeadlineTimer deadline(limits.deadlineMilliseconds);
    const QHostInfo found = QHostInfo::fromName(QString::fromStdString(server.host));
    if (found.error() != QHostInfo::NoError || found.addresses().isEmpty()) {
        LogFailure("Unable to resolve the SMTP server %s.", server.host.c_str());
        return kSmtpHostUnknownErr;
    }
    // Addresses are tried in resolver order, each with a fresh socket and configuration; a failed
    // TCP connect moves on to the next.
    for (const QHostAddress& address : found.addresses()) {
        if (deadline.hasExpired())
            return kSmtpDeadlineErr;
        QSslSocket socket;
        socket.setSslConfiguration(MakeTLSConfiguration());
        const int wait = int(std::clamp<qint64>(deadline.remainingTime(), 0, limits.connectMilliseconds));
        if (server.implicitTLS) {
            socket.connectToHostEncrypted(address.toString(), server.port, QString::fromStdString(server.host));
            if (!socket.waitForEncrypted(wait)) {
                const bool connected = socket.state() == QAbstractSocket::ConnectedState;
                LogFailure("Unable to connect to the server %s (%s).", qPrintable(address.toString()),
                           qPrintable(socket.errorString()));
                // A TLS failure after the TCP connection was made, or a failed handshake, ends
                // delivery with kSmtpTLSErr instead of trying another address.
                if (connected || socket.error() == QAbstractSocket::SslHandshakeFailedError)
                    return kSmtpTLSErr;
                continue;
            }
        } else {
            socket.connectToHost(address, server.port);
            if (!socket.waitForConnected(wait)) {
                LogFailure("Unable to connect to the server %s (%s).", qPrintable(address.toString()),
                           qPrintable(socket.errorString()));
                continue;
            }
        }
        // Once a dialogue has run, its result is final, success or not, and no further address is
        // tried; abort drops the connection without waiting.
        const int32_t result = SmtpDialogue(socket, server, credentials, limits, deadline).Run(from, to, message);
        socket.abort();
        return result;
    }
    // Reached only when no address connected before the list ran out.
    return kSmtpConnectErr;
}

std::string DescribeSmtpResult(int32_t result)
{
    switch (result) {
    case 0:
        return "sent";
    case kSmtpNoMessageErr:
        return "the message could not be built";
    case kSmtpHostUnknownErr:
        return "the SMTP server's name does not resolve";
    case kSmtpConnectErr:
        return "no address of the SMTP server accepted a connection";
    case kSmtpReadTimeoutErr:
        return "the SMTP server did not answer in time";
    case kSmtpLineOverflowErr:
        return "the SMTP server sent an overlong line";
    case kSmtpClosedErr:
        return "the SMTP server closed the connection";
    case kSmtpDeadlineErr:
        return "the delivery took too long";
    case kSmtpGarbledErr:
        return "the SMTP server's reply had no code";
    case kSmtpWriteErr:
        return "writing to the SMTP server failed";
    case kSmtpWriteTimeoutErr:
        return "the SMTP server took no more data";
    case kSmtpTLSErr:
        return "the secure connection to the SMTP server failed (certificate or handshake)";
    case kSmtpNoSTARTTLSErr:
        return "the SMTP server offers no encryption for the password";
    case kSmtpNoAuthMethodErr:
        return "the SMTP server offers no sign-in method Quenlo speaks";
    case kSmtpBadServerErr:
        return "the SMTP server setting is not host or host:port";
    default:
        break;
    }
    // Other results from 100 to 599 are server reply codes passed on by Run or Wrong; anything
    // else is shown as a number.
    if (result >= 100 && result <= 599)
        return "the SMTP server answered " + std::to_string(result);
    return "error " + std::to_string(result);
}
