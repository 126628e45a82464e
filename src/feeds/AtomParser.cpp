// The Atom parser: finds the feed's title, first link and first entry,
// fills the channel fields the subscription lacks, then copies each entry's
// fields out of its "<entry" ... "</entry>" range and hands them to the item
// steps shared with the RSS parser (FeedParsing.h). Elements that may carry
// attributes are matched by their name and passed to the end of their start
// tag; a self-closing one is empty. Relative addresses are resolved against
// xml:base, else against the feed's own link. Dublin Core's subject is read
// with the prefix the feed declares for it.
#include "feeds/AtomParser.h"

#include "feeds/FeedKind.h"
#include "feeds/FeedParsing.h"
#include "feeds/Restrictions.h"
#include "feeds/TextTools.h"
#include "feeds/URLs.h"
#include "feeds/UTF8.h"
#include "model/SubscriptionList.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

using feedparse::DocumentEncoding;
using feedparse::Element;
using feedparse::ElementState;
using feedparse::FieldTags;
using feedparse::FindAttribute;
using feedparse::FindElement;
using feedparse::FindEndTag;
using feedparse::FindStartTag;
using feedparse::FindTagClose;
using feedparse::FindText;
using feedparse::ItemContext;
using feedparse::ItemFieldsRead;
using feedparse::ItemOutcome;
using feedparse::ItemTagIndex;
using feedparse::ItemTexts;
using feedparse::kNotFound;
using feedparse::StartTagForm;

// The tags: an opening literal without ">" takes attributes.
constexpr std::string_view kAFeedTAGs = "<feed";
constexpr std::string_view kATitleTAGs = "<title";
constexpr std::string_view kATitleTAGe = "</title>";
constexpr std::string_view kATaglineTAGs = "<tagline";
constexpr std::string_view kATaglineTAGe = "</tagline>";
constexpr std::string_view kASubtitleTAGs = "<subtitle"; // Atom 1.0's tagline
constexpr std::string_view kASubtitleTAGe = "</subtitle>";
constexpr std::string_view kAEntryTAGs = "<entry";
constexpr std::string_view kAEntryTAGe = "</entry>";
constexpr std::string_view kALinkTAGs = "<link";
constexpr std::string_view kAHRefAttribute = "href";
constexpr std::string_view kARelAttribute = "rel";
constexpr std::string_view kAAlternateRel = "alternate"; // also a link's relation when it names none
constexpr std::string_view kAEnclosureRel = "enclosure";
constexpr std::string_view kAModDateTAGs = "<modified>";
constexpr std::string_view kAModDateTAGe = "</modified>";
constexpr std::string_view kAUpdDateTAGs = "<updated>";
constexpr std::string_view kAUpdDateTAGe = "</updated>";
constexpr std::string_view kAPubDateTAGs = "<published>";
constexpr std::string_view kAPubDateTAGe = "</published>";
constexpr std::string_view kAContentTAGs = "<content";
constexpr std::string_view kAContentTAGe = "</content>";
constexpr std::string_view kASummaryTAGs = "<summary";
constexpr std::string_view kASummaryTAGe = "</summary>";
constexpr std::string_view kACategoryTAGs = "<category>"; // 0.3's, with the category as its text
constexpr std::string_view kACategoryTAGe = "</category>";
constexpr std::string_view kATermCategoryTAGs = "<category"; // 1.0's, with a term and perhaps a label
constexpr std::string_view kATermCategoryTAGe = "</category>";
constexpr std::string_view kAAuthorTAGs = "<author>";
constexpr std::string_view kAAuthorTAGe = "</author>";
constexpr std::string_view kANameTAGs = "<name>";
constexpr std::string_view kANameTAGe = "</name>";
constexpr std::string_view kADCSubjectTAGs = "<dc:subject>"; // with Dublin Core's usual prefix
constexpr std::string_view kADCSubjectTAGe = "</dc:subject>";

