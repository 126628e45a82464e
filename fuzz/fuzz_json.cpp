// fuzz-libraries: varnoke_feeds varnoke_filters varnoke_settings varnoke_model varnoke_platform
// The JSON reader and the JSON Feed parser on arbitrary bytes. The reader
// gives a tree whose strings are UTF-8 and whose nesting keeps to the limit,
// or an error that points inside the document; the parser gives a count or
// one of its codes, the count equal to the items registered, texts within
// their widths and channel texts in UTF-8.
#include "feeds/FeedKind.h"
#include "feeds/JsonFeedParser.h"
#include "feeds/TextEncoding.h"
#include "feeds/TextTools.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Clock.h"
#include "platform/Json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_json: %s\n", what);
    std::abort();
}

bool IsUTF8(std::string_view text)
{
    return DecodeTextBytes(text, kEncodingUTF8) == std::string(text);
}

// The depth of the tree below `value`, checking its strings on the way.
size_t CheckValue(const JsonValue& value)
{
    if (const std::string* text = value.AsString(); text && !IsUTF8(*text))
        Fail("a string that is not UTF-8");
    size_t depth = 0;
    if (const JsonArray* array = value.AsArray()) {
        for (const JsonValue& element : *array)
            depth = std::max(depth, CheckValue(element));
        return depth + 1;
    }
    if (const JsonObject* object = value.AsObject()) {
        for (const JsonMember& member : *object) {
            if (!IsUTF8(member.key))
                Fail("a key that is not UTF-8");
            depth = std::max(depth, CheckValue(member.value));
        }
        return depth + 1;
    }
    return 0;
}

void CheckReader(std::string_view document)
{
    JsonError error;
    std::optional<JsonValue> root = ParseJson(document, &error);
    if (!root) {
        if (error.reason.empty() || error.offset > document.size() || error.line == 0 || error.column == 0)
            Fail("an error without a reason or a place in the document");
        return;
    }
    if (CheckValue(*root) > kMaxJsonDepth)
        Fail("a tree nested deeper than the limit");
}

void CheckParser(const std::string& document)
{
    SubscriptionList subscription;
    subscription.siteType = kSiteTypeRSS;
    bool named = false;
    const int32_t result = ParseJSONFeedNews(subscription, document, named);
    NewsList* items = TakeSubscriptionNews(&subscription);
    const uint32_t count = CountNews(items);

    if (result < 0 && result != kFeedNotRecognizedErr && result != kFeedNoItemsErr && result != kFeedRestrictedErr)
        Fail("an unknown result code");
    if ((result >= 0 && uint32_t(result) != count) || (result < 0 && count != 0))
        Fail("the count is not the number of items registered");
    if (result == kFeedNotRecognizedErr && (named || !subscription.name.empty() || !subscription.homeURL.empty()))
        Fail("a document that is no feed touched the subscription");
    if (subscription.name.size() > 63 || !IsUTF8(subscription.name.view()) || subscription.description.size() > 2047 ||
        !IsUTF8(subscription.description.view()))
        Fail("a channel text too long or not UTF-8");
    for (const NewsList* item = items; item; item = item->next) {
        if (item->headline.empty() || item->headline.size() > 255 || item->linkURL.size() >= kAddressCapacity ||
            item->objectURL.size() >= kAddressCapacity || item->author.size() > 63 || item->subject.size() > 63)
            Fail("an item without headline, or a field too long");
        if (!IsUTF8(item->headlineRef.view()) || !IsUTF8(item->descriptionRef.view()))
            Fail("an item's strings are not UTF-8");
    }
    DisposeNewsList(items);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool clockSet = (SetTestClock(0, 3'900'000'000u), true);
    (void)clockSet;
    std::string document(reinterpret_cast<const char*>(data), size);
    CheckReader(document);
    ConvertUnicodeDocument(document);
    RepairNullChars(document);
    if (IsJsonFeed(document) != (GetFeedKind(document, DocumentSource::kCache) == FeedKind::kJsonFeed))
        Fail("the kind disagrees with the JSON Feed recogniser");
    CheckParser(document);
    return 0;
}
