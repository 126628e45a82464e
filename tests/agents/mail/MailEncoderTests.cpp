// Quenlo's encoders and checks without a network: quoted-printable, Base64,
// the ISO-2022-JP wrap and its Roman break rule, encoded-word subjects, the
// division of a long body, the message headers, the server field, the order
// checks, and working an order part by part with a delivery of the test's.
#include "agents/mail/MailAgent.h"
#include "agents/mail/MailEncoders.h"
#include "agents/mail/MailMessage.h"
#include "platform/Encodings.h"
#include "platform/PropertyList.h"
#include "platform/SecretStore.h"
#include "settings/CurrentSettings.h"
#include "settings/PreferencesFile.h"

#include "support/NetTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLines(const std::string& text, const std::string& end)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t found; (found = text.find(end, at)) != std::string::npos; at = found + end.size())
        lines.push_back(text.substr(at, found - at));
    lines.push_back(text.substr(at));
    return lines;
}

// Undoes format=flowed with delsp=yes: a space before a line end goes with it.
std::string Reflow(const std::string& wrapped)
{
    std::string out;
    for (size_t i = 0; i < wrapped.size(); ++i) {
        if (wrapped[i] == ' ' && i + 1 < wrapped.size() && wrapped[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += wrapped[i];
    }
    return out;
}

const std::string kMarker(kMailNewsMarker);

} // namespace

/* ---- Transfer encodings ---- */

TEST(MailEncoders, QuotedPrintableEscapesWhatTransportWouldChange)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a \nb", "a=20\nb"},     // a space before the line end
        {"a\t\nb", "a=09\nb"},    // a tab too
        {"end ", "end=20"},       // and at the very end
        {".x", "=2Ex"},           // a "." opening the text
        {"a\n.\nb", "a\n=2E\nb"}, // a lone "." line would end the message
        {"a.b", "a.b"},           // inside a line it stays
        {"x=y", "x=3Dy"},         // the escape character itself
        {"caf\xE9", "caf=E9"},    // Latin-1 letters
        {"a\x01\x7F"
         "b",
         "a=7Fb"},                    // controls dropped, DEL escaped
        {"two  words", "two  words"}, // inner spaces stay
        {std::string(80, 'a'), std::string(72, 'a') + "=\n" + std::string(8, 'a')},
        {std::string(72, 'a') + "\nb", std::string(72, 'a') + "\nb"}, // no soft break before a hard one
        {std::string(71, 'a') +
             "\xE9"
             "b",
         std::string(71, 'a') + "=E9=\nb"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(QuotedPrintableEncode(test.in), test.out) << test.in;
}

TEST(MailEncoders, QuotedPrintableLinesStayShortWhateverTheBytes)
{
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += char((i * 37) % 256);
    for (const std::string& line : SplitLines(QuotedPrintableEncode(bytes), "\n"))
        EXPECT_LE(line.size(), 76u);
}

TEST(MailEncoders, Base64GroupsLinesOf72)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Base64Encode(test.in), test.out);

    EXPECT_EQ(Base64Encode(std::string(54, 'x')).find('\n'), std::string::npos); // exactly one full line
    for (size_t size : {55u, 200u, 1001u}) {
        const std::string bytes(size, '\xA5');
        const std::string encoded = Base64Encode(bytes);
        const std::vector<std::string> lines = SplitLines(encoded, "\n");
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), kBase64LineLength);
        EXPECT_FALSE(lines.back().empty());
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(encoded)).toStdString(), bytes);
    }
}

/* ---- ISO-2022-JP ---- */

TEST(MailEncoders, RomanBreakRule)
{
    struct Case {
        size_t length;
        std::string text;
        bool breaks;
        bool takesSpace;
    };
    const std::vector<Case> cases = {
        {72, " x", true, false},               // a long line breaks at any space
        {72, "-x", true, false},               // or hyphen
        {71, "x ", false, false},              // never inside a word
        {10, " word", false, false},           // the next word still fits
        {67, " word", true, false},            // it would not
        {70, ",abcd", true, false},            // punctuation late in a line
        {70, ", abcd", false, false},          // its word is the space: it fits
        {59, ",abcdefghijklmn", false, false}, // too early in the line
        {493, "?x", false, false},
        {494, "? x", true, true}, // very long lines break at ? and ! too, the space kept on the line
        {994, "x", true, false},  // and anywhere before the SMTP line limit
    };
    for (const Case& test : cases) {
        bool takesSpace = true;
        EXPECT_EQ(ShouldRomanLineBreak(test.length, test.text, takesSpace), test.breaks) << test.length << test.text;
        EXPECT_EQ(takesSpace, test.takesSpace) << test.length << test.text;
    }
}

