// Cleaning titles and addresses, and splitting lines, for the web files.
#include "web/WebText.h"

#include "platform/AddressCapacity.h"
#include "platform/UnicodeText.h"

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t SequenceLength(std::string_view text)
{
    // Callers pass a non-empty view, so the lead byte always exists. The later bytes are read only
    // after the size check below.
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // low and high bound the second byte only. For most leads they stay at 0x80..0xBF, the plain
    // continuation range.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads from 0x80 to 0xC1, and from 0xF5 up, are never valid. 0x80..0xBF are continuation
    // bytes, and 0xC0 or 0xC1 could only start an overlong two-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is rejected. For example, a three-byte lead with
    // only two bytes left gives 0.
    if (text.size() < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t at = 2; at < length; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xBF)
            return 0;
    }
    return length;
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

bool IsValidUTF8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        // Stops at the first bad sequence. Empty text is valid.
        size_t length = SequenceLength(text.substr(at));
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string CleanWebTitle(std::string_view title)
{
    std::string clean;
    clean.reserve(title.size());
    for (size_t at = 0; at < title.size();) {
        size_t length = SequenceLength(title.substr(at));
        // Only the first byte of a bad sequence is replaced, and the scan goes on at the next
        // byte. Each bad byte becomes its own three-byte replacement, so the result can grow past
        // the reserve.
        if (length == 0) {
            clean += kReplacementCharacter;
            ++at;
            continue;
        }
        // Only a single-byte sequence can be a control, because the bytes of a multi-byte
        // character are never below 0x20 or equal to 0x7F.
        if (length == 1 && IsControl(static_cast<unsigned char>(title[at])))
            clean += ' ';
        else
            clean.append(title.substr(at, length));
        at += length;
    }
    // Cut first: a cut may leave a space at the end, which goes too.
    CutUTF8Text(clean, kWebTitleLimit);
    return std::string(TrimWhiteSpace(clean));
}

std::optional<std::string> CleanWebAddress(std::string_view url)
{
    std::string clean;
    // The address is trimmed first. Controls inside the text are then dropped outright rather than
    // turned into spaces, so "a\tb" becomes "ab".
    for (char c : TrimWhiteSpace(url)) {
        if (!IsControl(static_cast<unsigned char>(c)))
            clean += c;
    }
    // The size is measured after the drops. An address of exactly kAddressCapacity bytes is
    // refused too.
    if (clean.empty() || clean.size() >= kAddressCapacity || !IsValidUTF8(clean))
        return std::nullopt;
    return clean;
}

void ForEachTextLine(std::string_view data, const std::function<void(std::string_view line)>& line)
{
    size_t start = 0;
    while (start < data.size()) {
        // Each CR or LF ends a line, and a CR followed at once by LF ends only one. Example:
        // "a\r\nb\n\nc" gives "a", "b", "" and "c". A final line break adds no empty line after
        // it, and empty data makes no call.
        size_t end = data.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            line(data.substr(start));
            return;
        }
        line(data.substr(start, end - start));
        start = end + 1;
        if (data[end] == '\r' && start < data.size() && data[start] == '\n')
            ++start;
    }
}
