// The download list against servers on 127.0.0.1 started by each test: six
// run and the rest wait, bodies land in the folder of their kind, and every
// bad answer (short body, HTTP error, redirect loop, stall, endless head,
// hostile names) fails its row, leaves no file behind and touches no file
// that Drovik did not create.
#include "agents/download/DownloadList.h"

#include "support/NetTestSupport.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string RequestPath(const TestExchange& exchange)
{
    const std::string& request = exchange.Request();
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

class DownloadListTest : public ::testing::Test {
protected:
    DownloadSettings Settings() const
    {
        DownloadSettings settings;
        settings.folders = {m_home / "Music", m_home / "Videos", m_home / "Pictures", m_home / "Downloads"};
        settings.rateWindowMs = 10000;
        return settings;
    }

    void Make(DownloadSettings settings)
    {
        m_list = std::make_unique<DownloadList>(std::move(settings));
        m_list->SetFinishedAction([this](const DownloadEntry& entry) {
            m_finished.push_back(entry.item.url);
            m_finishedFiles.push_back(entry.destination);
        });
    }

    // Waits until nothing runs or waits.
    bool WaitUntilSettled()
    {
        return SpinUntil([this] { return m_list->CountActive() == 0; }, 20000);
    }

    ScratchFolder m_scratch;
    fs::path m_home = m_scratch / "home";
    std::unique_ptr<DownloadList> m_list;
    std::vector<std::string> m_finished;
    std::vector<fs::path> m_finishedFiles;
};

} // namespace

TEST_F(DownloadListTest, SixRunTheOthersWaitAndStartAsSlotsFree)
{
    std::vector<TestExchange*> held;
    TestServer server([&](TestExchange& exchange) { held.push_back(&exchange); });
    Make(Settings());
    DownloadOrder order;
    for (int i = 1; i <= 8; ++i)
        order.push_back({server.URL("/ep" + std::to_string(i) + ".mp3"), "Episode " + std::to_string(i), "Show"});
    m_list->Add(order);

    EXPECT_EQ(m_list->CountRunning(), 6u);
    EXPECT_EQ(m_list->CountActive(), 8u);
    EXPECT_EQ(m_list->At(6).state, DownloadState::kWaiting);
    EXPECT_EQ(m_list->At(7).state, DownloadState::kWaiting);
    ASSERT_TRUE(SpinUntil([&] { return held.size() == 6; }, 10000));
    SpinFor(200);
    EXPECT_EQ(held.size(), 6u);

    // One finishes: exactly one waiting starts, never a seventh at once.
    held[0]->SendAndClose(OkResponse("one", "Content-Type: audio/mpeg\r\n"));
    ASSERT_TRUE(SpinUntil([&] { return held.size() == 7; }, 10000));
    EXPECT_EQ(m_list->CountRunning(), 6u);
    EXPECT_EQ(m_list->CountActive(), 7u);
    for (size_t i = 1; i < held.size(); ++i)
        held[i]->SendAndClose(OkResponse("body " + RequestPath(*held[i])));
    ASSERT_TRUE(SpinUntil(
        [&] {
            for (size_t i = 7; i < held.size(); ++i)
                held[i]->SendAndClose(OkResponse("body " + RequestPath(*held[i])));
            return m_list->CountActive() == 0;
        },
        20000));
    EXPECT_EQ(m_finished.size(), 8u);
    EXPECT_EQ(m_list->Size(), 0u);
    const auto files = FilesUnder(m_home);
    EXPECT_EQ(files.size(), 8u);
    EXPECT_EQ(files.at("Music/Podcasts/Show/ep1.mp3"), "one");
    EXPECT_EQ(files.at("Music/Podcasts/Show/ep8.mp3"), "body /ep8.mp3");
}

