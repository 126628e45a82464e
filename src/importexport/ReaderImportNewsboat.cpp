// The reader of newsboat's urls file: one feed a line, the address first,
// then its tags. Lines are split the way newsboat splits them, so that a
// file it accepts gives the same feeds here: a token that begins with a
// double quote runs to the closing quote (backslash escapes inside), any
// other to the next white space, and a token that begins with "#" starts a
// comment.
#include "importexport/ReaderImport.h"

#include <algorithm>
#include <optional>
#include <span>

namespace {

constexpr std::string_view kWhiteSpace = " \t\r";

// Feeds that newsboat makes itself rather than fetches: a query over its
// other feeds, a program's output, a filtered download. None has an address
// another reader could fetch.
constexpr std::string_view kMadeFeedPrefixes[] = {"query:", "exec:", "filter:"};

// The quoted token starting after the opening quote at `at`; an unclosed
// quote runs to the line's end, as newsboat reads it.
std::string ReadQuotedToken(std::string_view line, size_t& at)
{
    std::string token;
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            break;
        }
        if (c == '\\' && at + 1 < line.size()) {
            const char escaped = line[++at];
            switch (escaped) {
            case 'n':
                token += '\n';
                break;
            case 't':
                token += '\t';
                break;
            case 'r':
                token += '\r';
                break;
            default:
                token += escaped;
                break;
            }
            continue;
        }
        token += c;
    }
    return token;
}

std::vector<std::string> SplitUrlsLine(std::string_view line)
{
    std::vector<std::string> tokens;
    size_t at = 0;
    while (true) {
        at = line.find_first_not_of(kWhiteSpace, at);
        if (at == std::string_view::npos || line[at] == '#')
            break;
        if (line[at] == '"') {
            tokens.push_back(ReadQuotedToken(line, at));
            continue;
        }
        const size_t end = std::min(line.find_first_of(kWhiteSpace, at), line.size());
        tokens.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return tokens;
}

bool IsMadeFeed(std::string_view address)
{
    return std::any_of(std::begin(kMadeFeedPrefixes), std::end(kMadeFeedPrefixes),
                       [address](std::string_view prefix) { return address.starts_with(prefix); });
}

} // namespace

bool ReadNewsboatUrls(std::string_view text, ReaderDocument& document, std::string& error)
{
    if (text.find('\0') != std::string_view::npos) {
        error = "the file is not a text file";
        return false;
    }
    document = {};
    size_t at = 0;
    while (at < text.size()) {
        const size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::vector<std::string> tokens = SplitUrlsLine(text.substr(at, lineEnd - at));
        at = lineEnd + 1;
        if (tokens.empty() || tokens.front().empty() || IsMadeFeed(tokens.front()))
            continue;
        ImportOutline feed;
        feed.url = tokens.front();
        std::optional<std::string> group;
        for (const std::string& tag : std::span(tokens).subspan(1)) {
            if (tag.starts_with('~')) {
                if (feed.name.empty())
                    feed.name = tag.substr(1);
            } else if (!tag.starts_with('!') && !group) {
                group = tag;
            }
        }
        // The tag becomes a folder of its own at the top; the import rule
        // makes one group of folders of one name.
        if (group) {
            document.outlines.push_back(ImportOutline{std::move(*group), {}, {}, kCheckAtLaunch, 0});
            feed.depth = 1;
        }
        document.outlines.push_back(std::move(feed));
    }
    return true;
}
