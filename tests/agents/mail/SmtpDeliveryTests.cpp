// Quenlo's SMTP client against servers the test starts on 127.0.0.1: a
// scripted one that answers as odd servers do (multi-line greetings, a bare
// "250", a connection closed mid-line, silence), and a real one (aiosmtpd)
// plain, with STARTTLS and sign-in, and with implicit TLS.
#include "agents/mail/MailMessage.h"
#include "agents/mail/SmtpDelivery.h"

#include "MailTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Replies given in turn: the first on connecting, each later one after a
// command line (after DATA's 354, after the message's "." line).
// "<close>" closes the connection, "<silent>" answers nothing more,
// "<partial>TEXT" sends TEXT without a line end and closes.
class ScriptedSmtpServer {
public:
    // The server listens on a free local port. Each new connection replaces m_client and gets the
    // next reply as its greeting.
    explicit ScriptedSmtpServer(std::vector<std::string> replies) : m_replies(std::move(replies))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_client = m_server.nextPendingConnection();
            QObject::connect(m_client, &QTcpSocket::readyRead, [this] { ReadCommands(); });
            Answer();
        });
    }

    uint16_t Port() const { return m_server.serverPort(); }
    const std::vector<std::string>& Commands() const { return m_commands; }

private:
    // Inside DATA, lines are skipped up to the lone "." line, which is recorded as "<message>".
    // Every recorded line then takes the next reply.
    void ReadCommands()
    {
        while (m_client && m_client->canReadLine()) {
            std::string line = m_client->readLine().toStdString();
            if (m_inData) {
                if (line != ".\r\n")
                    continue;
                m_inData = false;
                m_commands.push_back("<message>");
            } else {
                // Commands are stored without CR LF, so the tests compare plain text.
                m_commands.push_back(line.substr(0, line.find("\r\n")));
            }
            Answer();
        }
    }

    void Answer()
    {
        // Once the replies run out or "<silent>" is reached, nothing more is written, and the
        // client's only way out is its read or deadline limit.
        if (m_next >= m_replies.size() || m_silent)
            return;
        const std::string reply = m_replies[m_next++];
        if (reply == "<silent>") {
            m_silent = true;
            return;
        }
        if (reply == "<close>" || reply.starts_with("<partial>")) {
            if (reply.starts_with("<partial>"))
                m_client->write(reply.substr(9).c_str());
            m_client->flush();
            m_client->disconnectFromHost();
            return;
        }
        // A reply may hold inner CR LFs, so a multi-line reply goes out in one write.
        m_client->write((reply + "\r\n").c_str());
        // After 354, the lines that follow are message text, not commands.
        m_inData = reply.starts_with("354");
    }

    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    std::vector<std::string> m_replies;
    std::vector<std::string> m_commands;
    size_t m_next = 0;
    bool m_inData = false;
    bool m_silent = false;
};

// The 400 ms read limit makes the silent-server cases fail quickly. The 20 s deadline stays far
// above what a normal dialogue needs.
SmtpLimits ShortLimits()
{
    SmtpLimits limits;
    limits.readMilliseconds = 400;
    limits.writeMilliseconds = 2000;
    limits.connectMilliseconds = 5000;
    limits.deadlineMilliseconds = 20000;
    return limits;
}

// Delivers on a thread of its own while the event loop serves the test's
// servers; answers the result.
int32_t Deliver(const SmtpServer& server, const SmtpCredentials& credentials = {},
                const SmtpLimits& limits = ShortLimits(), const std::string& subject = "Hello")
{
    // The ".dot line" line checks how a line starting with a dot is sent.
    const std::string message =
        BuildRFC822Message("me@example.org", subject, "you@example.org", "Body line\n.dot line", time(nullptr));
    // 1 is the "not done yet" mark; no case in these tests expects 1 as a result. The shared
    // pointer keeps the value alive for the thread, which captures it by copy.
    auto result = std::make_shared<std::atomic<int32_t>>(1);
    std::thread worker([=] {
        *result = SMTPMessageDeliver(server, credentials, "me@example.org", "you@example.org", message, limits);
    });
    EXPECT_TRUE(SpinUntil([&] { return *result != 1; }, 60000));
    worker.join();
    return *result;
}

// The last field is false for a plain or STARTTLS connection; the implicit TLS tests pass true
// instead. Pass "localhost" as the host when the certificate must match.
SmtpServer Loopback(uint16_t port, const char* host = "127.0.0.1")
{
    return {host, port, false};
}

// These are the replies to MAIL, RCPT, DATA, the message's "." line and QUIT, in that order.
const std::vector<std::string> kGoodTail = {"250 sender ok", "250 rcpt ok", "354 go", "250 queued", "221 bye"};

