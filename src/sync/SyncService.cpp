// The two conversations the rest of the program starts: adding an account
// and synchronising one. A synchronisation runs in the order the server
// needs: sign in, send what was queued here, then read categories,
// subscriptions, the ids of the recent items, the contents of those this
// device lacks (in batches, reporting progress), and last the read and
// starred ids, so that the states are the freshest part of the snapshot.
#include "sync/SyncService.h"

#include "net/HttpURL.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/Tasks.h"
#include "sync/SyncChanges.h"
#include "sync/SyncConversation.h"
#include "sync/SyncIds.h"
#include "sync/SyncReaders.h"
#include "sync/SyncStore.h"

#include <ctime>
#include <unordered_set>

// Items the state lists and the new items cover: the last 30 days.
constexpr int64_t kSyncWindowSeconds = int64_t(30) * 24 * 60 * 60;
// Ids one stream/items/ids page asks for (the most the servers give).
constexpr size_t kIdsPerPage = 10000;
// Pages read of one stream at most (a million ids): a server whose
// continuation never ends cannot keep a synchronisation going forever.
constexpr size_t kMaxIdPages = 100;
// Items one stream/items/contents call asks for.
constexpr size_t kContentsBatch = 250;

constexpr std::string_view kReadingListStream = "user/-/state/com.google/reading-list";
constexpr std::string_view kReadStream = "user/-/state/com.google/read";
constexpr std::string_view kStarredStream = "user/-/state/com.google/starred";

/* ---- Reading ---- */

// Every id of one stream, page after page; `since` (seconds since 1970)
// limits it to newer items when not 0.
static NetTask ReadIdStream(SyncSession& session, std::string_view stream, int64_t since, std::vector<std::string>& ids)
{
    std::string continuation;
    for (size_t page = 0; page < kMaxIdPages; ++page) {
        std::string path =
            "reader/api/0/stream/items/ids?" + FormField("s", stream) + "&n=" + std::to_string(kIdsPerPage);
        if (since != 0)
            path += "&ot=" + std::to_string(since);
        if (!continuation.empty())
            path += "&" + FormField("c", continuation);
        std::string body;
        if (OSStatus status = co_await SyncGet(session, std::move(path), body); status != kNoErr)
            co_return status;
        std::string reason;
        std::optional<SyncIdPage> read = ReadItemIds(body, &reason);
        if (!read) {
            FailSyncAnswer(session, "stream/items/ids", reason);
            co_return kSyncAnswerErr;
        }
        ids.insert(ids.end(), std::make_move_iterator(read->ids.begin()), std::make_move_iterator(read->ids.end()));
        if (read->continuation.empty())
            co_return kNoErr;
        if (read->continuation == continuation) {
            LogFailure("synchronising %s: the server gave the same continuation twice; the list ends there",
                       session.account.server.c_str());
            co_return kNoErr;
        }
        continuation = std::move(read->continuation);
    }
    LogFailure("synchronising %s: %.*s has more than %zu pages; the rest is left for later",
               session.account.server.c_str(), int(stream.size()), stream.data(), kMaxIdPages);
    co_return kNoErr;
}

// The ids of the list this device does not know yet, each once.
static std::vector<std::string> UnknownIds(const std::vector<std::string>& listed,
                                           const std::function<bool(std::string_view)>& isKnown)
{
    std::vector<std::string> unknown;
    std::unordered_set<std::string_view> seen;
    seen.reserve(listed.size());
    for (const std::string& id : listed) {
        if (!seen.insert(id).second)
            continue;
        if (!isKnown || !isKnown(id))
            unknown.push_back(id);
    }
    return unknown;
}

// The contents of `ids`, kContentsBatch at a time, reporting progress after
// each batch. An id the server no longer has (gone between the lists and
// this call) is simply missing from the answer.
static NetTask ReadContents(SyncSession& session, const std::vector<std::string>& ids,
                            const std::function<void(const SyncProgress&)>& progress, std::vector<SyncItem>& items)
{
    SyncProgress done{0, ids.size()};
    if (progress)
        progress(done);
    for (size_t at = 0; at < ids.size(); at += kContentsBatch) {
        size_t end = std::min(ids.size(), at + kContentsBatch);
        std::vector<std::string> fields;
        fields.reserve(end - at);
        for (size_t index = at; index < end; ++index)
            fields.push_back(FormField("i", ids[index]));
        std::string body;
        OSStatus status = co_await SyncPost(session, "reader/api/0/stream/items/contents", std::move(fields), body);
        if (status != kNoErr)
            co_return status;
        std::string reason;
        std::optional<std::vector<SyncItem>> batch = ReadItemContents(body, &reason);
        if (!batch) {
            FailSyncAnswer(session, "stream/items/contents", reason);
            co_return kSyncAnswerErr;
        }
        if (batch->size() < end - at)
            LogInfo("synchronising %s: %zu of %zu items asked for are gone from the server",
                    session.account.server.c_str(), end - at - batch->size(), end - at);
        items.insert(items.end(), std::make_move_iterator(batch->begin()), std::make_move_iterator(batch->end()));
        done.fetched = end;
        if (progress)
            progress(done);
        co_await TaskYield();
    }
    co_return kNoErr;
}

