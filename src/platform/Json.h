// JSON documents: a strict reader into a small value tree of our own (null,
// boolean, number, string, array, object with its members in document
// order), so that the layers above read JSON without Qt's types. Feeds use
// it, and so will anything else that talks JSON to a server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>; // members in document order, duplicates kept

// A number as written ("12", "-0.5e3") and its nearest double; the text
// keeps integers beyond a double's 53 bits exact.
struct JsonNumber {
    std::string text;
    double value = 0.0;
};

struct JsonValue {
    std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject> value;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    const bool* AsBoolean() const { return std::get_if<bool>(&value); }
    const JsonNumber* AsNumber() const { return std::get_if<JsonNumber>(&value); }
    const std::string* AsString() const { return std::get_if<std::string>(&value); }
    const JsonArray* AsArray() const { return std::get_if<JsonArray>(&value); }
    const JsonObject* AsObject() const { return std::get_if<JsonObject>(&value); }
    // The number when it is a whole number that fits 64 bits ("12", "-3",
    // not "1.5", "1e2" or "99999999999999999999"); null otherwise.
    std::optional<int64_t> AsInteger() const;
    // The first member named `key` of an object; null when there is none or
    // this is not an object. O(members).
    const JsonValue* Find(std::string_view key) const;
    // The first member's string value; null when absent or not a string.
    const std::string* FindString(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Arrays and objects nested deeper than this are refused: the reader
// recurses once a level, and no document we read needs more.
constexpr size_t kMaxJsonDepth = 64;

// Why a document was refused and where: the byte offset of the fault and
// its line and column (from 1, the column counted in bytes).
struct JsonError {
    std::string reason;
    size_t offset = 0;
    size_t line = 0;
    size_t column = 0;
};

// Reads one JSON document (RFC 8259): a value with white space around it,
// after an optional UTF-8 byte-order mark, and nothing else. Strings come
// out as UTF-8; their bytes that are not UTF-8 and escapes of lone
// surrogates become U+FFFD. Refused, with the reason in `error` when given:
// anything outside the grammar (comments, trailing commas, single quotes,
// raw control characters in strings, leading zeros), numbers beyond a
// double's range, and nesting deeper than kMaxJsonDepth.
// Cost: O(n) time; memory of a few dozen bytes a value besides its text.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error = nullptr);
