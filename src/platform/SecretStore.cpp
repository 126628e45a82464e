// The secret store's two backends and the choice between them. The keychain
// answers asynchronously; each request is waited for on a local event loop
// with a time limit, so callers stay simple and nothing can hang. The file
// backend is a small JSON document of base64 secrets: base64 keeps any bytes
// exact, not hidden; the file's mode is what keeps others out.
#include "platform/SecretStore.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

static std::optional<SecretBackend> gSecretBackend;

constexpr char kSecretServiceBusName[] = "org.freedesktop.secrets";
// The keychain's own service names are ours with this prefix, so that the
// user's keyring shows whose secrets they are.
constexpr char kKeychainServicePrefix[] = "varnoke:";

static std::string SecretName(std::string_view service, std::string_view account)
{
    return std::string(service) + " \"" + std::string(account) + "\"";
}

/* ---- Backend choice ---- */

// The session bus's address as the bus library finds it: the variable, else
// the user's bus socket in the runtime folder; "" when there is neither.
// Asked without touching the program's own session connection, which a
// probe made before the bus is known would leave broken for the run.
static std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code error;
        const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
        if (std::filesystem::is_socket(socket, error))
            return "unix:path=" + socket.string();
    }
    return {};
}

bool IsSecretServiceOnBus(std::string_view busAddress)
{
    std::string address(busAddress);
    if (address.empty())
        address = SessionBusAddress();
    if (address.empty())
        return false;
    // A connection of its own, closed again, so the probe leaves nothing behind.
    static int probeNumber = 0;
    const QString name = QStringLiteral("varnoke-secret-probe-%1").arg(++probeNumber);
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name);
        if (bus.isConnected() && bus.interface()) {
            auto reply = bus.interface()->isServiceRegistered(QString::fromLatin1(kSecretServiceBusName));
            owned = reply.isValid() && reply.value();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return owned;
}

SecretBackend GetSecretBackend()
{
    if (!gSecretBackend) {
        gSecretBackend = IsSecretServiceOnBus() ? SecretBackend::kKeychain : SecretBackend::kFile;
        LogInfo("Passwords are kept in %s",
                *gSecretBackend == SecretBackend::kKeychain ? "the desktop's keyring" : kSecretsFileName);
    }
    return *gSecretBackend;
}

void SetSecretBackend(std::optional<SecretBackend> backend)
{
    gSecretBackend = backend;
}

/* ---- The file backend ---- */

fs::path GetSecretsFile()
{
    return GetUserPreferencesFolder() / kSecretsFileName;
}

// The file's secrets as service -> account -> base64 secret. A file that is
// not such a document gives an empty store (logged, a copy kept), which the
// next save replaces.
static QJsonObject ReadSecretsFile()
{
    std::optional<std::string> data = GetDataFromFile(GetSecretsFile());
    if (!data)
        return {};
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*data), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        LogFailure("%s is damaged; its passwords cannot be read (a copy is kept as %s.damaged)", kSecretsFileName,
                   kSecretsFileName);
        KeepDamagedFileCopy(GetSecretsFile());
        return {};
    }
    return document.object();
}

static OSStatus WriteSecretsFile(const QJsonObject& secrets)
{
    const QByteArray data = QJsonDocument(secrets).toJson(QJsonDocument::Indented);
    OSStatus status =
        PutDataToFile(GetSecretsFile(), std::string_view(data.constData(), size_t(data.size())), FileMode::kPrivate);
    if (status != kNoErr)
        LogFailure("Cannot write %s (error %d)", kSecretsFileName, int(status));
    return status;
}

static std::optional<std::string> LoadFileSecret(std::string_view service, std::string_view account)
{
    const QJsonObject secrets = ReadSecretsFile();
    const QJsonValue entry = secrets.value(QString::fromStdString(std::string(service)))
                                 .toObject()
                                 .value(QString::fromStdString(std::string(account)));
    if (!entry.isString())
        return std::nullopt;
    return QByteArray::fromBase64(entry.toString().toLatin1()).toStdString();
}

