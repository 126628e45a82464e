// Uploads through curl to real servers on 127.0.0.1 that the test starts:
// the stored file is byte for byte the one written, a refused account and a
// missing or killed curl are failures with a status, and curl's own message
// never shows the password.
#include "UploadTestServers.h"

#include "agents/upload/CurlUpload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::optional<UploadOutcome> RunUpload(const UploadRequest& request)
{
    auto outcome = std::make_shared<std::optional<UploadOutcome>>();
    StartCurlUpload(request, [outcome](const UploadOutcome& result) { *outcome = result; });
    EXPECT_TRUE(SpinUntil([&] { return outcome->has_value(); }, 30000));
    return *outcome;
}

class CurlUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(WriteTestFile(m_folder.filePath("varnoke.html"), TestPageBytes()));
    }

    std::string PagePath() const { return m_folder.filePath("varnoke.html").toStdString(); }
    UploadRequest Request(const UploadTestServer& server, const char* password) const
    {
        return {PagePath(), server.Address("news.html"), UploadTestServer::kUser, password};
    }

    QTemporaryDir m_folder;
};

// The children of this process whose command is curl.
std::vector<pid_t> FindCurlChildren()
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        std::string line, name;
        pid_t parent = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("PPid:", 0) == 0)
                parent = pid_t(std::atoi(line.c_str() + 5));
        }
        if (name == "curl" && parent == getpid())
            found.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return found;
}

} // namespace

TEST_F(CurlUpload, APageArrivesByteForByte)
{
    for (const char* kind : {"ftp", "http"}) {
        UploadTestServer server(kind);
        std::optional<UploadOutcome> outcome = RunUpload(Request(server, UploadTestServer::kPassword));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->status, kNoErr) << kind << ": " << outcome->detail;
        EXPECT_EQ(server.Stored("news.html"), TestPageBytes()) << kind;
    }
}

TEST_F(CurlUpload, ARefusedAccountIsAFailure)
{
    const struct {
        const char* kind;
        OSStatus status; // curl's: FTP login denied, HTTP error answer
    } cases[] = {{"ftp", 67}, {"http", 22}};
    for (const auto& c : cases) {
        UploadTestServer server(c.kind);
        std::optional<UploadOutcome> outcome = RunUpload(Request(server, "wrong-password"));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->status, c.status) << c.kind << ": " << outcome->detail;
        EXPECT_FALSE(outcome->detail.empty()) << c.kind;
        EXPECT_EQ(outcome->detail.find("wrong-password"), std::string::npos) << outcome->detail;
        EXPECT_FALSE(server.Has("news.html")) << c.kind;
    }
}

TEST_F(CurlUpload, NoCurlOnThePathIsAFailure)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_folder.path().toLocal8Bit());
    EXPECT_EQ(FindCurlOnPath(), "");
    std::optional<UploadOutcome> outcome = RunUpload({PagePath(), "http://127.0.0.1:1/news.html", "joe", "pw"});
    qputenv("PATH", path);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, kCurlMissingErr);
    EXPECT_NE(outcome->detail.find("curl"), std::string::npos);
}

// A server that takes the connection and never answers keeps curl running:
// its command line then shows no password (curl blanks a -u password once
// it has read it, so the argument-list test is the firm check; this one
// sees the arguments as started), and killing it is a failure.
TEST_F(CurlUpload, ARunningCurlShowsNoPasswordAndAKilledOneFails)
{
    TestServer silent([](TestExchange&) {});
    UploadRequest request{PagePath(), silent.URL("/news.html"), "joe", "hunter2-secret"};
    auto outcome = std::make_shared<std::optional<UploadOutcome>>();
    StartCurlUpload(request, [outcome](const UploadOutcome& result) { *outcome = result; });
    ASSERT_TRUE(SpinUntil([&] { return silent.AcceptedCount() == 1; }, 15000));
    std::vector<pid_t> curls = FindCurlChildren();
    ASSERT_EQ(curls.size(), 1u);
    std::ifstream cmdline("/proc/" + std::to_string(curls[0]) + "/cmdline");
    std::stringstream arguments;
    arguments << cmdline.rdbuf();
    EXPECT_NE(arguments.str().find(std::string("--url\0", 6) + request.uploadPath), std::string::npos);
    EXPECT_EQ(arguments.str().find("hunter2"), std::string::npos);
    EXPECT_TRUE(outcome->has_value() == false);

    ::kill(curls[0], SIGKILL);
    ASSERT_TRUE(SpinUntil([&] { return outcome->has_value(); }, 15000));
    EXPECT_EQ((*outcome)->status, kCurlKilledErr);
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
