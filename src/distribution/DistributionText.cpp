// The distribution's text steps: find-and-replace tables for the clean-up,
// the page's escaping and link rule, and the encoding probe, which converts
// the whole page once per candidate encoding.
#include "distribution/DistributionText.h"

#include "platform/Encodings.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"

#include <array>

namespace {

// Columns: the UTF-8 text to find, the text it becomes.
struct Replacement {
    std::string_view from;
    std::string_view to;
};

constexpr std::array kTildeReplacements = {
    Replacement{"\xEF\xBD\x9E", "\xE3\x80\x9C"}, // fullwidth tilde -> wave dash
};

constexpr std::array kDashReplacements = {
    Replacement{"\xE2\x80\x95", "\xE2\x88\x92"}, // horizontal bar -> minus sign
    Replacement{"\xE2\x80\x94", "-"},            // em dash
    Replacement{"\xE2\x80\x93", "-"},            // en dash
    Replacement{"\xE2\x80\xA2", "\xC2\xB7"},     // bullet -> middle dot
};

constexpr std::array kQuoteReplacements = {
    Replacement{"\xE2\x80\x98", "'"},  Replacement{"\xE2\x80\x99", "'"},   Replacement{"\xE2\x80\x9C", "\""},
    Replacement{"\xE2\x80\x9D", "\""}, Replacement{"\xE2\x80\xA6", "..."}, // horizontal ellipsis
};

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains its own pattern
    // is not found again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

template <size_t N> void ReplaceEach(std::string& text, const std::array<Replacement, N>& table)
{
    // Rows run in table order, each over the whole text, so a later row sees the output of the
    // earlier ones.
    for (const Replacement& replacement : table)
        ReplaceAll(text, replacement.from, replacement.to);
}

// The page's candidates, most compact first: columns are the iconv name and
// the name the page declares.
constexpr std::array kHtmlEncodings = {
    HtmlEncoding{"ISO-8859-1", "ISO-8859-1"},
    HtmlEncoding{"SHIFT_JIS", "Shift_JIS"},
    HtmlEncoding{"UTF-8", "UTF-8"},
};

// Lowercase, because StartsWithIgnoringCase folds only the text's letters, never the prefix's.
constexpr std::array<std::string_view, 3> kPublishedSchemes = {"http://", "https://", "ftp://"};

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only ASCII letters are folded; other bytes must match exactly.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

/* ---- Clean-up ---- */

void ReplaceUnicodeTilde(std::string& text)
{
    ReplaceEach(text, kTildeReplacements);
}

void ReplaceUnicodeDash(std::string& text)
{
    ReplaceEach(text, kDashReplacements);
}

void ReplaceUnicodeQuotes(std::string& text)
{
    ReplaceEach(text, kQuoteReplacements);
}

void CleanUpDistributionText(std::string& text)
{
    ReplaceUnicodeTilde(text);
    ReplaceUnicodeDash(text);
    ReplaceUnicodeQuotes(text);
}

size_t CountUTF16Units(std::string_view text)
{
    size_t units = 0;
    for (unsigned char c : text) {
        // Counts only lead bytes, and a four-byte sequence (lead byte 0xF0 or above) needs a
        // surrogate pair. For example, "aé" followed by a four-byte emoji gives 1 + 1 + 2 = 4.
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte belongs to the character before
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

/* ---- The page ---- */

std::optional<std::string> GenerateForXMLSpecials(std::string_view text)
{
    // Empty text, or text of a single unit, gives no escaped form at all.
    if (CountUTF16Units(text) < 2)
        return std::nullopt;
    return EscapeMarkupText(text, MarkupQuotes::kKept);
}

void ReplaceCRHyphenToBR(std::string& text)
{
    constexpr std::string_view kBreak = "<br>\n- ";
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t breakLength = 0;
        // CRLF is tested first, so the pair counts as one break before the "- " check.
        if (text.compare(at, 2, "\r\n") == 0)
            breakLength = 2;
        else if (text[at] == '\r' || text[at] == '\n')
            breakLength = 1;
        // A break of any kind followed by "- " becomes "<br>", a newline and "- ": a, CR LF, "- b"
        // becomes "a<br>", a newline, "- b". Other breaks are copied unchanged.
        if (breakLength && text.compare(at + breakLength, 2, "- ") == 0) {
            result += kBreak;
            at += breakLength + 2;
            continue;
        }
        result += text[at++];
    }
    text = std::move(result);
}

std::optional<std::string> PublishableLink(std::string_view link)
{
    link = TrimWhiteSpace(link);
    for (std::string_view scheme : kPublishedSchemes) {
        if (StartsWithIgnoringCase(link, scheme) && link.size() > scheme.size())
            return EscapeMarkupText(link, MarkupQuotes::kEscaped);
    }
    return std::nullopt;
}

std::optional<HtmlEncoding> AdjustHtmlEncoding(std::string& html)
{
    // Candidates are tried in order and the first conversion that succeeds wins; the last
    // candidate is UTF-8 itself, so reaching the failure below means even that conversion failed.
    for (const HtmlEncoding& encoding : kHtmlEncodings) {
        if (!ConvertEncoding(html, "UTF-8", encoding.iconvName))
            continue;
        // The placeholder is filled after the conversion, in the converted page, with the charset
        // name the page declares.
        ReplaceAll(html, kHtmlEncodingPlaceholder, encoding.charsetName);
        LogInfo("Encoded news html by %.*s", int(encoding.charsetName.size()), encoding.charsetName.data());
        return encoding;
    }
    LogFailure("Failed in AdjustHtmlEncoding: the page is not UTF-8");
    return std::nullopt;
}
