// The RSS parser: recognises the document, finds its channel, fills the
// channel fields the subscription lacks, then copies each item's fields out
// of its "<item" ... "</item>" range and hands them to the item steps shared
// with the Atom parser (FeedParsing.h). Every tag is a literal searched in
// the smallest range that may hold it; the tags of the modules' elements
// are written with the prefixes the document declares for them.
#include "feeds/RssParser.h"

#include "feeds/FeedKind.h"
#include "feeds/FeedParsing.h"
#include "feeds/Restrictions.h"
#include "feeds/TextTools.h"
#include "feeds/URLs.h"
#include "model/SubscriptionList.h"
#include "platform/Log.h"

#include <array>
#include <charconv>
#include <deque>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

using feedparse::DocumentEncoding;
using feedparse::Element;
using feedparse::ElementState;
using feedparse::EndTag;
using feedparse::FieldTags;
using feedparse::FindElement;
using feedparse::FindEndTag;
using feedparse::FindLastEndTag;
using feedparse::FindNamespacePrefix;
using feedparse::FindTagClose;
using feedparse::FindText;
using feedparse::ItemContext;
using feedparse::ItemFieldsRead;
using feedparse::ItemOutcome;
using feedparse::ItemTagIndex;
using feedparse::ItemTexts;
using feedparse::kNotFound;
using feedparse::KnownNamespace;
using feedparse::StartTagForm;

// The tags, exactly as searched; those of the modules as they are written
// with their usual prefixes.
constexpr std::string_view kChannelTAGs = "<channel";
constexpr std::string_view kChannelTAGe = "</channel>";
constexpr std::string_view kTitleTAGs = "<title>";
constexpr std::string_view kTitleTAGe = "</title>";
constexpr std::string_view kItemTAGs = "<item";
constexpr std::string_view kItemTAGe = "</item>";
constexpr std::string_view kLinkTAGs = "<link>";
constexpr std::string_view kLinkTAGe = "</link>";
constexpr std::string_view kDescTAGs = "<description>";
constexpr std::string_view kLanguageTAGs = "<language>";
constexpr std::string_view kLanguageTAGe = "</language>";
constexpr std::string_view kDCLanguageTAGs = "<dc:language>";
constexpr std::string_view kDCLanguageTAGe = "</dc:language>";
constexpr std::string_view kDescTAGe = "</description>";
constexpr std::string_view kRSSTAGs = "<rss";
constexpr std::string_view kDateTAGs = "<dc:date"; // may declare its own namespace
constexpr std::string_view kDateTAGe = "</dc:date>";
constexpr std::string_view kPubDateTAGs = "<pubDate";
constexpr std::string_view kPubDateTAGe = "</pubDate>";
constexpr std::string_view kGuideTAGs = "<guid"; // its isPermaLink attribute decides whether it is a link
constexpr std::string_view kGuideTAGe = "</guid>";
constexpr std::string_view kContentTAGs = "<content:encoded>";
constexpr std::string_view kContentTAGe = "</content:encoded>";
constexpr std::string_view kPublishTAGs = "<dc:publisher>";
constexpr std::string_view kPublishTAGe = "</dc:publisher>";
constexpr std::string_view kSourceTAGs = "<ag:source>";
constexpr std::string_view kSourceTAGe = "</ag:source>";
constexpr std::string_view kCategoryTAGs = "<dc:subject>";
constexpr std::string_view kCategoryTAGe = "</dc:subject>";
constexpr std::string_view kRSSCategoryTAGs = "<category"; // RSS 2.0's, with an optional domain
constexpr std::string_view kRSSCategoryTAGe = "</category>";
constexpr std::string_view kCreatorTAGs = "<dc:creator>";
constexpr std::string_view kCreatorTAGe = "</dc:creator>";
constexpr std::string_view kAuthorTAGs = "<author>"; // RSS 2.0's, an address and a name
constexpr std::string_view kAuthorTAGe = "</author>";
constexpr std::string_view kEnclosureTAGs = "<enclosure";
constexpr std::string_view kEnclosureTAGe = "/>";
constexpr std::string_view kEnclosURLDqTAG = "url=\"";
constexpr std::string_view kEnclosURLSqTAG = "url='";
constexpr std::string_view kImageTAGs = "<image";
constexpr std::string_view kImageTAGe = "</image>";
constexpr std::string_view kImageResourceTag = "<image rdf:resource=\"";
constexpr std::string_view kGeneralURLTAGs = "<url>";
constexpr std::string_view kGeneralURLTAGe = "</url>";

