// The whole conversation against fake_reader.py answering as each of the
// two servers: first and later synchronisations, changes sent back, adding
// an account, and each way a server fails, with what the user sees and
// what stays queued.
#include "FakeReader.h"

#include "net/HttpResponse.h"
#include "platform/SecretStore.h"
#include "support/NetTestSupport.h"
#include "sync/SyncConversation.h"
#include "sync/SyncService.h"
#include "sync/SyncStore.h"

#include <gtest/gtest.h>

#include <set>

class SyncConversationTest : public testing::TestWithParam<ReaderFlavour> {
protected:
    SyncConversationTest() { SetSecretBackend(SecretBackend::kFile); }
    ~SyncConversationTest() override
    {
        SetSecretBackend(std::nullopt);
        SetSyncCallTimeLimit(0);
    }

    // Starts the server and keeps the account's password.
    void Start(int feeds = 12, int items = 30, uint16_t port = 0)
    {
        m_server = std::make_unique<FakeReader>(FakeReaderOptions{GetParam(), feeds, items, port});
        ASSERT_TRUE(m_server->IsRunning());
        m_account = m_server->Account();
        ASSERT_EQ(SaveSecret(kSecretServiceSync, SyncSecretAccount(m_account), kFakeReaderPassword), kNoErr);
    }

    OSStatus Synchronise(std::function<bool(std::string_view)> isKnown = {})
    {
        m_snapshot = {};
        m_outcome = {};
        m_progress.clear();
        auto progress = [this](const SyncProgress& step) { m_progress.push_back(step); };
        return RunRequest([&] { return SynchroniseAccount(m_account, isKnown, progress, &m_snapshot, &m_outcome); });
    }

    // The server's list of `key` ("read", "starred") as item numbers.
    std::set<int64_t> ServerSet(const char* key)
    {
        std::set<int64_t> numbers;
        std::optional<JsonValue> state = m_server->State();
        if (const JsonValue* list = state ? state->Find(key) : nullptr)
            for (const JsonValue& number : *list->AsArray())
                numbers.insert(number.AsInteger().value_or(-1));
        return numbers;
    }

    ScratchFolder m_home;
    ScopedVariable m_data{"XDG_DATA_HOME", (m_home / "data").string()};
    ScopedVariable m_config{"XDG_CONFIG_HOME", (m_home / "config").string()};
    std::unique_ptr<FakeReader> m_server;
    SyncAccount m_account;
    SyncSnapshot m_snapshot;
    SyncOutcome m_outcome;
    std::vector<SyncProgress> m_progress;
};

static std::string LongId(int number)
{
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016x", number);
    return std::string("tag:google.com,2005:reader/item/") + digits;
}

/* ---- Reading ---- */

TEST_P(SyncConversationTest, FirstSynchronisationReadsTheWholeAccount)
{
    Start();
    ASSERT_TRUE(m_server->Control("mark", "state=read&item=2"));
    ASSERT_TRUE(m_server->Control("mark", "state=starred&item=3"));
    ASSERT_EQ(Synchronise(), kNoErr) << m_outcome.message;
    EXPECT_EQ(m_snapshot.categories.size(), 5u); // Cat0 .. Cat4
    ASSERT_EQ(m_snapshot.feeds.size(), 12u);
    EXPECT_EQ(m_snapshot.feeds[0].title, "Feed 1 & co");
    EXPECT_TRUE(m_snapshot.feeds[6].categories.empty()); // feed 7 has none
    ASSERT_EQ(m_snapshot.items.size(), 30u);
    std::map<std::string, SyncItem> items;
    for (const SyncItem& item : m_snapshot.items)
        items[item.id] = item;
    ASSERT_EQ(items.count(LongId(3)), 1u);
    // FreshRSS escapes titles once more; both read the same here.
    EXPECT_EQ(items[LongId(3)].title, "Item 3 <b> & more");
    EXPECT_EQ(items[LongId(3)].feedId, "feed/3");
    EXPECT_EQ(items[LongId(3)].contentHtml, "<p>Body of item 3</p>");
    EXPECT_TRUE(items[LongId(2)].read);
    EXPECT_TRUE(items[LongId(3)].starred);
    EXPECT_EQ(m_snapshot.readIds, std::vector<std::string>{LongId(2)});
    EXPECT_EQ(m_snapshot.starredIds, std::vector<std::string>{LongId(3)});
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.back().fetched, 30u);
    EXPECT_EQ(m_progress.back().listed, 30u);
}

