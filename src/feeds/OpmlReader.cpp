// The OPML reader: one pass over the document with a stack of open element
// names, taking the head's title and every outline of the body. Content
// after the root element ends is not read.
#include "feeds/OpmlReader.h"

#include "feeds/FeedParsing.h"
#include "feeds/TextEncoding.h"
#include "feeds/UTF8.h"
#include "platform/Encodings.h"
#include "platform/UnicodeText.h"

#include <charconv>

namespace {

// Every document must begin with these bytes, so one with leading white space or a byte-order mark
// is refused as not OPML.
constexpr std::string_view kXmlDeclarationStart = "<?xm";
constexpr std::string_view kWhiteSpace = " \t\r\n";
// The most bytes of the document, counted from the error's position, that an error detail quotes.
constexpr size_t kMaxDetailBytes = 60;

/* ---- Character references ---- */

// Named references of XML (the five) and numeric ones become their
// characters; anything else beginning with "&" is kept as it stands.
std::string DecodeReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t amp = text.find('&', at);
        // With no "&" left, npos as the count copies the rest of the text; otherwise the text up
        // to the "&" is copied.
        out.append(text.substr(at, amp == std::string_view::npos ? amp : amp - at));
        if (amp == std::string_view::npos)
            break;
        const size_t semicolon = text.find(';', amp);
        // Without a ";" the name stays empty and matches nothing, so the "&" is kept: "a & b"
        // comes out unchanged.
        const std::string_view name =
            semicolon == std::string_view::npos ? std::string_view() : text.substr(amp + 1, semicolon - amp - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool decoded = false;
        for (const auto& [entity, character] : kNamed) {
            if (name == entity) {
                out += character;
                decoded = true;
            }
        }
        // The numeric form is "#" and decimal digits, or "#x"/"#X" and hex digits, nine characters
        // at most. "&#65;" and "&#x41;" both become "A", while "&#x;" and digits too large for 32
        // bits are kept as written.
        if (!decoded && name.size() > 1 && name.size() <= 9 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t codePoint = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
                // A reference to no character, or to a surrogate, stands for the replacement character.
                if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                    codePoint = 0xFFFD;
                char bytes[utf8::kMaxSequenceBytes];
                out.append(bytes, utf8::Encode(codePoint, bytes));
                decoded = true;
            }
        }
        // A reference kept literally resumes the scan just after its "&", so one nested in the
        // skipped span still decodes: in "&a&amp;" the name "a&amp" fails, then the second "&"
        // yields "&".
        if (!decoded) {
            out += '&';
            at = amp + 1;
            continue;
        }
        at = semicolon + 1;
    }
    return out;
}

/* ---- The document's bytes ---- */

bool HasControlBytes(std::string_view data)
{
    // Tab, line feed and carriage return are the only bytes under 0x20 allowed, so UTF-16 text,
    // whose ASCII characters carry zero bytes, is refused as binary.
    for (unsigned char byte : data) {
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return true;
    }
    return false;
}

// The document as UTF-8: converted from its declared encoding, or checked
// as UTF-8. Null when the declared encoding cannot be read.
std::optional<std::string> DocumentAsUTF8(std::string_view data)
{
    // The declaration is taken to end at the document's first ">"; ReadOpmlDocument has already
    // required the document to open with it.
    const size_t declarationEnd = data.find('>');
    const std::string declared = declarationEnd == std::string_view::npos
        ? std::string()
        : feedparse::ReadDeclaredEncoding(data, declarationEnd);
    // With no declared encoding the bytes are read as UTF-8; a declared name that maps to no
    // encoding makes the whole document unreadable.
    TextEncodingID encoding = kEncodingUTF8;
    if (!declared.empty() && EncodingFromCharsetName(declared, encoding) != kNoErr)
        return std::nullopt;
    return DecodeTextBytes(data, encoding);
}

/* ---- The walk ---- */

struct Tag {
    std::string_view name;
    bool isEnd = false;
    bool isEmpty = false;                                                  // "<name .../>"
    std::vector<std::pair<std::string_view, std::string_view>> attributes; // values not yet decoded
};

// kTruncated means the text ran out before the tag closed; kDamaged means the tag breaks the
// syntax accepted here.
enum class TagResult { kRead, kTruncated, kDamaged };

bool IsNameEnd(char c)
{
    // "<" is not among these, so attribute names are stopped at "<" separately in ReadTag.
    return kWhiteSpace.find(c) != std::string_view::npos || c == '/' || c == '>' || c == '=';
}