constexpr size_t kMaxNameBytes = 63;
constexpr size_t kMaxDescriptionBytes = 2047;
constexpr size_t kMaxHomeURLBytes = decltype(SubscriptionList::homeURL)::kMaxBytes;
constexpr std::string_view kSchemeSeparator = "://";

size_t SeekEndOfTag(std::string_view text, size_t at)
{
    const size_t close = at < text.size() ? text.find('>', at) : kNotFound;
    return close == kNotFound ? text.size() : close + 1;
}

/* ---- The feed ---- */

// The feed's landmarks.
struct AtomFeed {
    size_t title = kNotFound;      // its first "<title" before the first entry; kNotFound when none
    size_t titleClose = kNotFound; // the "</title>" after it
    size_t head = 0;               // its "<feed"
    size_t firstEntry = 0;         // the first "<entry"; the document's end when none
    bool hasEntries = false;
};

// A feed without a title of its own is still read; only a title that is
// begun and never ended turns the document away.
static std::optional<AtomFeed> FindAtomFeed(std::string_view data)
{
    AtomFeed feed;
    feed.head = FindStartTag(data, kAFeedTAGs);
    if (feed.head == kNotFound)
        return std::nullopt;
    const size_t entry = FindStartTag(data, kAEntryTAGs, feed.head);
    feed.hasEntries = entry != kNotFound;
    feed.firstEntry = feed.hasEntries ? entry : data.size();
    feed.title = FindStartTag(data.substr(0, feed.firstEntry), kATitleTAGs, feed.head);
    if (feed.title == kNotFound)
        return feed;
    feed.titleClose = FindEndTag(data, kATitleTAGe, feed.title).start;
    if (feed.titleClose == kNotFound)
        return std::nullopt;
    return feed;
}

// A name for a feed without a title: its link without the scheme and a
// trailing "/" ("sky.example.com/blog"), read in the document's encoding as
// any name is, so that it is UTF-8 whatever bytes the link holds.
static std::string MakeNameFromLink(std::string_view link, std::string_view encodingName)
{
    const size_t separator = link.find(kSchemeSeparator);
    if (separator != std::string_view::npos)
        link.remove_prefix(separator + kSchemeSeparator.size());
    while (link.ends_with('/'))
        link.remove_suffix(1);
    return feedparse::MakeChannelText(link, feedparse::ChannelTextRule::kName, encodingName, kMaxNameBytes);
}

static bool FillFeedName(SubscriptionList& subscription, std::string_view data, const AtomFeed& feed,
                         std::string_view encodingName, std::string_view feedLink)
{
    if (!subscription.name.empty())
        return false;
    if (feed.title == kNotFound) {
        std::string name = MakeNameFromLink(feedLink, encodingName);
        if (name.empty())
            return false;
        subscription.name = name;
        return true;
    }
    const size_t tagClose = FindTagClose(data, feed.title + kATitleTAGs.size());
    if (tagClose == kNotFound || tagClose >= feed.titleClose || data[tagClose - 1] == '/')
        return false;
    const std::string_view title = data.substr(tagClose + 1, feed.titleClose - tagClose - 1);
    std::string name =
        feedparse::MakeChannelText(title, feedparse::ChannelTextRule::kName, encodingName, kMaxNameBytes);
    if (name.empty())
        return false;
    subscription.name = name;
    return true;
}

// A link is the alternate one when it says so or names no relation at all.
static bool IsAlternateLink(std::string_view tag)
{
    std::optional<std::string_view> rel = FindAttribute(tag, kARelAttribute);
    return !rel || *rel == kAAlternateRel;
}

