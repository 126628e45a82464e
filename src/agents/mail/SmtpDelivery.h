// Quenlo's SMTP client: the server field read as host and port, and one
// mail delivered through the whole dialogue (greeting, EHLO or HELO,
// STARTTLS or implicit TLS with verified certificates, AUTH PLAIN or LOGIN,
// MAIL, RCPT, DATA, QUIT). It blocks its caller; Quenlo runs it on a thread
// of its own. The password is never logged.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

// Result codes besides 0 (sent) and a server's reply code (100 to 599)
// where another was expected.
constexpr int32_t kSmtpNoMessageErr = -1;
constexpr int32_t kSmtpHostUnknownErr = -4;
constexpr int32_t kSmtpConnectErr = -5;
constexpr int32_t kSmtpReadTimeoutErr = -11;
constexpr int32_t kSmtpLineOverflowErr = -12;
constexpr int32_t kSmtpClosedErr = -13;   // the server closed the connection while we read
constexpr int32_t kSmtpDeadlineErr = -14; // the whole delivery took too long
constexpr int32_t kSmtpGarbledErr = -15;  // a reply line without a code
constexpr int32_t kSmtpWriteErr = -20;
constexpr int32_t kSmtpWriteTimeoutErr = -21;
constexpr int32_t kSmtpTLSErr = -30;          // the TLS handshake or the certificate failed
constexpr int32_t kSmtpNoSTARTTLSErr = -31;   // credentials set, but no way to send them encrypted
constexpr int32_t kSmtpNoAuthMethodErr = -32; // credentials set, but no AUTH method we speak
constexpr int32_t kSmtpBadServerErr = -33;    // the server field is not host or host:port

// Well-known ports: implicit TLS, submission, plain relay.
constexpr uint16_t kSmtpImplicitTLSPort = 465;
constexpr uint16_t kSmtpSubmissionPort = 587;
constexpr uint16_t kSmtpRelayPort = 25;

struct SmtpServer {
    std::string host; // a name or an address, without brackets
    uint16_t port = kSmtpRelayPort;
    bool implicitTLS = false;
};

// The server field "host", "host:port", "[v6 address]" or "[v6 address]:port".
// A bare host means the submission port with credentials, the relay port
// without; port 465 means implicit TLS. A failure (kParamErr) with the
// reason for an empty host, a bad port, or characters that have no place in
// a host name.
Result<SmtpServer> ParseSmtpServer(std::string_view field, bool withCredentials);

struct SmtpCredentials {
    std::string user; // empty: no AUTH
    std::string password;
};

// Time limits of one delivery; tests shorten them.
struct SmtpLimits {
    int readMilliseconds = 10000;    // waiting for the next bytes of a reply
    int writeMilliseconds = 30000;   // waiting for written bytes to leave
    int connectMilliseconds = 15000; // per address of the server
    int deadlineMilliseconds = 300000;
};

// The environment variable naming a PEM file of extra certificate
// authorities that the TLS checks trust besides the system's. Only the tests
// set it, so that a throw-away authority of theirs can sign a local server's
// certificate; the checks themselves stay in force.
constexpr char kExtraCAFileVariable[] = "QUENLO_EXTRA_CA_FILE";

// Delivers one built message (BuildRFC822Message) from `from` to `to`.
// Every address the host name resolves to is tried in turn. Answers 0, a
// negative code above, or the unexpected reply code; a mail accepted after
// DATA whose QUIT goes unanswered counts as sent (logged).
int32_t SMTPMessageDeliver(const SmtpServer& server, const SmtpCredentials& credentials, std::string_view from,
                           std::string_view to, std::string_view message, const SmtpLimits& limits = {});

// A short text for a result code, for the status window.
std::string DescribeSmtpResult(int32_t result);