constexpr std::string_view kPermaLinkAttribute = "isPermaLink";
constexpr std::string_view kNotPermaLink = "false";
constexpr char kItemsListLetter = 's'; // "<items", the RSS 1.0 list inside the channel

constexpr size_t kMaxNameBytes = 63;
constexpr size_t kMaxDescriptionBytes = 2047;
constexpr size_t kMaxHomeURLBytes = decltype(SubscriptionList::homeURL)::kMaxBytes;
constexpr size_t kMaxImageURLBytes = decltype(SubscriptionList::imageURL)::kMaxBytes;

/* ---- The document's tags ---- */

// The start tags of an item's fields, found in one pass over the item.
enum ItemTag : size_t {
    kItemTitle,
    kItemLink,
    kItemGuid,
    kItemContent,
    kItemDescription,
    kItemDate,
    kItemPubDate,
    kItemPublisher,
    kItemSource,
    kItemSubject,
    kItemEnclosure,
    kItemCategory,
    kItemCreator,
    kItemAuthor,
    kItemTagCount,
};

constexpr FieldTags kItemTags[kItemTagCount] = {
    {kTitleTAGs, kTitleTAGe},
    {kLinkTAGs, kLinkTAGe},
    {kGuideTAGs, kGuideTAGe, StartTagForm::kWithAttributes},
    {kContentTAGs, kContentTAGe},
    {kDescTAGs, kDescTAGe},
    {kDateTAGs, kDateTAGe, StartTagForm::kWithAttributes},
    {kPubDateTAGs, kPubDateTAGe, StartTagForm::kWithAttributes},
    {kPublishTAGs, kPublishTAGe},
    {kSourceTAGs, kSourceTAGe},
    {kCategoryTAGs, kCategoryTAGe},
    {kEnclosureTAGs, kEnclosureTAGe, StartTagForm::kWithAttributes},
    {kRSSCategoryTAGs, kRSSCategoryTAGe, StartTagForm::kWithAttributes},
    {kCreatorTAGs, kCreatorTAGe},
    {kAuthorTAGs, kAuthorTAGe},
};

// The tags of the modules' elements as this document writes them, with the
// prefixes it declares on its root element and its channel. Built in place
// and never moved: its tags may point into its own strings.
class RSSDocumentTags {
public:
    RSSDocumentTags(std::string_view data, size_t channelStart);
    RSSDocumentTags(const RSSDocumentTags&) = delete;
    RSSDocumentTags& operator=(const RSSDocumentTags&) = delete;

    std::array<FieldTags, kItemTagCount> items;
    std::string_view languageStart = kDCLanguageTAGs;
    std::string_view languageEnd = kDCLanguageTAGe;
    std::string_view imageResource = kImageResourceTag;

private:
    // The tags of `known` renamed to `prefix`, their new texts kept here.
    std::string_view Rename(std::string_view tag, const KnownNamespace& known, std::string_view prefix);
    void RenameItemTag(ItemTag tag, const KnownNamespace& known, std::string_view prefix);

    // The renamed tags' texts; a deque keeps each where it is as more come.
    std::deque<std::string> m_texts;
};

std::string_view RSSDocumentTags::Rename(std::string_view tag, const KnownNamespace& known, std::string_view prefix)
{
    if (prefix == known.usualPrefix)
        return tag;
    return feedparse::RenameTagPrefix(tag, known, prefix, m_texts.emplace_back());
}

void RSSDocumentTags::RenameItemTag(ItemTag tag, const KnownNamespace& known, std::string_view prefix)
{
    items[tag].startTag = Rename(items[tag].startTag, known, prefix);
    items[tag].endTag = Rename(items[tag].endTag, known, prefix);
}