// Each bad answer fails its row with its own status and leaves no file.
TEST_F(DownloadListTest, BadAnswersFailTheRowAndLeaveNoFile)
{
    std::string bigHead = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 60; ++i)
        bigHead += "X-Pad-" + std::to_string(i) + ": " + std::string(2000, 'p') + "\r\n";
    bigHead += "\r\nbody";
    std::map<std::string, std::function<void(TestExchange&)>> answers = {
        {"/short.mp3", [](TestExchange& e) { e.SendAndClose("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nhalf"); }},
        {"/missing.mp3", [](TestExchange& e) { e.SendAndClose("HTTP/1.0 404 Not Found\r\n\r\nnot here"); }},
        {"/gone.mp3", [](TestExchange& e) { e.SendAndClose("HTTP/1.0 403 Forbidden\r\nContent-Length: 2\r\n\r\nno"); }},
        {"/broken.mp3", [](TestExchange& e) { e.SendAndClose("HTTP/1.0 500 Oops\r\n\r\nerror page"); }},
        {"/loop.mp3",
         [](TestExchange& e) {
             e.SendAndClose(
                 "HTTP/1.1 302 Found\r\nLocation: /loop.mp3\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
         }},
        {"/tofile.mp3",
         [](TestExchange& e) { e.SendAndClose("HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n"); }},
        {"/page.html", [](TestExchange& e) { e.SendAndClose(OkResponse("<html>", "Content-Type: text/html\r\n")); }},
        {"/stall.mp3", [](TestExchange& e) { e.Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nab"); }},
        {"/endless-head.mp3", [](TestExchange& e) { e.Trickle("HTTP/1.0 200 OK\r\nX: ", 20, 0, true); }},
        {"/big-head.mp3", [bigHead](TestExchange& e) { e.SendAndClose(bigHead); }},
        {"/chunks.mp3",
         [](TestExchange& e) {
             e.SendAndClose("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nabcde\r\n");
         }},
    };
    // A server per answer: the transfers share no connections.
    std::map<std::string, std::unique_ptr<TestServer>> servers;
    for (const auto& [path, answer] : answers)
        servers[path] = std::make_unique<TestServer>(answer);
    // The user's own file of the same name as a failing download stays.
    WriteBytes((fs::create_directories(m_home / "Music/Podcasts/Show"), m_home / "Music/Podcasts/Show/short.mp3"),
               "mine");
    DownloadSettings settings = Settings();
    settings.rateWindowMs = 1500;
    settings.maxRunning = answers.size();
    Make(settings);

    const std::map<std::string, OSStatus> expected = {
        {"/short.mp3", kDownloadShortBodyErr},       {"/missing.mp3", kDownloadNotFoundErr},
        {"/gone.mp3", kDownloadAccessDeniedErr},     {"/broken.mp3", kDownloadServerErr},
        {"/loop.mp3", kDownloadTooManyRedirectsErr}, {"/tofile.mp3", kDownloadBadAddressErr},
        {"/page.html", kDownloadRefusedTypeErr},     {"/stall.mp3", kDownloadTimeoutErr},
        {"/endless-head.mp3", kDownloadTimeoutErr},  {"/big-head.mp3", kDownloadServerErr},
        {"/chunks.mp3", kDownloadShortBodyErr},
    };
    DownloadOrder order;
    for (const auto& [path, code] : expected)
        order.push_back({servers.at(path)->URL(path), path, "Show"});
    order.push_back({"file:///etc/passwd", "local", "Show"});
    m_list->Add(order);
    EXPECT_EQ(m_list->CountActive(), expected.size()); // the file:/// row failed at once
    ASSERT_TRUE(WaitUntilSettled());

    EXPECT_TRUE(m_finished.empty());
    ASSERT_EQ(m_list->Size(), expected.size() + 1);
    for (size_t i = 0; i < m_list->Size(); ++i) {
        const DownloadEntry& entry = m_list->At(i);
        EXPECT_EQ(entry.state, DownloadState::kFailed) << entry.item.title;
        const auto found = expected.find(entry.item.title);
        const OSStatus code = found == expected.end() ? kDownloadBadAddressErr : found->second;
        EXPECT_EQ(entry.errorCode, code) << entry.item.title << ": " << DownloadErrorText(entry.errorCode);
        EXPECT_TRUE(entry.destination.empty());
    }
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home), (Files{{"Music/Podcasts/Show/short.mp3", "mine"}}));
    // Removing failed rows deletes nothing more.
    while (m_list->Size() > 0)
        m_list->Remove(0);
    EXPECT_EQ(FilesUnder(m_home), (Files{{"Music/Podcasts/Show/short.mp3", "mine"}}));
}

TEST_F(DownloadListTest, RedirectsAreFollowedAndFilesGoByKind)
{
    TestServer server([](TestExchange& e) {
        const std::string path = RequestPath(e);
        if (path == "/track?id=7")
            e.SendAndClose("HTTP/1.0 301 Moved\r\nLocation: /media/show%20one.MP3\r\n\r\n");
        else if (path == "/media/show%20one.MP3")
            e.SendAndClose(OkResponse("audio bytes", "Content-Type: application/octet-stream\r\n"));
        else if (path == "/get?v=1")
            e.SendAndClose(OkResponse("video bytes", "Content-Type: video/mp4\r\n"));
        else if (path == "/pic")
            e.SendAndClose(OkResponse("png", "Content-Type: image/png\r\n"));
        else
            e.SendAndClose(OkResponse("zip", "Content-Disposition: attachment; filename=\"../../notes.zip\"\r\n"));
    });
    Make(Settings());
    m_list->Add({{server.URL("/track?id=7"), "a", "Show/One"},
                 {server.URL("/get?v=1"), "v", "Clips"},
                 {server.URL("/pic"), "p", "Pics"},
                 {server.URL("/archive"), "z", "Zips"}});
    ASSERT_TRUE(WaitUntilSettled());
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home),
              (Files{{"Music/Podcasts/Show-One/show one.MP3", "audio bytes"},
                     {"Videos/Podcasts/Clips/get", "video bytes"},
                     {"Pictures/pic", "png"},
                     {"Downloads/notes.zip", "zip"}}));
    EXPECT_EQ(m_finished.size(), 4u);
}

