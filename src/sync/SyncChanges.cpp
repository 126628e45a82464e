// The queue's way to the server. Changes go in the order they were made, so
// that marking an item read and then unread here ends unread there; runs
// of the same item change make one edit-tag call.
#include "sync/SyncChanges.h"

#include "platform/Log.h"
#include "sync/SyncIds.h"
#include "sync/SyncReaders.h"
#include "sync/SyncStore.h"

#include <span>

constexpr std::string_view kReadState = "user/-/state/com.google/read";
constexpr std::string_view kStarredState = "user/-/state/com.google/starred";
constexpr std::string_view kLabelPrefix = "user/-/label/";
constexpr std::string_view kFeedPrefix = "feed/";
constexpr std::string_view kEditTagPath = "reader/api/0/edit-tag";
constexpr std::string_view kSubscriptionEditPath = "reader/api/0/subscription/edit";
constexpr std::string_view kQuickAddPath = "reader/api/0/subscription/quickadd";

static bool IsItemChange(SyncChangeKind kind)
{
    switch (kind) {
    case SyncChangeKind::kMarkRead:
    case SyncChangeKind::kMarkUnread:
    case SyncChangeKind::kStar:
    case SyncChangeKind::kUnstar:
        return true;
    case SyncChangeKind::kSubscribe:
    case SyncChangeKind::kRename:
    case SyncChangeKind::kUnsubscribe:
        return false;
    }
    return false;
}

// The edit-tag field an item change sends: "a=<state>" or "r=<state>".
static std::string StateField(SyncChangeKind kind)
{
    switch (kind) {
    case SyncChangeKind::kMarkRead:
        return FormField("a", kReadState);
    case SyncChangeKind::kMarkUnread:
        return FormField("r", kReadState);
    case SyncChangeKind::kStar:
        return FormField("a", kStarredState);
    case SyncChangeKind::kUnstar:
        return FormField("r", kStarredState);
    case SyncChangeKind::kSubscribe:
    case SyncChangeKind::kRename:
    case SyncChangeKind::kUnsubscribe:
        break;
    }
    return {};
}

// How many changes from `at` go in one call: a run of one item change, up
// to kEditTagBatch, or one subscription change.
static size_t BatchLength(const std::vector<SyncChange>& changes, size_t at)
{
    if (!IsItemChange(changes[at].kind))
        return 1;
    size_t end = at + 1;
    while (end < changes.size() && end - at < kEditTagBatch && changes[end].kind == changes[at].kind)
        ++end;
    return end - at;
}

// Posts an edit (edit-tag, subscription/edit) and reads its "OK".
static NetTask PostEdit(SyncSession& session, std::string_view path, const char* what, std::vector<std::string> fields,
                        int32_t* httpStatus)
{
    std::string body;
    OSStatus status = co_await SyncPost(session, std::string(path), std::move(fields), body, httpStatus);
    if (status != kNoErr)
        co_return status;
    std::string reason;
    if (!ReadEditAnswer(body, &reason)) {
        FailSyncAnswer(session, what, reason);
        co_return kSyncAnswerErr;
    }
    co_return kNoErr;
}

static NetTask SendItemChanges(SyncSession& session, std::span<const SyncChange> batch, int32_t* httpStatus)
{
    std::vector<std::string> fields;
    fields.reserve(batch.size() + 1);
    for (const SyncChange& change : batch) {
        std::optional<std::string> id = LongItemId(change.target);
        if (id)
            fields.push_back(FormField("i", *id));
        else
            LogFailure("a queued change names no item id; it is dropped");
    }
    if (fields.empty())
        co_return kNoErr;
    fields.push_back(StateField(batch.front().kind));
    co_return co_await PostEdit(session, kEditTagPath, "edit-tag", std::move(fields), httpStatus);
}

static NetTask EditSubscription(SyncSession& session, std::vector<std::string> fields, int32_t* httpStatus)
{
    co_return co_await PostEdit(session, kSubscriptionEditPath, "subscription/edit", std::move(fields), httpStatus);
}

// Subscribes by the feed's address, then files the new subscription under
// its category when it has one.
static NetTask Subscribe(SyncSession& session, const SyncChange& change, int32_t* httpStatus)
{
    std::string address = change.target;
    if (address.starts_with(kFeedPrefix))
        address.erase(0, kFeedPrefix.size());
    std::vector<std::string> fields{FormField("quickadd", address)};
    std::string body;
    OSStatus status = co_await SyncPost(session, std::string(kQuickAddPath), std::move(fields), body, httpStatus);
    if (status != kNoErr)
        co_return status;
    std::string reason;
    std::optional<std::string> streamId = ReadQuickAdd(body, &reason);
    if (!streamId) {
        FailSyncAnswer(session, "quickadd", reason);
        co_return kSyncAnswerErr;
    }
    if (change.value.empty())
        co_return kNoErr;
    std::vector<std::string> edit{FormField("ac", "edit"), FormField("s", *streamId),
                                  FormField("a", std::string(kLabelPrefix) + change.value)};
    co_return co_await EditSubscription(session, std::move(edit), httpStatus);
}

static NetTask SendSubscriptionChange(SyncSession& session, const SyncChange& change, int32_t* httpStatus)
{
    std::vector<std::string> fields;
    switch (change.kind) {
    case SyncChangeKind::kSubscribe:
        co_return co_await Subscribe(session, change, httpStatus);
    case SyncChangeKind::kRename:
        fields = {FormField("ac", "edit"), FormField("s", change.target), FormField("t", change.value)};
        break;
    case SyncChangeKind::kUnsubscribe:
        fields = {FormField("ac", "unsubscribe"), FormField("s", change.target)};
        break;
    case SyncChangeKind::kMarkRead:
    case SyncChangeKind::kMarkUnread:
    case SyncChangeKind::kStar:
    case SyncChangeKind::kUnstar:
        co_return kParamErr;
    }
    co_return co_await EditSubscription(session, std::move(fields), httpStatus);
}

// A refusal the server will give every time (a 4xx status: the request
// itself is wrong), so sending it again cannot help. Anything else, an
// answer that does not read included, may be a passing fault: the change
// stays queued.
static bool IsLastingRefusal(OSStatus status, int32_t httpStatus)
{
    return status == kSyncServerErr && httpStatus >= 400 && httpStatus < 500;
}

NetTask SendQueuedSyncChanges(SyncSession& session)
{
    std::vector<SyncChange> changes = LoadQueuedSyncChanges(session.account);
    size_t at = 0;
    while (at < changes.size()) {
        size_t length = BatchLength(changes, at);
        std::span<const SyncChange> batch(changes.data() + at, length);
        int32_t httpStatus = 0;
        OSStatus status = kNoErr;
        if (IsItemChange(batch.front().kind))
            status = co_await SendItemChanges(session, batch, &httpStatus);
        else
            status = co_await SendSubscriptionChange(session, batch.front(), &httpStatus);
        if (status != kNoErr && !IsLastingRefusal(status, httpStatus))
            co_return status;
        if (status != kNoErr) {
            LogFailure("synchronising %s: the server will not take %zu queued changes; they are dropped",
                       session.account.server.c_str(), length);
            session.outcome = {};
        }
        if (OSStatus dropped = DropQueuedSyncChanges(session.account, length); dropped != kNoErr) {
            LogFailure("synchronising %s: the queue could not be rewritten [%d]", session.account.server.c_str(),
                       int(dropped));
            co_return dropped;
        }
        at += length;
    }
    co_return kNoErr;
}