// Reads the tag that opens at data[at] ("<"); `next` receives the position
// after its ">".
TagResult ReadTag(std::string_view data, size_t at, Tag& tag, size_t& next)
{
    size_t p = at + 1;
    if (p < data.size() && data[p] == '/') {
        tag.isEnd = true;
        ++p;
    }
    const size_t nameStart = p;
    while (p < data.size() && !IsNameEnd(data[p]))
        ++p;
    tag.name = data.substr(nameStart, p - nameStart);
    // Each pass reads either the tag's close or one name="value" attribute; no white space is
    // needed between attributes, so a="1"b="2" reads as two.
    while (true) {
        p = data.find_first_not_of(kWhiteSpace, p);
        if (p == std::string_view::npos)
            return TagResult::kTruncated;
        if (data[p] == '>') {
            next = p + 1;
            return tag.name.empty() ? TagResult::kDamaged : TagResult::kRead;
        }
        if (data[p] == '/') {
            if (p + 1 >= data.size())
                return TagResult::kTruncated;
            // "/>" closes an empty element; a "/" anywhere else, or on an end tag, is damage.
            if (data[p + 1] != '>' || tag.isEnd)
                return TagResult::kDamaged;
            tag.isEmpty = true;
            next = p + 2;
            return tag.name.empty() ? TagResult::kDamaged : TagResult::kRead;
        }
        // End tags take no attributes, and a "<" here means another tag began before this one
        // closed.
        if (tag.isEnd || data[p] == '<')
            return TagResult::kDamaged;
        const size_t attributeStart = p;
        while (p < data.size() && !IsNameEnd(data[p]) && data[p] != '<')
            ++p;
        const std::string_view attribute = data.substr(attributeStart, p - attributeStart);
        p = data.find_first_not_of(kWhiteSpace, p);
        if (p == std::string_view::npos)
            return TagResult::kTruncated;
        if (attribute.empty() || data[p] != '=')
            return TagResult::kDamaged;
        p = data.find_first_not_of(kWhiteSpace, p + 1);
        if (p == std::string_view::npos)
            return TagResult::kTruncated;
        const char quote = data[p];
        if (quote != '"' && quote != '\'')
            return TagResult::kDamaged;
        // The value runs to the next matching quote, so it may hold the other quote character. It
        // is stored raw; MakeOutline decodes it.
        const size_t close = data.find(quote, p + 1);
        if (close == std::string_view::npos)
            return TagResult::kTruncated;
        const std::string_view value = data.substr(p + 1, close - p - 1);
        if (value.find('<') != std::string_view::npos)
            return TagResult::kDamaged;
        tag.attributes.emplace_back(attribute, value);
        p = close + 1;
    }
}

std::optional<uint32_t> ReadPeriodValue(std::string_view value)
{
    // std::min turns npos from an all-blank value into an empty view, which then fails to parse.
    value = value.substr(std::min(value.find_first_not_of(kWhiteSpace), value.size()));
    uint32_t period = 0;
    // Digits are read as far as they go and the rest is ignored, so "60 minutes" gives 60. A minus
    // sign is not accepted for an unsigned result, so "-1" gives no period.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), period);
    // A value too large for 32 bits saturates instead of being dropped: "99999999999" gives
    // UINT32_MAX, which ClampOpmlPeriod later caps.
    if (error == std::errc::result_out_of_range)
        return UINT32_MAX;
    if (error != std::errc() || end == value.data())
        return std::nullopt;
    return period;
}

OpmlOutline MakeOutline(const Tag& tag, uint32_t depth)
{
    OpmlOutline outline;
    outline.depth = depth;
    std::string url;
    // A repeated attribute overwrites the earlier one, so its last occurrence wins. The period is
    // parsed from the raw value, without reference decoding.
    for (const auto& [name, value] : tag.attributes) {
        if (name == "text")
            outline.text = DecodeReferences(value);
        else if (name == "title")
            outline.title = DecodeReferences(value);
        else if (name == "xmlUrl")
            outline.xmlUrl = DecodeReferences(value);
        else if (name == "url")
            url = DecodeReferences(value);
        else if (name == "htmlUrl")
            outline.htmlUrl = DecodeReferences(value);
        else if (name == "period")
            outline.period = ReadPeriodValue(value);
    }
    // "url" is used only when xmlUrl is empty after decoding, whichever of the two came first in
    // the tag.
    if (outline.xmlUrl.empty())
        outline.xmlUrl = std::move(url);
    return outline;
}