// Hostile Content-Disposition names and two downloads of one name at once:
// each gets a file of its own inside the folder, neither replaces the other.
// Qt drops a head line of 100 KB, so that download is named from its address.
TEST_F(DownloadListTest, HostileNamesAndTwoFilesOfOneNameAtOnce)
{
    std::vector<TestExchange*> held;
    const std::string hostile = "attachment; filename=\"../../" + std::string(100 * 1024, 'x') + ".mp3\"";
    const std::string climbing = "attachment; filename=\"../../" + std::string(7000, 'x') + ".mp3\"";
    TestServer server([&](TestExchange& e) {
        if (RequestPath(e) == "/hostile")
            e.SendAndClose(OkResponse("h", "Content-Disposition: " + hostile + "\r\n"));
        else if (RequestPath(e) == "/climbing")
            e.SendAndClose(OkResponse("c", "Content-Disposition: " + climbing + "\r\n"));
        else
            held.push_back(&e);
    });
    Make(Settings());
    m_list->Add({{server.URL("/same.mp3"), "one", "Show"},
                 {server.URL("/same.mp3?second"), "two", "Show"},
                 {server.URL("/hostile"), "h", "Show"},
                 {server.URL("/climbing"), "c", "Show"}});
    ASSERT_TRUE(SpinUntil([&] { return held.size() == 2; }, 10000));
    // Both have their heads and first bytes before either ends.
    for (TestExchange* exchange : held)
        exchange->Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nbyt");
    SpinFor(200);
    held[0]->SendAndClose("e0");
    held[1]->SendAndClose("e1");
    ASSERT_TRUE(WaitUntilSettled());
    const auto files = FilesUnder(m_home);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files.count("Music/Podcasts/Show/same.mp3"), 1u);
    EXPECT_EQ(files.count("Music/Podcasts/Show/same 2.mp3"), 1u);
    std::set<std::string> bodies;
    for (const auto& [name, bytes] : files) {
        bodies.insert(bytes);
        EXPECT_EQ(name.find(".."), std::string::npos);
        EXPECT_LE(fs::path(name).filename().string().size(), kDownloadNameMaxBytes);
    }
    EXPECT_EQ(bodies, (std::set<std::string>{"byte0", "byte1", "h", "c"}));
    EXPECT_EQ(files.at("Music/Podcasts/Show/" + std::string(196, 'x') + ".mp3"), "c");
    EXPECT_EQ(files.at("Downloads/hostile"), "h");
}

// Remove and cancel delete the unfinished files Drovik made, nothing else:
// a finished download and the user's own files stay.
TEST_F(DownloadListTest, RemovingAndCancellingDeleteOnlyUnfinishedFiles)
{
    TestServer server([](TestExchange& e) {
        if (RequestPath(e) == "/done.mp3")
            e.SendAndClose(OkResponse("done"));
        else
            e.Send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
    });
    fs::create_directories(m_home / "Music/Podcasts/Show");
    WriteBytes(m_home / "Music/Podcasts/Show/a.mp3", "mine");
    Make(Settings());
    m_list->Add({{server.URL("/done.mp3"), "d", "Show"},
                 {server.URL("/a.mp3"), "a", "Show"},
                 {server.URL("/b.mp3"), "b", "Show"}});
    ASSERT_TRUE(SpinUntil(
        [&] {
            return m_finished.size() == 1 && m_list->Size() == 2 && m_list->At(0).doneLength == 7 &&
                m_list->At(1).doneLength == 7;
        },
        10000));
    EXPECT_EQ(m_list->At(0).destination, m_home / "Music/Podcasts/Show/a 2.mp3");
    EXPECT_TRUE(fs::exists(m_home / "Music/Podcasts/Show/a 2.mp3"));
    m_list->Remove(0);
    EXPECT_FALSE(fs::exists(m_home / "Music/Podcasts/Show/a 2.mp3"));
    EXPECT_TRUE(fs::exists(m_home / "Music/Podcasts/Show/b.mp3"));
    m_list->CancelAll();
    EXPECT_EQ(m_list->Size(), 0u);
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home),
              (Files{{"Music/Podcasts/Show/a.mp3", "mine"}, {"Music/Podcasts/Show/done.mp3", "done"}}));
    // Nothing starts after a cancel.
    m_list->Add({{server.URL("/later.mp3"), "l", "Show"}});
    EXPECT_EQ(m_list->CountRunning(), 0u);
}
