// The syndication links behind the commands 'synA' to 'synZ', read from the
// resource "syndic.list", one URL a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kSyndicationListEntries = 27;    // lines read at most
constexpr size_t kSyndicationCommandEntries = 26; // reachable by 'synA'..'synZ'
constexpr size_t kSyndicationURLLimit = 255;

struct SyndicationList {
    std::vector<std::string> url; // at most kSyndicationListEntries
    uint32_t count() const { return uint32_t(url.size()); }
};

// Splits `text` into entries: each line up to its CR or LF, one line-end
// character skipped after each (so CR LF yields an empty entry), at most 27.
SyndicationList ParseSyndicationList(std::string_view text);

// Reads the resource into the run's list; a missing file leaves it empty.
void LoadSyndicationList();

// The URL of command 'synA' + index, or null when there is none.
const std::string* GetSyndicationURL(size_t index);
