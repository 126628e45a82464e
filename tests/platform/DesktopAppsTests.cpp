// The default application for a type, from the files the desktop keeps, and
// the command its entry gives: the user's choice before the system's, never
// this program's own entry, and Exec lines with their quoting and field codes.
#include "TestSupport.h"

#include "platform/DesktopApps.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test points the four XDG variables into its own scratch folder, so the lookups read only
// the files that test writes.
class DesktopApps : public testing::Test {
protected:
    ScratchFolder fRoot;
    // In the tests, config holds the user's mimeapps.list and etc holds the system's, while data
    // holds the user's entries and usr holds the system entries with mimeinfo.cache.
    ScopedVariable fConfig{"XDG_CONFIG_HOME", (fRoot / "config").string()};
    ScopedVariable fConfigDirs{"XDG_CONFIG_DIRS", (fRoot / "etc").string()};
    ScopedVariable fData{"XDG_DATA_HOME", (fRoot / "data").string()};
    ScopedVariable fDataDirs{"XDG_DATA_DIRS", (fRoot / "usr").string()};

    void Write(const std::filesystem::path& file, const std::string& text)
    {
        // Creating the parent folders lets an id such as "org/notes.desktop" get its sub-folder.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void Entry(const std::filesystem::path& folder, const std::string& id, const std::string& exec)
    {
        // The id also serves as the Name, and Exec is taken as given, field codes and quoting
        // included.
        Write(folder / "applications" / id, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n");
    }
};

} // namespace

TEST_F(DesktopApps, TheUsersChoiceComesFirstAndNeverThisProgram)
{
    Entry(fRoot / "usr", "editor.desktop", "editor %f");
    Entry(fRoot / "usr", "viewer.desktop", "viewer %U");
    Entry(fRoot / "data", "varnoke.desktop", "varnoke %u");
    // With no mimeapps.list anywhere yet, the cache order decides, and viewer.desktop is listed
    // first.
    Write(fRoot / "usr/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=viewer.desktop;editor.desktop;\n");
    EXPECT_EQ(FindDefaultApplication("text/plain"), fRoot / "usr/applications/viewer.desktop");

    // A system default outranks the cache order.
    Write(fRoot / "etc/mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop\n");
    EXPECT_EQ(FindDefaultApplication("text/plain"), fRoot / "usr/applications/editor.desktop");

    // The user's own list names this program first, then an entry that is
    // not installed: the system's choice stands.
    Write(fRoot / "config/mimeapps.list",
          "[Added Associations]\ntext/plain=viewer.desktop\n[Default Applications]\n"
          "text/html=viewer.desktop\ntext/plain=varnoke.desktop;gone.desktop\n");
    // varnoke.desktop is this program's own entry and gone.desktop is not installed, so the user's
    // line yields nothing and the lookup falls back to the system's default.
    EXPECT_EQ(FindDefaultApplication("text/plain"), fRoot / "usr/applications/editor.desktop");
    // The second argument lists ids to pass over, so with editor.desktop excluded the answer is
    // viewer.desktop.
    EXPECT_EQ(FindDefaultApplication("text/plain", {"editor.desktop"}), fRoot / "usr/applications/viewer.desktop");
    // A type that no list or cache names gives an empty optional.
    EXPECT_FALSE(FindDefaultApplication("application/x-nothing"));

    // A desktop id with a dash may live in a sub-folder.
    Entry(fRoot / "data", "org/notes.desktop", "notes");
    // The id "org-notes.desktop" is found as data/applications/org/notes.desktop, with its dash
    // read as a folder separator.
    Write(fRoot / "config/mimeapps.list", "[Default Applications]\ntext/plain=org-notes.desktop\n");
    EXPECT_EQ(FindDefaultApplication("text/plain"), fRoot / "data/applications/org/notes.desktop");
}

TEST_F(DesktopApps, ExecLinesAreSplitAsTheirQuotingSays)
{
    // The spaces in the path show that the file stays a single argument.
    const std::filesystem::path file = "/tmp/a b/cache 1.rdf";
    struct Case {
        const char* exec;
        std::vector<std::string> command;
    } const cases[] = {
        {"editor %f", {"editor", file}},
        {"editor --new-window %U", {"editor", "--new-window", file}},
        {"editor", {"editor", file}},
        {"\"/opt/My Editor/bin/ed\" -x %F", {"/opt/My Editor/bin/ed", "-x", file}},
        {"sh -c \"echo \\\\\"$1\\\\\" > out\" sh %f", {"sh", "-c", "echo \"$1\" > out", "sh", file}},
        {"editor %i %c %k %f", {"editor", file}},
        {"editor 100%% %f", {"editor", "100%", file}},
        {"\"with\\sspace\" %f", {"with space", file}},
        {"\"unterminated %f", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The trailing action group has its own Exec, and only the Exec of [Desktop Entry] must be
        // used.
        std::string entry =
            std::string("[Desktop Entry]\nName=x\nExec=") + c.exec + "\n[Desktop Action other]\nExec=no\n";
        EXPECT_EQ(DesktopEntryCommand(entry, file), c.command) << c.exec;
    }
    // An entry with no [Desktop Entry] group gives no command.
    EXPECT_TRUE(DesktopEntryCommand("[Desktop Action other]\nExec=editor %f\n", file).empty());
}

// The real thing: the entry's command runs, detached, on the file.
TEST_F(DesktopApps, OpensTheFileWithTheDefaultApplication)
{
    std::filesystem::path seen = fRoot / "seen.txt";
    // The command writes its first argument, with a newline, into seen.txt, so the test can read
    // back what path the launched program received.
    Entry(fRoot / "data", "recorder.desktop", "sh -c \"echo \\\\\"$1\\\\\" > " + seen.string() + "\" sh %f");
    Write(fRoot / "config/mimeapps.list", "[Default Applications]\ntext/plain=recorder.desktop\n");
    std::filesystem::path file = fRoot / "feed cache.rdf";
    // The file does not exist yet, so opening it fails before any launch.
    EXPECT_EQ(OpenFileAsType(file, "text/plain"), kFileNotFoundErr);
    Write(file, "<rss/>");
    ASSERT_EQ(OpenFileAsType(file, "text/plain"), kNoErr);
    // The launch is detached, so the test polls the event loop until the echoed path appears.
    EXPECT_TRUE(RunEventLoopUntil([&] { return GetDataFromFile(seen).value_or("") == file.string() + "\n"; }));
    // A type with no default application gives kGenericErr.
    EXPECT_EQ(OpenFileAsType(file, "application/x-nothing"), kGenericErr);
}