// The walk's state: the open elements (names point into the document).
class OpmlWalk {
public:
    explicit OpmlWalk(OpmlDocument& document) : m_document(document) { }

    // Reads the whole body; false with the document's error set.
    bool Run(std::string_view data);

private:
    bool Fail(OpmlReadError error, std::string_view data, size_t at);
    bool OpenElement(const Tag& tag, std::string_view data, size_t at);
    bool CloseElement(std::string_view name, std::string_view data, size_t at);
    bool Inside(std::string_view name) const;

    OpmlDocument& m_document;
    // Names of the open elements, outermost first. They point into the text that ReadOpmlDocument
    // keeps alive for the whole walk.
    std::vector<std::string_view> m_open;
    bool m_rootSeen = false;
    bool m_rootEnded = false;
    bool m_bodySeen = false;
    // Zero before <body> opens, after it closes, and for an empty <body/>, so no outline outside
    // an open body is taken.
    size_t m_bodyLevel = 0; // the stack's size with <body> on it
    // True only while the innermost open element is the head's title; text and CDATA are then
    // gathered into the title.
    bool m_inHeadTitle = false;
};

bool OpmlWalk::Fail(OpmlReadError error, std::string_view data, size_t at)
{
    m_document.error = error;
    // At most kMaxDetailBytes bytes are quoted from `at`, and tabs and line breaks become spaces
    // so the detail stays on one line.
    std::string context(data.substr(std::min(at, data.size()), kMaxDetailBytes));
    for (char& c : context) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    m_document.errorDetail = "at byte " + std::to_string(at) + ": " + context;
    return false;
}

bool OpmlWalk::Inside(std::string_view name) const
{
    return !m_open.empty() && m_open.back() == name;
}

bool OpmlWalk::OpenElement(const Tag& tag, std::string_view data, size_t at)
{
    // The first element of any kind must be the root "opml".
    if (!m_rootSeen) {
        if (tag.name != "opml")
            return Fail(OpmlReadError::kNotOpml, data, at);
        m_rootSeen = true;
    }
    // This is checked before the push, so the stack never holds more than kMaxOpmlNesting names.
    if (m_open.size() >= kMaxOpmlNesting)
        return Fail(OpmlReadError::kDamaged, data, at);
    // Outlines are taken at any depth under the body, even inside other elements. Depth counts
    // open elements below <body>: [opml, body] gives 0, and [opml, body, outline] gives 1.
    if (m_bodySeen && m_bodyLevel > 0 && m_open.size() >= m_bodyLevel && tag.name == "outline")
        m_document.outlines.push_back(MakeOutline(tag, uint32_t(m_open.size() - m_bodyLevel)));
    // Only the first <body> that is a direct child of the root counts; a later or deeper one is an
    // ordinary element.
    if (tag.name == "body" && m_open.size() == 1 && !m_bodySeen) {
        m_bodySeen = true;
        m_bodyLevel = tag.isEmpty ? 0 : 2;
    }
    // An empty element pushes nothing and leaves m_inHeadTitle as it was, so
    // "<title>a<br/>b</title>" in the head keeps both "a" and "b".
    if (tag.isEmpty)
        return true;
    // Any other opening element, including one inside that title, ends title collection.
    m_inHeadTitle = tag.name == "title" && m_open.size() == 2 && m_open.back() == "head";
    m_open.push_back(tag.name);
    return true;
}

bool OpmlWalk::CloseElement(std::string_view name, std::string_view data, size_t at)
{
    // Only the innermost open element may close; a mismatched end tag, or one with nothing open,
    // is damage.
    if (!Inside(name))
        return Fail(OpmlReadError::kDamaged, data, at);
    // Closing the body stops outline collection for the rest of the document.
    if (name == "body" && m_open.size() == m_bodyLevel)
        m_bodyLevel = 0;
    m_open.pop_back();
    // Any close ends title collection, so text after a nested element's end tag inside the title
    // is lost.
    m_inHeadTitle = false;
    m_rootEnded = m_open.empty();
    return true;
}

