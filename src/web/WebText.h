// The text rules shared by the web files (bookmarks, visited pages): what
// a title or an address may hold once it is kept, and how their lines are
// split. One place, so that no file can hold a TAB or a line break where a
// field or a line would end.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A kept title is cut to this many bytes, on a character boundary.
constexpr size_t kWebTitleLimit = 255;

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUTF8(std::string_view text);
// A title as it is kept: TAB, CR, LF and the other control characters
// become spaces, bytes that are not UTF-8 become U+FFFD, spaces at the ends
// go, and the text is cut to kWebTitleLimit bytes.
std::string CleanWebTitle(std::string_view title);
// An address as it is kept: white space at the ends and control characters
// dropped. Null when nothing is left, when it is not UTF-8, or when it does
// not fit the program's address capacity.
std::optional<std::string> CleanWebAddress(std::string_view url);
// Calls `line` for each line of `data`; a line ends at CR, LF or CR LF, and
// the last one may lack its end. Empty lines are passed too.
void ForEachTextLine(std::string_view data, const std::function<void(std::string_view line)>& line);
