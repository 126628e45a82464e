// The mail body and subject encoders and the division of a long body. All
// work on bytes; the only conversions between character sets are iconv's,
// through the platform layer.
#include "agents/mail/MailEncoders.h"

#include "agents/common/AgentOrders.h"

#include "platform/Encodings.h"
#include "platform/Log.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace {

// Each half of a byte indexes this table in AppendEscaped, so escapes always come out with
// uppercase hex digits.
constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr char kEscape = '\x1B';
// ESC $ B opens a double-byte run, and ESC ( B or ESC ( J returns to single-byte Roman text; each
// sequence is three bytes and counts as three characters on a line.
constexpr std::string_view kJISDoubleByteIn = "\x1B$B";
constexpr std::string_view kJISRomanIn = "\x1B(B";
constexpr std::string_view kJISRomanJIn = "\x1B(J";

// The Roman break rule's thresholds: a line may run past its normal limit
// to a punctuation mark, but never past the SMTP line limit.
constexpr size_t kRomanPunctuationFrom = 59;
// From kRomanLongLine a line may also break at "?" or "!", and from kRomanHardLimit it breaks at
// any character.
constexpr size_t kRomanLongLine = 494;
constexpr size_t kRomanHardLimit = 994;

// The longest text an encoded word of the subject holds: 75 characters
// less "=?UTF-8?B?" and "?=", as whole Base64 groups.
constexpr size_t kEncodedWordBytes = 45;

// The length in bytes of the UTF-8 sequence starting with `lead`; 1 for a
// byte that cannot start one (it is then counted on its own).
size_t UTF8SequenceLength(std::string_view text, size_t at)
{
    // Lead bytes 0xF0–0xF7 start four-byte sequences, 0xE0–0xEF three and 0xC2–0xDF two; ASCII,
    // continuation bytes, 0xC0, 0xC1 and 0xF8 upward keep length 1.
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        length = 4;
    else if (lead >= 0xE0)
        length = lead < 0xF0 ? 3 : 1;
    else if (lead >= 0xC2)
        length = 2;
    // A sequence cut short by the end of the text, or with a following byte not of the form
    // 10xxxxxx, falls back to one byte, so callers always advance and never read past the end.
    if (at + length > text.size())
        return 1;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

// UTF-16 units of the character at `at` that is `length` bytes long.
size_t UTF16Units(size_t length)
{
    // Only four-byte sequences need a surrogate pair; a stray byte counted on its own is one unit.
    return length == 4 ? 2 : 1;
}

// The byte offset where the first `units` UTF-16 units end, never inside a
// character (a character that would straddle the end is left out).
size_t OffsetOfUnits(std::string_view text, size_t units)
{
    // Example: for "aé😀" and units 3, "a" (1 unit) and "é" (1 unit) fit, but the emoji's 2 units
    // would make 4, so the offset is 3 bytes.
    size_t at = 0;
    size_t counted = 0;
    while (at < text.size()) {
        const size_t length = UTF8SequenceLength(text, at);
        if (counted + UTF16Units(length) > units)
            break;
        counted += UTF16Units(length);
        at += length;
    }
    return at;
}

// Counts the way OffsetOfUnits does, so a text whose count is at most n passes OffsetOfUnits(text,
// n) whole.
size_t CountUTF16Units(std::string_view text)
{
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = UTF8SequenceLength(text, at);
        units += UTF16Units(length);
        at += length;
    }
    return units;
}