bool OpmlWalk::Run(std::string_view data)
{
    struct Skipped {
        std::string_view start, end;
    };
    // Columns: how the markup opens, how it ends.
    static constexpr Skipped kSkipped[] = {{"<?", "?>"}, {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<!", ">"}};
    // The kSkipped entries are tried in order and the first match wins, so "<!--" and "<![CDATA["
    // must stay ahead of the bare "<!".
    std::string title;
    size_t at = 0;
    while (!m_rootEnded) {
        const size_t open = data.find('<', at);
        if (open == std::string_view::npos)
            break;
        if (m_inHeadTitle)
            title += DecodeReferences(data.substr(at, open - at));
        const std::string_view rest = data.substr(open);
        bool skipped = false;
        for (const Skipped& markup : kSkipped) {
            if (!rest.starts_with(markup.start))
                continue;
            // An unterminated declaration, comment, CDATA section or processing instruction makes
            // the document truncated, reported at its opening.
            const size_t end = data.find(markup.end, open + markup.start.size());
            if (end == std::string_view::npos)
                return Fail(OpmlReadError::kTruncated, data, open);
            // CDATA contents join the title as they stand, without reference decoding.
            if (m_inHeadTitle && markup.start == "<![CDATA[")
                title += data.substr(open + markup.start.size(), end - open - markup.start.size());
            at = end + markup.end.size();
            skipped = true;
            break;
        }
        if (skipped)
            continue;
        Tag tag;
        switch (ReadTag(data, open, tag, at)) {
        case TagResult::kRead:
            break;
        case TagResult::kTruncated:
            return Fail(OpmlReadError::kTruncated, data, open);
        case TagResult::kDamaged:
            return Fail(OpmlReadError::kDamaged, data, open);
        }
        if (tag.isEnd ? !CloseElement(tag.name, data, open) : !OpenElement(tag, data, open))
            return false;
    }
    // No root at all is not OPML, an unclosed root is truncated at the end of the text, and a
    // closed root without a body is not OPML.
    if (!m_rootSeen)
        return Fail(OpmlReadError::kNotOpml, data, 0);
    if (!m_rootEnded)
        return Fail(OpmlReadError::kTruncated, data, data.size());
    if (!m_bodySeen)
        return Fail(OpmlReadError::kNotOpml, data, 0);
    // The title is trimmed only once all its pieces are joined, so white space between the pieces
    // is kept.
    m_document.title = std::string(TrimWhiteSpace(title));
    return true;
}

} // namespace

OpmlDocument ReadOpmlDocument(std::string_view data)
{
    OpmlDocument document;
    // The size cap is checked before any byte is examined, and its detail gives the size in bytes.
    if (data.size() > kMaxOpmlDocumentBytes) {
        document.error = OpmlReadError::kTooLarge;
        document.errorDetail = std::to_string(data.size()) + " bytes";
        return document;
    }
    if (HasControlBytes(data)) {
        document.error = OpmlReadError::kBinary;
        return document;
    }
    if (!data.starts_with(kXmlDeclarationStart)) {
        document.error = OpmlReadError::kNotOpml;
        return document;
    }
    std::optional<std::string> text = DocumentAsUTF8(data);
    if (!text) {
        // An unknown declared encoding is reported as binary, with a detail saying why.
        document.error = OpmlReadError::kBinary;
        document.errorDetail = "its declared encoding cannot be read";
        return document;
    }
    OpmlWalk walk(document);
    if (!walk.Run(*text)) {
        // A failed walk leaves only the error and its detail, with no partial outlines or title.
        document.outlines.clear();
        document.title.clear();
    }
    return document;
}

std::string DescribeOpmlError(const OpmlDocument& document)
{
    std::string sentence;
    switch (document.error) {
    case OpmlReadError::kNone:
        return "the subscription list was read";
    case OpmlReadError::kTooLarge:
        sentence = "the file is too large for a subscription list";
        break;
    case OpmlReadError::kBinary:
        sentence = "the file is not text";
        break;
    case OpmlReadError::kNotOpml:
        sentence = "the file is not an OPML subscription list";
        break;
    case OpmlReadError::kDamaged:
        sentence = "the subscription list is damaged";
        break;
    case OpmlReadError::kTruncated:
        sentence = "the subscription list ends too early";
        break;
    }
    // The detail follows in parentheses, for example "the subscription list is damaged (at byte
    // 120: <outline …)".
    if (!document.errorDetail.empty())
        sentence += " (" + document.errorDetail + ")";
    return sentence;
}

CheckType ClampOpmlPeriod(std::optional<uint32_t> period)
{
    // A period that was absent or did not parse means checking at launch.
    if (!period)
        return kCheckAtLaunch;
    // The number is taken as a CheckType value, capped at kCheckEvery3Hours, so the UINT32_MAX
    // from an oversized period becomes kCheckEvery3Hours.
    return CheckType(std::min<uint32_t>(*period, kCheckEvery3Hours));
}
