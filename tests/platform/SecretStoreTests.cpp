// The secret store: its private file (mode, layout read back as another run
// would, deletes, damaged files), the check for a Secret Service on a bus of
// the test's own, and, when run under RunWithKeyring.sh, the desktop's
// keyring itself.
#include "platform/SecretStore.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, so a file can be planted where the store looks before any
// save has made that folder.
void WriteWholeFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    WriteBytes(path, bytes);
}

// Every test keeps its secrets in a preferences folder of its own.
class SecretStoreTest : public testing::Test {
protected:
    // Forces the file backend for the fixture's lifetime, and the destructor clears the override
    // with nullopt, so a test reaches the desktop keyring only if it sets the backend itself.
    SecretStoreTest() { SetSecretBackend(SecretBackend::kFile); }
    ~SecretStoreTest() override { SetSecretBackend(std::nullopt); }

    // The expected location under XDG_CONFIG_HOME; tests compare it with GetSecretsFile() and read
    // or write the file here directly.
    fs::path SecretsPath() const { return fHome.Path() / "config" / "varnoke" / kSecretsFileName; }

private:
    ScratchFolder fHome;
    // Declared after fHome, so the folder exists before this points the configuration home into
    // it; members are built in declaration order and torn down in reverse.
    ScopedVariable fConfig{"XDG_CONFIG_HOME", (fHome.Path() / "config").string()};
};

} // namespace

/* ---- The private file ---- */

TEST_F(SecretStoreTest, SavedSecretIsReadBackFromAPrivateFile)
{
    ASSERT_EQ(SaveSecret(kSecretServiceProxy, "credentials", "hunter2"), kNoErr);

    // 0600 is read and write for the owner only; the test expects this mode on the freshly written
    // file.
    EXPECT_EQ(FileModeOf(SecretsPath()), 0600u);
    EXPECT_EQ(GetSecretsFile(), SecretsPath());
    EXPECT_EQ(LoadSecret(kSecretServiceProxy, "credentials"), "hunter2");
}

TEST_F(SecretStoreTest, SecretsKeepEveryByte)
{
    // An embedded NUL, bytes that are not UTF-8, other non-ASCII bytes, surrounding spaces and a
    // 300-byte value; each must round-trip exactly, overwriting the previous case under the same
    // service and account.
    const std::string cases[] = {
        std::string("with\0nul", 8), "\xff\xfe not UTF-8",  "caf\xc3\xa9 \xe2\x82\xac",
        " spaces around ",           std::string(300, 'x'),
    };
    for (const std::string& secret : cases) {
        SCOPED_TRACE(secret);
        ASSERT_EQ(SaveSecret(kSecretServiceUpload, "site", secret), kNoErr);
        EXPECT_EQ(LoadSecret(kSecretServiceUpload, "site"), secret);
    }
}

TEST_F(SecretStoreTest, ServicesAndAccountsKeepTheirOwnSecrets)
{
    ASSERT_EQ(SaveSecret(kSecretServiceMail, "joe@pop.example.org", "one"), kNoErr);
    ASSERT_EQ(SaveSecret(kSecretServiceMail, "ann@pop.example.org", "two"), kNoErr);
    ASSERT_EQ(SaveSecret(kSecretServiceUpload, "joe@pop.example.org", "three"), kNoErr);
    // Saving the same service and account again replaces the earlier secret, so "one" is gone
    // while the other two pairs keep theirs.
    ASSERT_EQ(SaveSecret(kSecretServiceMail, "joe@pop.example.org", "four"), kNoErr);

    EXPECT_EQ(LoadSecret(kSecretServiceMail, "joe@pop.example.org"), "four");
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "ann@pop.example.org"), "two");
    EXPECT_EQ(LoadSecret(kSecretServiceUpload, "joe@pop.example.org"), "three");
    // An account that has secrets under other services still finds nothing under the proxy
    // service.
    EXPECT_EQ(LoadSecret(kSecretServiceProxy, "joe@pop.example.org"), std::nullopt);
}

// The file another run wrote: service -> account -> base64 of the secret.
TEST_F(SecretStoreTest, FileOfAnEarlierRunIsRead)
{
    WriteWholeFile(SecretsPath(), R"({"mail": {"joe@pop.example.org": "c2VjcmV0"}, "proxy": {}})");

    EXPECT_EQ(LoadSecret(kSecretServiceMail, "joe@pop.example.org"), "secret");
    EXPECT_EQ(LoadSecret(kSecretServiceProxy, "credentials"), std::nullopt);
    // The save adds to the earlier file rather than replacing it: the mail secret survives, and
    // the rewritten file keeps mode 0600.
    ASSERT_EQ(SaveSecret(kSecretServiceProxy, "credentials", "p"), kNoErr);
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "joe@pop.example.org"), "secret");
    EXPECT_EQ(FileModeOf(SecretsPath()), 0600u);
}

