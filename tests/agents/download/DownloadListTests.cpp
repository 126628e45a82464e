// The download list against servers on 127.0.0.1 (and ::1) started by each
// test: six run and the rest wait, bodies land in the folder of their kind,
// and every bad answer (short or long body, HTTP error, redirect loop,
// untrusted certificate, too slow a pace, endless head, hostile names) fails
// its row, leaves no file behind and touches no file that Drovik did not
// create.
#include "agents/download/DownloadList.h"

#include "support/NetTestSupport.h"
#include "support/ScratchSpace.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Returns the request target of an exchange, the text between the first and second spaces of its
// request line. For example, "GET /track?id=7 HTTP/1.0" gives "/track?id=7", with the query
// included. The servers below choose their answer by this value.
std::string RequestPath(const TestExchange& exchange)
{
    const std::string& request = exchange.Request();
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// Sends `chunk` every `intervalMs` ms, `count` times, then closes.
void SendEvery(TestExchange& exchange, std::string chunk, int intervalMs, int count)
{
    // The timer is a child of the exchange and the lambda's context is the exchange, so both go
    // away with it and no tick fires after the exchange is destroyed.
    auto* timer = new QTimer(&exchange);
    // The counter lives in a shared_ptr because the lambda is copied into the connection, and
    // every tick must decrement the same count.
    auto left = std::make_shared<int>(count);
    QObject::connect(timer, &QTimer::timeout, &exchange, [&exchange, timer, chunk, left] {
        // Post-decrement: with count 2, ticks one and two send (2→1, 1→0), and tick three sees 0,
        // stops the timer and closes. The connection therefore closes one interval after the last
        // chunk.
        if ((*left)-- <= 0) {
            timer->stop();
            exchange.Close();
            return;
        }
        exchange.Send(chunk);
    });
    // The first chunk goes out only after one interval, not at once.
    timer->start(intervalMs);
}

// A server on ::1 whose exchanges are scripted as a TestServer's are.
class LoopbackIPv6Server {
public:
    explicit LoopbackIPv6Server(TestServer::Responder responder) : m_responder(std::move(responder))
    {
        // Each pending socket becomes an exchange that runs the responder. The loop drains every
        // connection queued since the last signal.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                m_exchanges.push_back(std::make_unique<TestExchange>(socket, m_responder));
        });
        // Port 0 lets the system pick a free port, which URL reads back. Listening fails on a
        // machine with no IPv6 loopback, and the test then skips.
        m_listening = m_server.listen(QHostAddress(QHostAddress::LocalHostIPv6), 0);
    }
    ~LoopbackIPv6Server()
    {
        m_exchanges.clear();
        m_server.close();
    }
    bool IsListening() const { return m_listening; }
    std::string URL(std::string_view path) const
    {
        return "http://[::1]:" + std::to_string(m_server.serverPort()) + std::string(path);
    }

private:
    QTcpServer m_server;
    TestServer::Responder m_responder;
    bool m_listening = false;
    // Keeps every accepted exchange alive, so scripted replies can still be sent until the server
    // goes away.
    std::vector<std::unique_ptr<TestExchange>> m_exchanges;
};

class DownloadListTest : public ::testing::Test {
protected:
    // Gives each kind its own folder under the scratch home. The tests show audio landing in
    // Music/Podcasts/<folder>, video in Videos/Podcasts/<folder>, images directly in Pictures and
    // anything else in Downloads.
    DownloadSettings Settings() const
    {
        DownloadSettings settings;
        settings.folders = {m_home / "Music", m_home / "Videos", m_home / "Pictures", m_home / "Downloads"};
        // A 10 s window keeps the pace rule out of the way of the ordinary tests; the pace tests
        // shrink it.
        settings.rateWindowMs = 10000;
        return settings;
    }

    void Make(DownloadSettings settings)
    {
        m_list = std::make_unique<DownloadList>(std::move(settings));
        // Finished rows leave the list (the first test ends with Size 0), so this action is the
        // only record of what finished and where it landed.
        m_list->SetFinishedAction([this](const DownloadEntry& entry) {
            m_finished.push_back(entry.item.url);
            m_finishedFiles.push_back(entry.destination);
        });
    }

    // Waits until nothing runs or waits.
    bool WaitUntilSettled()
    {
        // CountActive counts running and waiting rows together, so eight added with six running
        // gives 8. Failed rows are not active, so this also returns when failed rows remain in the
        // list.
        return SpinUntil([this] { return m_list->CountActive() == 0; }, 20000);
    }