// A space before a hard line end would read as a soft break in flowed text
// and join the paragraphs: it is dropped.
TEST(MailEncoders, RomanTextWrapsAsFlowedTextThatReflows)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + (i % 7 == 6 ? ", " : " ");
    text += "\nsecond paragraph";
    const std::string wrapped = LineWrapJISString(text);
    for (const std::string& line : SplitLines(wrapped, "\n"))
        EXPECT_LE(line.size(), 75u) << line;
    EXPECT_GT(SplitLines(wrapped, "\n").size(), 3u);
    std::string expected = text;
    expected.erase(expected.find(" \nsecond"), 1);
    EXPECT_EQ(Reflow(wrapped), expected);
    EXPECT_EQ(LineWrapJISString("a  \nb"), "a\nb");
}

TEST(MailEncoders, JapaneseBodyGoesAsFlowedISO2022JP)
{
    std::string japanese;
    for (int i = 0; i < 60; ++i)
        japanese += "\xE6\x96\xB0\xE8\x81\x9E"; // two kanji
    const std::string body = "News: " + japanese + "\nend";
    const EncodedBody encoded = GetRFC2045BodyStr(body);
    EXPECT_EQ(encoded.charset, "ISO-2022-JP; format=flowed; delsp=YES");
    EXPECT_EQ(encoded.transfer, "7bit");
    const std::vector<std::string> lines = SplitLines(encoded.bytes, "\r\n");
    ASSERT_GT(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 78u);
        for (char c : lines[i])
            EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
        const bool soft = lines[i].ends_with("\x1B(B ");
        if (soft) {
            ASSERT_LT(i + 1, lines.size());
            EXPECT_TRUE(lines[i + 1].starts_with("\x1B$B")) << i;
        }
    }
    // Undoing the soft breaks gives iconv's own text back.
    std::string unwrapped = encoded.bytes;
    for (size_t at; (at = unwrapped.find("\x1B(B \r\n\x1B$B")) != std::string::npos;)
        unwrapped.erase(at, 9);
    std::string plain = unwrapped;
    for (size_t at; (at = plain.find("\r\n")) != std::string::npos;)
        plain.replace(at, 2, "\n");
    EXPECT_EQ(ConvertEncoding(plain, "ISO-2022-JP", "UTF-8").value_or("?"), body);
}

/* ---- Bodies and subjects ---- */

TEST(MailEncoders, BodyTakesTheNarrowestCharset)
{
    struct Case {
        std::string body;
        std::string charset;
        std::string transfer;
    };
    const std::vector<Case> cases = {
        {"plain text", "ISO-8859-1", "quoted-printable"},
        {"caf\xC3\xA9", "ISO-8859-1", "quoted-printable"},
        {"\xE6\x96\xB0\xE8\x81\x9E", "ISO-2022-JP; format=flowed; delsp=YES", "7bit"},
        {"\xD0\x9D\xD0\xBE\xD0\xB2 \xE6\x96\xB0", "ISO-2022-JP; format=flowed; delsp=YES", "7bit"}, // JIS has Cyrillic
        {"caf\xC3\xA9 \xE6\x96\xB0", "UTF-8", "base64"}, // an accent and a kanji: neither set holds both
        {"\xED\x95\x9C\xEA\xB5\xAD", "UTF-8", "base64"}, // Hangul
        {"broken \xC3(", "UTF-8", "base64"},             // not UTF-8: sent as given
    };
    for (const Case& test : cases) {
        const EncodedBody encoded = GetRFC2045BodyStr(test.body);
        EXPECT_EQ(encoded.charset, test.charset) << test.body;
        EXPECT_EQ(encoded.transfer, test.transfer) << test.body;
    }
}

TEST(MailEncoders, LineEndsBecomeOneCRLFEach)
{
    EXPECT_EQ(GetRFC2045BodyStr("a\r\nb\rc\nd").bytes, "a\r\nb\r\nc\r\nd");
    const EncodedBody base64 = GetRFC2045BodyStr("\xC3\xA9\r\n\xE6\x96\xB0");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(base64.bytes)).toStdString(), "\xC3\xA9\n\xE6\x96\xB0");
}

