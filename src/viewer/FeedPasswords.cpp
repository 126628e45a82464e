// The user name of a private feed lives in its address, its password in the
// secret store. This file edits the "user@" part of an address and moves a
// password written into an address to the store; the info window, the
// add-subscription paths and the opening of the viewer call it. Reading the
// password for a request is the HTTP client's.
#include "viewer/FeedPasswords.h"

#include "feeds/URLs.h"
#include "net/HttpURL.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "refresh/RefreshSchedule.h"

#include <filesystem>

/* ---- The user name in an address ---- */

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// Where the "user[:password]" of `address` is: from `start`, `size` bytes
// (0 when there is none), and whether an "@" ends it.
struct UserInfoPlace {
    size_t start = 0;
    size_t size = 0;
    bool present = false;
};

std::optional<UserInfoPlace> FindUserInfo(std::string_view address)
{
    const size_t separator = address.find(kSchemeSeparator);
    if (separator == std::string_view::npos)
        return std::nullopt;
    UserInfoPlace place;
    place.start = separator + kSchemeSeparator.size();
    std::string_view rest = address.substr(place.start);
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    // The last "@" ends it: a password may hold an unescaped "@".
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return place;
    place.size = at;
    place.present = true;
    return place;
}

bool IsUnreservedByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~';
}

// The same escaping FeedSecretAccount gives a user name, so that the key
// made from the stored address is the key the client looks up.
std::string EscapeUserName(std::string_view user)
{
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(user.size());
    for (char c : user) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreservedByte(byte)) {
            escaped += c;
            continue;
        }
        escaped += '%';
        escaped += kHexDigits[byte >> 4];
        escaped += kHexDigits[byte & 0x0F];
    }
    return escaped;
}

} // namespace

std::string FeedAddressUser(std::string_view address)
{
    std::optional<HttpURL> url = ParseHttpURL(address);
    return url ? url->user : std::string();
}

std::optional<std::string> FeedAddressPassword(std::string_view address)
{
    std::optional<UserInfoPlace> place = FindUserInfo(address);
    if (!place || !place->present)
        return std::nullopt;
    if (address.substr(place->start, place->size).find(':') == std::string_view::npos)
        return std::nullopt;
    std::optional<HttpURL> url = ParseHttpURL(address);
    return url ? std::optional<std::string>(url->password) : std::nullopt;
}

std::string FeedAddressWithUser(std::string_view address, std::string_view user)
{
    std::optional<UserInfoPlace> place = FindUserInfo(address);
    if (!place)
        return std::string(address);
    std::string result(address.substr(0, place->start));
    if (!user.empty())
        result += EscapeUserName(user) + "@";
    const size_t hostStart = place->present ? place->start + place->size + 1 : place->start;
    result += address.substr(hostStart);
    return result;
}

std::optional<std::string> NormaliseFeedAddressWithUser(std::string_view typed)
{
    if (std::optional<std::string> normalised = NormaliseFeedAddress(typed))
        return normalised;
    std::optional<UserInfoPlace> place = FindUserInfo(typed);
    if (!place || !place->present)
        return std::nullopt;
    std::string bare(typed.substr(0, place->start));
    bare += typed.substr(place->start + place->size + 1);
    std::optional<std::string> normalised = NormaliseFeedAddress(bare);
    std::optional<UserInfoPlace> normalisedPlace = normalised ? FindUserInfo(*normalised) : std::nullopt;
    if (!normalisedPlace)
        return std::nullopt;
    std::string userInfo;
    for (char c : typed.substr(place->start, place->size)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        userInfo += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    normalised->insert(normalisedPlace->start, userInfo + "@");
    if (normalised->size() >= kAddressCapacity)
        return std::nullopt;
    return normalised;
}

/* ---- The password in the secret store ---- */

std::string LoadFeedPassword(std::string_view address)
{
    if (FeedAddressUser(address).empty())
        return {};
    return LoadSecret(kSecretServiceFeed, FeedSecretAccount(address)).value_or(std::string());
}

std::string KeepFeedAddressPassword(std::string_view address)
{
    std::optional<std::string> password = FeedAddressPassword(address);
    if (!password)
        return std::string(address);
    std::string stripped = WithoutPassword(address);
    const std::string account = FeedSecretAccount(stripped);
    if (account.empty() || FeedAddressUser(stripped).empty()) {
        // Without a user name the password is never sent; it is left where
        // the user wrote it rather than dropped.
        LogFailure("the address %s holds a password but no user name", stripped.c_str());
        return std::string(address);
    }
    // "joe:@host" holds no password to keep.
    if (password->empty())
        return stripped;
    if (OSStatus status = SaveSecret(kSecretServiceFeed, account, *password); status != kNoErr) {
        LogFailure("the password of %s could not be kept (%d); the address keeps it", stripped.c_str(), int(status));
        return std::string(address);
    }
    LogInfo("the password of %s is kept in the secret store", stripped.c_str());
    return stripped;
}

static bool IsFeedSecretUsed(const SubscriptionList* node, const std::string& account, uint32_t exceptSid)
{
    for (; node; node = node->next) {
        if (node->siteType == kSiteTypeRSS && node->sid != exceptSid &&
            FeedSecretAccount(WithoutPassword(node->accessURL.view())) == account)
            return true;
        if (IsFeedSecretUsed(node->child, account, exceptSid))
            return true;
    }
    return false;
}

void ForgetFeedPassword(const SubscriptionList* tree, const std::string& account, uint32_t exceptSid)
{
    if (account.empty() || IsFeedSecretUsed(tree, account, exceptSid))
        return;
    if (OSStatus status = DeleteSecret(kSecretServiceFeed, account); status != kNoErr)
        LogFailure("the password of %s could not be deleted (%d)", account.c_str(), int(status));
}

/* ---- Many feeds ---- */

// The cache file (and its record) of the address with the password takes
// the name of the address without it: the feed keeps what it had fetched,
// and no file name holds a part of the password any more.
static void RenameFeedCacheFiles(std::string_view oldAddress, std::string_view newAddress)
{
    std::filesystem::path oldFile;
    std::filesystem::path newFile;
    if (GetRdfCacheFile(oldAddress, oldFile) != kNoErr || GetRdfCacheFile(newAddress, newFile) != kNoErr)
        return;
    for (const char* suffix : {"", ".record"}) {
        std::filesystem::path from = oldFile;
        std::filesystem::path to = newFile;
        from += suffix;
        to += suffix;
        std::error_code error;
        if (!std::filesystem::exists(from, error) || std::filesystem::exists(to, error))
            continue;
        std::filesystem::rename(from, to, error);
        if (error)
            LogFailure("the cache file %s could not be renamed: %s", to.filename().c_str(), error.message().c_str());
    }
}

uint32_t MoveFeedPasswordsToSecretStore(SubscriptionList* node, FeedWalk walk)
{
    uint32_t moved = 0;
    for (; node; node = node->next) {
        if (node->siteType == kSiteTypeRSS && FeedAddressPassword(node->accessURL.view())) {
            std::string kept = KeepFeedAddressPassword(node->accessURL.view());
            if (kept != node->accessURL.view()) {
                RenameFeedCacheFiles(node->accessURL.view(), kept);
                node->accessURL = kept;
                ++moved;
            }
        }
        moved += MoveFeedPasswordsToSecretStore(node->child, FeedWalk::kWithSiblings);
        if (walk == FeedWalk::kNodeOnly)
            break;
    }
    return moved;
}
