// The shared manager and its set-up. The proxy of an address is chosen by a
// factory of our own, so that all_proxy and a SOCKS proxy work the same way
// whatever the desktop; only without any variable is the desktop's setting
// asked, once per host and scheme. Credentials come from the secret store
// when a server or proxy asks, never before, and never reach a log line.
#include "net/NetworkAccess.h"

#include "net/HttpURL.h"

#include "platform/Log.h"
#include "platform/QtText.h"
#include "platform/SecretStore.h"
#include "settings/PreferencesFile.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

constexpr uint16_t kDefaultHttpProxyPort = 80;
constexpr uint16_t kDefaultSocksPort = 1080;
constexpr char kSecretAccountProperty[] = "varnoke.secretAccount";
constexpr char kSignInTriesProperty[] = "varnoke.signInTries";
// A proxy that asks again this soon after it was given credentials refused
// them: it is not given the same ones again, and the request ends refused.
constexpr qint64 kProxyRefusalMilliseconds = 10000;

struct ProxySettings {
    std::optional<QNetworkProxy> forHttp;
    std::optional<QNetworkProxy> forHttps;
    std::string noProxy;
    bool fromEnvironment = false; // some variable was set: the desktop is not asked
    std::map<std::pair<QString, QString>, QNetworkProxy> desktopAnswers;
};

struct ProxyCredentials {
    QString user;
    QString password;
};

// The last credentials given to a proxy, and when.
struct ProxyAnswer {
    QString user;
    QString password;
    QElapsedTimer given;
};

static ProxySettings gProxies;
static ProxyCredentials gProxyCredentials;
static bool gProxyCredentialsRead = false;
static std::map<QString, ProxyAnswer> gProxyAnswers;
static QList<QSslCertificate> gAddedAuthorities;

static std::string_view Variable(const char* lower, const char* upper)
{
    const char* value = std::getenv(lower);
    if (value == nullptr || *value == '\0')
        value = std::getenv(upper);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

/* ---- Proxies ---- */

std::optional<QNetworkProxy> ReadProxyVariable(std::string_view value)
{
    std::string text(value);
    while (!text.empty() && (text.back() == '/' || std::isspace(uint8_t(text.back()))))
        text.pop_back();
    if (text.find("://") == std::string::npos)
        text = "http://" + text;
    QUrl url(ToQString(text), QUrl::StrictMode);
    const std::string scheme = AsciiLowerCase(url.scheme().toStdString());
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QNetworkProxy proxy;
    if (scheme == "http") {
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), uint16_t(url.port(kDefaultHttpProxyPort)));
    } else if (scheme == "socks5" || scheme == "socks5h") {
        proxy = QNetworkProxy(QNetworkProxy::Socks5Proxy, url.host(), uint16_t(url.port(kDefaultSocksPort)));
    } else {
        return std::nullopt;
    }
    if (url.port() == 0)
        return std::nullopt;
    proxy.setUser(url.userName(QUrl::FullyDecoded));
    proxy.setPassword(url.password(QUrl::FullyDecoded));
    return proxy;
}

bool IsNoProxyHost(std::string_view host, std::string_view noProxyList)
{
    std::string name = AsciiLowerCase(host);
    if (name.starts_with('[') && name.ends_with(']'))
        name = name.substr(1, name.size() - 2);
    std::string_view list = noProxyList;
    while (!list.empty()) {
        size_t comma = std::min(list.find(','), list.size());
        std::string_view entry = list.substr(0, comma);
        list.remove_prefix(std::min(comma + 1, list.size()));
        size_t first = entry.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            continue;
        entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
        if (entry.starts_with('[')) {
            entry = entry.substr(1, entry.find(']') - 1);
        } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
            entry = entry.substr(0, entry.find(':'));
        }
        while (entry.starts_with('.') || entry.starts_with("*."))
            entry.remove_prefix(entry.starts_with('.') ? 1 : 2);
        const std::string suffix = AsciiLowerCase(entry);
        if (suffix.empty())
            continue;
        if (suffix == "*" || name == suffix ||
            (name.size() > suffix.size() && name.ends_with(suffix) && name[name.size() - suffix.size() - 1] == '.'))
            return true;
    }
    return false;
}

static std::optional<QNetworkProxy> ReadOneProxy(const char* lower, const char* upper, OSStatus& status)
{
    std::string_view value = Variable(lower, upper);
    if (value.empty())
        return std::nullopt;
    gProxies.fromEnvironment = true;
    std::optional<QNetworkProxy> proxy = ReadProxyVariable(value);
    if (!proxy) {
        // The value may hold credentials: only the variable is named.
        LogFailure("Varnoke cannot setup the proxy of $%s: not an http or socks5 proxy address.", lower);
        status = kParamErr;
        return std::nullopt;
    }
    LogInfo("Varnoke uses the %s proxy %s:%u for $%s.", proxy->type() == QNetworkProxy::Socks5Proxy ? "socks5" : "http",
            proxy->hostName().toUtf8().constData(), unsigned(proxy->port()), lower);
    return proxy;
}