    // Declared before m_home, which is built from it, because members initialize in declaration
    // order. It is also destroyed after m_list, so the list is gone before the scratch folder is.
    ScratchFolder m_scratch;
    fs::path m_home = m_scratch / "home";
    std::unique_ptr<DownloadList> m_list;
    std::vector<std::string> m_finished;
    std::vector<fs::path> m_finishedFiles;
};

} // namespace

TEST_F(DownloadListTest, SixRunTheOthersWaitAndStartAsSlotsFree)
{
    // The responder only records each exchange and answers nothing, so every started download
    // stays running until the test replies by hand.
    std::vector<TestExchange*> held;
    TestServer server([&](TestExchange& exchange) { held.push_back(&exchange); });
    Make(Settings());
    DownloadOrder order;
    for (int i = 1; i <= 8; ++i)
        order.push_back({server.URL("/ep" + std::to_string(i) + ".mp3"), "Episode " + std::to_string(i), "Show"});
    m_list->Add(order);

    // Six is the default limit on running rows, so the seventh and eighth rows wait.
    EXPECT_EQ(m_list->CountRunning(), 6u);
    EXPECT_EQ(m_list->CountActive(), 8u);
    EXPECT_EQ(m_list->At(6).state, DownloadState::kWaiting);
    EXPECT_EQ(m_list->At(7).state, DownloadState::kWaiting);
    ASSERT_TRUE(SpinUntil([&] { return held.size() == 6; }, 10000));
    // Waits a little longer to check that no seventh request arrives while six are running.
    SpinFor(200);
    EXPECT_EQ(held.size(), 6u);

    // One finishes: exactly one waiting starts, never a seventh at once.
    held[0]->SendAndClose(OkResponse("one", "Content-Type: audio/mpeg\r\n"));
    // Answering the first frees one slot and the seventh request arrives. The eighth still waits,
    // giving 6 running and 7 active.
    ASSERT_TRUE(SpinUntil([&] { return held.size() == 7; }, 10000));
    EXPECT_EQ(m_list->CountRunning(), 6u);
    EXPECT_EQ(m_list->CountActive(), 7u);
    // Answers requests two to seven. Each body names its own path, e.g. "body /ep8.mp3", so the
    // file checks can tell the files apart.
    for (size_t i = 1; i < held.size(); ++i)
        held[i]->SendAndClose(OkResponse("body " + RequestPath(*held[i])));
    ASSERT_TRUE(SpinUntil(
        [&] {
            // The eighth request arrives only after one of these finishes, so it is answered
            // inside the wait.
            for (size_t i = 7; i < held.size(); ++i)
                held[i]->SendAndClose(OkResponse("body " + RequestPath(*held[i])));
            return m_list->CountActive() == 0;
        },
        20000));
    EXPECT_EQ(m_finished.size(), 8u);
    EXPECT_EQ(m_list->Size(), 0u);
    const auto files = FilesUnder(m_home);
    EXPECT_EQ(files.size(), 8u);
    // ep1 came as audio/mpeg and the others with no type, yet all eight land in
    // Music/Podcasts/Show, named after the last part of their address.
    EXPECT_EQ(files.at("Music/Podcasts/Show/ep1.mp3"), "one");
    EXPECT_EQ(files.at("Music/Podcasts/Show/ep8.mp3"), "body /ep8.mp3");
}

