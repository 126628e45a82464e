// Digests of byte strings, for names that must stay the same for the same
// text and differ for different ones (cached files named by their address).
#pragma once

#include <string>
#include <string_view>

// The MD5 digest of `data` as 32 lower-case hexadecimal digits.
std::string MD5Hex(std::string_view data);
