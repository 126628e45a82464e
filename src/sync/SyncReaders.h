// Reading the server's answers: pure functions from the bytes of one
// response to the plain data of SyncData.h. A body that is no answer at all
// (a web page, broken or cut-off JSON, the wrong shape, larger than the
// cap) is refused with a one-line reason and a LogFailure; an entry that
// alone is broken (an item without an id, an id that does not parse) is
// left out and counted in one log line, so that one bad item never stops
// an account from synchronising.
#pragma once

#include "sync/SyncData.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest answer a reader takes; the conversation asks the HTTP client
// for no more than this either.
constexpr size_t kMaxSyncAnswerBytes = size_t(32) << 20;

// The "Auth=" value of a ClientLogin answer (lines of "Name=value").
std::optional<std::string> ReadClientLogin(std::string_view body, std::string* reason);

// The write token: the answer's one line, without white space around it.
std::optional<std::string> ReadWriteToken(std::string_view body, std::string* reason);

// subscription/list: {"subscriptions": [{"id", "title", "url", "htmlUrl",
// "iconUrl", "categories": [{"id", "label"}]}]}. Titles come with their
// character references decoded.
std::optional<std::vector<SyncFeed>> ReadSubscriptionList(std::string_view body, std::string* reason);

// tag/list: {"tags": [{"id", "label"?, "type"?}]}: the labels only (ids
// holding "/label/"), not the states.
std::optional<std::vector<SyncCategory>> ReadTagList(std::string_view body, std::string* reason);

// One page of stream/items/ids: {"itemRefs": [{"id"}], "continuation"}.
// Ids come out in the long form; "itemRefs" may be missing or null when
// the stream is empty.
struct SyncIdPage {
    std::vector<std::string> ids;
    std::string continuation; // empty on the last page
};
std::optional<SyncIdPage> ReadItemIds(std::string_view body, std::string* reason);

// stream/items/contents: {"items": [{"id", "title", "published",
// "timestampUsec", "canonical"/"alternate": [{"href"}], "author",
// "content"/"summary": {"content"}, "enclosure": [{"href"}], "origin":
// {"streamId"}, "categories": [...]}]}; read and starred from the
// categories.
std::optional<std::vector<SyncItem>> ReadItemContents(std::string_view body, std::string* reason);

// quickadd: {"streamId": "feed/..."}: the new subscription's id.
std::optional<std::string> ReadQuickAdd(std::string_view body, std::string* reason);

// The "OK" of edit-tag and subscription/edit.
bool ReadEditAnswer(std::string_view body, std::string* reason);

// `text` with the character references a server may leave in a title
// decoded once: &amp; &lt; &gt; &quot; &apos; and numeric ones.
std::string DecodeTitleReferences(std::string_view text);