TEST(MailEncoders, SubjectIsPlainOrEncodedWords)
{
    EXPECT_EQ(EncodeHeaderSubject("News of the day"), "News of the day");
    EXPECT_EQ(EncodeHeaderSubject("Caf\xC3\xA9"), "=?UTF-8?B?Q2Fmw6k=?=");
    EXPECT_EQ(EncodeHeaderSubject("a\r\nBcc: x@y"), "=?UTF-8?B?YQ0KQmNjOiB4QHk=?=");

    std::string subject;
    for (int i = 0; i < 30; ++i)
        subject += "\xE6\x96\xB0\xE8\x81\x9E \xF0\x9F\x93\xB0 "; // kanji and a four-byte emoji
    const std::string header = EncodeHeaderSubject(subject);
    std::string decoded;
    for (const std::string& word : SplitLines(header, "\r\n ")) {
        EXPECT_LE(word.size(), 75u);
        ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        const std::string bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(word.substr(10, word.size() - 12))).toStdString();
        EXPECT_TRUE(ConvertEncoding(bytes, "UTF-8", "UTF-16LE").has_value()) << "a word splits a character";
        decoded += bytes;
    }
    EXPECT_EQ(decoded, subject);
}

/* ---- Division ---- */

TEST(MailEncoders, DivisionCutsAtMarkersAndNeverInsideACharacter)
{
    struct Case {
        std::string body;
        int64_t limit;
        std::string part;
        std::string remain;
    };
    const std::string& m = kMarker;
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    const std::vector<Case> cases = {
        {"abc", 0, "abc", ""},
        {"abcdef", 3, "abcdef", ""}, // limits below 4 are no limit
        {"abcdef", -5, "abcdef", ""},
        {"abc", 4, "abc", ""},                         // shorter than the limit
        {"abcd", 4, "a...", ""},                       // as long as the limit: divided
        {"ab" + m + "cd" + m, 6, "ab" + m + "cd", ""}, // the last marker inside; nothing after it
        {"ab" + m + "cdefgh", 5, "ab", "cdefgh"},
        {"abcdefg" + m + "hi", 5, "ab...", "hi"}, // cut; text up to the next marker dropped
        {"abcdefghij", 5, "ab...", ""},
        {emoji + emoji + emoji + emoji, 5, emoji + "...", ""}, // 2 units kept: one whole emoji
        {"a" + emoji + emoji + emoji, 5, "a...", ""},          // the second unit would split the emoji
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9...", ""},
        {"ab" + m + "c" + emoji + m + "xyz", 7, "ab" + m + "c" + emoji, "xyz"},
    };
    for (const Case& test : cases) {
        std::string remain = "left over";
        EXPECT_EQ(DivideMailBody(test.body, test.limit, remain), test.part) << test.body << " / " << test.limit;
        EXPECT_EQ(remain, test.remain) << test.body << " / " << test.limit;
    }
}

/* ---- The message ---- */

TEST(MailMessage, HeadersInOrderWithMIMEVersion)
{
    const std::string message =
        BuildRFC822Message("me@example.org", "Caf\xC3\xA9 news", "you@example.org", ".dot\nline", 1700000000);
    const size_t split = message.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos);
    const std::vector<std::string> headers = SplitLines(message.substr(0, split), "\r\n");
    ASSERT_EQ(headers.size(), 8u);
    EXPECT_TRUE(QRegularExpression(R"(^Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d{1,2} [A-Z][a-z]{2} \d{4} )"
                                   R"(\d\d:\d\d:\d\d [+-]\d{4}$)")
                    .match(QString::fromStdString(headers[0]))
                    .hasMatch())
        << headers[0];
    EXPECT_EQ(headers[1], "From: me@example.org");
    EXPECT_EQ(headers[2], "Subject: =?UTF-8?B?Q2Fmw6kgbmV3cw==?=");
    EXPECT_EQ(headers[3], "To: you@example.org");
    EXPECT_TRUE(QRegularExpression(R"(^Message-ID: <vk\d+\.me@example\.org>$)")
                    .match(QString::fromStdString(headers[4]))
                    .hasMatch());
    EXPECT_EQ(headers[5], "MIME-Version: 1.0");
    EXPECT_EQ(headers[6], "Content-Type: text/plain; charset=ISO-8859-1");
    EXPECT_EQ(headers[7], "Content-Transfer-Encoding: quoted-printable");
    EXPECT_EQ(message.substr(split + 4), "=2Edot\r\nline\r\n.\r\n");
}

