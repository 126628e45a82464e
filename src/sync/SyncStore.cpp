// The accounts file and the change queues. The accounts file is a property
// list rewritten whole; a queue is appended to and flushed the moment a
// change is made, and rewritten only when the server has taken changes, so
// that a crash at any point keeps every change the user made.
#include "sync/SyncStore.h"

#include "platform/Digests.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "sync/SyncService.h"

#include <system_error>

constexpr char kQueueSuffix[] = ".queue";
constexpr char kFieldSeparator = '\t';
constexpr char kLineEnd = '\n';

/* ---- Places ---- */

std::filesystem::path GetSyncAccountsFile()
{
    return GetUserSupportFolder() / kSyncAccountsFileName;
}

std::string SyncSecretAccount(const SyncAccount& account)
{
    return account.user + "@" + account.server;
}

std::filesystem::path GetSyncQueueFile(const SyncAccount& account)
{
    return GetUserSupportFolder() / kSyncQueueFolderName / (MD5Hex(SyncSecretAccount(account)) + kQueueSuffix);
}

bool IsSameSyncAccount(const SyncAccount& a, const SyncAccount& b)
{
    return a.user == b.user && a.server == b.server;
}

/* ---- Accounts ---- */

static PlistValue AccountToPlist(const SyncAccount& account)
{
    PlistDictionary entry;
    entry.push_back({"server", PlistValue{account.server}});
    entry.push_back({"user", PlistValue{account.user}});
    entry.push_back({"name", PlistValue{account.name}});
    entry.push_back({"allowInsecure", PlistValue{account.allowInsecure}});
    return PlistValue{std::move(entry)};
}

static std::optional<SyncAccount> AccountFromPlist(const PlistValue& value)
{
    const PlistValue* server = value.Find("server");
    const PlistValue* user = value.Find("user");
    if (server == nullptr || user == nullptr || server->AsString() == nullptr || user->AsString() == nullptr ||
        server->AsString()->empty() || user->AsString()->empty())
        return std::nullopt;
    SyncAccount account;
    account.server = *server->AsString();
    account.user = *user->AsString();
    if (const PlistValue* name = value.Find("name"); name != nullptr && name->AsString() != nullptr)
        account.name = *name->AsString();
    if (const PlistValue* insecure = value.Find("allowInsecure"); insecure != nullptr && insecure->AsBoolean())
        account.allowInsecure = *insecure->AsBoolean();
    return account;
}

std::vector<SyncAccount> LoadSyncAccounts()
{
    std::filesystem::path file = GetSyncAccountsFile();
    std::optional<std::string> text = GetDataFromFile(file);
    if (!text)
        return {};
    std::string error;
    std::optional<PlistValue> root = ParsePropertyList(*text, &error);
    const PlistArray* entries = root ? root->AsArray() : nullptr;
    if (entries == nullptr) {
        LogFailure("%s cannot be read (%s); a copy is kept as .damaged", file.c_str(),
                   root ? "not a list of accounts" : error.c_str());
        KeepDamagedFileCopy(file);
        return {};
    }
    std::vector<SyncAccount> accounts;
    for (const PlistValue& entry : *entries) {
        if (std::optional<SyncAccount> account = AccountFromPlist(entry))
            accounts.push_back(std::move(*account));
        else
            LogFailure("%s: an account without a server or a user is left out", file.c_str());
    }
    return accounts;
}

OSStatus SaveSyncAccounts(const std::vector<SyncAccount>& accounts)
{
    PlistArray entries;
    for (const SyncAccount& account : accounts)
        entries.push_back(AccountToPlist(account));
    return PutDataToFile(GetSyncAccountsFile(), WritePropertyList(PlistValue{std::move(entries)}));
}

/* ---- Queue lines ---- */

static void AppendEscaped(std::string& line, std::string_view field)
{
    for (char c : field) {
        switch (c) {
        case '%':
            line += "%25";
            break;
        case '\t':
            line += "%09";
            break;
        case '\r':
            line += "%0D";
            break;
        case '\n':
            line += "%0A";
            break;
        default:
            line.push_back(c);
        }
    }
}

static std::optional<std::string> Unescape(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (size_t at = 0; at < field.size(); ++at) {
        if (field[at] != '%') {
            text.push_back(field[at]);
            continue;
        }
        std::string_view code = field.substr(at + 1, 2);
        if (code == "25")
            text.push_back('%');
        else if (code == "09")
            text.push_back('\t');
        else if (code == "0D")
            text.push_back('\r');
        else if (code == "0A")
            text.push_back('\n');
        else
            return std::nullopt;
        at += 2;
    }
    return text;
}