// Three output characters, which QuotedPrintableEncode counts against the line; byte 0xE9 becomes
// "=E9".
void AppendEscaped(std::string& out, unsigned char byte)
{
    out += '=';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// `alsoQuestions` admits "?" and "!" only under the long-line rule; the punctuation rule uses just
// the other five marks.
bool IsRomanBreakMark(char c, bool alsoQuestions)
{
    switch (c) {
    case '-':
    case '.':
    case ',':
    case ':':
    case ';':
        return true;
    case '?':
    case '!':
        return alsoQuestions;
    default:
        return false;
    }
}

// Offset from p of the end of the word that begins at p[1].
size_t NextWordEnd(std::string_view p)
{
    // Starts at 1 so p[0], the candidate break character, is skipped; returns p.size() when the
    // text ends first. Example: p = " word next" gives 5.
    size_t end = 1;
    while (end < p.size() && p[end] != ' ' && p[end] != '\n' && p[end] != kEscape)
        ++end;
    return end;
}

// Puts one more "." before every line that begins with one.
std::string StuffDots(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    // True at the start and after each LF, so a "." as the very first byte is doubled too; the
    // text still has LF ends here, before ReplaceLFtoCRLF.
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

// CR LF and lone CR both become one LF.
std::string NormalizeLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A CR directly before LF is dropped and the LF kept: "a\r\nb" and "a\rb" both give "a\nb",
    // while "\r\r\n" gives two LFs.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    return out;
}

} // namespace

/* ---- Line ends ---- */

std::string ReplaceCRtoLF(std::string_view text)
{
    // Unlike NormalizeLineEnds, a CR LF becomes two LFs here.
    std::string out(text);
    for (char& c : out) {
        if (c == '\r')
            c = '\n';
    }
    return out;
}

std::string ReplaceLFtoCRLF(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

/* ---- Transfer encodings ---- */

std::string QuotedPrintableEncode(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3 + bytes.size() / 24 + 2);
    // Output characters on the current line since the last LF or soft break.
    size_t length = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Whether this byte is the last of its line; it decides both the escaping of white space
        // and whether a soft break may follow.
        const bool lineEndsNext = i + 1 == bytes.size() || bytes[i + 1] == '\n';
        if (byte == '\n') {
            out += '\n';
            length = 0;
            continue;
        }
        if ((byte == ' ' || byte == '\t') && lineEndsNext) {
            AppendEscaped(out, byte); // trailing white space would not survive transport
            length += 3;
        } else if (byte == ' ' || byte == '\t') {
            out += char(byte);
            length += 1;
        } else if (byte == '.' && length == 0) {
            // A soft break also resets length to 0, so a "." just after "=\n" is escaped as well.
            AppendEscaped(out, byte); // a lone "." line would end the message
            length = 3;
        } else if (byte < 0x21) {
            // Bytes below 0x21 other than LF, space and tab, CR included, are dropped without
            // output.
            continue;
        } else if (byte == '=' || byte >= 0x7F) {
            // "=" must be escaped because it introduces escapes; 0x7F and every byte with the high
            // bit set are not printable ASCII.
            AppendEscaped(out, byte);
            length += 3;
        } else {
            out += char(byte);
            length += 1;
        }
        // The check follows the byte, so the soft break comes once the line has passed the limit:
        // at length 70 an escape makes 73, then "=\n" follows.
        if (length > kQuotedPrintableLineLimit && !lineEndsNext) {
            out += "=\n";
            length = 0;
        }
    }
    return out;
}

std::string Base64Encode(std::string_view bytes)
{
    // toBase64 gives one unbroken line, which the loop cuts into kBase64LineLength pieces; 60
    // input bytes give 80 characters, sent as 72, LF, 8.
    const QByteArray encoded = QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64();
    std::string out;
    out.reserve(size_t(encoded.size()) + size_t(encoded.size()) / kBase64LineLength);
    for (qsizetype at = 0; at < encoded.size(); at += qsizetype(kBase64LineLength)) {
        if (at > 0)
            out += '\n';
        out.append(encoded.constData() + at,
                   size_t(std::min<qsizetype>(qsizetype(kBase64LineLength), encoded.size() - at)));
    }
    return out;
}