// For example, Script({"220 hi", "250 me"}) gives seven replies: the greeting, the EHLO answer and
// the five of kGoodTail.
std::vector<std::string> Script(std::vector<std::string> head, const std::vector<std::string>& tail = kGoodTail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

/* ---- A scripted server ---- */

TEST(SmtpDialogue, RepliesAsOddServersGiveThem)
{
    // The result is 0 on success, the server's code when the server refuses, and a negative
    // constant for local failures.
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        int32_t result;
    };
    // Both QUIT cases still succeed, because the 250 after the message already counts as delivery.
    // The overlong case sends a line of 604 characters.
    const std::vector<Case> cases = {
        {"multi-line greeting", Script({"220-first\r\n220-second\r\n220 last", "250-me\r\n250 SIZE 1000"}), 0},
        {"bare 250 ends a reply", Script({"220 hi", "250"}, {"250", "250", "354", "250", "221"}), 0},
        {"251 at RCPT forwards",
         Script({"220 hi", "250 me"}, {"250 ok", "251 will forward", "354 go", "250 ok", "221"}), 0},
        {"EHLO refused, HELO taken", Script({"220 hi", "502 no EHLO", "250 hello"}), 0},
        {"QUIT unanswered after the mail was taken",
         Script({"220 hi", "250 me"}, {"250", "250", "354", "250", "<silent>"}), 0},
        {"QUIT closed after the mail was taken", Script({"220 hi", "250 me"}, {"250", "250", "354", "250", "<close>"}),
         0},
        {"recipient refused", Script({"220 hi", "250 me"}, {"250 ok", "550 no such user", "221"}), 550},
        {"message refused", Script({"220 hi", "250 me"}, {"250", "250", "354", "554 spam", "221"}), 554},
        {"greeting refused", {"554 go away"}, 554},
        {"closed in the middle of a line", {"220 hi", "<partial>250-SIZE"}, kSmtpClosedErr},
        {"closed before the greeting", {"<close>"}, kSmtpClosedErr},
        {"a server that never answers", {"<silent>"}, kSmtpReadTimeoutErr},
        {"a reply without a code", {"hello there"}, kSmtpGarbledErr},
        {"an overlong line", {"220-" + std::string(600, 'x')}, kSmtpLineOverflowErr},
    };
    for (const Case& test : cases) {
        // A new server for each case makes the replies start again from the greeting.
        ScriptedSmtpServer server(test.replies);
        EXPECT_EQ(Deliver(Loopback(server.Port())), test.result) << test.name;
    }
}

TEST(SmtpDialogue, CommandsAreWhatTheServerExpects)
{
    ScriptedSmtpServer server(Script({"220 hi", "502 no", "250 hello"}));
    ASSERT_EQ(Deliver(Loopback(server.Port())), 0);
    const std::vector<std::string>& commands = server.Commands();
    ASSERT_EQ(commands.size(), 7u);
    EXPECT_TRUE(commands[0].starts_with("EHLO ") && commands[0].size() > 5);
    // "EHLO " and "HELO " are both 5 characters, so this compares the two client names.
    EXPECT_EQ(commands[1].substr(5), commands[0].substr(5)); // HELO with the same name
    EXPECT_EQ(commands[2], "MAIL FROM:<me@example.org>");
    EXPECT_EQ(commands[3], "RCPT TO:<you@example.org>");
    EXPECT_EQ(commands[4], "DATA");
    EXPECT_EQ(commands[5], "<message>");
    EXPECT_EQ(commands[6], "QUIT");
}

TEST(SmtpDialogue, RefusalsEndWithQuitAndSignInNeedsAMethod)
{
    // The script stops after the 550. QUIT is sent anyway, with no reply scripted for it.
    ScriptedSmtpServer refused(Script({"220 hi", "250 me"}, {"250 ok", "550 no"}));
    EXPECT_EQ(Deliver(Loopback(refused.Port())), 550);
    ASSERT_FALSE(refused.Commands().empty());
    EXPECT_EQ(refused.Commands().back(), "QUIT");

    // The EHLO reply names no AUTH extension, so the client with credentials gives up and never
    // sends the password.
    ScriptedSmtpServer noAuth(Script({"220 hi", "250-me\r\n250 SIZE 100"}));
    EXPECT_EQ(Deliver(Loopback(noAuth.Port()), {"user", "secret"}), kSmtpNoAuthMethodErr);
    for (const std::string& command : noAuth.Commands())
        EXPECT_EQ(command.find("secret"), std::string::npos);
}

TEST(SmtpDialogue, UnreachableServers)
{
    // A port with no listener gives a connect failure. The .invalid domain is reserved and never
    // resolves.
    EXPECT_EQ(Deliver(Loopback(UnusedPort())), kSmtpConnectErr);
    EXPECT_EQ(Deliver({"no-such-host.invalid", 25, false}), kSmtpHostUnknownErr);
    SmtpLimits limits = ShortLimits();
    limits.readMilliseconds = 10000;
    limits.deadlineMilliseconds = 600; // the whole delivery's limit ends a slow server's wait
    ScriptedSmtpServer silent({"<silent>"});
    EXPECT_EQ(Deliver(Loopback(silent.Port()), {}, limits), kSmtpDeadlineErr);
}