// Each bad answer fails its row with its own status and leaves no file.
TEST_F(DownloadListTest, BadAnswersFailTheRowAndLeaveNoFile)
{
    // Sixty head lines of about 2 KB each make a head of roughly 120 KB. The list fails it as a
    // server error.
    std::string bigHead = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 60; ++i)
        bigHead += "X-Pad-" + std::to_string(i) + ": " + std::string(2000, 'p') + "\r\n";
    bigHead += "\r\nbody";
    // Each answer is one way a transfer goes wrong: a body shorter than its length, an HTTP error
    // status, a redirect to itself or to a file: address, an HTML page, a stall after two of ten
    // bytes, a head that never ends, an oversized head, or a chunked body with no final chunk.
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
    // A 1.5 s window makes the stalled body and the endless head time out quickly.
    settings.rateWindowMs = 1500;
    // Every row runs at once, so no answer waits behind a slow one.
    settings.maxRunning = answers.size();
    Make(settings);

    // Rows are titled by their path, so after the run each row looks up its expected status by
    // title.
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
    // A file: address fails when it is added, before any connection is made.
    order.push_back({"file:///etc/passwd", "local", "Show"});
    m_list->Add(order);
    EXPECT_EQ(m_list->CountActive(), expected.size()); // the file:/// row failed at once
    ASSERT_TRUE(WaitUntilSettled());

    EXPECT_TRUE(m_finished.empty());
    // Failed rows stay in the list: eleven plus the file: row.
    ASSERT_EQ(m_list->Size(), expected.size() + 1);
    for (size_t i = 0; i < m_list->Size(); ++i) {
        const DownloadEntry& entry = m_list->At(i);
        EXPECT_EQ(entry.state, DownloadState::kFailed) << entry.item.title;
        const auto found = expected.find(entry.item.title);
        // "local", the file: row, is the only title missing from the map.
        const OSStatus code = found == expected.end() ? kDownloadBadAddressErr : found->second;
        EXPECT_EQ(entry.errorCode, code) << entry.item.title << ": " << DownloadErrorText(entry.errorCode);
        EXPECT_TRUE(entry.destination.empty());
    }
    using Files = std::map<std::string, std::string>;
    // The user's short.mp3 still reads "mine": the failing download neither overwrote it nor left
    // a file of its own.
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
        // The 301 points to a relative Location with an escaped space. The file is saved as "show
        // one.MP3", decoded, and the folder "Show/One" becomes the single folder "Show-One".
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
    // An octet-stream body ending in .MP3 still counts as audio. video/mp4 with no extension lands
    // in Videos/Podcasts/Clips as "get", with the query dropped. image/png goes straight to
    // Pictures. The climbing Content-Disposition name keeps only "notes.zip" and lands in
    // Downloads.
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
    // A 100 KB head line that Qt drops. The name then comes from the address "/hostile", and with
    // no type or extension the file lands in Downloads.
    const std::string hostile = "attachment; filename=\"../../" + std::string(100 * 1024, 'x') + ".mp3\"";
    // This name does reach the list. The "../../" is removed and the name is cut to 196 x's plus
    // ".mp3", 200 bytes, and the .mp3 keeps it with the audio in Music.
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
    // The second address differs only in its query, so both downloads want the file name same.mp3.
    m_list->Add({{server.URL("/same.mp3"), "one", "Show"},
                 {server.URL("/same.mp3?second"), "two", "Show"},
                 {server.URL("/hostile"), "h", "Show"},
                 {server.URL("/climbing"), "c", "Show"}});
    // The two same.mp3 requests are held and answered by hand below; the other two answer at once.
    ASSERT_TRUE(SpinUntil([&] { return held.size() == 2; }, 10000));
    // Both have their heads and first bytes before either ends.
    for (TestExchange* exchange : held)
        exchange->Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nbyt");
    // Gives both rows time to create their files before either ends, so the names clash while both
    // are running.
    SpinFor(200);
    held[0]->SendAndClose("e0");
    held[1]->SendAndClose("e1");
    ASSERT_TRUE(WaitUntilSettled());
    const auto files = FilesUnder(m_home);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files.count("Music/Podcasts/Show/same.mp3"), 1u);
    // The second file of that name gets " 2" before its extension instead of replacing the first.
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
    // done.mp3 finishes. Every other path sends 7 bytes of a 1000-byte body and stays open.
    TestServer server([](TestExchange& e) {
        if (RequestPath(e) == "/done.mp3")
            e.SendAndClose(OkResponse("done"));
        else
            e.Send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
    });
    fs::create_directories(m_home / "Music/Podcasts/Show");
    // The user's a.mp3 exists first, so the download of /a.mp3 has to go to "a 2.mp3".
    WriteBytes(m_home / "Music/Podcasts/Show/a.mp3", "mine");
    Make(Settings());
    m_list->Add({{server.URL("/done.mp3"), "d", "Show"},
                 {server.URL("/a.mp3"), "a", "Show"},
                 {server.URL("/b.mp3"), "b", "Show"}});
    ASSERT_TRUE(SpinUntil(
        [&] {
            // Once done.mp3 finishes, its row leaves the list, so a and b move to rows 0 and 1,
            // each holding the 7 bytes of "partial".
            return m_finished.size() == 1 && m_list->Size() == 2 && m_list->At(0).doneLength == 7 &&
                m_list->At(1).doneLength == 7;
        },
        10000));
    EXPECT_EQ(m_list->At(0).destination, m_home / "Music/Podcasts/Show/a 2.mp3");
    EXPECT_TRUE(fs::exists(m_home / "Music/Podcasts/Show/a 2.mp3"));
    // Removing a running row deletes its unfinished file, and b.mp3 is left alone.
    m_list->Remove(0);
    EXPECT_FALSE(fs::exists(m_home / "Music/Podcasts/Show/a 2.mp3"));
    EXPECT_TRUE(fs::exists(m_home / "Music/Podcasts/Show/b.mp3"));
    // Drops every row and deletes b.mp3 as well. done.mp3 and the user's a.mp3 remain.
    m_list->CancelAll();
    EXPECT_EQ(m_list->Size(), 0u);
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home),
              (Files{{"Music/Podcasts/Show/a.mp3", "mine"}, {"Music/Podcasts/Show/done.mp3", "done"}}));
    // Nothing starts after a cancel.
    m_list->Add({{server.URL("/later.mp3"), "l", "Show"}});
    EXPECT_EQ(m_list->CountRunning(), 0u);
}