std::string EncodeSyncChange(const SyncChange& change)
{
    std::string line = std::to_string(uint32_t(change.kind));
    line.push_back(kFieldSeparator);
    AppendEscaped(line, change.target);
    line.push_back(kFieldSeparator);
    AppendEscaped(line, change.value);
    line.push_back(kLineEnd);
    return line;
}

static std::optional<SyncChangeKind> ReadChangeKind(std::string_view text)
{
    // Columns: the number written, the kind.
    static constexpr std::pair<std::string_view, SyncChangeKind> kKinds[] = {
        {"1", SyncChangeKind::kMarkRead},    {"2", SyncChangeKind::kMarkUnread}, {"3", SyncChangeKind::kStar},
        {"4", SyncChangeKind::kUnstar},      {"5", SyncChangeKind::kSubscribe},  {"6", SyncChangeKind::kRename},
        {"7", SyncChangeKind::kUnsubscribe},
    };
    for (const auto& [written, kind] : kKinds)
        if (text == written)
            return kind;
    return std::nullopt;
}

static std::optional<SyncChange> DecodeSyncChange(std::string_view line)
{
    size_t first = line.find(kFieldSeparator);
    size_t second = first == std::string_view::npos ? first : line.find(kFieldSeparator, first + 1);
    if (second == std::string_view::npos || line.find(kFieldSeparator, second + 1) != std::string_view::npos)
        return std::nullopt;
    std::optional<SyncChangeKind> kind = ReadChangeKind(line.substr(0, first));
    std::optional<std::string> target = Unescape(line.substr(first + 1, second - first - 1));
    std::optional<std::string> value = Unescape(line.substr(second + 1));
    if (!kind || !target || !value || target->empty())
        return std::nullopt;
    return SyncChange{*kind, std::move(*target), std::move(*value)};
}

std::vector<SyncChange> DecodeSyncQueue(std::string_view text, size_t* damaged)
{
    std::vector<SyncChange> changes;
    size_t bad = 0;
    while (!text.empty()) {
        size_t end = text.find(kLineEnd);
        if (end == std::string_view::npos) {
            ++bad; // the last append was cut short
            break;
        }
        if (std::optional<SyncChange> change = DecodeSyncChange(text.substr(0, end)))
            changes.push_back(std::move(*change));
        else
            ++bad;
        text.remove_prefix(end + 1);
    }
    if (damaged != nullptr)
        *damaged = bad;
    return changes;
}

/* ---- Queue files ---- */

static std::vector<SyncChange> ReadQueueFile(const std::filesystem::path& file)
{
    std::optional<std::string> text = GetDataFromFile(file);
    if (!text)
        return {};
    size_t damaged = 0;
    std::vector<SyncChange> changes = DecodeSyncQueue(*text, &damaged);
    if (damaged != 0)
        LogFailure("%s: %zu damaged lines are left out", file.c_str(), damaged);
    return changes;
}

OSStatus QueueSyncChanges(const SyncAccount& account, const std::vector<SyncChange>& changes)
{
    if (changes.empty())
        return kNoErr;
    std::filesystem::path file = GetSyncQueueFile(account);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::string lines;
    // A last line cut short by a crash would swallow the first new one.
    std::optional<std::string> old = GetDataFromFile(file);
    if (old && !old->ends_with(kLineEnd))
        lines.push_back(kLineEnd);
    for (const SyncChange& change : changes)
        lines += EncodeSyncChange(change);
    OSStatus status = AppendDataToFile(file, lines);
    if (status != kNoErr)
        LogFailure("%zu changes for %s could not be queued [%d]", changes.size(), account.server.c_str(), int(status));
    return status;
}

size_t CountQueuedSyncChanges(const SyncAccount& account)
{
    return LoadQueuedSyncChanges(account).size();
}

std::vector<SyncChange> LoadQueuedSyncChanges(const SyncAccount& account)
{
    return ReadQueueFile(GetSyncQueueFile(account));
}

OSStatus DropQueuedSyncChanges(const SyncAccount& account, size_t count)
{
    std::filesystem::path file = GetSyncQueueFile(account);
    std::vector<SyncChange> changes = ReadQueueFile(file);
    if (count >= changes.size()) {
        OSStatus status = DeleteFile(file);
        return status == kFileNotFoundErr ? kNoErr : status;
    }
    std::string lines;
    for (size_t index = count; index < changes.size(); ++index)
        lines += EncodeSyncChange(changes[index]);
    return PutDataToFile(file, lines);
}