TEST(MailMessage, DateAndIDs)
{
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    EXPECT_EQ(GetRFC822DateStr(1141517223), "Sun, 5 Mar 2006 09:07:03 +0900");
    setenv("TZ", "America/St_Johns", 1); // half-hour zone west of UTC
    tzset();
    EXPECT_EQ(GetRFC822DateStr(1141517223), "Sat, 4 Mar 2006 20:37:03 -0330");
    unsetenv("TZ");
    tzset();
    // Two parts in one second still get ids of their own.
    EXPECT_NE(GetRFC822MsgIDStr("a@b", 1700000000), GetRFC822MsgIDStr("a@b", 1700000000));
}

/* ---- The server field and the order checks ---- */

TEST(MailOrders, ServerFieldIsHostOrHostAndPort)
{
    struct Case {
        std::string field;
        bool credentials;
        bool valid;
        std::string host;
        uint16_t port;
        bool implicitTLS;
    };
    const std::vector<Case> cases = {
        {"mail.example", false, true, "mail.example", 25, false},
        {"mail.example", true, true, "mail.example", 587, false},
        {"mail.example:465", false, true, "mail.example", 465, true},
        {"mail.example:2525", true, true, "mail.example", 2525, false},
        {"[::1]:2525", false, true, "::1", 2525, false},
        {"::1", true, true, "::1", 587, false},
        {"127.0.0.1:25", false, true, "127.0.0.1", 25, false},
        {"", false, false, "", 0, false},
        {":25", false, false, "", 0, false},
        {"mail.example:", false, false, "", 0, false},
        {"mail.example:0", false, false, "", 0, false},
        {"mail.example:65536", false, false, "", 0, false},
        {"mail.example:99999999999", false, false, "", 0, false},
        {"mail.example:2x", false, false, "", 0, false},
        {"mail example", false, false, "", 0, false},
        {"mail/example", false, false, "", 0, false},
        {"[::1", false, false, "", 0, false},
        {"[::1]x", false, false, "", 0, false},
    };
    for (const Case& test : cases) {
        Result<SmtpServer> server = ParseSmtpServer(test.field, test.credentials);
        ASSERT_EQ(server.IsOk(), test.valid) << test.field;
        if (!server) {
            EXPECT_FALSE(server.Reason().empty());
            EXPECT_EQ(server.Status(), kParamErr);
            continue;
        }
        EXPECT_EQ(server->host, test.host);
        EXPECT_EQ(server->port, test.port);
        EXPECT_EQ(server->implicitTLS, test.implicitTLS);
    }
}

TEST(MailOrders, OrdersThatCouldInjectCommandsAreRefused)
{
    const MailOrder good{"smtp.example:587", "me@example.org", "you@example.org", "News", "body\r\ntext", 0};
    Result<void> goodCheck = CheckMailOrder(good);
    EXPECT_TRUE(goodCheck) << goodCheck.Reason();

    struct Case {
        std::string MailOrder::*field;
        std::string value;
        std::string named; // a word the reason must hold
    };
    const std::vector<Case> cases = {
        {&MailOrder::toAddress, "you@example.org>\r\nRCPT TO:<other@example.org", "recipient"},
        {&MailOrder::toAddress, "you@example.org other@example.org", "recipient"},
        {&MailOrder::toAddress, "", "recipient"},
        {&MailOrder::fromAddress, "<me@example.org", "sender"},
        {&MailOrder::fromAddress, std::string("me@example.org\0x", 16), "sender"},
        {&MailOrder::mailSubject, "News\r\nBcc: all@example.org", "subject"},
        {&MailOrder::mailSubject, "News\ttab", "subject"},
        {&MailOrder::mailSubject, "", "subject"},
        {&MailOrder::smtpHost, "smtp.example\r\nQUIT", "SMTP server"},
        {&MailOrder::smtpHost, "smtp.example:70000", "port"},
        {&MailOrder::mailBody, "", "body"},
    };
    for (const Case& test : cases) {
        MailOrder order = good;
        order.*test.field = test.value;
        Result<void> check = CheckMailOrder(order);
        EXPECT_FALSE(check) << test.value;
        EXPECT_EQ(check.Status(), kOrderRefusedErr) << test.value;
        EXPECT_NE(check.Reason().find(test.named), std::string::npos) << check.Reason();
    }
}

TEST(MailOrders, BytesOfEveryShapeAreReadOrRefusedWithAReason)
{
    const MailOrder good{"smtp.example", "me@example.org", "you@example.org", "News", "Body", 100};
    Result<MailOrder> read = ReadMailOrder(BuildMailOrder(good));
    ASSERT_TRUE(read) << read.Reason();
    EXPECT_EQ(read->maxLength, 100);

    const std::vector<std::string> bad = {
        "",
        std::string(kMaximumOrderBytes + 1, ' '),
        "<plist><dict><key>toAddress</key><string>a@b</string></dict></plist>",
        "<plist><array/></plist>",
        "<plist><dict><key>maxLength</key><string>x</string></dict></plist>",
        BuildMailOrder({"smtp.example", "me@example.org", "you@example.org", "", "Body", 0}),
    };
    for (const std::string& bytes : bad) {
        Result<MailOrder> refused = ReadMailOrder(bytes);
        EXPECT_FALSE(refused) << bytes.substr(0, 80);
        EXPECT_FALSE(refused.Reason().empty());
    }
}