/* ---- The pace rule ---- */

// Each case feeds (ms since the request, body bytes so far, verdict wanted)
// to a watch of 1 KB in 1000 ms.
TEST(TransferPaceWatch, JudgesTheBytesOfTheLastWindow)
{
    // atMs is the time since the request, bodyBytes the total body received by then, and tooSlow
    // the verdict wanted.
    struct Step {
        int64_t atMs;
        int64_t bodyBytes;
        bool tooSlow;
    };
    // Worked case: in "a fast start, then a stall", the check at 1000 compares 5000 with the 0
    // bytes at the request. At 1500 the sample a window back is 5000 at 500, so the window gained
    // nothing and fails. "exactly the floor passes" shows that the rule is strictly fewer than
    // 1024.
    const std::vector<std::pair<std::string, std::vector<Step>>> cases = {
        {"silent from the request on", {{500, 0, false}, {999, 0, false}, {1000, 0, true}}},
        {"a trickle", {{500, 50, false}, {1000, 100, true}}},
        {"exactly the floor passes", {{1000, 1024, false}}},
        {"enough in every window", {{500, 600, false}, {1000, 1100, false}, {1500, 1700, false}, {2000, 2200, false}}},
        {"a fast start, then a stall", {{500, 5000, false}, {1000, 5000, false}, {1500, 5000, true}}},
        {"bursts with pauses",
         {{250, 0, false},
          {500, 2048, false},
          {1000, 2048, false},
          {1250, 4096, false},
          {1500, 4096, false},
          {2000, 6144, false},
          {2500, 6144, false},
          {3000, 6144, true}}},
        // A late check judges from the latest sample a window old.
        {"a late check, slow", {{300, 0, false}, {1700, 900, true}}},
        {"a late check, enough", {{300, 0, false}, {1700, 1500, false}}},
    };
    // Each case gets a fresh watch with a 1000 ms window and a 1024-byte floor, since a watch
    // keeps its samples between calls.
    for (const auto& [name, steps] : cases) {
        TransferPaceWatch watch(1000, 1024);
        // For the late checks, at 1700 the latest sample at or before 700 is 0 bytes at 300. So
        // 900 bytes fails and 1500 passes.
        for (const Step& step : steps)
            EXPECT_EQ(watch.IsTooSlow(step.atMs, step.bodyBytes), step.tooSlow) << name << " at " << step.atMs;
    }
}

TEST(TransferPaceWatch, DescribesTheRuleInItsUnits)
{
    // Whole units are used where they divide evenly: 1024 bytes reads "1 KB" and 30000 ms reads
    // "30 s". 1000 bytes and 1500 ms stay as given.
    EXPECT_EQ(DescribePaceRule(30000, 1024), "fewer than 1 KB in 30 s");
    EXPECT_EQ(DescribePaceRule(300, 1024), "fewer than 1 KB in 300 ms");
    EXPECT_EQ(DescribePaceRule(1500, 1000), "fewer than 1000 bytes in 1500 ms");
    EXPECT_EQ(DescribePaceRule(60000, 4096), "fewer than 4 KB in 60 s");
}

