// The start at log-in: the setting writes and removes the desktop's autostart
// entry, and the entry runs this install's program whatever its path holds.
#include "SettingsTestSupport.h"

#include "platform/Folders.h"
#include "platform/LoginStart.h"
#include "settings/CurrentSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

class LoginStart : public SettingsTest {
protected:
    fs::path Entry() const { return Home() / "config" / "autostart" / "varnoke.desktop"; }

    static void SetStartAtLoginSetting(bool start)
    {
        SettingsRecord environs = GetSettings();
        environs.startAtLogin = start ? 1 : 0;
        SetSettings(environs);
    }
};

// Whether the desktop's own checker accepts the entry; skipped without it.
bool PassesDesktopFileCheck(const fs::path& entry)
{
    const std::string command = "desktop-file-validate '" + entry.string() + "'";
    return std::system(command.c_str()) == 0;
}

TEST_F(LoginStart, TheSettingWritesAndRemovesTheEntry)
{
    LoadSettings();
    ASSERT_FALSE(StartsAtLogin()) << "off on a first start";
    EXPECT_EQ(GetLoginStartEntryPath(), Entry());

    SetStartAtLoginSetting(true);
    ASSERT_TRUE(fs::is_regular_file(Entry()));
    const std::string text = *ReadTestFile(Entry());
    EXPECT_NE(text.find("Exec=\"" + (*GetInstallFolder() / "varnoke").string() + "\"\n"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    EXPECT_EQ(SaveSettings(), kNoErr);

    // The next start reads the setting, and leaves the entry alone.
    LoadSettings();
    EXPECT_TRUE(StartsAtLogin());
    EXPECT_TRUE(fs::exists(Entry()));

    SetStartAtLoginSetting(false);
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_TRUE(fs::exists(Entry().parent_path())) << "the autostart folder is the desktop's: it stays";
    // Removing what is gone already is no failure.
    EXPECT_EQ(SetStartAtLogin(false), kNoErr);
}

TEST_F(LoginStart, AnEntryOfAnotherVersionIsReplacedWhole)
{
    WriteTestFile(Entry(), "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/varnoke --flag\n");
    ASSERT_EQ(SetStartAtLogin(true), kNoErr);
    const std::string text = *ReadTestFile(Entry());
    EXPECT_EQ(text.find("/old/"), std::string::npos) << text;
    EXPECT_EQ(text.find("Name=Old"), std::string::npos) << text;
}

// Spaces, quotes, '$', '`' and backslashes in the install path are quoted, so
// that the desktop runs that path and nothing else.
TEST_F(LoginStart, ProgramPathIsQuotedForTheDesktop)
{
    struct Case {
        std::string program;
        std::string exec;
    } const cases[] = {
        {"/usr/bin/varnoke", "Exec=\"/usr/bin/varnoke\"\n"},
        {"/opt/My Apps/varnoke", "Exec=\"/opt/My Apps/varnoke\"\n"},
        {"/opt/a\"b/$HOME/`x`/varnoke", "Exec=\"/opt/a\\\\\"b/\\\\$HOME/\\\\`x\\\\`/varnoke\"\n"},
        {"/opt/back\\slash/varnoke", "Exec=\"/opt/back\\\\\\\\slash/varnoke\"\n"},
    };
    const bool haveChecker = std::system("desktop-file-validate --help >/dev/null 2>&1") == 0;
    for (const Case& c : cases) {
        const std::string text = MakeLoginStartEntry(c.program);
        EXPECT_NE(text.find(c.exec), std::string::npos) << text;
        if (!haveChecker)
            continue;
        WriteTestFile(Entry(), text);
        EXPECT_TRUE(PassesDesktopFileCheck(Entry())) << text;
    }
}

} // namespace
