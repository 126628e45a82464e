// Window positions, window parameter blocks and proxy credentials in the
// preferences file: their stored bytes, short or odd entries, the private
// mode of the file, and the proxy password kept in the secret store (an old
// file's moved there).
#include "SettingsTestSupport.h"

#include "platform/ResourceStore.h"
#include "platform/SecretStore.h"
#include "settings/PreferencesFile.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Each test's preferences file lies in its own private home.
class PreferencesFile : public SettingsTest {
protected:
    // Plants entries with the fixture's own store writer, not the code under test, so short or
    // damaged entries can be set up.
    void WritePreferences(const std::vector<StoreFixtureEntry>& entries)
    {
        WriteTestFile(PreferencesPath(), MakeStoreFile(entries), 0600);
    }
    // Reads one entry's raw bytes from the file, giving nullopt when it is absent; the array
    // parameter takes a four-character literal such as "wPos" plus its NUL.
    std::optional<std::string> StoredEntry(const char (&type)[5], int16_t id)
    {
        return GetResourceFile(PreferencesPath(), MakeFourCharCode(type), id);
    }
};

} // namespace

TEST_F(PreferencesFile, WindowBoundsAreFourBigEndianEdges)
{
    // A window on a screen left of and above the main one has negative edges.
    ASSERT_EQ(SaveWindowBounds(kViewerWindowID, Rect{-20, -1300, 580, -100}), kNoErr);
    ASSERT_EQ(SaveWindowBounds(kSettingsWindowID, Rect{44, 100, 500, 620}), kNoErr);
    // Each edge is a 16-bit two's-complement word, high byte first, in the Rect's field order: -20
    // becomes 0xFFEC, -1300 becomes 0xFAEC and -100 becomes 0xFF9C.
    EXPECT_EQ(StoredEntry("wPos", 200), FixtureBytes().U16(0xFFEC).U16(0xFAEC).U16(580).U16(0xFF9C).Get());
    EXPECT_EQ(LoadWindowBounds(kViewerWindowID), (Rect{-20, -1300, 580, -100}));
    EXPECT_EQ(LoadWindowBounds(kSettingsWindowID), (Rect{44, 100, 500, 620}));
    // Saving leaves the file readable and writable by its owner only.
    EXPECT_EQ(FileModeOf(PreferencesPath()), 0600u);
}

TEST_F(PreferencesFile, OddWindowBoundsAreNotUsed)
{
    WritePreferences({
        {"wPos", 200, FixtureBytes().U16(10).U16(20).U16(30).Get()},            // cut off
        {"wPos", 201, FixtureBytes().U16(300).U16(20).U16(300).U16(400).Get()}, // no height
        {"wPos", 202, FixtureBytes().U16(10).U16(500).U16(300).U16(400).Get()}, // right before left
        {"wPos", 203, FixtureBytes().U16(10).U16(20).U16(300).U16(400).Get()},
    });
    // The entries' notes show the order top, left, bottom, right: short, flat or inverted entries
    // load as nullopt, just like an ID with no entry.
    EXPECT_EQ(LoadWindowBounds(200), std::nullopt);
    EXPECT_EQ(LoadWindowBounds(201), std::nullopt);
    EXPECT_EQ(LoadWindowBounds(202), std::nullopt);
    EXPECT_EQ(LoadWindowBounds(203), (Rect{10, 20, 300, 400}));
    EXPECT_EQ(LoadWindowBounds(kNewSubscriptionSheetID), std::nullopt) << "nothing stored";
}

