// The quenlo program on the private session bus this test runs under, given
// orders the way Varnoke gives them, delivering to a real SMTP server on
// 127.0.0.1: a long body in parts one second apart, a Japanese body, the
// sign-in read from the preferences file and the secret store over
// STARTTLS, hostile orders refused with the agent still at work, and a quit
// that waits for the order in hand.
#include "agents/AgentTestSupport.h"
#include "agents/mail/MailEncoders.h"
#include "agents/mail/SmtpDelivery.h"
#include "distribution/AgentMessages.h"
#include "platform/SecretStore.h"
#include "platform/Tasks.h"
#include "settings/CurrentSettings.h"
#include "settings/PreferencesFile.h"

#include "MailTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Each test body puts this marker between its items. In the first test, a body holding two markers
// arrives as three mails.
const std::string kMarker(kMailNewsMarker);

// Each test gets its own config folder and the file secret backend. Tests that need a running
// agent start a fresh quenlo process.
class QuenloOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_certificates = GetTestCertificates();
        ASSERT_NE(m_certificates, nullptr);
        // This sets the same path that StartQuenlo passes to quenlo, so the settings and secrets
        // the test saves are in the folder the agent reads.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        SetSecretBackend(SecretBackend::kFile);
    }

    void TearDown() override
    {
        // The agent is asked to quit over the bus first and is killed only if it has not exited
        // after 10 s. A test that already waited for the exit skips all of this.
        if (m_quenlo.state() != QProcess::NotRunning) {
            QuitAgent(kCreatorQuenlo);
            if (!m_quenlo.waitForFinished(10000))
                m_quenlo.kill();
            // This wait reaps the process after a kill as well.
            m_quenlo.waitForFinished();
        }
        // Resetting the backend keeps the file store from carrying over into tests that run later
        // in this process.
        SetSecretBackend(std::nullopt);
    }

    // Tests that rely on stored settings or secrets save them before calling this. As a helper,
    // its ASSERT returns only from the helper, not from the test.
    void StartQuenlo()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // The test authority lets quenlo accept the sink's localhost certificate when the sink
        // runs STARTTLS.
        environment.insert(kExtraCAFileVariable, QString::fromStdString(m_certificates->authority.string()));
        m_quenlo.setProcessEnvironment(environment);
        m_quenlo.setProcessChannelMode(QProcess::ForwardedChannels);
        m_quenlo.start(QUENLO_PROGRAM, {});
        // The agent counts as started once it is registered on the bus. Process start alone is not
        // enough, because the orders go over the bus.
        ASSERT_TRUE(SpinUntil([] { return IsAgentRunning(kCreatorQuenlo); }, 15000));
    }

    QTemporaryDir m_home;
    QProcess m_quenlo;
    const TestCertificates* m_certificates = nullptr;
};

MailOrder OrderTo(uint16_t port, const std::string& body, int64_t maxLength, const char* host = "127.0.0.1")
{
    return {
        std::string(host) + ":" + std::to_string(port), "me@example.org", "you@example.org", "News", body, maxLength};
}

} // namespace

// The three parts get the subjects "News", "News (2)" and "News (3)". Each body is
// quoted-printable ISO-8859-1, so the UTF-8 é (C3 A9) arrives as "=E9". A space left at the end of
// a line arrives as "=20".
TEST_F(QuenloOnBus, ALongBodyGoesInPartsOneSecondApart)
{
    SmtpSink sink;
    StartQuenlo();
    const std::string body = "First item " + kMarker + "Second item " + kMarker + "Third caf\xC3\xA9";
    QElapsedTimer clock;
    clock.start();
    // kNoErr only means the order was taken; the mails arrive afterwards.
    ASSERT_EQ(GiveOrder([&] { return SendMailOrder(OrderTo(sink.Port(), body, 14)); }), kNoErr);
    ASSERT_TRUE(sink.WaitForMails(3));
    // Three parts have two one-second pauses between them. 1900 leaves 100 ms of slack below 2000.
    EXPECT_GE(clock.elapsed(), 1900);
    const std::vector<ReceivedMail> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"News", "First item=20\r\n"}, {"News (2)", "Second item=20\r\n"}, {"News (3)", "Third caf=E9\r\n"}};
    for (size_t i = 0; i < mails.size(); ++i) {
        EXPECT_EQ(mails[i].Header("Subject"), expected[i].first);
        EXPECT_EQ(mails[i].body, expected[i].second);
        EXPECT_EQ(mails[i].Header("MIME-Version"), "1.0");
        EXPECT_EQ(mails[i].Header("Content-Type"), "text/plain; charset=ISO-8859-1");
        EXPECT_EQ(mails[i].Header("Content-Transfer-Encoding"), "quoted-printable");
        EXPECT_EQ(mails[i].envelope.at("to"), "you@example.org");
    }
    EXPECT_NE(mails[0].Header("Message-ID"), mails[1].Header("Message-ID"));
}