// The first alternate link among the links before the first entry, as it
// is written.
static std::string FindFeedLink(std::string_view data, const AtomFeed& feed)
{
    for (size_t at = feed.head;;) {
        const size_t link = FindStartTag(data, kALinkTAGs, at);
        if (link == kNotFound || link >= feed.firstEntry)
            return {};
        const size_t close = FindTagClose(data, link + kALinkTAGs.size());
        if (close == kNotFound || close >= feed.firstEntry)
            return {};
        const std::string_view tag = data.substr(link, close + 1 - link);
        if (IsAlternateLink(tag)) {
            std::optional<std::string_view> href = FindAttribute(tag, kAHRefAttribute);
            return href ? feedparse::MakeChannelURL(*href, kMaxHomeURLBytes) : std::string();
        }
        at = close + 1;
    }
}

// The tagline, or Atom 1.0's subtitle, before the first entry.
static void FillFeedDescription(SubscriptionList& subscription, std::string_view data, const AtomFeed& feed,
                                std::string_view encodingName)
{
    if (!subscription.description.empty())
        return;
    const std::string_view head = data.substr(feed.head, feed.firstEntry - feed.head);
    Element description = FindElement(head, kATaglineTAGs, kATaglineTAGe, StartTagForm::kWithAttributes);
    if (description.state == ElementState::kAbsent)
        description = FindElement(head, kASubtitleTAGs, kASubtitleTAGe, StartTagForm::kWithAttributes);
    if (description.state != ElementState::kFound)
        return;
    subscription.description = feedparse::MakeChannelText(description.text, feedparse::ChannelTextRule::kDescription,
                                                          encodingName, kMaxDescriptionBytes);
}

/* ---- Entries ---- */

// The href of a link tag, decoded, trimmed and made absolute against the
// link's, the entry's and the document's bases.
static void ReadLinkAddress(std::string_view tag, std::string_view href, TextBuffer& address, std::string_view entry,
                            const ItemContext& context)
{
    address.Assign(feedparse::TrimLinkText(href));
    feedparse::DecodeItemText(address, context.encoding);
    feedparse::ResolveItemAddress(address, entry, tag, context.base);
}

// The first alternate link's href, and the first enclosure link's. A link
// whose tag does not end inside the entry, or an alternate link without
// href, skips the entry; an entry without an alternate link keeps an empty
// link. Once the alternate link is read, the links after it are looked at
// only for an enclosure, and a damaged one among them ends that look.
static ItemFieldsRead ReadEntryLinks(std::string_view entry, ItemTexts& texts, const ItemContext& context)
{
    bool haveLink = false;
    bool haveEnclosure = false;
    for (size_t at = 0;;) {
        const size_t start = FindStartTag(entry, kALinkTAGs, at);
        if (start == kNotFound)
            break;
        const size_t close = FindTagClose(entry, start + kALinkTAGs.size());
        if (close == kNotFound)
            return haveLink ? ItemFieldsRead::kRead : ItemFieldsRead::kSkipped;
        at = close + 1;
        const std::string_view tag = entry.substr(start, close + 1 - start);
        std::optional<std::string_view> href = FindAttribute(tag, kAHRefAttribute);
        if (FindAttribute(tag, kARelAttribute) == kAEnclosureRel && href) {
            TextScratch<feedparse::kEnclosureBytes> address;
            ReadLinkAddress(tag, *href, address, entry, context);
            if (!haveEnclosure)
                texts.enclosure.Assign(address.view());
            haveEnclosure = true;
            NewsEnclosure enclosure{address.view(), FindAttribute(tag, "type").value_or("")};
            const std::string_view length = FindAttribute(tag, "length").value_or("");
            std::from_chars(length.data(), length.data() + length.size(), enclosure.length);
            AppendNewsEnclosure(texts.enclosures, enclosure);
            continue;
        }
        if (haveLink || !IsAlternateLink(tag))
            continue;
        if (!href)
            return ItemFieldsRead::kSkipped;
        ReadLinkAddress(tag, *href, texts.link, entry, context);
        haveLink = true;
    }
    return ItemFieldsRead::kRead;
}

// The start tags of an entry's fields, found in one pass over the entry;
// its links are walked on their own.
enum EntryTag : size_t {
    kEntryTitle,
    kEntryContent,
    kEntrySummary,
    kEntryModified,
    kEntryUpdated,
    kEntryPublished,
    kEntryCategory,
    kEntrySubject,
    kEntryTermCategory,
    kEntryAuthor,
    kEntryTagCount,
};