TEST_F(PreferencesFile, WindowParamsComeBackAtTheAskedLength)
{
    WritePreferences({
        {"wPrm", 300, std::string("\x00\x02\x00\x01", 4)},
        {"wPrm", 200, std::string("ABCDEFGHIJKLMNOPQRSTUVWX")},
    });
    // The block is fitted to the asked length: the four bytes of 300 get two zeros, and the 24
    // bytes of 200 are cut to six or kept whole.
    EXPECT_EQ(LoadWindowParams(kNewSubscriptionSheetID, 6), std::string("\x00\x02\x00\x01\x00\x00", 6))
        << "a shorter block is padded with zeros";
    EXPECT_EQ(LoadWindowParams(kViewerWindowID, 6), "ABCDEF");
    EXPECT_EQ(LoadWindowParams(kViewerWindowID, 24), "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(LoadWindowParams(kFilterWindowID, 6), std::nullopt);

    // Bytes are written exactly, NUL and 0xFF included, under the window's ID.
    ASSERT_EQ(SaveWindowParams(kFilterWindowID, std::string("\x01\x00\xFF", 3)), kNoErr);
    EXPECT_EQ(StoredEntry("wPrm", 202), std::string("\x01\x00\xFF", 3));
    EXPECT_EQ(StoredEntry("wPrm", 300), std::string("\x00\x02\x00\x01", 4)) << "other entries stay";
}

TEST_F(PreferencesFile, ProxyUserIsASixtyFourByteTextAndThePasswordASecret)
{
    EXPECT_EQ(LoadProxySetting().user, "");
    EXPECT_EQ(LoadProxySetting().password, "");

    ASSERT_EQ(SaveProxySetting("proxyuser", "pa:ss word"), kNoErr);
    // The user is a NUL-padded 64-byte field; the password goes only to the secret store, under
    // the proxy service and account.
    EXPECT_EQ(StoredEntry("pAut", 128), FixtureBytes().Text("proxyuser", 64).Get());
    EXPECT_EQ(StoredEntry("pAut", 129), std::nullopt) << "no password in the preferences file";
    EXPECT_EQ(ReadTestFile(PreferencesPath())->find("pa:ss word"), std::string::npos);
    EXPECT_EQ(LoadSecret(kSecretServiceProxy, kProxySecretAccount), "pa:ss word");
    EXPECT_EQ(FileModeOf(PreferencesPath()), 0600u);
    ProxySetting setting = LoadProxySetting();
    EXPECT_EQ(setting.user, "proxyuser");
    EXPECT_EQ(setting.password, "pa:ss word");

    // Both values are cut to 63 bytes, leaving room for a closing NUL in a 64-byte field; the
    // password in the secret store is cut as well.
    ASSERT_EQ(SaveProxySetting(std::string(70, 'u'), std::string(70, 'p')), kNoErr);
    EXPECT_EQ(LoadProxySetting().user, std::string(63, 'u'));
    EXPECT_EQ(LoadProxySetting().password, std::string(63, 'p'));

    // An empty password deletes the secret rather than storing an empty one.
    ASSERT_EQ(SaveProxySetting("proxyuser", ""), kNoErr);
    EXPECT_EQ(LoadProxySetting().password, "");
    EXPECT_EQ(LoadSecret(kSecretServiceProxy, kProxySecretAccount), std::nullopt) << "an empty password is deleted";
}

TEST_F(PreferencesFile, StoredProxyCredentialsAreReadToTheirFirstNul)
{
    // Reading stops at the first NUL or at 63 bytes: 64 'u' yield 63, and the ten bytes
    // "secret\0old" yield "secret".
    WritePreferences({
        {"pAut", 128, std::string(64, 'u')},           // no NUL at all
        {"pAut", 129, std::string("secret\0old", 10)}, // short, with bytes after the NUL
    });
    ProxySetting setting = LoadProxySetting();
    EXPECT_EQ(setting.user, std::string(63, 'u'));
    EXPECT_EQ(setting.password, "secret") << "an old file's password holds until it is moved";

    WritePreferences({{"pAut", 128, "onlyuser"}});
    EXPECT_EQ(LoadProxySetting().user, "onlyuser");
    EXPECT_EQ(LoadProxySetting().password, "");
}

TEST_F(PreferencesFile, OldProxyPasswordMovesToTheSecretStoreOnce)
{
    WritePreferences({
        {"pAut", 128, FixtureBytes().Text("proxyuser", 64).Get()},
        {"pAut", 129, FixtureBytes().Text("old secret", 64).Get()},
        {"wPos", 200, FixtureBytes().U16(10).U16(20).U16(300).U16(400).Get()},
    });

    // Output is captured to check that the move never prints the password.
    testing::internal::CaptureStdout();
    MoveProxyPasswordToSecretStore();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(StoredEntry("pAut", 129), std::nullopt);
    EXPECT_EQ(ReadTestFile(PreferencesPath())->find("old secret"), std::string::npos);
    EXPECT_EQ(StoredEntry("pAut", 128), FixtureBytes().Text("proxyuser", 64).Get()) << "other entries stay";
    // Window bounds still load, so the rewritten file keeps its other entries readable.
    EXPECT_EQ(LoadWindowBounds(kViewerWindowID), (Rect{10, 20, 300, 400}));
    EXPECT_EQ(LoadSecret(kSecretServiceProxy, kProxySecretAccount), "old secret");
    EXPECT_EQ(LoadProxySetting().password, "old secret");
    EXPECT_EQ(log.find("old secret"), std::string::npos) << log;

    // A second start finds nothing to move and keeps the stored password.
    MoveProxyPasswordToSecretStore();
    // Entry 129 is gone by now, so the second call carries nothing and the secret store still
    // answers.
    EXPECT_EQ(LoadProxySetting().password, "old secret");
}

TEST_F(PreferencesFile, EmptyOldProxyPasswordIsRemovedWithoutAStoredSecret)
{
    // Sixty-four NULs read as an empty password: the entry goes, but no secret is written, so the
    // secrets file never appears.
    WritePreferences({{"pAut", 129, std::string(64, '\0')}});
    MoveProxyPasswordToSecretStore();
    EXPECT_EQ(StoredEntry("pAut", 129), std::nullopt);
    EXPECT_FALSE(fs::exists(SecretsPath()));
}

TEST_F(PreferencesFile, OldProxyPasswordStaysWhenTheSecretStoreRefusesIt)
{
    WritePreferences({{"pAut", 129, FixtureBytes().Text("old secret", 64).Get()}});
    // With a folder on the secret's path the write fails; the move then keeps entry 129 byte for
    // byte and logs that the password stays in the preferences file.
    fs::create_directories(SecretsPath()); // a folder where the store's file should be

    testing::internal::CaptureStdout();
    MoveProxyPasswordToSecretStore();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(StoredEntry("pAut", 129), FixtureBytes().Text("old secret", 64).Get());
    EXPECT_EQ(LoadProxySetting().password, "old secret");
    EXPECT_NE(log.find("# The proxy password stays in Varnoke.prefs"), std::string::npos) << log;
}