TEST_F(QuenloOnBus, JapaneseBodyAndSubject)
{
    SmtpSink sink;
    StartQuenlo();
    // The body's "\n" arrives as CR LF. The ".line" line checks that a leading dot survives
    // delivery.
    MailOrder order = OrderTo(sink.Port(), "\xE6\x96\xB0\xE8\x81\x9E\n.line", 0);
    order.mailSubject = "\xE6\x96\xB0\xE8\x81\x9E";
    ASSERT_EQ(GiveOrder([&] { return SendMailOrder(order); }), kNoErr);
    ASSERT_TRUE(sink.WaitForMails(1));
    const ReceivedMail mail = sink.Mails()[0];
    // The subject arrives as a UTF-8 base64 encoded word, while the body is converted to
    // ISO-2022-JP.
    EXPECT_EQ(mail.Header("Subject"), "=?UTF-8?B?5paw6IGe?=");
    EXPECT_EQ(mail.Header("Content-Type"), "text/plain; charset=ISO-2022-JP; format=flowed; delsp=YES");
    EXPECT_EQ(mail.Header("Content-Transfer-Encoding"), "7bit");
    EXPECT_EQ(mail.body, "\x1B$B?7J9\x1B(B\r\n.line\r\n"); // the server has undone the dot-stuffing
}

TEST_F(QuenloOnBus, SignInComesFromTheSettingsAndTheSecretStore)
{
    // The sink speaks STARTTLS with the localhost identity and accepts only joe with pa55. The
    // order names "localhost", so the certificate's name matches.
    SmtpSink sink(QStringList{"--starttls"} + LocalhostIdentity(*m_certificates) + QStringList{"--auth", "joe:pa55"});
    ExtendedSettingsRecord settings;
    settings.mobileSmtpUser = "joe";
    ASSERT_EQ(SaveExtendedSettingsRecord(settings), kNoErr);
    ASSERT_EQ(SaveSecret(kSecretServiceMail, kSmtpSecretAccount, "pa55"), kNoErr);
    StartQuenlo();
    ASSERT_EQ(GiveOrder([&] { return SendMailOrder(OrderTo(sink.Port(), "Hello", 0, "localhost")); }), kNoErr);
    ASSERT_TRUE(sink.WaitForMails(1));
    // "auth" holds the user the sink accepted and "tls" is "1" after STARTTLS. This shows that
    // both the stored user and the stored password were used.
    EXPECT_EQ(sink.Mails()[0].envelope.at("auth"), "joe");
    EXPECT_EQ(sink.Mails()[0].envelope.at("tls"), "1");
    // The password never travels in the order.
    EXPECT_EQ(BuildMailOrder(OrderTo(sink.Port(), "Hello", 0)).find("pa55"), std::string::npos);
}

TEST_F(QuenloOnBus, HostileOrdersAreRefusedAndTheAgentGoesOn)
{
    SmtpSink sink;
    StartQuenlo();
    const std::string host = "127.0.0.1:" + std::to_string(sink.Port());
    auto raw = [&](const std::string& subject, const std::string& to) {
        return "<plist><dict><key>toAddress</key><string>" + to + "</string><key>smtpHost</key><string>" + host +
            "</string><key>fromAddress</key><string>me@example.org</string><key>mailSubject</key><string>" + subject +
            "</string><key>mailBody</key><string>body</string><key>maxLength</key><integer>0</integer></dict></plist>";
    };
    // In order, the cases are: a newline in the subject that adds a header; escaped angle brackets
    // plus a newline in the address; two addresses; an empty subject; one byte over the size
    // limit; a NUL inside the plist; and a number too large for a double.
    const std::vector<std::string> bad = {
        raw("News\nBcc: all@example.org", "you@example.org"),
        raw("News", "you@example.org&gt;\nRCPT TO:&lt;other@example.org"),
        raw("News", "you@example.org other@example.org"),
        raw("", "you@example.org"),
        std::string(kMaximumOrderBytes + 1, 'x'),
        std::string("<plist>\0</plist>", 16),
        "<plist><dict><key>maxLength</key><real>1e999</real></dict></plist>",
    };
    for (const std::string& bytes : bad) {
        EXPECT_EQ(GiveOrder([&] {
                      return SendAgentOrder(kCreatorQuenlo, kCreatorQuenlo, kEventSendMail, bytes,
                                            kAgentOrderTimeoutTicks);
                  }),
                  kOrderRefusedErr)
            << bytes.substr(0, 60);
    }
    // Each refusal must leave the process running.
    ASSERT_EQ(m_quenlo.state(), QProcess::Running);
    ASSERT_EQ(GiveOrder([&] {
                  return SendAgentOrder(kCreatorQuenlo, kCreatorQuenlo, kEventSendMail, raw("News", "you@example.org"),
                                        kAgentOrderTimeoutTicks);
              }),
              kNoErr);
    ASSERT_TRUE(sink.WaitForMails(1));
    // The extra 300 ms would let any refused order that was wrongly queued show up as a second
    // mail.
    SpinFor(300);
    EXPECT_EQ(sink.Mails().size(), 1u);
}

// The order splits into two parts with a pause between them, and the quit comes right after the
// order is taken. A zero exit with both mails stored means the quit let the order finish.
TEST_F(QuenloOnBus, QuitWaitsForTheOrderInHand)
{
    SmtpSink sink;
    StartQuenlo();
    const std::string body = "one" + kMarker + "two" + kMarker;
    ASSERT_EQ(GiveOrder([&] { return SendMailOrder(OrderTo(sink.Port(), body, 5)); }), kNoErr);
    EXPECT_EQ(QuitAgent(kCreatorQuenlo), kNoErr);
    ASSERT_TRUE(m_quenlo.waitForFinished(20000));
    EXPECT_EQ(m_quenlo.exitCode(), 0);
    EXPECT_EQ(sink.Mails().size(), 2u);
}
