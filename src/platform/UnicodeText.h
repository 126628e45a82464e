// Unicode text helpers for the core. Every "Unicode string" in Varnoke is a
// UTF-8 std::string; these helpers do what byte comparison cannot.
#pragma once

#include <string>
#include <string_view>

// True when `needle` occurs in `haystack`, ignoring case the way Unicode case
// folding does ("É" finds "é"). Both are UTF-8. An empty needle matches nothing.
// Cost: O(n) with an ASCII fast path; non-ASCII needles fold both texts.
bool TextContainsIgnoringCase(std::string_view haystack, std::string_view needle);

// ASCII white space: space, tab, CR, LF, form feed and vertical tab.
constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

// `text` without the white space at its two ends (a view into `text`).
std::string_view TrimWhiteSpace(std::string_view text);

// Whether markup escaping also writes the quotes as references: needed in
// attribute values and HTML pages, not in text that some readers take
// literally (desktop notification bodies show "&quot;" as it stands).
enum class MarkupQuotes { kKept, kEscaped };

// `text` with "&", "<" and ">" (and with kEscaped '"' and "'") written as
// character references, fit to stand in markup. O(n).
std::string EscapeMarkupText(std::string_view text, MarkupQuotes quotes);

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 sequence:
// when the cut would fall inside a well-formed multi-byte character, the whole
// character is dropped. Text that is not UTF-8 is cut at `maxBytes`.
void CutUTF8Text(std::string& text, size_t maxBytes);

// Appends the code point `c` (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUTF8(std::string& out, char32_t c);

// Whether CleanUnicodeText keeps tabs and line breaks or makes them spaces.
enum class LineBreaks { kKept, kSpaced };

// `text` made fit for an XML or HTML document, where a control character
// makes the whole document unreadable: every byte that begins no whole UTF-8
// character becomes U+FFFD, and the control characters (C0, DEL, C1) go,
// except tab, LF and CR, which stay (kKept) or become spaces (kSpaced). O(n).
std::string CleanUnicodeText(std::string_view text, LineBreaks breaks);