TEST_P(SyncConversationTest, LaterSynchronisationsFetchOnlyNewItemsAcrossPagesAndBatches)
{
    // More ids than one page holds, more contents than one batch.
    Start(3, 10050);
    ASSERT_TRUE(m_server->Control("long_refs")); // the long form in the lists as well
    std::set<std::string> known;
    for (int number = 1; number <= 10040; ++number)
        known.insert(LongId(number));
    ASSERT_EQ(Synchronise([&known](std::string_view id) { return known.count(std::string(id)) != 0; }), kNoErr)
        << m_outcome.message;
    ASSERT_EQ(m_snapshot.items.size(), 10u);
    EXPECT_EQ(m_snapshot.items.front().id, LongId(10041));

    ASSERT_TRUE(m_server->Control("add", "count=600"));
    for (const SyncItem& item : m_snapshot.items)
        known.insert(item.id);
    ASSERT_EQ(Synchronise([&known](std::string_view id) { return known.count(std::string(id)) != 0; }), kNoErr);
    EXPECT_EQ(m_snapshot.items.size(), 600u);
    EXPECT_EQ(m_progress.size(), 4u); // listed, then three batches
    std::optional<JsonValue> state = m_server->State();
    ASSERT_TRUE(state);
    int pages = 0;
    for (const JsonValue& request : *state->Find("requests")->AsArray())
        pages += *request.FindString("call") == "reader/api/0/stream/items/ids";
    EXPECT_EQ(pages, 2 * (2 + 1 + 1)); // two runs of: reading list (2 pages), read, starred
}

TEST_P(SyncConversationTest, AnItemGoneBetweenListAndContentsIsLeftOut)
{
    Start();
    ASSERT_TRUE(m_server->Control("vanish", "item=5"));
    ASSERT_EQ(Synchronise(), kNoErr) << m_outcome.message;
    EXPECT_EQ(m_snapshot.items.size(), 29u);
    for (const SyncItem& item : m_snapshot.items)
        EXPECT_NE(item.id, LongId(5));
}

/* ---- Sending ---- */

TEST_P(SyncConversationTest, QueuedChangesReachTheServerWithTheirTokens)
{
    Start();
    ASSERT_TRUE(m_server->Control("mark", "state=starred&item=4"));
    ASSERT_EQ(QueueSyncChanges(m_account,
                               {{SyncChangeKind::kMarkRead, LongId(1), ""},
                                {SyncChangeKind::kMarkRead, "2", ""},
                                {SyncChangeKind::kStar, LongId(3), ""},
                                {SyncChangeKind::kUnstar, "4", ""},
                                {SyncChangeKind::kSubscribe, "feed/https://new.example.org/rss", "Cat1"},
                                {SyncChangeKind::kRename, "feed/1", "Renamed & <so>"},
                                {SyncChangeKind::kUnsubscribe, "feed/2", ""}}),
              kNoErr);
    ASSERT_EQ(Synchronise(), kNoErr) << m_outcome.message;
    EXPECT_EQ(CountQueuedSyncChanges(m_account), 0u);
    EXPECT_EQ(ServerSet("read"), (std::set<int64_t>{1, 2}));
    EXPECT_EQ(ServerSet("starred"), (std::set<int64_t>{3}));
    std::optional<JsonValue> state = m_server->State();
    ASSERT_TRUE(state);
    std::map<std::string, std::pair<std::string, std::string>> feeds; // url: title, category
    for (const JsonValue& feed : *state->Find("feeds")->AsArray())
        feeds[*feed.FindString("url")] = {*feed.FindString("title"), *feed.FindString("category")};
    EXPECT_EQ(feeds["http://example.org/feed1.xml"].first, "Renamed & <so>");
    EXPECT_EQ(feeds.count("http://example.org/feed2.xml"), 0u);
    EXPECT_EQ(feeds["https://new.example.org/rss"].second, "Cat1");
    // Every call was signed, and T went in every POST's body.
    for (const JsonValue& request : *state->Find("requests")->AsArray()) {
        if (*request.FindString("call") == "accounts/ClientLogin")
            continue;
        EXPECT_TRUE(*request.Find("authorized")->AsBoolean()) << *request.FindString("call");
        if (*request.FindString("method") == "POST") {
            EXPECT_TRUE(*request.Find("tInBody")->AsBoolean()) << *request.FindString("call");
        }
    }
}