bool ShouldRomanLineBreak(size_t length, std::string_view p, bool& takesSpace)
{
    // Cleared first so a false answer never leaves an earlier true behind.
    takesSpace = false;
    if (p.empty())
        return false;
    const char c = p[0];
    const bool spaceFollows = p.size() > 1 && p[1] == ' ';
    // Example of the space rule: at length 66 with p = " abcde fg", NextWordEnd is 6 and 72
    // exceeds kJISLineLimit, so the line breaks at the space.
    if (length >= kJISLineLimit + 1 && (c == ' ' || c == '-'))
        return true;
    if (c == ' ' && length + NextWordEnd(p) > kJISLineLimit)
        return true;
    if (length > kRomanPunctuationFrom && IsRomanBreakMark(c, false) && length + NextWordEnd(p) > kJISLineLimit) {
        // Only the punctuation rules carry a following space onto the line, so the next line does
        // not begin with it.
        takesSpace = spaceFollows;
        return true;
    }
    if ((length >= kRomanLongLine && IsRomanBreakMark(c, true)) || length >= kRomanHardLimit) {
        takesSpace = spaceFollows;
        return true;
    }
    return false;
}

std::string LineWrapJISString(std::string_view jis)
{
    std::string out;
    out.reserve(jis.size() * 2 + 8);
    size_t length = 0;
    // doubleByte holds between ESC $ B and the next Roman escape; secondOfPair tells which byte of
    // a two-byte character comes next, so a break is made only before a pair's first byte.
    bool doubleByte = false;
    bool secondOfPair = false;
    for (size_t i = 0; i < jis.size(); ++i) {
        const std::string_view rest = jis.substr(i);
        const char c = jis[i];
        if (c == '\n') {
            // In flowed text a space before the line end marks a soft break.
            while (!doubleByte && length > 0 && out.back() == ' ') {
                out.pop_back();
                --length;
            }
            // A hard line end inside a double-byte run closes it first, so every line ends in
            // Roman and the next line starts in Roman.
            if (doubleByte)
                out += kJISRomanIn;
            doubleByte = false;
            secondOfPair = false;
            out += '\n';
            length = 0;
        } else if (rest.starts_with(kJISDoubleByteIn)) {
            // The three escape bytes go out together; i += 2 with the loop's ++i skips them.
            out += kJISDoubleByteIn;
            doubleByte = true;
            secondOfPair = false;
            length += 3;
            i += 2;
        } else if (rest.starts_with(kJISRomanIn) || rest.starts_with(kJISRomanJIn)) {
            out += rest.substr(0, 3);
            doubleByte = false;
            length += 3;
            i += 2;
        } else if (c == kEscape) {
            // A lone ESC that starts no known sequence is copied as one character.
            out += c;
            length += 1;
        } else if (!doubleByte) {
            bool takesSpace = false;
            // A break writes c, then a space that marks the soft break, then the following space
            // for a punctuation break, then LF.
            if (ShouldRomanLineBreak(length, rest, takesSpace)) {
                out += c;
                out += ' ';
                if (takesSpace) {
                    out += jis[i + 1];
                    ++i;
                }
                out += '\n';
                length = 0;
            } else {
                out += c;
                length += 1;
            }
        } else if (!secondOfPair) {
            // ESC ( B, space and LF end the line in Roman, and ESC $ B reopens the run on the next
            // line, whose length starts at 3 for that escape.
            if (length > kJISLineLimit) {
                out += kJISRomanIn;
                out += " \n";
                out += kJISDoubleByteIn;
                length = 3;
            }
            out += c;
            length += 1;
            secondOfPair = true;
        } else {
            out += c;
            length += 1;
            secondOfPair = false;
        }
    }
    if (doubleByte)
        out += kJISRomanIn; // text ends in ASCII, as the charset requires
    return out;
}

/* ---- Bodies and subjects ---- */