// Against real servers with the window shrunk to 600 ms: a trickle, a silent
// server, a stall after a fast start and a head without a body fail with the
// rule in the log and the row, their partial files deleted; bursts of 2 KB
// with pauses and a fast stream finish.
TEST_F(DownloadListTest, FewerThanTheFloorInAWindowFailsTheDownload)
{
    constexpr int kWindowMs = 600;
    // 12288 bytes is six bursts of 2048, so bursts.mp3 ends exactly at its declared length.
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 12288\r\n\r\n";
    struct Case {
        std::function<void(TestExchange&)> answer;
        bool finishes;
    };
    // With a 600 ms window, the trickle gets about 60 bytes per window, and stalls sends 2048 at
    // once then nothing. Bursts sends 2048 every 250 ms, so every window holds at least two
    // bursts. The stream sends 300 KB with no length.
    const std::map<std::string, Case> cases = {
        {"/trickle.mp3",
         {[head](TestExchange& e) { e.Send(head), SendEvery(e, std::string(10, 't'), 100, 120); }, false}},
        {"/silent.mp3", {[](TestExchange&) {}, false}},
        {"/stalls.mp3", {[head](TestExchange& e) { e.Send(head + std::string(2048, 's')); }, false}},
        {"/head-only.mp3", {[head](TestExchange& e) { e.Send(head); }, false}},
        {"/bursts.mp3",
         {[head](TestExchange& e) { e.Send(head), SendEvery(e, std::string(2048, 'b'), 250, 6); }, true}},
        {"/stream.mp3", {[](TestExchange& e) { e.Send("HTTP/1.0 200 OK\r\n\r\n"), e.Stream(300 * 1024); }, true}},
    };
    std::map<std::string, std::unique_ptr<TestServer>> servers;
    for (const auto& [path, answer] : cases)
        servers[path] = std::make_unique<TestServer>(answer.answer);
    DownloadSettings settings = Settings();
    settings.rateWindowMs = kWindowMs;
    settings.maxRunning = cases.size();
    Make(settings);
    CapturedLog log;
    DownloadOrder order;
    for (const auto& [path, answer] : cases)
        order.push_back({servers.at(path)->URL(path), path, "Show"});
    m_list->Add(order);

    // Nothing is judged before a whole window has passed.
    SpinFor(kWindowMs / 2);
    // The stream may already be done by now, so running rows are counted against the cases not yet
    // finished.
    EXPECT_EQ(m_list->CountRunning(), cases.size() - m_finished.size());
    for (size_t i = 0; i < m_list->Size(); ++i)
        EXPECT_NE(m_list->At(i).state, DownloadState::kFailed) << m_list->At(i).item.title;
    ASSERT_TRUE(WaitUntilSettled());
    const std::string text = log.Text();

    std::set<std::string> finished;
    for (const std::string& url : m_finished)
        finished.insert(url.substr(url.rfind('/')));
    std::set<std::string> failed;
    for (size_t i = 0; i < m_list->Size(); ++i) {
        const DownloadEntry& entry = m_list->At(i);
        failed.insert(entry.item.title);
        EXPECT_EQ(entry.state, DownloadState::kFailed) << entry.item.title;
        EXPECT_EQ(entry.errorCode, kDownloadTimeoutErr) << entry.item.title;
        EXPECT_EQ(entry.errorDetail, "fewer than 1 KB in 600 ms") << entry.item.title;
        EXPECT_TRUE(entry.destination.empty()) << entry.item.title;
        EXPECT_NE(text.find("download of " + entry.item.url + " failed (-1001): fewer than 1 KB in 600 ms"),
                  std::string::npos)
            << entry.item.title << "\n"
            << text;
    }
    for (const auto& [path, answer] : cases)
        EXPECT_EQ(answer.finishes ? finished.count(path) : failed.count(path), 1u) << path;
    const auto files = FilesUnder(m_home);
    EXPECT_EQ(files.size(), 2u);
    // The partial files of the four failed rows are gone; only the two finished files remain.
    EXPECT_EQ(files.at("Music/Podcasts/Show/bursts.mp3"), std::string(12288, 'b'));
    EXPECT_EQ(files.at("Music/Podcasts/Show/stream.mp3").size(), 300u * 1024);
}

// A download failed by the pace rule frees its slot: the one queued behind
// it starts and finishes.
TEST_F(DownloadListTest, ATooSlowDownloadLetsTheNextOneStart)
{
    TestServer server([](TestExchange& e) {
        // next.mp3 answers at once. The slow one sends "slow" then one byte every 100 ms, about
        // three bytes per 300 ms window.
        if (RequestPath(e) == "/next.mp3")
            e.SendAndClose(OkResponse("next"));
        else
            e.Send("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nslow"), SendEvery(e, "x", 100, 100);
    });
    DownloadSettings settings = Settings();
    settings.rateWindowMs = 300;
    // With one slot, next waits until slow fails.
    settings.maxRunning = 1;
    Make(settings);
    m_list->Add({{server.URL("/slow.mp3"), "slow", "Show"}, {server.URL("/next.mp3"), "next", "Show"}});
    EXPECT_EQ(m_list->At(1).state, DownloadState::kWaiting);
    ASSERT_TRUE(WaitUntilSettled());
    // The finished next row has left the list; only the failed slow row remains.
    ASSERT_EQ(m_list->Size(), 1u);
    EXPECT_EQ(m_list->At(0).errorCode, kDownloadTimeoutErr);
    EXPECT_EQ(m_finished, std::vector<std::string>{server.URL("/next.mp3")});
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home), (Files{{"Music/Podcasts/Show/next.mp3", "next"}}));
}