static NetTask ReadLists(SyncSession& session, SyncSnapshot& snapshot)
{
    std::string body;
    if (OSStatus status = co_await SyncGet(session, "reader/api/0/tag/list", body); status != kNoErr)
        co_return status;
    std::string reason;
    std::optional<std::vector<SyncCategory>> categories = ReadTagList(body, &reason);
    if (!categories) {
        FailSyncAnswer(session, "tag/list", reason);
        co_return kSyncAnswerErr;
    }
    snapshot.categories = std::move(*categories);
    if (OSStatus status = co_await SyncGet(session, "reader/api/0/subscription/list", body); status != kNoErr)
        co_return status;
    std::optional<std::vector<SyncFeed>> feeds = ReadSubscriptionList(body, &reason);
    if (!feeds) {
        FailSyncAnswer(session, "subscription/list", reason);
        co_return kSyncAnswerErr;
    }
    snapshot.feeds = std::move(*feeds);
    co_return kNoErr;
}

static NetTask ReadAccount(SyncSession& session, const std::function<bool(std::string_view)>& isKnown,
                           const std::function<void(const SyncProgress&)>& progress, SyncSnapshot& snapshot)
{
    if (OSStatus status = co_await ReadLists(session, snapshot); status != kNoErr)
        co_return status;
    snapshot.windowStart = int64_t(std::time(nullptr)) - kSyncWindowSeconds;
    std::vector<std::string> listed;
    if (OSStatus status = co_await ReadIdStream(session, kReadingListStream, snapshot.windowStart, listed))
        co_return status;
    std::vector<std::string> unknown = UnknownIds(listed, isKnown);
    listed = {};
    if (OSStatus status = co_await ReadContents(session, unknown, progress, snapshot.items))
        co_return status;
    if (OSStatus status = co_await ReadIdStream(session, kReadStream, snapshot.windowStart, snapshot.readIds))
        co_return status;
    co_return co_await ReadIdStream(session, kStarredStream, 0, snapshot.starredIds);
}

/* ---- The conversations ---- */

static std::string TrimServer(std::string server)
{
    while (server.ends_with('/'))
        server.pop_back();
    return server;
}

NetTask AddSyncAccount(SyncAccount account, std::string password, SyncOutcome* outcome)
{
    SyncOutcome ignored;
    SyncOutcome& result = outcome != nullptr ? *outcome : ignored;
    account.server = TrimServer(std::move(account.server));
    std::optional<HttpURL> url = ParseHttpURL(account.server);
    if (!url || !IsHttpURL(account.server)) {
        result = {kParamErr, "the server's address is not an http or https address"};
        co_return result.status;
    }
    if (account.user.empty() || password.empty()) {
        result = {kParamErr, account.user.empty() ? "the user name is empty" : "the password is empty"};
        co_return result.status;
    }
    if (account.name.empty())
        account.name = url->host;
    SyncSession session{account, std::move(password), {}, {}, {}};
    if (co_await SyncSignIn(session) != kNoErr) {
        result = session.outcome;
        co_return result.status;
    }
    if (OSStatus status = SaveSecret(kSecretServiceSync, SyncSecretAccount(account), session.password)) {
        result = {status, "the password could not be kept (" + std::to_string(status) + ")"};
        co_return status;
    }
    std::vector<SyncAccount> accounts = LoadSyncAccounts();
    std::erase_if(accounts, [&account](const SyncAccount& old) { return IsSameSyncAccount(old, account); });
    accounts.push_back(account);
    if (OSStatus status = SaveSyncAccounts(accounts)) {
        result = {status, "the accounts file could not be written (" + std::to_string(status) + ")"};
        co_return status;
    }
    LogInfo("added the account %s on %s", account.user.c_str(), account.server.c_str());
    result = {kNoErr, "added the account " + account.user + " on " + url->host};
    co_return kNoErr;
}

NetTask SynchroniseAccount(SyncAccount account, std::function<bool(std::string_view itemId)> isKnown,
                           std::function<void(const SyncProgress&)> progress, SyncSnapshot* snapshot,
                           SyncOutcome* outcome)
{
    SyncOutcome ignored;
    SyncOutcome& result = outcome != nullptr ? *outcome : ignored;
    std::optional<std::string> password = LoadSecret(kSecretServiceSync, SyncSecretAccount(account));
    if (!password || password->empty()) {
        result = {kSyncNoPasswordErr, "no password is kept for " + SyncSecretAccount(account)};
        LogFailure("synchronising %s: %s", account.server.c_str(), result.message.c_str());
        co_return result.status;
    }
    SyncSession session{account, std::move(*password), {}, {}, {}};
    SyncSnapshot harvest;
    OSStatus status = co_await SyncSignIn(session);
    if (status == kNoErr)
        status = co_await SendQueuedSyncChanges(session);
    if (status == kNoErr)
        status = co_await ReadAccount(session, isKnown, progress, harvest);
    if (status != kNoErr) {
        result = session.outcome.status != kNoErr ? session.outcome : SyncOutcome{status, "synchronising failed"};
        co_return result.status;
    }
    result = {kNoErr, "synchronised: " + std::to_string(harvest.items.size()) + " new items"};
    LogInfo("synchronised %s: %zu feeds, %zu new items", account.server.c_str(), harvest.feeds.size(),
            harvest.items.size());
    if (snapshot != nullptr)
        *snapshot = std::move(harvest);
    co_return kNoErr;
}