EncodedBody GetRFC2045BodyStr(std::string_view body)
{
    // Every form is built from LF-only text, and ReplaceLFtoCRLF always runs last, so wrapping and
    // dot-stuffing see plain LFs.
    const std::string lines = NormalizeLineEnds(body);
    EncodedBody encoded;
    // When ConvertEncoding yields no value, the next form is tried; the UTF-8 form needs no
    // conversion and always succeeds.
    if (std::optional<std::string> latin = ConvertEncoding(lines, "UTF-8", "ISO-8859-1")) {
        encoded.charset = "ISO-8859-1";
        encoded.transfer = "quoted-printable";
        encoded.bytes = ReplaceLFtoCRLF(QuotedPrintableEncode(*latin));
        LogInfo("Encoded news mail by ISO-8859-1.");
        return encoded;
    }
    if (std::optional<std::string> jis = ConvertEncoding(lines, "UTF-8", "ISO-2022-JP")) {
        encoded.charset = "ISO-2022-JP; format=flowed; delsp=YES";
        encoded.transfer = "7bit";
        // Wrapping comes before dot-stuffing so that a line the wrap starts with "." gets stuffed
        // too.
        encoded.bytes = ReplaceLFtoCRLF(StuffDots(LineWrapJISString(*jis)));
        LogInfo("Encoded news mail by ISO-2022-JP.");
        return encoded;
    }
    encoded.charset = "UTF-8";
    encoded.transfer = "base64";
    // No dot-stuffing is needed, as the Base64 alphabet has no ".".
    encoded.bytes = ReplaceLFtoCRLF(Base64Encode(lines));
    LogInfo("Encoded news mail by UTF-8.");
    return encoded;
}

std::string EncodeHeaderSubject(std::string_view subject)
{
    // Whether char is signed or not, every byte from 0x7F up fails this test, as do controls; a
    // single such byte sends the whole subject encoded.
    bool plain = true;
    for (char c : subject)
        plain = plain && c >= 0x20 && c < 0x7F;
    if (plain)
        return std::string(subject);
    std::string out;
    // Each word takes whole characters up to 45 bytes, which become 60 Base64 characters (below
    // kBase64LineLength, so no LF inside) and 72 with the markers; 20 three-byte characters give
    // one word of 15 and one of 5.
    for (size_t at = 0; at < subject.size();) {
        size_t end = at;
        while (end < subject.size()) {
            const size_t length = UTF8SequenceLength(subject, end);
            if (end + length - at > kEncodedWordBytes)
                break;
            end += length;
        }
        // Words after the first go on continuation lines.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + Base64Encode(subject.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

/* ---- Division ---- */

std::string DivideMailBody(std::string_view body, int64_t maxLength, std::string& remain)
{
    // Cleared first, so a body sent whole, or one truncated with no later marker, leaves it empty.
    remain.clear();
    // Limits below kSmallestMailLimit, zero and negatives included, send the body whole; a body of
    // exactly maxLength units is not below it and goes on to be cut.
    if (maxLength < kSmallestMailLimit || CountUTF16Units(body) < uint64_t(maxLength))
        return std::string(body);
    const std::string_view marker = kMailNewsMarker;
    // Byte offset of the first maxLength units; a marker must end by it for the rfind below to
    // find it.
    const size_t limit = OffsetOfUnits(body, size_t(maxLength));
    const size_t before = body.substr(0, limit).rfind(marker);
    // The text before the marker is sent; the marker itself is in neither part.
    if (before != std::string_view::npos) {
        remain = body.substr(before + marker.size());
        return std::string(body.substr(0, before));
    }
    // The rest resumes after the first marker at or past the limit, so the text between the cut
    // and that marker is not sent; with no such marker, remain stays empty.
    const size_t after = body.find(marker, limit);
    if (after != std::string_view::npos)
        remain = body.substr(after + marker.size());
    // maxLength - 3 units plus three ASCII dots make at most maxLength units; with maxLength 10
    // and 20 ASCII characters, 7 are kept before "...".
    return std::string(body.substr(0, OffsetOfUnits(body, size_t(maxLength) - 3))) + "...";
}
