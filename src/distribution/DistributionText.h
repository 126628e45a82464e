// The text steps both ways of distribution share: the clean-up that turns
// characters phones and Japanese mail encodings lack into near equivalents,
// the escaping of the page's texts and links, and the page's choice of
// encoding. Every text is UTF-8; nothing here knows of news items.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/* ---- Clean-up ---- */

// U+FF5E (fullwidth tilde) becomes U+301C (wave dash).
void ReplaceUnicodeTilde(std::string& text);
// U+2015 becomes U+2212; U+2014 and U+2013 become "-"; U+2022 becomes U+00B7.
void ReplaceUnicodeDash(std::string& text);
// Curly single and double quotes become ASCII ones; U+2026 becomes "...".
void ReplaceUnicodeQuotes(std::string& text);
// The three above, in that order.
void CleanUpDistributionText(std::string& text);

// The length of `text` in UTF-16 units (a character beyond the BMP counts
// two), which is how the short-text rules measure. Bytes that begin no
// character count one each.
size_t CountUTF16Units(std::string_view text);

/* ---- The page ---- */

// A copy with "&", "<" and ">" written as references; null when the text
// is shorter than 2 UTF-16 units (too short to show).
std::optional<std::string> GenerateForXMLSpecials(std::string_view text);

// Every CR (or CR LF, or a lone LF) followed by "- " becomes "<br>\n- ",
// so that dash lists of a description show one item a line.
void ReplaceCRHyphenToBR(std::string& text);

// The link as it may stand in the page's href: escaped for an attribute,
// and only for http, https and ftp addresses; null for any other scheme
// (a feed's javascript: or data: link is never published).
std::optional<std::string> PublishableLink(std::string_view link);

// The page's encoding: its iconv name for converting and the name the page
// declares.
struct HtmlEncoding {
    std::string_view iconvName;
    std::string_view charsetName;
};

// The placeholder the page header carries where the character set goes.
constexpr std::string_view kHtmlEncodingPlaceholder = "$_Encoding_$";

// Chooses the first of Latin-1, Shift_JIS and UTF-8 that holds the whole
// page without loss, writes its name over every placeholder and answers it;
// null (logged) when the page is not even UTF-8.
std::optional<HtmlEncoding> AdjustHtmlEncoding(std::string& html);