/* ---- Working an order ---- */

namespace {

struct Delivered {
    std::string subject;
    std::string body;
};

// Works `order` with a delivery that records each part and fails at part
// `failAt` (0: never); answers the parts and the failure told.
std::vector<Delivered> WorkOrder(const MailOrder& order, int failAt, int32_t& failure)
{
    auto parts = std::make_shared<std::vector<Delivered>>();
    auto mutex = std::make_shared<std::mutex>();
    failure = 0;
    MailAgentHooks hooks;
    hooks.pauseMilliseconds = 0;
    hooks.signIn = [] { return SmtpCredentials{"joe", "pw"}; };
    hooks.deliver = [parts, mutex, failAt](const MailOrder&, const SmtpCredentials& credentials,
                                           const std::string& subject, const std::string& body) {
        EXPECT_EQ(credentials.user, "joe");
        std::lock_guard lock(*mutex);
        parts->push_back({subject, body});
        return int(parts->size()) == failAt ? int32_t(-11) : int32_t(0);
    };
    hooks.failed = [&failure](int32_t result, const std::string& text) {
        failure = result;
        EXPECT_NE(text.find("( -11 )"), std::string::npos) << text;
    };
    bool finished = false;
    MakeMailWork(order, hooks)([&finished] { finished = true; });
    EXPECT_TRUE(SpinUntil([&] { return finished; }, 20000));
    std::lock_guard lock(*mutex);
    return *parts;
}

} // namespace

TEST(MailWork, PartsGoOutInOrderUntilTheFirstFailure)
{
    std::string body;
    for (int i = 1; i <= 60; ++i)
        body += "item " + std::to_string(i) + kMarker;
    int32_t failure = 0;
    std::vector<Delivered> parts = WorkOrder({"h", "a@b", "c@d", "News", body, 10}, 0, failure);
    ASSERT_EQ(parts.size(), size_t(kMostMailParts)); // the rest is dropped
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(parts[0].subject, "News");
    EXPECT_EQ(parts[0].body, "item 1");
    EXPECT_EQ(parts[1].subject, "News (2)");
    EXPECT_EQ(parts[50].body, "item 51");

    parts = WorkOrder({"h", "a@b", "c@d", "News", body, 10}, 3, failure);
    EXPECT_EQ(parts.size(), 3u);
    EXPECT_EQ(failure, -11);

    // A part that would be empty is no mail, and no number.
    parts = WorkOrder({"h", "a@b", "c@d", "News", kMarker + "abcdef" + kMarker + "x", 4}, 0, failure);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].body, "a...");
    EXPECT_EQ(parts[1].subject, "News (2)");
    EXPECT_EQ(parts[1].body, "x");

    parts = WorkOrder({"h", "a@b", "c@d", "News", body, 0}, 0, failure);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].body, body);
}

/* ---- The sign-in ---- */

// The user goes in the preferences file, the password only in the secret
// store; Quenlo finds both the way the settings window left them.
TEST(MailSettings, SignInIsReadWhereTheSettingsKeepIt)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    SetSecretBackend(SecretBackend::kFile);
    EXPECT_TRUE(LoadSmtpCredentials().user.empty());

    ExtendedSettingsRecord settings;
    settings.mobileSmtpHost = "smtp.example.org";
    settings.mobileSmtpUser = "joe";
    settings.mobileSmtpPass = "pa55word";
    SetExtendedSettings(settings);
    ASSERT_EQ(SaveExtendedSettingsRecord(GetExtendedSettings()), kNoErr);
    const SmtpCredentials credentials = LoadSmtpCredentials();
    EXPECT_EQ(credentials.user, "joe");
    EXPECT_EQ(credentials.password, "pa55word");
    QFile prefs(QString::fromStdString(GetUserPreferencesFile().string()));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QByteArray stored = prefs.readAll();
    EXPECT_TRUE(stored.contains("joe"));
    EXPECT_FALSE(stored.contains("pa55word"));

    SetSecretBackend(std::nullopt);
    qunsetenv("XDG_CONFIG_HOME");
}