constexpr FieldTags kEntryTags[kEntryTagCount] = {
    {kATitleTAGs, kATitleTAGe, StartTagForm::kWithAttributes},
    {kAContentTAGs, kAContentTAGe, StartTagForm::kWithAttributes},
    {kASummaryTAGs, kASummaryTAGe, StartTagForm::kWithAttributes},
    {kAModDateTAGs, kAModDateTAGe},
    {kAUpdDateTAGs, kAUpdDateTAGe},
    {kAPubDateTAGs, kAPubDateTAGe},
    {kACategoryTAGs, kACategoryTAGe},
    {kADCSubjectTAGs, kADCSubjectTAGe},
    {kATermCategoryTAGs, kATermCategoryTAGe, StartTagForm::kWithAttributes},
    {kAAuthorTAGs, kAAuthorTAGe},
};

static ItemFieldsRead ReadEntryFields(const ItemTagIndex& entry, ItemTexts& texts, const ItemContext& context)
{
    Element title = entry.Read(kEntryTitle);
    if (title.state == ElementState::kBroken)
        return ItemFieldsRead::kBroken;
    texts.headline.Assign(feedparse::CopyHeadline(feedparse::JoinElementText(title.text, texts.headline)));

    if (ItemFieldsRead links = ReadEntryLinks(entry.Text(), texts, context); links != ItemFieldsRead::kRead)
        return links;

    // Content given by reference ("<content src=... />") gives way to the summary.
    std::optional<std::string_view> description = entry.ReadFirst({kEntryContent, kEntrySummary});
    if (!description)
        return ItemFieldsRead::kBroken;
    texts.description.Assign(*description);

    // An entry never updated may carry only the date it was published.
    std::optional<std::string_view> date = entry.ReadFirst({kEntryModified, kEntryUpdated, kEntryPublished});
    if (!date)
        return ItemFieldsRead::kBroken;
    texts.date.Assign(feedparse::JoinElementText(*date, texts.date));

    if (!entry.ReadFirst({kEntryCategory, kEntrySubject}))
        return ItemFieldsRead::kBroken;
    std::string values;
    entry.ReadEach(kEntryTermCategory, [&](const Element& element) {
        // A 1.0 category names itself by its label, else its term; a 0.3
        // one by its text.
        std::optional<std::string_view> name = FindAttribute(element.startTag, "label");
        if (!name || name->empty())
            name = FindAttribute(element.startTag, "term");
        feedparse::AppendElementValue(values, name.value_or(element.text), context.encoding, true);
    });
    entry.ReadEach(kEntrySubject, [&](const Element& element) {
        feedparse::AppendElementValue(values, element.text, context.encoding, true);
    });
    texts.subject.Assign(values);
    values.clear();
    entry.ReadEach(kEntryAuthor, [&](const Element& element) {
        Element name = FindElement(element.text, kANameTAGs, kANameTAGe, StartTagForm::kExact);
        if (name.state == ElementState::kFound)
            feedparse::AppendElementValue(values, name.text, context.encoding, false);
    });
    texts.author.Assign(values);
    return ItemFieldsRead::kRead;
}

// The entry tags as this feed writes them: Dublin Core's subject with the
// prefix the feed element declares for it. Built in place and never moved:
// a renamed tag points into its own strings.
class AtomEntryTags {
public:
    AtomEntryTags(std::string_view data, const AtomFeed& feed)
    {
        std::copy(std::begin(kEntryTags), std::end(kEntryTags), tags.begin());
        const size_t close = FindTagClose(data, feed.head + 1);
        const std::string_view feedTag =
            close == kNotFound ? std::string_view() : data.substr(feed.head, close + 1 - feed.head);
        const std::string_view prefix = feedparse::FindNamespacePrefix({feedTag}, feedparse::kDublinCoreNamespace);
        FieldTags& subject = tags[kEntrySubject];
        subject.startTag =
            feedparse::RenameTagPrefix(subject.startTag, feedparse::kDublinCoreNamespace, prefix, m_subjectStart);
        subject.endTag =
            feedparse::RenameTagPrefix(subject.endTag, feedparse::kDublinCoreNamespace, prefix, m_subjectEnd);
    }
    AtomEntryTags(const AtomEntryTags&) = delete;
    AtomEntryTags& operator=(const AtomEntryTags&) = delete;