/* ---- A real server ---- */

class RealSmtp : public ::testing::Test {
protected:
    // Deliver runs in this process, so the CA variable is set here rather than in a child's
    // environment.
    void SetUp() override
    {
        m_certificates = GetTestCertificates();
        ASSERT_NE(m_certificates, nullptr);
        qputenv(kExtraCAFileVariable, QByteArray::fromStdString(m_certificates->authority.string()));
    }
    void TearDown() override { qunsetenv(kExtraCAFileVariable); }

    const TestCertificates* m_certificates = nullptr;
};

TEST_F(RealSmtp, PlainDelivery)
{
    SmtpSink sink;
    // The subject "Café" arrives as a UTF-8 encoded word. The body's leading dot is sent as
    // quoted-printable "=2E", and the "\n" arrives as CR LF.
    ASSERT_EQ(Deliver(Loopback(sink.Port()), {}, ShortLimits(), "Caf\xC3\xA9"), 0);
    ASSERT_TRUE(sink.WaitForMails(1));
    const ReceivedMail mail = sink.Mails()[0];
    EXPECT_EQ(mail.envelope.at("from"), "me@example.org");
    EXPECT_EQ(mail.envelope.at("to"), "you@example.org");
    EXPECT_EQ(mail.envelope.at("tls"), "0");
    EXPECT_EQ(mail.Header("MIME-Version"), "1.0");
    EXPECT_EQ(mail.Header("Subject"), "=?UTF-8?B?Q2Fmw6k=?=");
    EXPECT_EQ(mail.body, "Body line\r\n=2Edot line\r\n");
}

TEST_F(RealSmtp, STARTTLSWithSignIn)
{
    struct Case {
        const char* name;
        QStringList extra;
        SmtpCredentials credentials;
        int32_t result;
    };
    // --login-only makes the sink offer only AUTH LOGIN. A wrong password ends with the server's
    // 535.
    const std::vector<Case> cases = {
        {"AUTH PLAIN", {"--auth", "joe:s3cret"}, {"joe", "s3cret"}, 0},
        {"AUTH LOGIN", {"--auth", "joe:s3cret", "--login-only"}, {"joe", "s3cret"}, 0},
        {"wrong password", {"--auth", "joe:s3cret"}, {"joe", "wrong"}, 535},
    };
    for (const Case& test : cases) {
        SmtpSink sink(QStringList{"--starttls"} + LocalhostIdentity(*m_certificates) + test.extra);
        EXPECT_EQ(Deliver(Loopback(sink.Port(), "localhost"), test.credentials), test.result) << test.name;
        // Failing cases check only the result, since no mail is expected.
        if (test.result != 0)
            continue;
        ASSERT_TRUE(sink.WaitForMails(1)) << test.name;
        EXPECT_EQ(sink.Mails()[0].envelope.at("tls"), "1");
        EXPECT_EQ(sink.Mails()[0].envelope.at("auth"), "joe");
    }
}

TEST_F(RealSmtp, ImplicitTLS)
{
    SmtpSink sink(QStringList{"--smtps"} + LocalhostIdentity(*m_certificates));
    // The true selects implicit TLS from the first byte.
    ASSERT_EQ(Deliver({"localhost", sink.Port(), true}), 0);
    ASSERT_TRUE(sink.WaitForMails(1));
    EXPECT_EQ(sink.Mails()[0].envelope.at("tls"), "1");
}

TEST_F(RealSmtp, UntrustedCertificatesAreRefused)
{
    SmtpSink starttls(QStringList{"--starttls"} + LocalhostIdentity(*m_certificates));
    SmtpSink smtps(QStringList{"--smtps"} + LocalhostIdentity(*m_certificates));
    // With the test authority removed, neither server's certificate can be verified.
    qunsetenv(kExtraCAFileVariable);
    EXPECT_EQ(Deliver(Loopback(starttls.Port(), "localhost")), kSmtpTLSErr);
    EXPECT_EQ(Deliver({"localhost", smtps.Port(), true}), kSmtpTLSErr);
    // The certificate names localhost, not the address.
    qputenv(kExtraCAFileVariable, QByteArray::fromStdString(m_certificates->authority.string()));
    EXPECT_EQ(Deliver(Loopback(starttls.Port(), "127.0.0.1")), kSmtpTLSErr);
    // No message reached either server in any of the three attempts.
    EXPECT_TRUE(starttls.Mails().empty());
    EXPECT_TRUE(smtps.Mails().empty());
}