TEST_P(SyncConversationTest, AServerStoppedMidWayKeepsWhatItDidNotTake)
{
    Start();
    std::vector<SyncChange> changes;
    for (int number = 1; number <= 600; ++number)
        changes.push_back({SyncChangeKind::kMarkRead, LongId(number), ""});
    ASSERT_EQ(QueueSyncChanges(m_account, changes), kNoErr);
    // The server takes the first edit-tag batch and dies on the second.
    ASSERT_TRUE(m_server->Control("die_after", "call=edit-tag&count=1"));
    EXPECT_NE(Synchronise(), kNoErr);
    EXPECT_FALSE(m_outcome.message.empty());
    EXPECT_TRUE(m_snapshot.items.empty());
    EXPECT_EQ(CountQueuedSyncChanges(m_account), 350u);

    // Nobody answers at all now: nothing more is lost.
    m_server->Kill();
    EXPECT_NE(Synchronise(), kNoErr);
    EXPECT_EQ(m_outcome.message, "the server cannot be reached");
    EXPECT_EQ(CountQueuedSyncChanges(m_account), 350u);

    // The server back on line takes the rest.
    Start(12, 600, m_server->Port());
    ASSERT_EQ(Synchronise(), kNoErr) << m_outcome.message;
    EXPECT_EQ(CountQueuedSyncChanges(m_account), 0u);
    std::set<int64_t> read = ServerSet("read");
    ASSERT_EQ(read.size(), 350u);
    EXPECT_EQ(*read.begin(), 251);
}

/* ---- Failures ---- */

TEST_P(SyncConversationTest, FailuresGiveOneLineAndChangeNothing)
{
    // Columns: the call that fails, how, the status, words of the message.
    const struct {
        const char* call;
        const char* kind;
        OSStatus status;
        const char* message;
    } kCases[] = {
        {"subscription/list", "500", kSyncServerErr, "HTTP 500"},
        {"tag/list", "stall", kHttpTimeoutErr, "did not answer in time"},
        {"stream/items/contents", "truncate", kSyncAnswerErr, "could not be read"},
        {"stream/items/ids", "truncate", kSyncAnswerErr, "stream/items/ids"},
        {"accounts/ClientLogin", "500", kSyncServerErr, "HTTP 500"},
    };
    Start();
    SetSyncCallTimeLimit(60); // a second
    ASSERT_EQ(QueueSyncChanges(m_account, {{SyncChangeKind::kStar, "7", ""}}), kNoErr);
    for (const auto& c : kCases) {
        ASSERT_TRUE(m_server->Control("fail", std::string("call=") + c.call + "&kind=" + c.kind + "&count=1"));
        CapturedLog log;
        EXPECT_EQ(Synchronise(), c.status) << c.call << " " << c.kind;
        EXPECT_NE(m_outcome.message.find(c.message), std::string::npos) << m_outcome.message;
        EXPECT_EQ(m_outcome.message.find('\n'), std::string::npos);
        EXPECT_TRUE(m_snapshot.items.empty() && m_snapshot.feeds.empty());
        EXPECT_EQ(log.Text().find(kFakeReaderPassword), std::string::npos);
        EXPECT_EQ(log.Text().find("GoogleLogin"), std::string::npos);
    }
    EXPECT_EQ(ServerSet("starred"), (std::set<int64_t>{7})); // sent before the reads failed
}