TEST_F(SecretStoreTest, DeleteRemovesOnlyThatSecret)
{
    ASSERT_EQ(SaveSecret(kSecretServiceMail, "a@x", "one"), kNoErr);
    ASSERT_EQ(SaveSecret(kSecretServiceMail, "b@x", "two"), kNoErr);

    EXPECT_EQ(DeleteSecret(kSecretServiceMail, "a@x"), kNoErr);
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "a@x"), std::nullopt);
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "b@x"), "two");

    // An empty secret deletes too; deleting what is not there is no failure.
    EXPECT_EQ(SaveSecret(kSecretServiceMail, "b@x", ""), kNoErr);
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "b@x"), std::nullopt);
    EXPECT_EQ(DeleteSecret(kSecretServiceMail, "never@x"), kNoErr);
    // The deleted account's name must be gone from the file's bytes, not only hidden from
    // LoadSecret.
    std::optional<std::string> left = ReadBytes(SecretsPath());
    ASSERT_TRUE(left);
    EXPECT_EQ(left->find("a@x"), std::string::npos);
}

TEST_F(SecretStoreTest, DeleteWithoutAFileCreatesNone)
{
    EXPECT_EQ(DeleteSecret(kSecretServiceProxy, "credentials"), kNoErr);
    // Deleting when there is no file must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(SecretsPath()));
}

TEST_F(SecretStoreTest, DamagedFileGivesAnEmptyStoreAndAKeptCopy)
{
    // JSON cut off mid-object, a JSON array, binary bytes and a bare JSON string; none of them has
    // the service-to-account object layout.
    const std::string cases[] = {"{\"mail\": {\"a@x\": ", "[\"c2VjcmV0\"]", std::string("\0\x01\x02garbage", 10),
                                 "\"just a string\""};
    for (const std::string& damaged : cases) {
        SCOPED_TRACE(damaged);
        WriteWholeFile(SecretsPath(), damaged);
        // Removes the copy left by an earlier case, so the comparison below sees only this case's
        // bytes.
        fs::remove(fs::path(SecretsPath().string() + ".damaged"));

        // The damage report is expected on standard output, so output is captured around the load.
        testing::internal::CaptureStdout();
        std::optional<std::string> secret = LoadSecret(kSecretServiceMail, "a@x");
        const std::string log = testing::internal::GetCapturedStdout();

        EXPECT_EQ(secret, std::nullopt);
        EXPECT_NE(log.find("# Varnoke.secrets is damaged"), std::string::npos) << log;
        // The damaged bytes are expected to be kept unchanged in a file with the .damaged suffix.
        EXPECT_EQ(ReadBytes(SecretsPath().string() + ".damaged"), damaged);
        // The next save starts a sound file.
        testing::internal::CaptureStdout();
        EXPECT_EQ(SaveSecret(kSecretServiceMail, "a@x", "new"), kNoErr);
        // This save's output is captured only to keep it out of the test log; it is not checked.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(LoadSecret(kSecretServiceMail, "a@x"), "new");
    }
}

TEST_F(SecretStoreTest, NoSecretReachesTheLog)
{
    testing::internal::CaptureStdout();
    // Return values are ignored here: these calls only pass the secret through a save and a load,
    // so any logging of it would show in the captured text.
    SaveSecret(kSecretServiceUpload, "site", "tell-no-one");
    LoadSecret(kSecretServiceUpload, "site");
    // A folder where the file should be: the save fails and says so.
    fs::remove(SecretsPath());
    // A directory at the file's path makes the write fail.
    fs::create_directory(SecretsPath());
    OSStatus refused = SaveSecret(kSecretServiceUpload, "site", "tell-no-one-2");
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_NE(refused, kNoErr);
    EXPECT_NE(log.find("# Cannot write Varnoke.secrets"), std::string::npos) << log;
    // Both the saved secret and the refused one begin with this text, so one search rules out
    // either of them appearing.
    EXPECT_EQ(log.find("tell-no-one"), std::string::npos) << log;
}

/* ---- Choosing the backend ---- */

namespace {

// A D-Bus daemon of the test's own, stopped at the end of the scope.
class PrivateBus {
public:
    // Starts a session daemon that prints its address on standard output; if it fails to start or
    // prints no line, the address stays empty and the test asserts on that.
    PrivateBus()
    {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted() || !RunEventLoopUntil([this] { return m_daemon.canReadLine(); }))
            return;
        m_address = m_daemon.readLine().trimmed().toStdString();
    }
    ~PrivateBus()
    {
        // The daemon is killed rather than asked to stop, then waited for, so none outlives the
        // test.
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    const std::string& Address() const { return m_address; }

private:
    QProcess m_daemon;
    std::string m_address;
};

} // namespace