OSStatus ReadProxySettings()
{
    gProxies = {};
    OSStatus status = kNoErr;
    std::optional<QNetworkProxy> all = ReadOneProxy("all_proxy", "ALL_PROXY", status);
    gProxies.forHttp = ReadOneProxy("http_proxy", "HTTP_PROXY", status);
    gProxies.forHttps = ReadOneProxy("https_proxy", "HTTPS_PROXY", status);
    if (!gProxies.forHttp)
        gProxies.forHttp = all;
    // Before https_proxy was read, https went through http_proxy: a setting
    // made then keeps working.
    if (!gProxies.forHttps)
        gProxies.forHttps = all ? all : gProxies.forHttp;
    gProxies.noProxy = Variable("no_proxy", "NO_PROXY");
    return status;
}

void ReadProxyCredentials()
{
    ProxySetting setting = LoadProxySetting();
    gProxyCredentials = {ToQString(setting.user), ToQString(setting.password)};
    gProxyCredentialsRead = true;
    gProxyAnswers.clear();
    if (gProxyCredentials.user.isEmpty() || gProxyCredentials.password.isEmpty()) {
        LogInfo("Varnoke Proxy-Authorization : %s.",
                gProxyCredentials.user.isEmpty() ? "NONE" : "user without a password");
        return;
    }
    LogInfo("Varnoke Proxy-Authorization : user %s.", gProxyCredentials.user.toUtf8().constData());
}

// The proxy an address takes.
class ProxyChoice : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        const QString scheme = query.protocolTag().toLower();
        if (!gProxies.fromEnvironment)
            return {AskDesktop(query, scheme, host)};
        if (IsNoProxyHost(host.toStdString(), gProxies.noProxy))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        const std::optional<QNetworkProxy>& proxy = scheme == "https" ? gProxies.forHttps : gProxies.forHttp;
        return {proxy.value_or(QNetworkProxy(QNetworkProxy::NoProxy))};
    }

private:
    static QNetworkProxy AskDesktop(const QNetworkProxyQuery& query, const QString& scheme, const QString& host)
    {
        auto key = std::make_pair(scheme, host);
        auto known = gProxies.desktopAnswers.find(key);
        if (known != gProxies.desktopAnswers.end())
            return known->second;
        QList<QNetworkProxy> answers = QNetworkProxyFactory::systemProxyForQuery(query);
        QNetworkProxy proxy = answers.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : answers.first();
        gProxies.desktopAnswers.emplace(std::move(key), proxy);
        return proxy;
    }
};

/* ---- Sign-in ---- */

void SignInWithStoredPassword(QNetworkReply& reply, std::string secretAccount)
{
    reply.setProperty(kSecretAccountProperty, ToQString(secretAccount));
}

static void AnswerServer(QNetworkReply* reply, QAuthenticator* authenticator)
{
    const QString account = reply->property(kSecretAccountProperty).toString();
    const QString user = reply->url().userName(QUrl::FullyDecoded);
    const int tries = reply->property(kSignInTriesProperty).toInt();
    // Asked again within the request: the server refused what it was given.
    if (account.isEmpty() || user.isEmpty() || tries > 0)
        return;
    reply->setProperty(kSignInTriesProperty, tries + 1);
    std::optional<std::string> password = LoadSecret(kSecretServiceFeed, account.toStdString());
    QString typed = password ? ToQString(*password) : reply->url().password(QUrl::FullyDecoded);
    if (typed.isEmpty())
        return;
    // The same values as a refused attempt leave the authenticator as it was,
    // and the request ends refused rather than asking again.
    authenticator->setUser(user);
    authenticator->setPassword(typed);
}

static void AnswerProxy(const QNetworkAccessManager* manager, const QNetworkProxy& proxy, QAuthenticator* authenticator)
{
    // A program that never read them (the download agent) reads them when a
    // proxy first asks, not at its start: the secret store may be slow.
    if (!gProxyCredentialsRead)
        ReadProxyCredentials();
    QString user = gProxyCredentials.user;
    QString password = gProxyCredentials.password;
    if (user.isEmpty() || password.isEmpty()) {
        user = proxy.user();
        password = proxy.password();
    }
    if (user.isEmpty() || password.isEmpty())
        return;
    // Each manager keeps the credentials it was given: asked by another one,
    // the proxy has not refused them.
    const QString key =
        QString::number(quintptr(manager)) + "/" + proxy.hostName() + ":" + QString::number(proxy.port());
    ProxyAnswer& last = gProxyAnswers[key];
    if (last.user == user && last.password == password && last.given.isValid() &&
        last.given.elapsed() < kProxyRefusalMilliseconds)
        return;
    last = {user, password, {}};
    last.given.start();
    authenticator->setUser(user);
    authenticator->setPassword(password);
}