TEST_P(SyncConversationTest, AnExpiredTokenSignsInAgainOnce)
{
    Start();
    ASSERT_EQ(QueueSyncChanges(m_account, {{SyncChangeKind::kMarkRead, "9", ""}}), kNoErr);
    ASSERT_TRUE(m_server->Control("fail", "call=edit-tag&kind=expire&count=1"));
    ASSERT_TRUE(m_server->Control("fail", "call=tag/list&kind=expire&count=1"));
    ASSERT_EQ(Synchronise(), kNoErr) << m_outcome.message;
    EXPECT_EQ(ServerSet("read"), (std::set<int64_t>{9}));
    EXPECT_EQ(m_snapshot.items.size(), 30u);

    // A token refused again right after a new sign-in is a refusal.
    ASSERT_TRUE(m_server->Control("fail", "call=tag/list&kind=expire&count=2"));
    EXPECT_EQ(Synchronise(), kSyncSignInErr);
}

TEST_P(SyncConversationTest, AWrongPasswordIsRefusedInOneLine)
{
    Start();
    ASSERT_EQ(SaveSecret(kSecretServiceSync, SyncSecretAccount(m_account), "wrong"), kNoErr);
    EXPECT_EQ(Synchronise(), kSyncSignInErr);
    EXPECT_EQ(m_outcome.message, "the server refused the user name or password");
    ASSERT_EQ(DeleteSecret(kSecretServiceSync, SyncSecretAccount(m_account)), kNoErr);
    EXPECT_EQ(Synchronise(), kSyncNoPasswordErr);
}

/* ---- Adding an account ---- */

TEST_P(SyncConversationTest, AddingAnAccountSignsInFirst)
{
    Start();
    ASSERT_EQ(DeleteSecret(kSecretServiceSync, SyncSecretAccount(m_account)), kNoErr);
    SyncAccount account = m_server->Account();
    account.name.clear();
    account.server += "/";
    SyncOutcome outcome;
    EXPECT_EQ(RunRequest([&] { return AddSyncAccount(account, "wrong", &outcome); }), kSyncSignInErr);
    EXPECT_TRUE(LoadSyncAccounts().empty());
    EXPECT_FALSE(LoadSecret(kSecretServiceSync, SyncSecretAccount(m_account)));

    ASSERT_EQ(RunRequest([&] { return AddSyncAccount(account, kFakeReaderPassword, &outcome); }), kNoErr)
        << outcome.message;
    std::vector<SyncAccount> accounts = LoadSyncAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].server, m_account.server); // without the slash
    EXPECT_EQ(accounts[0].name, "127.0.0.1");
    EXPECT_EQ(LoadSecret(kSecretServiceSync, SyncSecretAccount(m_account)).value_or(""), kFakeReaderPassword);
    // Adding it again replaces it.
    ASSERT_EQ(RunRequest([&] { return AddSyncAccount(account, kFakeReaderPassword, &outcome); }), kNoErr);
    EXPECT_EQ(LoadSyncAccounts().size(), 1u);
}

TEST_P(SyncConversationTest, PlainHttpGoesOnlyToThisMachineUnlessAllowed)
{
    SyncOutcome outcome;
    SyncAccount account{"http://reader.example.org/api/greader.php", "joe", "", false};
    EXPECT_EQ(RunRequest([&] { return AddSyncAccount(account, "pw", &outcome); }), kHttpInsecureErr);
    EXPECT_NE(outcome.message.find("plain http"), std::string::npos) << outcome.message;
    EXPECT_TRUE(LoadSyncAccounts().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncConversationTest,
                         testing::Values(ReaderFlavour::kFreshRSS, ReaderFlavour::kMiniflux),
                         [](const testing::TestParamInfo<ReaderFlavour>& info) {
                             return info.param == ReaderFlavour::kFreshRSS ? "FreshRSS" : "Miniflux";
                         });