RSSDocumentTags::RSSDocumentTags(std::string_view data, size_t channelStart)
{
    std::copy(std::begin(kItemTags), std::end(kItemTags), items.begin());
    const std::string_view root = FindRootStartTag(data);
    const size_t channelClose = FindTagClose(data, channelStart + 1);
    const std::string_view channel =
        channelClose == kNotFound ? std::string_view() : data.substr(channelStart, channelClose + 1 - channelStart);

    const std::string_view content = FindNamespacePrefix({root, channel}, feedparse::kContentNamespace);
    RenameItemTag(kItemContent, feedparse::kContentNamespace, content);

    const std::string_view dublinCore = FindNamespacePrefix({root, channel}, feedparse::kDublinCoreNamespace);
    for (ItemTag tag : {kItemDate, kItemPublisher, kItemSubject, kItemCreator})
        RenameItemTag(tag, feedparse::kDublinCoreNamespace, dublinCore);
    languageStart = Rename(languageStart, feedparse::kDublinCoreNamespace, dublinCore);
    languageEnd = Rename(languageEnd, feedparse::kDublinCoreNamespace, dublinCore);

    const std::string_view aggregation = FindNamespacePrefix({root, channel}, feedparse::kAggregationNamespace);
    RenameItemTag(kItemSource, feedparse::kAggregationNamespace, aggregation);

    const std::string_view rdf = FindNamespacePrefix({root, channel}, feedparse::kRDFNamespace);
    imageResource = Rename(imageResource, feedparse::kRDFNamespace, rdf);
}

/* ---- The channel ---- */

// The channel's place in the document.
struct RSSChannel {
    size_t start = 0; // its "<channel"
    size_t end = 0;   // where its own fields end
    bool hasItems = false;
};

static bool IsItemsList(std::string_view data, size_t item)
{
    const size_t after = item + kItemTAGs.size();
    return after < data.size() && data[after] == kItemsListLetter;
}

// The channel's own fields end at "</channel>", except in RSS 2.0, where the
// channel holds its items and they end at the first one; the RSS 1.0 items
// list inside the channel is not an item. An RSS 2.0 channel closes after
// all its items, so its "</channel>" is looked for from the document's end
// rather than through every item: only whether there is one matters then.
static std::optional<RSSChannel> FindRSSChannel(std::string_view data)
{
    const size_t start = FindText(data, kChannelTAGs);
    if (start == kNotFound)
        return std::nullopt;
    const size_t firstItem = FindText(data, kItemTAGs, start);
    RSSChannel channel{start, kNotFound, firstItem != kNotFound};
    if (!channel.hasItems || IsItemsList(data, firstItem)) {
        channel.end = FindEndTag(data, kChannelTAGe, start).start;
    } else {
        channel.end = FindEndTag(data.substr(0, firstItem), kChannelTAGe, start).start;
        if (channel.end == kNotFound) {
            const size_t last = FindLastEndTag(data, kChannelTAGe).start;
            channel.end = last != kNotFound && last > firstItem ? firstItem : kNotFound;
        }
    }
    if (channel.end == kNotFound)
        return std::nullopt;
    return channel;
}

// The text of the first `open` ... `close` whose end lies inside `head`.
static std::optional<std::string_view> FindChannelElement(std::string_view head, std::string_view open,
                                                          std::string_view close)
{
    Element element = FindElement(head, open, close, StartTagForm::kExact);
    if (element.state != ElementState::kFound)
        return std::nullopt;
    return element.text;
}

static bool FillChannelName(SubscriptionList& subscription, std::string_view head, std::string_view encodingName)
{
    if (!subscription.name.empty())
        return false;
    std::optional<std::string_view> title = FindChannelElement(head, kTitleTAGs, kTitleTAGe);
    if (!title)
        return false;
    std::string name =
        feedparse::MakeChannelText(*title, feedparse::ChannelTextRule::kName, encodingName, kMaxNameBytes);
    if (name.empty())
        return false;
    subscription.name = name;
    return true;
}

// The image's URL: an RSS 1.0 image reference, else the "<url>" of the
// channel's "<image>" block.
static std::string FindChannelImage(std::string_view data, const RSSChannel& channel, const RSSDocumentTags& tags)
{
    const std::string_view head = data.substr(channel.start, channel.end - channel.start);
    const size_t reference = FindText(head, tags.imageResource);
    if (reference != kNotFound) {
        std::string_view value = data.substr(channel.start + reference + tags.imageResource.size(), kMaxImageURLBytes);
        return feedparse::MakeChannelURL(value.substr(0, std::min(value.find_first_of("\"\r\n"), value.size())),
                                         kMaxImageURLBytes);
    }
    const size_t image = FindText(head, kImageTAGs);
    if (image == kNotFound)
        return {};
    const size_t imageClose = FindEndTag(head, kImageTAGe, image).start;
    if (imageClose == kNotFound)
        return {};
    std::optional<std::string_view> url =
        FindChannelElement(head.substr(image, imageClose - image), kGeneralURLTAGs, kGeneralURLTAGe);
    return url ? feedparse::MakeChannelURL(*url, kMaxImageURLBytes) : std::string();
}

