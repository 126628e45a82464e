// Telling an OPML list from an address among the arguments. Only the name
// decides: a file manager hands "file:///.../list.opml" for a list it knows
// by its name, and reading the file here would do the import's work twice.
#include "shell/LaunchArguments.h"

#include "shell/Application.h"

#include <algorithm>
#include <cctype>

constexpr std::string_view kFileScheme = "file:";
constexpr std::string_view kLocalHostPrefix = "//localhost/";
constexpr std::string_view kOpmlExtension = ".opml";
constexpr std::string_view kFeedScheme = "feed:";
constexpr std::string_view kSecureFeedScheme = "feeds:";
constexpr std::string_view kSecureWebScheme = "https:";

static bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                   [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

static bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
           });
}

static int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(uint8_t(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "%20" becomes a space; a '%' without two hex digits stays as it is. A
// decoded NUL would cut the path short: it stays encoded.
static std::string DecodePercents(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size()) {
            const int high = HexValue(text[index + 1]);
            const int low = HexValue(text[index + 2]);
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                decoded += char(high * 16 + low);
                index += 2;
                continue;
            }
        }
        decoded += text[index];
    }
    return decoded;
}

// The local path a file: address names, "" when it names another host's file.
static std::string FileURLPath(std::string_view url)
{
    std::string_view rest = url.substr(kFileScheme.size());
    if (StartsWithIgnoringCase(rest, kLocalHostPrefix))
        rest.remove_prefix(kLocalHostPrefix.size() - 1);
    else if (rest.starts_with("///"))
        rest.remove_prefix(2);
    else if (rest.starts_with("//"))
        return {};
    // A query or a fragment is no part of the file's name.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    return DecodePercents(rest);
}

std::optional<std::string> FeedSubscriptionPart(std::string_view url)
{
    if (StartsWithIgnoringCase(url, kFeedScheme))
        return std::string(url.substr(kFeedScheme.size()));
    if (!StartsWithIgnoringCase(url, kSecureFeedScheme))
        return std::nullopt;
    std::string_view rest = url.substr(kSecureFeedScheme.size());
    if (rest.starts_with("//"))
        return std::string(kSecureWebScheme) + std::string(rest);
    return std::string(rest);
}

LaunchMessage ReadLaunchArgument(std::string_view argument, const std::filesystem::path& workingFolder)
{
    LaunchMessage address{kEventClassGURL, kEventGetURL, std::string(argument)};
    std::string path;
    if (StartsWithIgnoringCase(argument, kFileScheme))
        path = FileURLPath(argument);
    else if (argument.find(':') == std::string_view::npos || argument.starts_with('/') || argument.starts_with('.'))
        path = std::string(argument);
    if (path.empty() || !EndsWithIgnoringCase(path, kOpmlExtension))
        return address;
    std::filesystem::path file = path;
    if (file.is_relative())
        file = workingFolder / file;
    return {kEventClassRssv, kEventImportSubscriptions, file.lexically_normal().string()};
}

std::vector<LaunchMessage> ReadLaunchArguments(const std::vector<std::string>& arguments,
                                               const std::filesystem::path& workingFolder)
{
    std::vector<LaunchMessage> messages;
    for (const std::string& argument : arguments)
        messages.push_back(ReadLaunchArgument(argument, workingFolder));
    return messages;
}
