// What the feed parsers share: searching for tags inside a range of the
// document, reading an element under the bounds rule, the encoding items are
// read in, the channel texts stored as UTF-8, and the steps that finish one
// item and register it (the JSON Feed parser uses the last two only). Private to the feeds module's .cpp files.
#pragma once

#include "feeds/ItemDates.h"
#include "feeds/TextBuffer.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Encodings.h"
#include "platform/Log.h"

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace feedparse {

constexpr size_t kNotFound = std::string_view::npos;

/* ---- Searching ---- */

// The first `needle` in `text` at or after `from`; kNotFound when none.
// Sixteen candidate places at a time are tested on the needle's first and
// last bytes, so a tag is found at close to memory speed.
size_t FindText(std::string_view text, std::string_view needle, size_t from = 0);

// The last `needle` in `text`; kNotFound when none.
size_t FindLastText(std::string_view text, std::string_view needle);

// An end tag found in a text: where its "<" lies and just after its ">".
struct EndTag {
    size_t start = kNotFound;
    size_t end = kNotFound;
};

// The first end tag `endTag` ("</title>") at or after `from`, also when
// white space comes before its ">" ("</title\n>", "</title >"), as XML
// allows. start is kNotFound when none.
EndTag FindEndTag(std::string_view text, std::string_view endTag, size_t from = 0);

// The last end tag `endTag` in `text`, white space before its ">" allowed.
EndTag FindLastEndTag(std::string_view text, std::string_view endTag);

// The length of the end tag `endTag` whose "</" lies at `p` (white space
// before its ">" allowed); 0 when there is none there.
size_t MatchEndTagAt(const char* p, const char* end, std::string_view endTag);

// The first `tagOpen` ("<content") at or after `from` that a tag delimiter
// follows (white space, ">" or "/"), so that "<content:encoded>" is not
// taken for "<content". kNotFound when none.
size_t FindStartTag(std::string_view text, std::string_view tagOpen, size_t from = 0);

// The ">" that ends the tag beginning at `at`, outside quoted attribute
// values; kNotFound when the text ends first.
size_t FindTagClose(std::string_view text, size_t at);

// The value of attribute `name` in a start tag's text, in double or single
// quotes; null when the tag has no such attribute or its value is not
// closed. The name must follow white space, so "url=" is not found in
// "xurl=".
std::optional<std::string_view> FindAttribute(std::string_view startTag, std::string_view name);

/* ---- Elements ---- */

enum class ElementState {
    kAbsent, // no start tag in the range
    kEmpty,  // a self-closing start tag ("<summary/>"): no text, no end tag
    kFound,  // start and end tag inside the range
    kBroken, // a start tag whose end tag (or ">") is missing from the range
};

enum class StartTagForm {
    kExact,          // the start tag is the whole literal ("<title>")
    kWithAttributes, // the literal opens the tag ("<title"), which runs to its ">"
};

struct Element {
    ElementState state = ElementState::kAbsent;
    std::string_view startTag; // the whole start tag, "<" to ">"
    std::string_view text;     // between the start tag and the end tag
};

// The first element `startTag` ... `endTag` whose start tag lies in `range`.
// Once a start tag is found, its end tag must lie inside the range too, or
// the element is broken: the bounds rule every item element follows.
Element FindElement(std::string_view range, std::string_view startTag, std::string_view endTag, StartTagForm form);

// One start tag an item field may come from.
struct FieldTags {
    std::string_view startTag;
    std::string_view endTag;
    StartTagForm form = StartTagForm::kExact;
};

constexpr size_t kMaxItemTags = 16;

// Calls `visit(element)` for each element of `tags` in `range`, in order,
// self-closing ones too, until a broken one (whose end tag is missing).
template <typename Visit> void ForEachElement(std::string_view range, const FieldTags& tags, Visit visit)
{
    size_t at = 0;
    while (at < range.size()) {
        const Element element = FindElement(range.substr(at), tags.startTag, tags.endTag, tags.form);
        if (element.state == ElementState::kFound) {
            visit(element);
            at = size_t(element.text.data() + element.text.size() - range.data()) + tags.endTag.size();
        } else if (element.state == ElementState::kEmpty) {
            visit(element);
            at = size_t(element.startTag.data() + element.startTag.size() - range.data());
        } else {
            return;
        }
    }
}

// An item's text and where the first start tag of each of its parser's
// tags lies in it, found in one pass over the item's "<" bytes: reading an
// element gives what FindElement would, but the item is read once, not once
// a field.
class ItemTagIndex {
public:
    // `tags` (at most kMaxItemTags) must outlive the index.
    ItemTagIndex(std::string_view item, const FieldTags* tags, size_t count);
    // The item whose text begins at `bodyStart` in `data` and runs to the
    // first end tag `endTag` after it (FindEndTag's rule), found on the same
    // pass as its fields' tags. Without that end tag the index is empty and
    // Closed() is false.
    ItemTagIndex(std::string_view data, size_t bodyStart, std::string_view endTag, const FieldTags* tags, size_t count);

    bool Closed() const { return m_close.start != kNotFound; }
    // The item's end tag in the document, for the second constructor.
    EndTag Close() const { return m_close; }
    std::string_view Text() const { return m_text; }
    // Where tags[tag] first begins; kNotFound when it does not.
    size_t First(size_t tag) const { return m_first[tag]; }
    // Calls `visit(element)` for every element of tags[tag] (ForEachElement).
    template <typename Visit> void ReadEach(size_t tag, Visit visit) const
    {
        if (m_first[tag] != kNotFound)
            ForEachElement(m_text.substr(m_first[tag]), m_tags[tag], visit);
    }
    // The element of tags[tag], under the bounds rule.
    Element Read(size_t tag) const;
    // The text of the first of `tags` present (empty when none); a
    // self-closing element counts as absent. Null when the element found is
    // broken, which ends the reading.
    std::optional<std::string_view> ReadFirst(std::initializer_list<size_t> tags) const;

private:
    std::string_view m_text;
    const FieldTags* m_tags;
    EndTag m_close;
    size_t m_first[kMaxItemTags];
    size_t m_end[kMaxItemTags]; // the first end tag after each start tag, where the pass could tell
};

/* ---- Copy rules ---- */

// Without leading spaces, CR and LF.
std::string_view SkipLeadingBreaks(std::string_view text);
// Without leading spaces, tabs, CR and LF.
std::string_view SkipWhiteSpace(std::string_view text);
// Without trailing spaces and tabs.
std::string_view TrimTrailingSpaces(std::string_view text);
// Up to its first CR or LF.
std::string_view CutAtLineEnd(std::string_view text);
// A text that, after white space, is a CDATA section: the section's content
// (all the rest when "]]>" is missing), without its leading white space.
// Any other text as it is.
std::string_view UnwrapCDATA(std::string_view text);

// A headline's line: without leading spaces, CR and LF, up to its first CR
// or LF. A title wrapped in CDATA gives the section's first line whatever
// white space surrounds it.
std::string_view CopyHeadline(std::string_view text);

// A link's text: its CDATA content, without the white space around it, up
// to its first line break. No URL holds white space; pretty-printed feeds
// put line breaks around it.
std::string_view TrimLinkText(std::string_view text);

// An element's text as one piece. Text mixed with CDATA ("Link:
// <![CDATA[http://x/]]>"), or several sections, becomes in `work` the
// concatenation of the text and the sections' contents, and `work`'s view is
// returned; any other text (none, or one section with only white space
// around it) is returned as it is, for the rules above.
std::string_view JoinElementText(std::string_view text, TextBuffer& work);

/* ---- The document's encoding ---- */

// The longest encoding name read from a declaration.
constexpr size_t kMaxDeclaredEncodingBytes = 63;

// The value of "encoding=" in data[0, openTagEnd), in double or single
// quotes that close inside that range, cut to 63 bytes; empty when none.
std::string ReadDeclaredEncoding(std::string_view data, size_t openTagEnd);

// The encoding a document's items are read in and stored with.
struct DocumentEncoding {
    std::string name;        // the declared name or its stand-in; never empty
    TextEncodingID encoding; // its encoding; the system's for an unknown name
};

// The encoding of the document `data`, resolved as browsers resolve it:
// - the subscription's own encoding name (a feed keeps it in `password`),
//   which the user chose over everything the document says;
// - else a UTF-8 byte-order mark;
// - else `httpCharset` (the server's Content-Type charset) when it names a
//   known encoding, else the `declared` name;
// - a document said to be ISO-8859-1 or windows-1252, or said to be in no
//   encoding at all, whose bytes are valid UTF-8 holding characters beyond
//   ASCII is UTF-8 (a server's or an editor's wrong default);
// - else, with no name at all, the configured default for feeds, else the
//   system's.
// ISO-8859-1 is read as windows-1252, its superset, as browsers do: the
// typographic quotes of 0x80-0x9F come out as quotes. Cost: one pass over
// the document when its name is one of those, to test it as UTF-8.
DocumentEncoding GetDocumentEncoding(std::string_view data, std::string_view declared,
                                     const SubscriptionList& subscription, std::string_view httpCharset = {});

/* ---- RSS recognition ---- */

// The end (offset of its ">") of the opening tag of a document the RSS
// parser accepts; kNotFound for any other document.
size_t FindRSSOpeningTagEnd(std::string_view data);

/* ---- Channel texts ---- */

enum class ChannelTextRule {
    kName,        // CDATA unwrapped; CR, LF and tab dropped; ends at the first "<"
    kLine,        // CDATA unwrapped; ends at the first CR or LF
    kDescription, // CDATA unwrapped; line breaks and space runs made single spaces
};

// A channel text as the subscription stores it: copied by `rule`, converted
// from `encodingName` to UTF-8, every character reference (decimal,
// hexadecimal, named) resolved to its character once, damaged bytes
// replaced, and cut on a character boundary to `maxBytes`.
std::string MakeChannelText(std::string_view raw, ChannelTextRule rule, std::string_view encodingName, size_t maxBytes);

// A URL from the document's channel: CDATA unwrapped, CR, LF and tab
// dropped, ending at the first "<", without the spaces around it, references
// resolved without writing any byte above 127, then cut to `maxBytes` (the
// capacity of the field it goes to).
std::string MakeChannelURL(std::string_view raw, size_t maxBytes);

// A language tag as a feed declares it ("en-us", "pt_BR", "de"): trimmed,
// lower case, "_" made "-"; empty unless it is 1 to 15 letters, digits and
// hyphens, so that nothing else of the document travels with it.
std::string MakeLanguageTag(std::string_view raw);

/* ---- Namespaces ---- */

// A namespace whose elements a parser reads, and the prefix documents
// nearly always bind it to.
struct KnownNamespace {
    std::string_view uri;
    std::string_view usualPrefix;
};

constexpr KnownNamespace kDublinCoreNamespace = {"http://purl.org/dc/elements/1.1/", "dc"};
constexpr KnownNamespace kContentNamespace = {"http://purl.org/rss/1.0/modules/content/", "content"};
constexpr KnownNamespace kAggregationNamespace = {"http://purl.org/rss/1.0/modules/aggregation/", "ag"};
constexpr KnownNamespace kRDFNamespace = {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf"};

// The prefix a document gives `known`'s elements, from the declarations
// ("xmlns:c=\"...\"") of the start tags `scopes`, outermost first (the root
// element's, then the channel's): a prefix bound to the namespace there
// (its name compared without regard to case or a last "/") and not bound
// again further in, the usual one when it is among them. The
// usual prefix when none is: feeds use it undeclared, or declare it on the
// element itself. Cost: a pass over each start tag for each declaration
// of the namespace.
std::string_view FindNamespacePrefix(std::initializer_list<std::string_view> scopes, const KnownNamespace& known);

// A tag of `known`'s ("<dc:date", "</dc:date>", "<image rdf:resource=\"")
// written with `prefix` in place of the usual one: the tag itself when the
// prefix is the usual one, else a new tag kept in `storage`.
std::string_view RenameTagPrefix(std::string_view tag, const KnownNamespace& known, std::string_view prefix,
                                 std::string& storage);

/* ---- Addresses ---- */

// The value of the "xml:base" attribute in a start tag's text; empty when
// none.
std::string_view FindXMLBase(std::string_view startTag);

// Makes the item address `url` absolute: a relative one is resolved against
// the "xml:base" of `elementTag` (the start tag it comes from; may be
// empty), of the item whose text `item` is, and against `documentBase`, in
// that order from the outermost. An absolute address, or one that no
// absolute http(s) base reaches, is left as it is; a resolved address longer
// than the buffer is cut to it.
void ResolveItemAddress(TextBuffer& url, std::string_view item, std::string_view elementTag,
                        std::string_view documentBase);

/* ---- Items ---- */

constexpr size_t kHeadlineWorkBytes = 512;
constexpr size_t kHeadlineBytes = 256;
// Addresses are cut only by the fields they are stored in, so that they
// follow when the fields grow: a cut address is a broken link that looks
// sound.
constexpr size_t kLinkBytes = decltype(NewsList::linkURL)::kWidth;
constexpr size_t kDescriptionBytes = kMaxTextBytes + 1; // a channel's texts
constexpr size_t kDateBytes = 64;
constexpr size_t kAuthorBytes = decltype(NewsList::author)::kWidth;
constexpr size_t kPublisherBytes = 128;
constexpr size_t kSubjectBytes = decltype(NewsList::subject)::kWidth;
constexpr size_t kEnclosureBytes = decltype(NewsList::objectURL)::kWidth;

// One item's work texts, each of its field's width, reused from item to item.
struct ItemTexts {
    TextScratch<kHeadlineWorkBytes> headline;
    TextScratch<kLinkBytes> link;
    GrowingText description; // whole, up to kMaxItemTextBytes
    GrowingText plain;
    TextScratch<kDateBytes> date;
    TextScratch<kAuthorBytes> author;
    TextScratch<kPublisherBytes> publisher;
    TextScratch<kSubjectBytes> subject;
    TextScratch<kEnclosureBytes> enclosure; // the one to download
    std::string enclosures;                 // every one, as NewsList::enclosures keeps them
    // The document's items share one, and their days' offsets.
    LocalOffsetCache offsets;

    void Clear();
};

enum class ItemOutcome {
    kAdded,   // registered as a new or carried-over record
    kKnown,   // already in the list
    kLeftOut, // a restricted link, or neither headline, text nor link
};

// Adds the text of an element of several (a category, an author) to
// `values` as a value of its own (AppendNewsValue): CDATA joined and
// unwrapped, character references decoded when `decode`, white space
// trimmed; an empty one is left out.
void AppendElementValue(std::string& values, std::string_view raw, TextEncodingID encoding, bool decode);

// Finishes an item whose fields were copied into `texts` (and given their
// parser's first transforms): leaves out a restricted link, cleans the
// headline and the HTML description, makes the plain text, substitutes a
// missing headline (from the text, else from the link), reads the date and
// registers the record.
ItemOutcome RegisterFeedItem(SubscriptionList& subscription, const DocumentEncoding& document, ItemTexts& texts);

// What reading one item's fields came to.
enum class ItemFieldsRead {
    kRead,
    kSkipped, // a damaged link: this item is passed over
    kBroken,  // a damaged element: the reading ends
};

// What every item of a document is read with.
struct ItemContext {
    TextEncodingID encoding;
    std::string_view base; // the address relative item addresses are resolved against; may be empty
};

// How a feed kind marks its items and names them in the log.
struct ItemMarks {
    std::string_view startTag; // "<item" is found as text, "<entry" as a start tag
    std::string_view endTag;
    bool startIsTag;            // found with FindStartTag rather than FindText
    const FieldTags* fieldTags; // the item's field tags, indexed in one pass
    size_t fieldTagCount;
    const char* itemName;  // "item"
    const char* itemsName; // "items"
};

// The item loop of every parser: from `from`, each item between its marks
// gets its field tags indexed and `readFields(index, texts, context)` copies
// its fields; a read item is registered (RegisterFeedItem). An item without
// its end mark ends the loop; a skipped one is logged and passed over; a
// broken one is logged and ends the reading. The item's text begins with
// the rest of its start tag ("<item" is not part of it). Returns the items
// added.
template <typename ReadFields>
int32_t ReadFeedItems(SubscriptionList& subscription, std::string_view data, size_t from,
                      const DocumentEncoding& document, std::string_view base, const ItemMarks& marks,
                      ReadFields readFields)
{
    const ItemContext context{document.encoding, base};
    ItemTexts texts;
    int32_t count = 0;
    size_t at = from;
    while (at < data.size()) {
        const size_t itemStart =
            marks.startIsTag ? FindStartTag(data, marks.startTag, at) : FindText(data, marks.startTag, at);
        if (itemStart == kNotFound)
            break;
        const ItemTagIndex item(data, itemStart + marks.startTag.size(), marks.endTag, marks.fieldTags,
                                marks.fieldTagCount);
        if (!item.Closed())
            break;
        at = item.Close().end;
        texts.Clear();
        switch (readFields(item, texts, context)) {
        case ItemFieldsRead::kRead:
            break;
        case ItemFieldsRead::kSkipped:
            LogFailure("Damaged link in the %s at byte %zu of %s; the %s is skipped.", marks.itemName, itemStart,
                       subscription.name.c_str(), marks.itemName);
            continue;
        case ItemFieldsRead::kBroken:
            LogFailure("Broken element in the %s at byte %zu of %s; the %s after it are not read.", marks.itemName,
                       itemStart, subscription.name.c_str(), marks.itemsName);
            return count;
        }
        if (RegisterFeedItem(subscription, document, texts) == ItemOutcome::kAdded &&
            count < std::numeric_limits<int32_t>::max())
            ++count;
    }
    return count;
}

// References in an item text, in its own encoding: UTF-8 text gets no byte
// above 127 (what the byte decoder cannot write stays a numeric reference,
// which the item's strings resolve), any other text the byte decoder.
void DecodeItemText(TextBuffer& text, TextEncodingID encoding);

} // namespace feedparse
