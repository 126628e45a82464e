// The small texts of the reader API: item ids in their two forms, and form
// fields as a POST body carries them. Pure functions, shared by the
// conversation and the response readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "tag:google.com,2005:reader/item/": the long form's prefix; sixteen hex
// digits follow.
constexpr std::string_view kLongItemIdPrefix = "tag:google.com,2005:reader/item/";
constexpr size_t kLongItemIdDigits = 16;

// The long form of an item id given in either form: decimal ("31", and the
// negative numbers the short form uses for ids past 2^63) or long (with one
// to sixteen hex digits, in any case). Always sixteen lower-case digits.
// Null for anything else: empty, other characters, more than 64 bits.
std::optional<std::string> LongItemId(std::string_view id);

// `text` escaped for a form body or a query: letters, digits and "-._~"
// stay, a space becomes "+", every other byte "%XX".
std::string FormEncode(std::string_view text);

// "name=value", the value escaped.
std::string FormField(std::string_view name, std::string_view value);
