// Item ids and form fields. The short form of an id is the 64-bit number
// as a signed decimal; the long form is the same bits in hex, so the two
// convert exactly.
#include "sync/SyncIds.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

static std::string FormatLongItemId(uint64_t bits)
{
    char digits[kLongItemIdDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(kLongItemIdPrefix) + digits;
}

// A whole text read as a number in `base`; null for anything left over.
template <typename Number> static std::optional<Number> ReadWholeNumber(std::string_view text, int base)
{
    Number number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

std::optional<std::string> LongItemId(std::string_view id)
{
    if (id.starts_with(kLongItemIdPrefix)) {
        std::string_view hex = id.substr(kLongItemIdPrefix.size());
        if (hex.empty() || hex.size() > kLongItemIdDigits || hex.starts_with('-') || hex.starts_with('+'))
            return std::nullopt;
        std::optional<uint64_t> bits = ReadWholeNumber<uint64_t>(hex, kHexBase);
        if (!bits)
            return std::nullopt;
        return FormatLongItemId(*bits);
    }
    if (id.empty() || id.starts_with('+'))
        return std::nullopt;
    if (id.starts_with('-')) {
        std::optional<int64_t> value = ReadWholeNumber<int64_t>(id, kDecimalBase);
        if (!value)
            return std::nullopt;
        return FormatLongItemId(uint64_t(*value));
    }
    std::optional<uint64_t> value = ReadWholeNumber<uint64_t>(id, kDecimalBase);
    if (!value)
        return std::nullopt;
    return FormatLongItemId(*value);
}

std::string FormEncode(std::string_view text)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        uint8_t byte = uint8_t(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            encoded.push_back(c);
        } else if (c == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kHexDigits[byte >> 4]);
            encoded.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string FormField(std::string_view name, std::string_view value)
{
    return std::string(name) + "=" + FormEncode(value);
}