// Sets (or, with null, removes) one entry; the file is rewritten only when
// something changes.
static OSStatus PutFileSecret(std::string_view service, std::string_view account,
                              std::optional<std::string_view> secret)
{
    QJsonObject secrets = ReadSecretsFile();
    const QString serviceKey = QString::fromStdString(std::string(service));
    const QString accountKey = QString::fromStdString(std::string(account));
    QJsonObject accounts = secrets.value(serviceKey).toObject();
    if (!secret) {
        if (!accounts.contains(accountKey))
            return kNoErr;
        accounts.remove(accountKey);
    } else {
        const QByteArray bytes(secret->data(), qsizetype(secret->size()));
        accounts.insert(accountKey, QString::fromLatin1(bytes.toBase64()));
    }
    if (accounts.isEmpty())
        secrets.remove(serviceKey);
    else
        secrets.insert(serviceKey, accounts);
    return WriteSecretsFile(secrets);
}

/* ---- The keychain backend ---- */

enum class KeychainOutcome {
    kDone,
    kNotFound,
    kFailed, // an error, or no answer in time
};

struct KeychainAnswer {
    KeychainOutcome outcome = KeychainOutcome::kFailed;
    std::string secret;
};

// Runs `job` and waits for it on a local event loop, at most
// kSecretWaitMilliseconds. A job that does not finish in time is left to
// delete itself when it does, and the keychain is not asked again this run.
static KeychainAnswer RunKeychainJob(QKeychain::Job* job, std::string_view what)
{
    KeychainAnswer answer;
    if (!QCoreApplication::instance()) {
        delete job;
        return answer;
    }
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        if (done->error() == QKeychain::NoError) {
            answer.outcome = KeychainOutcome::kDone;
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                answer.secret = read->binaryData().toStdString();
        } else if (done->error() == QKeychain::EntryNotFound) {
            answer.outcome = KeychainOutcome::kNotFound;
        } else {
            LogFailure("The keyring could not %.*s: %s", int(what.size()), what.data(),
                       done->errorString().toStdString().c_str());
        }
        loop.quit();
    });
    QTimer::singleShot(kSecretWaitMilliseconds, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        LogFailure("The keyring did not answer within %d ms; passwords go to %s for the rest of this run",
                   kSecretWaitMilliseconds, kSecretsFileName);
        QObject::disconnect(job, nullptr, &loop, nullptr);
        SetSecretBackend(SecretBackend::kFile);
    }
    return answer;
}

static QString KeychainService(std::string_view service)
{
    return QString::fromLatin1(kKeychainServicePrefix) + QString::fromStdString(std::string(service));
}

static KeychainAnswer ReadKeychainSecret(std::string_view service, std::string_view account)
{
    auto* job = new QKeychain::ReadPasswordJob(KeychainService(service));
    job->setKey(QString::fromStdString(std::string(account)));
    return RunKeychainJob(job, "read a password");
}

static KeychainOutcome WriteKeychainSecret(std::string_view service, std::string_view account, std::string_view secret)
{
    auto* job = new QKeychain::WritePasswordJob(KeychainService(service));
    job->setKey(QString::fromStdString(std::string(account)));
    job->setBinaryData(QByteArray(secret.data(), qsizetype(secret.size())));
    return RunKeychainJob(job, "store a password").outcome;
}

static KeychainOutcome DeleteKeychainSecret(std::string_view service, std::string_view account)
{
    auto* job = new QKeychain::DeletePasswordJob(KeychainService(service));
    job->setKey(QString::fromStdString(std::string(account)));
    return RunKeychainJob(job, "delete a password").outcome;
}

/* ---- Secrets ---- */

std::optional<std::string> LoadSecret(std::string_view service, std::string_view account)
{
    if (GetSecretBackend() == SecretBackend::kKeychain) {
        KeychainAnswer answer = ReadKeychainSecret(service, account);
        if (answer.outcome == KeychainOutcome::kDone)
            return answer.secret;
    }
    return LoadFileSecret(service, account);
}

OSStatus SaveSecret(std::string_view service, std::string_view account, std::string_view secret)
{
    if (secret.empty())
        return DeleteSecret(service, account);
    if (GetSecretBackend() == SecretBackend::kKeychain) {
        if (WriteKeychainSecret(service, account, secret) == KeychainOutcome::kDone)
            return PutFileSecret(service, account, std::nullopt); // an older copy saved while the keyring failed
        LogFailure("The password of %s goes to %s instead", SecretName(service, account).c_str(), kSecretsFileName);
    }
    return PutFileSecret(service, account, secret);
}

OSStatus DeleteSecret(std::string_view service, std::string_view account)
{
    if (GetSecretBackend() == SecretBackend::kKeychain &&
        DeleteKeychainSecret(service, account) == KeychainOutcome::kFailed)
        LogFailure("The password of %s may remain in the keyring", SecretName(service, account).c_str());
    return PutFileSecret(service, account, std::nullopt);
}
