// The JSON Feed parser: reads the document into a value tree, fills the
// channel fields the subscription lacks, then copies each item's members
// into the work texts the RSS and Atom parsers fill and hands them to the
// same registration (FeedParsing.h). HTML is handed over escaped, as an RSS
// description carries it, so that the shared steps' one decoding gives back
// the feed's own HTML; titles, names and tags go as they are, their
// references resolved like any feed's; addresses are copied untouched.
#include "feeds/JsonFeedParser.h"

#include "feeds/FeedKind.h"
#include "feeds/FeedParsing.h"
#include "feeds/Restrictions.h"
#include "feeds/TextTools.h"
#include "model/SubscriptionList.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"

#include <array>
#include <limits>
#include <string>

using feedparse::DocumentEncoding;
using feedparse::ItemOutcome;
using feedparse::ItemTexts;

constexpr std::array<std::string_view, 4> kJsonFeedVersions = {
    "https://jsonfeed.org/version/1",
    "https://jsonfeed.org/version/1.1",
    "http://jsonfeed.org/version/1",
    "http://jsonfeed.org/version/1.1",
};

constexpr std::string_view kUTF8Name = "UTF-8";
constexpr std::string_view kLineBreakTag = "<br>";

constexpr size_t kMaxNameBytes = 63;
constexpr size_t kMaxDescriptionBytes = 2047;

/* ---- Members ---- */

// A member's string; empty when it is absent, not a string, or blank.
static std::string_view GetText(const JsonValue& object, std::string_view key)
{
    const std::string* text = object.FindString(key);
    return text ? TrimWhiteSpace(*text) : std::string_view();
}

// The first of `keys` whose member is a non-blank string; empty when none.
static std::string_view GetFirstText(const JsonValue& object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (std::string_view text = GetText(object, key); !text.empty())
            return text;
    }
    return {};
}

// An address: its first line, without the white space around it.
static std::string_view GetAddress(const JsonValue& object, std::initializer_list<std::string_view> keys)
{
    return feedparse::TrimLinkText(GetFirstText(object, keys));
}

// Every author's name: 1.1's "authors" array, else 1.0's "author" object;
// one a line.
static std::string GetAuthorNames(const JsonValue& object)
{
    std::string names;
    if (const JsonValue* authors = object.Find("authors"); authors && authors->AsArray()) {
        for (const JsonValue& author : *authors->AsArray())
            AppendNewsValue(names, TrimWhiteSpace(GetText(author, "name")));
    }
    if (const JsonValue* author = object.Find("author"); author && names.empty())
        AppendNewsValue(names, TrimWhiteSpace(GetText(*author, "name")));
    return names;
}

/* ---- Feed ---- */

bool IsJsonFeedObject(const JsonValue& root)
{
    const std::string* version = root.FindString("version");
    if (!version)
        return false;
    for (std::string_view known : kJsonFeedVersions) {
        if (*version == known)
            return true;
    }
    return false;
}

static bool FillFeedName(SubscriptionList& subscription, const JsonValue& feed)
{
    if (!subscription.name.empty())
        return false;
    std::string name =
        feedparse::MakeChannelText(GetText(feed, "title"), feedparse::ChannelTextRule::kLine, kUTF8Name, kMaxNameBytes);
    if (name.empty())
        return false;
    subscription.name = name;
    return true;
}

static void FillFeedFields(SubscriptionList& subscription, const JsonValue& feed)
{
    if (subscription.homeURL.empty())
        subscription.homeURL = GetAddress(feed, {"home_page_url"});
    if (subscription.description.empty())
        subscription.description = feedparse::MakeChannelText(
            GetText(feed, "description"), feedparse::ChannelTextRule::kDescription, kUTF8Name, kMaxDescriptionBytes);
    if (subscription.imageURL.empty()) {
        subscription.imageURL = GetAddress(feed, {"icon", "favicon"});
        if (!subscription.imageURL.empty())
            LogInfo("Found Channel Image : %s", subscription.imageURL.c_str());
    }
}

/* ---- Items ---- */

// Plain text as HTML: markup characters escaped, line breaks as "<br>".
static std::string MakeTextHTML(std::string_view text)
{
    std::string html;
    html.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        switch (text[at]) {
        case '&':
            html.append("&amp;");
            break;
        case '<':
            html.append("&lt;");
            break;
        case '>':
            html.append("&gt;");
            break;
        case '\r':
            if (at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
            html.append(kLineBreakTag);
            break;
        case '\n':
            html.append(kLineBreakTag);
            break;
        default:
            html.push_back(text[at]);
            break;
        }
    }
    return html;
}