// The home page: the first "<link>" that starts inside the channel's head;
// its end tag may lie beyond, since the copy ends at the first "<" anyway.
static std::string FindChannelLink(std::string_view data, const RSSChannel& channel)
{
    const size_t link = FindText(data.substr(0, channel.end), kLinkTAGs, channel.start);
    if (link == kNotFound)
        return {};
    const size_t textStart = link + kLinkTAGs.size();
    const size_t close = FindEndTag(data, kLinkTAGe, textStart).start;
    if (close == kNotFound)
        return {};
    return feedparse::MakeChannelURL(data.substr(textStart, close - textStart), kMaxHomeURLBytes);
}

static void FillChannelFields(SubscriptionList& subscription, std::string_view data, const RSSChannel& channel,
                              const RSSDocumentTags& tags, std::string_view encodingName)
{
    const std::string_view head = data.substr(channel.start, channel.end - channel.start);
    if (subscription.description.empty()) {
        if (std::optional<std::string_view> description = FindChannelElement(head, kDescTAGs, kDescTAGe))
            subscription.description = feedparse::MakeChannelText(
                *description, feedparse::ChannelTextRule::kDescription, encodingName, kMaxDescriptionBytes);
    }
    if (subscription.imageURL.empty()) {
        subscription.imageURL = FindChannelImage(data, channel, tags);
        if (!subscription.imageURL.empty())
            LogInfo("Found Channel Image : %s", subscription.imageURL.c_str());
    }
    if (subscription.homeURL.empty())
        subscription.homeURL = FindChannelLink(data, channel);
    // RSS 2.0 names it <language>, RSS 1.0 <dc:language>; the latest parse
    // tells, so a feed that stops declaring one has none.
    std::optional<std::string_view> language = FindChannelElement(head, kLanguageTAGs, kLanguageTAGe);
    if (!language)
        language = FindChannelElement(head, tags.languageStart, tags.languageEnd);
    subscription.language = language ? feedparse::MakeLanguageTag(*language) : std::string();
}

/* ---- Items ---- */

// A guid stands for the item's page unless it says it is not a permalink.
static bool IsPermaLinkGuid(std::string_view startTag)
{
    std::optional<std::string_view> value = feedparse::FindAttribute(startTag, kPermaLinkAttribute);
    return !value || *value != kNotPermaLink;
}

// The link: "<link>", else a guid that is a permalink, made absolute. False
// when the element read is broken.
static bool ReadItemLink(const ItemTagIndex& item, TextBuffer& link, const ItemContext& context)
{
    Element element = item.Read(kItemLink);
    if (element.state == ElementState::kBroken)
        return false;
    std::string_view text = feedparse::TrimLinkText(feedparse::JoinElementText(element.text, link));
    if (text.empty()) {
        Element guid = item.Read(kItemGuid);
        if (guid.state == ElementState::kBroken)
            return false;
        if (guid.state == ElementState::kFound && IsPermaLinkGuid(guid.startTag)) {
            text = feedparse::TrimLinkText(feedparse::JoinElementText(guid.text, link));
            element = guid;
        }
    }
    link.Assign(text);
    StripCDATA(link);
    feedparse::DecodeItemText(link, context.encoding);
    feedparse::ResolveItemAddress(link, item.Text(), element.startTag, context.base);
    return true;
}

// One "<enclosure" tag, empty ("/>") or not (its end tag, and any text
// before it, play no part).
struct EnclosureTag {
    std::string_view tag;                // "<enclosure" to ">"
    std::optional<std::string_view> url; // the url attribute's value, when the tag has one
    size_t end = 0;                      // just after the tag
};

// A quote of either kind, or a line break, ends an enclosure's URL.
static bool IsEnclosureURLEnd(char c)
{
    return c == '"' || c == '\'' || c == '\r' || c == '\n';
}