/* ---- Addresses, lengths, redirects and certificates ---- */

// An IPv6 literal downloads like any address. A body longer than its
// Content-Length is what the length says, as HTTP has it: the surplus never
// reaches the file. A loop between two addresses and certificates that do
// not verify fail their row with a log line and leave no file; the row says
// it was the certificate.
TEST_F(DownloadListTest, IPv6LongBodiesRedirectLoopsAndUntrustedCertificates)
{
    LoopbackIPv6Server ipv6([](TestExchange& e) { e.SendAndClose(OkResponse("six", "Content-Length: 3\r\n")); });
    if (!ipv6.IsListening())
        GTEST_SKIP() << "no IPv6 loopback here";
    const TestCertificates* certificates = GetTestCertificates();
    if (certificates == nullptr)
        GTEST_SKIP() << "no test certificates";
    TestServer plain([](TestExchange& e) {
        const std::string path = RequestPath(e);
        if (path == "/long.mp3")
            e.SendAndClose("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdefgh");
        else if (path == "/ping.mp3")
            e.SendAndClose("HTTP/1.1 302 Found\r\nLocation: /pong.mp3\r\nContent-Length: 0\r\n\r\n");
        else if (path == "/pong.mp3")
            e.SendAndClose("HTTP/1.1 302 Found\r\nLocation: /ping.mp3\r\nContent-Length: 0\r\n\r\n");
    });
    // Serves with the test localhost certificate. Both https rows below are expected to fail its
    // verification.
    TestServer secure([](TestExchange& e) { e.SendAndClose(OkResponse("secret")); }, &certificates->localhost);
    Make(Settings());
    CapturedLog log;
    struct Case {
        std::string url;
        OSStatus code; // kNoErr: finishes
        std::string logged;
    };
    const std::vector<Case> cases = {
        {ipv6.URL("/six.mp3"), kNoErr, "downloaded " + ipv6.URL("/six.mp3")},
        {plain.URL("/long.mp3"), kNoErr, "downloaded " + plain.URL("/long.mp3")},
        {plain.URL("/ping.mp3"), kDownloadTooManyRedirectsErr, "redirects"},
        {secure.URLNamed("localhost", "/untrusted.mp3"), kDownloadConnectErr, "certificate"},
        {secure.URL("/wrong-name.mp3"), kDownloadConnectErr, "certificate"},
    };
    DownloadOrder order;
    for (const Case& c : cases)
        order.push_back({c.url, c.url, "Show"});
    m_list->Add(order);
    ASSERT_TRUE(WaitUntilSettled());
    const std::string text = log.Text();

    for (const Case& c : cases) {
        if (c.code == kNoErr) {
            EXPECT_NE(std::find(m_finished.begin(), m_finished.end(), c.url), m_finished.end()) << c.url;
        } else {
            bool found = false;
            for (size_t i = 0; i < m_list->Size(); ++i) {
                const DownloadEntry& entry = m_list->At(i);
                if (entry.item.url != c.url)
                    continue;
                found = true;
                EXPECT_EQ(entry.errorCode, c.code) << c.url << ": " << DownloadErrorText(entry.errorCode);
                if (c.url.starts_with("https:")) {
                    EXPECT_EQ(entry.errorDetail, "the server's certificate does not verify") << c.url;
                }
            }
            EXPECT_TRUE(found) << c.url;
        }
        // Searches for the expected log text from the first place the address appears, or from the
        // start of the log if it never appears.
        const size_t line = text.find(c.url);
        EXPECT_NE(text.find(c.logged, line == std::string::npos ? 0 : line), std::string::npos) << c.url << "\n"
                                                                                                << text;
    }
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home),
              (Files{{"Music/Podcasts/Show/six.mp3", "six"}, {"Music/Podcasts/Show/long.mp3", "abcd"}}));
}
