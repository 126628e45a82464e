// The JSON reader: one recursive descent over the bytes, a level of
// recursion for each array or object, so the depth limit also bounds the
// stack. Plain C++: the value tree keeps its members in document order,
// which Qt's objects would sort.
#include "platform/Json.h"

#include "platform/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastLowSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr size_t kEscapeDigits = 4;

// The length of the well-formed UTF-8 character at the start of `text`
// (shortest form, no surrogates, at most U+10FFFF); 0 when there is none.
size_t MeasureUTF8Character(std::string_view text)
{
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const auto isTail = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return isTail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!isTail(1) || !isTail(2))
            return 0;
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!isTail(1) || !isTail(2) || !isTail(3))
            return 0;
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a number's text, in the grammar's form, stands for a magnitude
// below 1: its decimal exponent (the digits before the point, less the
// zeros after a "0.", plus the written exponent) is below 1. Tells an
// underflow from an overflow, which from_chars reports alike.
bool IsBelowOne(std::string_view number)
{
    if (number.starts_with("-"))
        number.remove_prefix(1);
    const size_t exponentAt = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, exponentAt);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    int64_t magnitude = int64_t(point);
    if (mantissa.starts_with("0")) {
        const size_t firstSignificant = mantissa.find_first_not_of("0.");
        if (firstSignificant == std::string_view::npos)
            return true;
        magnitude = -int64_t(firstSignificant - point - 1);
    }
    if (exponentAt != std::string_view::npos) {
        std::string_view exponent = number.substr(exponentAt + 1);
        const bool negative = exponent.starts_with("-");
        if (exponent.starts_with("-") || exponent.starts_with("+"))
            exponent.remove_prefix(1);
        int64_t value = 0;
        // Past a few thousand digits only the sign matters.
        constexpr int64_t kHugeExponent = 1'000'000;
        for (char c : exponent)
            value = std::min(value * 10 + (c - '0'), kHugeExponent);
        magnitude += negative ? -value : value;
    }
    return magnitude < 1;
}

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) { }

    std::optional<JsonValue> Read(JsonError* error)
    {
        if (m_text.starts_with(kByteOrderMark))
            m_at = kByteOrderMark.size();
        SkipWhiteSpace();
        std::optional<JsonValue> root = ReadValue(0);
        if (root) {
            SkipWhiteSpace();
            if (m_at < m_text.size())
                root = Fail("text after the document's value");
        }
        if (!root && error)
            *error = MakeError();
        return root;
    }