static std::optional<EnclosureTag> ReadEnclosureAt(std::string_view item, size_t start)
{
    if (start == kNotFound)
        return std::nullopt;
    const size_t close = FindTagClose(item, start + kEnclosureTAGs.size());
    if (close == kNotFound)
        return std::nullopt;
    EnclosureTag enclosure;
    enclosure.end = close + 1;
    enclosure.tag = item.substr(start, enclosure.end - start);
    size_t url = FindText(enclosure.tag, kEnclosURLDqTAG);
    if (url == kNotFound)
        url = FindText(enclosure.tag, kEnclosURLSqTAG);
    if (url == kNotFound)
        return enclosure;
    std::string_view value = enclosure.tag.substr(url + kEnclosURLDqTAG.size());
    // Byte by byte: find_first_of would test the four bytes with a call each.
    size_t length = 0;
    while (length < value.size() && !IsEnclosureURLEnd(value[length]))
        ++length;
    enclosure.url = value.substr(0, length);
    return enclosure;
}

// The enclosure, preferring a second one when the first is only an image;
// made absolute.
static void ReadItemEnclosure(const ItemTagIndex& item, TextBuffer& enclosure, const ItemContext& context)
{
    std::optional<EnclosureTag> first = ReadEnclosureAt(item.Text(), item.First(kItemEnclosure));
    if (!first || !first->url)
        return;
    enclosure.Assign(*first->url);
    feedparse::DecodeItemText(enclosure, context.encoding);
    std::string_view chosenTag = first->tag;
    if (IsImageURL(enclosure.view())) {
        std::optional<EnclosureTag> second =
            ReadEnclosureAt(item.Text(), feedparse::FindStartTag(item.Text(), kEnclosureTAGs, first->end));
        if (second && second->url) {
            TextScratch<feedparse::kEnclosureBytes> url(*second->url);
            feedparse::DecodeItemText(url, context.encoding);
            LogInfo("Found More Enclosure : %.*s", int(url.size()), url.data());
            if (!url.empty() && !IsImageURL(url.view())) {
                enclosure.Assign(url.view());
                chosenTag = second->tag;
            }
        }
    }
    feedparse::ResolveItemAddress(enclosure, item.Text(), chosenTag, context.base);
}

// Every enclosure with an address, with its type and length, made absolute.
static void ReadItemEnclosures(const ItemTagIndex& item, std::string& enclosures, const ItemContext& context)
{
    for (std::optional<EnclosureTag> tag = ReadEnclosureAt(item.Text(), item.First(kItemEnclosure)); tag;
         tag = ReadEnclosureAt(item.Text(), feedparse::FindStartTag(item.Text(), kEnclosureTAGs, tag->end))) {
        if (!tag->url || tag->url->empty())
            continue;
        TextScratch<feedparse::kEnclosureBytes> url(*tag->url);
        feedparse::DecodeItemText(url, context.encoding);
        feedparse::ResolveItemAddress(url, item.Text(), tag->tag, context.base);
        NewsEnclosure enclosure{url.view(), feedparse::FindAttribute(tag->tag, "type").value_or("")};
        const std::string_view length = feedparse::FindAttribute(tag->tag, "length").value_or("");
        std::from_chars(length.data(), length.data() + length.size(), enclosure.length);
        AppendNewsEnclosure(enclosures, enclosure);
    }
}

// Copies the item's fields into `texts` with their first transforms.
static ItemFieldsRead ReadItemFields(const ItemTagIndex& item, ItemTexts& texts, const ItemContext& context)
{
    const TextEncodingID encoding = context.encoding;
    std::optional<std::string_view> title = item.ReadFirst({kItemTitle});
    if (!title)
        return ItemFieldsRead::kBroken;
    texts.headline.Assign(feedparse::CopyHeadline(feedparse::JoinElementText(*title, texts.headline)));
    StripCRLFSpace(texts.headline);

    if (!ReadItemLink(item, texts.link, context))
        return ItemFieldsRead::kBroken;

    std::optional<std::string_view> description = item.ReadFirst({kItemContent, kItemDescription});
    if (!description)
        return ItemFieldsRead::kBroken;
    texts.description.Assign(*description);
    StripCRLFSpacePre(texts.description);

    std::optional<std::string_view> date = item.ReadFirst({kItemDate, kItemPubDate});
    if (!date)
        return ItemFieldsRead::kBroken;
    texts.date.Assign(feedparse::JoinElementText(*date, texts.date));

    std::optional<std::string_view> publisher = item.ReadFirst({kItemPublisher, kItemSource});
    if (!publisher)
        return ItemFieldsRead::kBroken;
    texts.publisher.Assign(
        feedparse::CutAtLineEnd(feedparse::SkipLeadingBreaks(feedparse::JoinElementText(*publisher, texts.publisher))));

    if (!item.ReadFirst({kItemSubject}))
        return ItemFieldsRead::kBroken;
    std::string values;
    for (ItemTag tag : {kItemSubject, kItemCategory}) {
        item.ReadEach(
            tag, [&](const Element& element) { feedparse::AppendElementValue(values, element.text, encoding, true); });
    }
    texts.subject.Assign(values);
    values.clear();
    // Decoded with the item's other texts.
    for (ItemTag tag : {kItemCreator, kItemAuthor}) {
        item.ReadEach(
            tag, [&](const Element& element) { feedparse::AppendElementValue(values, element.text, encoding, false); });
    }
    texts.author.Assign(values);

    ReadItemEnclosure(item, texts.enclosure, context);
    ReadItemEnclosures(item, texts.enclosures, context);
    return ItemFieldsRead::kRead;
}