TEST(SecretBackendTest, PrivateBusWithoutASecretServiceMeansTheFile)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";

    // A bare daemon has no owner of the Secret Service name, so the check must report none.
    EXPECT_FALSE(IsSecretServiceOnBus(bus.Address()));

    // The same bus once something owns the Secret Service's name.
    const QString name = QStringLiteral("secret-service-stand-in");
    {
        // A connection with a name of its own, so disconnectFromBus can release it after the
        // block.
        QDBusConnection owner = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name);
        ASSERT_TRUE(owner.isConnected());
        // Owning the well-known name is all the check needs to see; nothing answers calls on it.
        ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.secrets")));
        EXPECT_TRUE(IsSecretServiceOnBus(bus.Address()));
    }
    // Qt keeps a named connection after its last QDBusConnection object is gone, until
    // disconnectFromBus is called with that name.
    QDBusConnection::disconnectFromBus(name);
}

TEST(SecretBackendTest, UnreachableBusMeansNoSecretService)
{
    ScratchFolder folder;
    // A socket path inside an empty folder, so no bus can answer there.
    EXPECT_FALSE(IsSecretServiceOnBus("unix:path=" + (folder.Path() / "no-bus").string()));
}

TEST(SecretBackendTest, ChoiceFollowsTheSessionBus)
{
    // Clearing the override lets GetSecretBackend choose for itself; it is cleared again
    // afterwards so later tests start from the same state.
    SetSecretBackend(std::nullopt);
    EXPECT_EQ(GetSecretBackend(), IsSecretServiceOnBus() ? SecretBackend::kKeychain : SecretBackend::kFile);
    SetSecretBackend(std::nullopt);
}

/* ---- The desktop's keyring (RunWithKeyring.sh starts one on a private session bus) ---- */

namespace {

bool IsKeyringRun()
{
    // Only the exact value "1" counts; an unset variable or any other value skips the keyring
    // tests.
    const char* flag = std::getenv("VARNOKE_TEST_KEYRING");
    return flag && std::string_view(flag) == "1";
}

} // namespace

class SecretKeyringTest : public SecretStoreTest {
protected:
    void SetUp() override
    {
        if (!IsKeyringRun())
            GTEST_SKIP() << "runs only under RunWithKeyring.sh, which starts a keyring of its own";
        // Runs after the base constructor forced the file backend, so the keyring tests use
        // whatever the session bus offers.
        SetSecretBackend(std::nullopt);
    }
};

TEST_F(SecretKeyringTest, SecretsGoToTheKeyringNotTheFile)
{
    ASSERT_EQ(GetSecretBackend(), SecretBackend::kKeychain);

    // The secret holds a NUL byte, so the keyring path must keep the full length rather than stop
    // at the first zero.
    ASSERT_EQ(SaveSecret(kSecretServiceMail, "joe@pop.example.org", std::string("pa\0ss", 5)), kNoErr);
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "joe@pop.example.org"), std::string("pa\0ss", 5));
    // While the keyring is chosen, nothing may be written to the private file.
    EXPECT_FALSE(fs::exists(SecretsPath()));

    ASSERT_EQ(DeleteSecret(kSecretServiceMail, "joe@pop.example.org"), kNoErr);
    EXPECT_EQ(LoadSecret(kSecretServiceMail, "joe@pop.example.org"), std::nullopt);
}

// A secret the file took while the keyring failed is still found, and the
// next save into the keyring removes the file's copy.
TEST_F(SecretKeyringTest, FileCopyIsFoundThenReplaced)
{
    ASSERT_EQ(GetSecretBackend(), SecretBackend::kKeychain);
    // Switching to the file backend for one save plants a copy there, as a failing keyring would.
    SetSecretBackend(SecretBackend::kFile);
    ASSERT_EQ(SaveSecret(kSecretServiceProxy, "credentials", "from-the-file"), kNoErr);
    SetSecretBackend(SecretBackend::kKeychain);

    EXPECT_EQ(LoadSecret(kSecretServiceProxy, "credentials"), "from-the-file");
    ASSERT_EQ(SaveSecret(kSecretServiceProxy, "credentials", "in-the-keyring"), kNoErr);
    // value_or lets this pass whether the file was rewritten without the proxy entry or removed
    // altogether.
    EXPECT_EQ(ReadBytes(SecretsPath()).value_or("").find("proxy"), std::string::npos);
    EXPECT_EQ(LoadSecret(kSecretServiceProxy, "credentials"), "in-the-keyring");
    EXPECT_EQ(DeleteSecret(kSecretServiceProxy, "credentials"), kNoErr);
}