/* ---- Trust ---- */

static void ClearKeptConnections();

OSStatus TrustCertificateAuthorities(const std::filesystem::path& pemFile)
{
    QList<QSslCertificate> authorities = QSslCertificate::fromPath(QString::fromStdString(pemFile.string()), QSsl::Pem);
    if (authorities.isEmpty())
        return kFileNotFoundErr;
    gAddedAuthorities += authorities;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return kNoErr;
}

void ForgetAddedCertificateAuthorities()
{
    if (gAddedAuthorities.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> kept = configuration.caCertificates();
    kept.erase(
        std::remove_if(kept.begin(), kept.end(),
                       [](const QSslCertificate& certificate) { return gAddedAuthorities.contains(certificate); }),
        kept.end());
    configuration.setCaCertificates(kept);
    QSslConfiguration::setDefaultConfiguration(configuration);
    gAddedAuthorities.clear();
    // Connections kept open were verified under the old trust.
    ClearKeptConnections();
}

static void TrustCertificateFileOfEnvironment()
{
    const char* value = std::getenv("SSL_CERT_FILE");
    if (value == nullptr || *value == '\0')
        return;
    std::string_view file(value);
    if (TrustCertificateAuthorities(std::filesystem::path(file)) != kNoErr)
        LogFailure("Varnoke cannot read the certificate authorities of $SSL_CERT_FILE (%.*s).", int(file.size()),
                   file.data());
}

/* ---- The manager ---- */

// Feeds are read without cookies, as they always were: a server's cookie
// is neither kept nor sent back, so it cannot follow the reader from feed
// to feed.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

void PrepareNetworkAccess(QNetworkAccessManager& manager)
{
    manager.setProxyFactory(new ProxyChoice); // the manager owns it
    manager.setCookieJar(new NoCookies(&manager));
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager, AnswerServer);
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &manager,
                     [manager = &manager](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                         AnswerProxy(manager, proxy, authenticator);
                     });
}

// One manager and what it is doing.
struct NetworkLane {
    QPointer<QNetworkAccessManager> manager;
    int running = 0;
    QString lastHost;
};

static std::array<NetworkLane, kNetworkLanes> gLanes;

// At the application's end every manager goes while the event loops can
// still close its connections, so that no TLS state outlives them.
static void CloseLanes()
{
    for (NetworkLane& lane : gLanes) {
        if (!lane.manager)
            continue;
        lane.manager->clearConnectionCache();
        delete lane.manager;
    }
}

static bool MakeLanes()
{
    if (gLanes[0].manager)
        return true;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return false;
    static bool trustRead = false;
    if (!trustRead) {
        trustRead = true;
        TrustCertificateFileOfEnvironment();
    }
    for (NetworkLane& lane : gLanes) {
        lane = {};
        lane.manager = new QNetworkAccessManager(application);
        PrepareNetworkAccess(*lane.manager);
    }
    static bool closing = false;
    if (!closing) {
        closing = true;
        qAddPostRoutine(CloseLanes);
    }
    return true;
}

static void ClearKeptConnections()
{
    for (NetworkLane& lane : gLanes) {
        if (lane.manager)
            lane.manager->clearConnectionCache();
    }
}

QNetworkReply* SendNetworkRequest(const QNetworkRequest& request, const std::optional<QByteArray>& body)
{
    if (!MakeLanes())
        return nullptr;
    const QString host = request.url().host().toLower();
    NetworkLane* chosen = &gLanes[0];
    for (NetworkLane& lane : gLanes) {
        const bool lessBusy = lane.running < chosen->running;
        const bool sameHost = lane.running == chosen->running && lane.lastHost == host && chosen->lastHost != host;
        if (lessBusy || sameHost)
            chosen = &lane;
    }
    QNetworkReply* reply = body ? chosen->manager->post(request, *body) : chosen->manager->get(request);
    ++chosen->running;
    chosen->lastHost = host;
    // Free again once the answer is whole, or the request gone.
    auto counted = std::make_shared<bool>(true);
    auto release = [chosen, counted] {
        if (*counted)
            --chosen->running;
        *counted = false;
    };
    QObject::connect(reply, &QNetworkReply::finished, chosen->manager, release);
    QObject::connect(reply, &QObject::destroyed, chosen->manager, release);
    return reply;
}