static int32_t ReadRSSItems(SubscriptionList& subscription, std::string_view data, size_t from,
                            const DocumentEncoding& document, std::string_view base, const RSSDocumentTags& tags)
{
    const feedparse::ItemMarks marks = {kItemTAGs, kItemTAGe, false, tags.items.data(), kItemTagCount, "item", "items"};
    return feedparse::ReadFeedItems(subscription, data, from, document, base, marks, ReadItemFields);
}

/* ---- Addresses ---- */

// The xml:base of the start tag at `start` (the "<rss" or the "<channel");
// empty when none.
static std::string_view FindStartTagBase(std::string_view data, size_t start)
{
    if (start == kNotFound)
        return {};
    const size_t close = FindTagClose(data, start + 1);
    return close == kNotFound ? std::string_view() : feedparse::FindXMLBase(data.substr(start, close - start));
}

// What relative addresses in the channel are read against: the channel's
// xml:base, inside the rss element's, inside the document's own address.
static std::string FindChannelBase(std::string_view data, const RSSChannel& channel,
                                   const SubscriptionList& subscription)
{
    std::string base(subscription.accessURL.view());
    const size_t rss = FindText(data.substr(0, channel.start), kRSSTAGs);
    for (std::string_view declared : {FindStartTagBase(data, rss), FindStartTagBase(data, channel.start)}) {
        if (declared.empty())
            continue;
        base = ResolveURL(base, declared).value_or(std::string(declared));
    }
    return base;
}

// A relative home page made absolute against the channel's base.
static void ResolveHomeURL(SubscriptionList& subscription, std::string_view base)
{
    if (subscription.homeURL.empty() || IsAbsoluteURL(subscription.homeURL.view()))
        return;
    if (std::optional<std::string> resolved = ResolveURL(base, subscription.homeURL.view()))
        subscription.homeURL = *resolved;
}

/* ---- The document ---- */

int32_t ParseRSSNews(SubscriptionList& subscription, std::string_view data, bool& named, std::string_view httpCharset)
{
    named = false;
    const size_t openTagEnd = feedparse::FindRSSOpeningTagEnd(data);
    if (openTagEnd == kNotFound)
        return kFeedNotRecognizedErr;
    std::optional<RSSChannel> channel = FindRSSChannel(data);
    if (!channel)
        return kFeedNotRecognizedErr;

    const std::string declared = feedparse::ReadDeclaredEncoding(data, openTagEnd);
    const DocumentEncoding document = feedparse::GetDocumentEncoding(data, declared, subscription, httpCharset);
    named = FillChannelName(subscription, data.substr(channel->start, channel->end - channel->start), document.name);
    if (subscription.name == kSiteProtectedName)
        return kFeedRestrictedErr;
    if (declared.empty() && httpCharset.empty())
        LogFailure("No text encoding RSS : %s", subscription.name.c_str());
    const bool hadHomeURL = !subscription.homeURL.empty();
    const RSSDocumentTags tags(data, channel->start);
    FillChannelFields(subscription, data, *channel, tags, document.name);
    const std::string base = FindChannelBase(data, *channel, subscription);
    if (!hadHomeURL)
        ResolveHomeURL(subscription, base);
    if (!subscription.homeURL.empty() && IsRestrictedURL(subscription.homeURL.view()))
        return kFeedRestrictedErr;
    if (!channel->hasItems)
        return kFeedNoItemsErr;
    return ReadRSSItems(subscription, data, channel->end, document, base, tags);
}