private:
    std::nullopt_t Fail(const char* reason)
    {
        if (m_reason.empty())
            m_reason = reason;
        return std::nullopt;
    }

    JsonError MakeError() const
    {
        JsonError error;
        error.reason = m_reason;
        error.offset = std::min(m_at, m_text.size());
        error.line = 1;
        size_t lineStart = 0;
        for (size_t i = 0; i < error.offset; ++i) {
            if (m_text[i] == '\n') {
                ++error.line;
                lineStart = i + 1;
            }
        }
        error.column = error.offset - lineStart + 1;
        return error;
    }

    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return m_text[m_at]; }

    void SkipWhiteSpace()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_at;
    }

    bool Consume(std::string_view literal)
    {
        if (m_text.substr(m_at, literal.size()) != literal)
            return false;
        m_at += literal.size();
        return true;
    }

    std::optional<JsonValue> ReadValue(size_t depth)
    {
        if (AtEnd())
            return Fail("the document ends where a value belongs");
        switch (Peek()) {
        case '{':
            return ReadObject(depth + 1);
        case '[':
            return ReadArray(depth + 1);
        case '"': {
            std::optional<std::string> text = ReadString();
            if (!text)
                return std::nullopt;
            return JsonValue{std::move(*text)};
        }
        case 't':
            if (Consume("true"))
                return JsonValue{true};
            break;
        case 'f':
            if (Consume("false"))
                return JsonValue{false};
            break;
        case 'n':
            if (Consume("null"))
                return JsonValue{nullptr};
            break;
        default:
            if (Peek() == '-' || IsDigit(Peek()))
                return ReadNumber();
            break;
        }
        return Fail("not a JSON value");
    }

    std::optional<JsonValue> ReadArray(size_t depth)
    {
        if (depth > kMaxJsonDepth)
            return Fail("nested too deeply");
        ++m_at; // "["
        JsonArray array;
        SkipWhiteSpace();
        if (Consume("]"))
            return JsonValue{std::move(array)};
        for (;;) {
            std::optional<JsonValue> element = ReadValue(depth);
            if (!element)
                return std::nullopt;
            array.push_back(std::move(*element));
            SkipWhiteSpace();
            if (Consume("]"))
                return JsonValue{std::move(array)};
            if (!Consume(","))
                return Fail("an array's elements need \",\" between them and \"]\" after them");
            SkipWhiteSpace();
        }
    }

    std::optional<JsonValue> ReadObject(size_t depth)
    {
        if (depth > kMaxJsonDepth)
            return Fail("nested too deeply");
        ++m_at; // "{"
        JsonObject object;
        SkipWhiteSpace();
        if (Consume("}"))
            return JsonValue{std::move(object)};
        for (;;) {
            if (AtEnd() || Peek() != '"')
                return Fail("an object's member must begin with a string key");
            std::optional<std::string> key = ReadString();
            if (!key)
                return std::nullopt;
            SkipWhiteSpace();
            if (!Consume(":"))
                return Fail("a member's key needs \":\" after it");
            SkipWhiteSpace();
            std::optional<JsonValue> value = ReadValue(depth);
            if (!value)
                return std::nullopt;
            object.push_back(JsonMember{std::move(*key), std::move(*value)});
            SkipWhiteSpace();
            if (Consume("}"))
                return JsonValue{std::move(object)};
            if (!Consume(","))
                return Fail("an object's members need \",\" between them and \"}\" after them");
            SkipWhiteSpace();
        }
    }

    // The grammar's number: "-"? ("0" | [1-9][0-9]*) ("." [0-9]+)? ([eE] [+-]? [0-9]+)?
    std::optional<JsonValue> ReadNumber()
    {
        const size_t start = m_at;
        Consume("-");
        if (AtEnd() || !IsDigit(Peek()))
            return Fail("a number needs a digit");
        if (Peek() == '0') {
            ++m_at;
            if (!AtEnd() && IsDigit(Peek()))
                return Fail("a number with a leading zero");
        } else {
            SkipDigits();
        }
        if (Consume(".")) {
            if (AtEnd() || !IsDigit(Peek()))
                return Fail("a number needs digits after its \".\"");
            SkipDigits();
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++m_at;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-'))
                ++m_at;
            if (AtEnd() || !IsDigit(Peek()))
                return Fail("a number needs digits in its exponent");
            SkipDigits();
        }
        JsonNumber number;
        number.text = std::string(m_text.substr(start, m_at - start));
        const std::from_chars_result read =
            std::from_chars(number.text.data(), number.text.data() + number.text.size(), number.value);
        if (read.ec == std::errc::result_out_of_range && IsBelowOne(number.text)) {
            number.value = 0.0; // too small to tell from zero: zero it is
        } else if (read.ec != std::errc() || !std::isfinite(number.value)) {
            m_at = start;
            return Fail("a number beyond the range of a double");
        }
        return JsonValue{std::move(number)};
    }

    void SkipDigits()
    {
        while (!AtEnd() && IsDigit(Peek()))
            ++m_at;
    }

    // Four hexadecimal digits after "\u"; null when they are not.
    std::optional<char32_t> ReadEscapeDigits()
    {
        if (m_text.size() - m_at < kEscapeDigits)
            return std::nullopt;
        char32_t unit = 0;
        for (size_t i = 0; i < kEscapeDigits; ++i) {
            const int digit = HexDigitValue(m_text[m_at + i]);
            if (digit < 0)
                return std::nullopt;
            unit = unit * 16 + char32_t(digit);
        }
        m_at += kEscapeDigits;
        return unit;
    }

    // The character of a "\u" escape, whose "\u" was read: a surrogate pair
    // gives one character; a surrogate without its partner gives U+FFFD.
    bool ReadUnicodeEscape(std::string& out)
    {
        std::optional<char32_t> unit = ReadEscapeDigits();
        if (!unit)
            return false;
        if (*unit < kFirstHighSurrogate || *unit > kLastLowSurrogate) {
            AppendUTF8(out, *unit);
            return true;
        }
        if (*unit < kFirstLowSurrogate && m_text.substr(m_at, 2) == "\\u") {
            const size_t pairStart = m_at;
            m_at += 2;
            std::optional<char32_t> low = ReadEscapeDigits();
            if (!low)
                return false;
            if (*low >= kFirstLowSurrogate && *low <= kLastLowSurrogate) {
                AppendUTF8(out,
                           kFirstSupplementary + ((*unit - kFirstHighSurrogate) << 10) + (*low - kFirstLowSurrogate));
                return true;
            }
            m_at = pairStart; // not a partner: it is read as an escape of its own
        }
        out.append(kReplacementCharacter);
        return true;
    }

    bool ReadEscape(std::string& out)
    {
        if (AtEnd())
            return false;
        const char c = Peek();
        ++m_at;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.push_back(c);
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            return ReadUnicodeEscape(out);
        default:
            return false;
        }
    }

    std::optional<std::string> ReadString()
    {
        ++m_at; // the opening quote
        std::string out;
        for (;;) {
            if (AtEnd())
                return Fail("a string without its closing quote");
            const char c = Peek();
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (uint8_t(c) < 0x20)
                return Fail("a control character in a string");
            if (c == '\\') {
                const size_t escape = m_at;
                ++m_at;
                if (!ReadEscape(out)) {
                    m_at = escape;
                    return Fail("a string with a broken escape");
                }
                continue;
            }
            const size_t length = MeasureUTF8Character(m_text.substr(m_at));
            if (length == 0) {
                out.append(kReplacementCharacter);
                ++m_at;
                continue;
            }
            out.append(m_text.substr(m_at, length));
            m_at += length;
        }
    }

    std::string_view m_text;
    size_t m_at = 0;
    std::string m_reason;
};

} // namespace

std::optional<int64_t> JsonValue::AsInteger() const
{
    const JsonNumber* number = AsNumber();
    if (!number)
        return std::nullopt;
    int64_t integer = 0;
    const char* end = number->text.data() + number->text.size();
    const std::from_chars_result read = std::from_chars(number->text.data(), end, integer);
    if (read.ec != std::errc() || read.ptr != end)
        return std::nullopt;
    return integer;
}

const JsonValue* JsonValue::Find(std::string_view key) const
{
    const JsonObject* object = AsObject();
    if (!object)
        return nullptr;
    for (const JsonMember& member : *object) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

const std::string* JsonValue::FindString(std::string_view key) const
{
    const JsonValue* member = Find(key);
    return member ? member->AsString() : nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error)
{
    return JsonReader(text).Read(error);
}
