// Property lists: the small XML format of agent orders, web location files
// and the saved search words. A value is a string, an integer, a boolean,
// an array or a dictionary (keys in the order they were read or added).
// Dates and data blocks are read as their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct PlistValue;
struct PlistEntry;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::vector<PlistEntry>;

struct PlistValue {
    std::variant<std::string, int64_t, bool, PlistArray, PlistDictionary> value;

    const std::string* AsString() const { return std::get_if<std::string>(&value); }
    const int64_t* AsInteger() const { return std::get_if<int64_t>(&value); }
    const bool* AsBoolean() const { return std::get_if<bool>(&value); }
    const PlistArray* AsArray() const { return std::get_if<PlistArray>(&value); }
    const PlistDictionary* AsDictionary() const { return std::get_if<PlistDictionary>(&value); }
    // The dictionary's value for `key`; null when absent or not a dictionary.
    const PlistValue* Find(std::string_view key) const;
};

struct PlistEntry {
    std::string key;
    PlistValue value;
};

// Reads an XML property list; null, with the reason in `error` when given,
// for text that is not one (malformed XML, an unknown element, a key
// without a value, an integer out of range, nesting deeper than 64).
std::optional<PlistValue> ParsePropertyList(std::string_view xml, std::string* error = nullptr);

// Writes `root` as an XML property list, UTF-8, tab-indented.
std::string WritePropertyList(const PlistValue& root);