    std::array<FieldTags, kEntryTagCount> tags;

private:
    std::string m_subjectStart;
    std::string m_subjectEnd;
};

static int32_t ReadAtomEntries(SubscriptionList& subscription, std::string_view data, const AtomFeed& feed,
                               const DocumentEncoding& document, std::string_view base)
{
    const AtomEntryTags entryTags(data, feed);
    const feedparse::ItemMarks marks = {kAEntryTAGs,    kAEntryTAGe, true,     entryTags.tags.data(),
                                        kEntryTagCount, "entry",     "entries"};
    return feedparse::ReadFeedItems(subscription, data, feed.firstEntry, document, base, marks, ReadEntryFields);
}

/* ---- Addresses ---- */

// What relative addresses in the feed are read against: the feed's
// xml:base, else its own link, each read against the document's address.
static std::string FindFeedBase(std::string_view data, const AtomFeed& feed, std::string_view feedLink,
                                const SubscriptionList& subscription)
{
    const std::string_view address = subscription.accessURL.view();
    const size_t close = FindTagClose(data, feed.head + 1);
    std::string_view declared =
        close == kNotFound ? std::string_view() : feedparse::FindXMLBase(data.substr(feed.head, close - feed.head));
    if (declared.empty())
        declared = feedLink;
    if (declared.empty())
        return std::string(address);
    return ResolveURL(address, declared).value_or(std::string(declared));
}

/* ---- The document ---- */

int32_t ParseAtomNews(SubscriptionList& subscription, std::string_view data, bool& named, std::string_view httpCharset)
{
    named = false;
    const size_t openTagEnd = data.find('>', SkipDocumentLead(data));
    if (openTagEnd == kNotFound)
        return kFeedNotRecognizedErr;
    std::optional<AtomFeed> feed = FindAtomFeed(data);
    if (!feed)
        return kFeedNotRecognizedErr;

    const std::string declared = feedparse::ReadDeclaredEncoding(data, openTagEnd);
    const DocumentEncoding document = feedparse::GetDocumentEncoding(data, declared, subscription, httpCharset);
    const std::string feedLink = FindFeedLink(data, *feed);
    const std::string base = FindFeedBase(data, *feed, feedLink, subscription);
    // The feed's link made absolute against its xml:base or the document's
    // address; against itself it stays as it is.
    const std::string homeURL = ResolveURL(base, feedLink).value_or(feedLink);
    named = FillFeedName(subscription, data, *feed, document.name, homeURL);
    if (declared.empty() && httpCharset.empty())
        LogFailure("No text encoding ATOM : %s", subscription.name.c_str());
    if (subscription.homeURL.empty())
        subscription.homeURL = homeURL;
    if (!subscription.homeURL.empty() && IsRestrictedURL(subscription.homeURL.view()))
        return kFeedRestrictedErr;
    FillFeedDescription(subscription, data, *feed, document.name);
    const size_t feedTagClose = FindTagClose(data, feed->head + 1);
    const std::optional<std::string_view> language = feedTagClose == kNotFound
        ? std::nullopt
        : FindAttribute(data.substr(feed->head, feedTagClose - feed->head), "xml:lang");
    subscription.language = language ? feedparse::MakeLanguageTag(*language) : std::string();
    if (!feed->hasEntries)
        return kFeedNoItemsErr;
    return ReadAtomEntries(subscription, data, *feed, document, base);
}