// The description: content_html (its line breaks made spaces outside
// preformatted blocks, as the RSS parser does), else content_text or
// summary made HTML; handed over escaped, since the shared steps decode it
// once.
static void ReadItemDescription(const JsonValue& item, GrowingText& description)
{
    if (std::string_view html = GetText(item, "content_html"); !html.empty()) {
        GrowingText lines;
        lines.Assign(html);
        StripCRLFSpacePre(lines);
        description.Assign(EscapeMarkupText(lines.view(), MarkupQuotes::kKept));
        return;
    }
    if (std::string_view text = GetFirstText(item, {"content_text", "summary"}); !text.empty())
        description.Assign(EscapeMarkupText(MakeTextHTML(text), MarkupQuotes::kKept));
}

// Every tag that is a non-blank string, one a line.
static std::string GetTags(const JsonValue& item)
{
    std::string tags;
    const JsonValue* list = item.Find("tags");
    if (!list || !list->AsArray())
        return tags;
    for (const JsonValue& tag : *list->AsArray()) {
        if (const std::string* text = tag.AsString())
            AppendNewsValue(tags, TrimWhiteSpace(*text));
    }
    return tags;
}

// Every attachment that gives an address, into `enclosures`; the first is
// the one to download.
static void ReadAttachments(const JsonValue& item, ItemTexts& texts)
{
    const JsonValue* attachments = item.Find("attachments");
    if (!attachments || !attachments->AsArray())
        return;
    for (const JsonValue& attachment : *attachments->AsArray()) {
        std::string_view url = GetAddress(attachment, {"url"});
        if (url.empty())
            continue;
        if (texts.enclosure.empty())
            texts.enclosure.Assign(url);
        NewsEnclosure enclosure{url, TrimWhiteSpace(GetText(attachment, "mime_type"))};
        if (const JsonValue* size = attachment.Find("size_in_bytes")) {
            if (std::optional<int64_t> bytes = size->AsInteger(); bytes && *bytes > 0)
                enclosure.length = uint64_t(*bytes);
        }
        AppendNewsEnclosure(texts.enclosures, enclosure);
    }
}

static void ReadItemFields(const JsonValue& item, std::string_view feedAuthor, ItemTexts& texts)
{
    texts.headline.Assign(feedparse::CopyHeadline(GetText(item, "title")));
    StripCRLFSpace(texts.headline);
    texts.link.Assign(GetAddress(item, {"url", "external_url"}));
    ReadItemDescription(item, texts.description);
    texts.date.Assign(GetFirstText(item, {"date_published", "date_modified"}));
    const std::string authors = GetAuthorNames(item);
    texts.author.Assign(authors.empty() ? feedAuthor : authors);
    texts.subject.Assign(GetTags(item));
    ReadAttachments(item, texts);
}

static int32_t ReadJsonFeedItems(SubscriptionList& subscription, const JsonArray& items, std::string_view feedAuthor)
{
    static const DocumentEncoding kDocument{std::string(kUTF8Name), kEncodingUTF8};
    ItemTexts texts;
    int32_t count = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].AsObject()) {
            LogFailure("Item %zu of %s is not an object; it is skipped.", i, subscription.name.c_str());
            continue;
        }
        texts.Clear();
        ReadItemFields(items[i], feedAuthor, texts);
        if (feedparse::RegisterFeedItem(subscription, kDocument, texts) == ItemOutcome::kAdded &&
            count < std::numeric_limits<int32_t>::max())
            ++count;
    }
    return count;
}

/* ---- The document ---- */

int32_t ParseJSONFeedNews(SubscriptionList& subscription, std::string_view data, bool& named)
{
    named = false;
    JsonError error;
    std::optional<JsonValue> feed = ParseJson(data, &error);
    if (!feed) {
        const std::string_view name = SubscriptionDisplayName(subscription);
        LogFailure("The JSON document of %.*s cannot be read: %s at line %zu, column %zu (byte %zu).", int(name.size()),
                   name.data(), error.reason.c_str(), error.line, error.column, error.offset);
        return kFeedNotRecognizedErr;
    }
    if (!IsJsonFeedObject(*feed))
        return kFeedNotRecognizedErr;

    named = FillFeedName(subscription, *feed);
    if (subscription.name == kSiteProtectedName)
        return kFeedRestrictedErr;
    FillFeedFields(subscription, *feed);
    if (!subscription.homeURL.empty() && IsRestrictedURL(subscription.homeURL.view()))
        return kFeedRestrictedErr;
    const JsonValue* items = feed->Find("items");
    if (!items || !items->AsArray() || items->AsArray()->empty())
        return kFeedNoItemsErr;
    return ReadJsonFeedItems(subscription, *items->AsArray(), GetAuthorNames(*feed));
}
