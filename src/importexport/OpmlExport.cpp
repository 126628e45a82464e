// The OPML writer. Groups are nested at most as deep as the tree; the
// tree has one level of groups, so the recursion is shallow.
#include "importexport/OpmlExport.h"

#include "feeds/TextEncoding.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"

namespace {

// The XML declaration promises UTF-8, which holds because every piece of text added to the
// document goes through MarkupText.
constexpr std::string_view kDocumentHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"1.1\">\n";
constexpr std::string_view kTitlePrefix = "Varnoke : ";
// Closes the body opened at one space of indent in WriteSubscriptionsAsOpml, and then the
// document.
constexpr std::string_view kDocumentTail = " </body>\n</opml>\n";

bool IsExportedFeed(const SubscriptionList& node)
{
    // A feed is written only when it is of the RSS site type, is not a search feed and has an
    // access address. Any other non-group node is skipped.
    return node.siteType == kSiteTypeRSS && !(node.flags & kSubscriptionFlagSearch) && !node.accessURL.empty();
}

// Text fit for an attribute value or element content: valid UTF-8, without
// the control characters XML forbids (line breaks and tabs become spaces, as
// a reader would make of them anyway), markup characters escaped.
std::string MarkupText(std::string_view text)
{
    // If the bytes do not decode as UTF-8, the result is empty, so the whole text is dropped
    // rather than partly kept.
    std::string clean = DecodeTextBytes(text, kEncodingUTF8).value_or(std::string());
    // Bytes of multi-byte UTF-8 sequences are 0x80 or above, so only ASCII control bytes are
    // removed. Tab, LF and CR are kept here so the next loop can turn them into spaces.
    std::erase_if(clean,
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
    for (char& c : clean) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    // Quotes are escaped because every result is placed inside a double-quoted attribute or the
    // title element.
    return EscapeMarkupText(clean, MarkupQuotes::kEscaped);
}

void WriteFeed(std::string& out, const SubscriptionList& feed, size_t indent)
{
    const std::string name = MarkupText(SubscriptionDisplayName(feed));
    out.append(indent, ' ');
    // The check type is written as its plain number in the period attribute.
    out += "<outline text=\"" + name + "\" title=\"" + name + "\" type=\"rss\" period=\"" +
        std::to_string(uint32_t(feed.checkType)) + "\" xmlUrl=\"" + MarkupText(feed.accessURL.view()) + "\"";
    // htmlUrl is left out entirely when the feed has no home address.
    if (!feed.homeURL.empty())
        out += " htmlUrl=\"" + MarkupText(feed.homeURL.view()) + "\"";
    out += "/>\n";
}

void WriteChain(std::string& out, const SubscriptionList* list, size_t indent)
{
    for (const SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeGroup) {
            // A group is written only if its subtree holds at least one exported feed, so no empty
            // folder appears. This walks the group's members a second time.
            if (CountExportedFeeds(node->child) == 0)
                continue;
            const std::string name = MarkupText(node->name.view());
            out.append(indent, ' ');
            out += "<outline text=\"" + name + "\" title=\"" + name + "\">\n";
            // Members are indented one space deeper than their group's outline.
            WriteChain(out, node->child, indent + 1);
            out.append(indent, ' ');
            out += "</outline>\n";
        } else if (IsExportedFeed(*node)) {
            WriteFeed(out, *node, indent);
        }
    }
}

} // namespace

// Uses the same test as WriteChain, so the count equals the feed outlines written. For example, a
// group holding two RSS feeds and one search feed, plus one loose feed, gives 3.
uint32_t CountExportedFeeds(const SubscriptionList* list)
{
    uint32_t count = 0;
    for (const SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeGroup)
            count += CountExportedFeeds(node->child);
        else if (IsExportedFeed(*node))
            ++count;
    }
    return count;
}

std::string WriteSubscriptionsAsOpml(const SubscriptionList* list, std::string_view title)
{
    std::string out(kDocumentHead);
    // The prefix and the caller's title are joined first and then escaped together.
    out += " <head><title>" + MarkupText(std::string(kTitlePrefix) + std::string(title)) + "</title></head>\n";
    out += " <body>\n";
    // An indent of 2 puts top-level outlines one space inside the body element.
    WriteChain(out, list, 2);
    out += kDocumentTail;
    return out;
}

OSStatus SaveSubscriptionsAsOpml(const std::filesystem::path& file, const SubscriptionList* list,
                                 std::string_view title)
{
    // The whole document is built in memory before the file is written.
    OSStatus status = PutDataToFile(file, WriteSubscriptionsAsOpml(list, title));
    if (status != kNoErr)
        LogFailure("export: %s not written (%d)", file.string().c_str(), int(status));
    else
        LogInfo("export: %u feeds written to %s", CountExportedFeeds(list), file.string().c_str());
    return status;
}
