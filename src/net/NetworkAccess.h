// The network access managers every request of a program goes through,
// and what they are set up with: the proxy each address takes (the environment's
// http_proxy, https_proxy, all_proxy and no_proxy, else the desktop's own
// setting), the credentials a proxy or a private feed asks for, and the
// certificate authorities TLS trusts. The download agent sets up its own
// manager the same way.
//
//     QNetworkReply* reply = SendNetworkRequest(request, std::nullopt);
#pragma once

#include "platform/Status.h"

#include <QByteArray>
#include <QNetworkProxy>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class QNetworkAccessManager;
class QNetworkReply;

/* ---- The managers ---- */

// How many managers share the requests. Each reads its connections on a
// thread of its own, and a server that floods one with a header that never
// ends holds that thread: the other requests go on in the other lanes.
constexpr int kNetworkLanes = 8;

// Sends a GET, or a POST of `body`, through the least busy lane (of those,
// the one that last served the same host, whose connection may still be
// open). The lanes are made on first use on the main thread and owned by the
// application object; null without a QCoreApplication.
QNetworkReply* SendNetworkRequest(const QNetworkRequest& request, const std::optional<QByteArray>& body);

// Gives `manager` the proxy choice, the credentials and the trusted
// authorities of the lanes, and no cookie jar: no cookie is kept or sent. The shared manager gets them when made.
void PrepareNetworkAccess(QNetworkAccessManager& manager);

/* ---- Proxies ---- */

// The proxy written in a variable's value: "[scheme://][user[:password]@]host[:port][/]",
// the scheme http (the default, port 80 when none is written), socks5 or
// socks5h (port 1080). Null for an empty host, a bad port or another scheme.
std::optional<QNetworkProxy> ReadProxyVariable(std::string_view value);

// True when `host` is reached without a proxy by the no_proxy list (names and
// domain suffixes, with or without a leading "." or "*.", ports ignored, "*"
// for every host).
bool IsNoProxyHost(std::string_view host, std::string_view noProxyList);

// Reads the proxy variables anew: https_proxy (https addresses), http_proxy
// (http), all_proxy (both, where the first is not set; https then falls back
// on http_proxy), each also in upper case, and no_proxy. When none is set, the desktop's setting is asked per
// host. Logs the proxies in use and each value that cannot be used (then
// returns kParamErr; the others are still used).
OSStatus ReadProxySettings();

// The proxy user and password from the settings and the secret store, for a
// proxy that asks for credentials; the ones written in the proxy variable
// when the settings hold none. Logs the user, never the password. A
// program that does not call it has them read when a proxy first asks.
void ReadProxyCredentials();

/* ---- Trust ---- */

// Adds the authorities of a PEM file to those TLS trusts (as the system's
// are, host names verified). The lanes add $SSL_CERT_FILE's when they are
// made, as other programs of the desktop do.
OSStatus TrustCertificateAuthorities(const std::filesystem::path& pemFile);
void ForgetAddedCertificateAuthorities();

/* ---- Sign-in ---- */

// Marks `reply` as a request for a private feed signed in as its address's
// user with the password of the secret store under `secretAccount`; a request
// not marked is given no credentials. A server refusing them is not asked
// again within the request: the reply ends with AuthenticationRequiredError.
void SignInWithStoredPassword(QNetworkReply& reply, std::string secretAccount);
