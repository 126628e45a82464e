// Databases made by the real programs: QuiteRSS and RSS Guard started
// without a display in a scratch home of their own create their database
// where the places say, the readers accept its tables as soon as they
// exist, and rows of ours added to it read back in order.
#include "DatabaseFixture.h"
#include "support/ScratchSpace.h"

#include "importexport/DatabaseImport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr auto kCreationWait = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kQuitWait = std::chrono::seconds(5);

using Reader = std::function<bool(const fs::path&, std::vector<ImportOutline>&, std::string&)>;

// One run of a peer program in its own process group (its helper processes
// go with it), stopped at the end of the scope.
class PeerProgram {
public:
    PeerProgram(const fs::path& home, const std::vector<std::string>& command)
    {
        for (const char* folder : {"config", "data", "cache", "runtime"})
            fs::create_directories(home / folder);
        fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        ::setpgid(0, 0);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, STDIN_FILENO);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        std::vector<char*> arguments;
        for (const std::string& argument : command)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    ~PeerProgram() { Stop(); }
    PeerProgram(const PeerProgram&) = delete;
    PeerProgram& operator=(const PeerProgram&) = delete;

    bool Started() const { return m_pid > 0; }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
        while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        ::kill(-m_pid, SIGKILL); // helpers left behind
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

bool IsInstalled(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

// Starts `command` in `home`, waits until `read` accepts the database at the
// first of `places` (while the program runs), and stops the program. The
// database's path, or empty when it never came.
fs::path LetPeerMakeItsDatabase(const fs::path& home, const std::vector<std::string>& command,
                                const std::function<std::vector<fs::path>()>& places, const Reader& read)
{
    ScopedVariable data("XDG_DATA_HOME", (home / "data").string());
    ScopedVariable config("XDG_CONFIG_HOME", (home / "config").string());
    const fs::path db = places().front();
    PeerProgram peer(home, command);
    if (!peer.Started())
        return {};
    const auto deadline = std::chrono::steady_clock::now() + kCreationWait;
    std::vector<ImportOutline> outlines;
    std::string error;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code statError;
        if (fs::is_regular_file(db, statError) && read(db, outlines, error))
            return db;
        std::this_thread::sleep_for(kPollInterval);
    }
    ADD_FAILURE() << "no readable database at " << db << ": " << error;
    return {};
}

TEST(DatabasePeer, QuiteRssMakesADatabaseTheReaderTakes)
{
    ASSERT_TRUE(IsInstalled("quiterss")) << "quiterss is not installed";
    ScratchFolder home;
    const fs::path db = LetPeerMakeItsDatabase(home.Path(), {"quiterss"}, QuiteRssDatabasePlaces, ReadQuiteRssDatabase);
    ASSERT_FALSE(db.empty());
    TestConnection(db).Run("INSERT INTO feeds(text, xmlUrl, parentId, rowToParent) VALUES ('Folder', '', 0, 1);"
                           "INSERT INTO feeds(text, xmlUrl, htmlUrl, parentId, rowToParent) VALUES "
                           "('In folder', 'http://in.example/rss', 'http://in.example/', last_insert_rowid(), 0),"
                           "('Top', 'http://top.example/rss', NULL, 0, 0);");
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfOutlines(outlines),
              "Top<http://top.example/rss>@0 Folder@0 In folder<http://in.example/rss>~http://in.example/@1");
}

TEST(DatabasePeer, RssGuardMakesADatabaseTheReaderTakes)
{
    ASSERT_TRUE(IsInstalled("rssguard")) << "rssguard is not installed";
    ScratchFolder home;
    const fs::path db = LetPeerMakeItsDatabase(home.Path(), {"rssguard", "--no-single-instance"},
                                               RssGuardDatabasePlaces, ReadRssGuardDatabase);
    ASSERT_FALSE(db.empty());
    TestConnection(db).Run(
        "INSERT INTO Accounts(id, type) VALUES (1, 'std-rss');"
        "INSERT INTO Categories(id, parent_id, title, account_id) VALUES (1, -1, 'Folder', 1), (2, 1, 'Inner', 1);"
        "INSERT INTO Feeds(title, category, source, update_type, account_id, custom_id) VALUES "
        "('Deep', 2, 'http://deep.example/rss', 1, 1, '1'), ('Top', -1, 'http://top.example/rss', 1, 1, '2');");
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadRssGuardDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfOutlines(outlines),
              "Folder@0 Inner@1 Deep<http://deep.example/rss>@2 Top<http://top.example/rss>@0");
}

} // namespace
