// Reading the cache documents, with what this run saw of each, and the
// fingerprints of the parses.
#include "refresh/RefreshDocuments.h"

#include "feeds/FeedKind.h"
#include "feeds/TextTools.h"
#include "filters/Filters.h"
#include "platform/Digests.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <map>
#include <utility>

// The cache files read in this run: each file's stamp when it was read and
// the digest of the document it held.
struct DocumentRead {
    FileStamp stamp;
    std::string digest;
};
static std::map<std::filesystem::path, DocumentRead> gDocumentsRead;

std::optional<std::string> UnchangedDocumentDigest(const std::filesystem::path& file)
{
    auto found = gDocumentsRead.find(file);
    if (found == gDocumentsRead.end())
        return std::nullopt;
    std::optional<FileStamp> stamp = GetFileStamp(file);
    if (!stamp || *stamp != found->second.stamp) {
        gDocumentsRead.erase(found);
        return std::nullopt;
    }
    return found->second.digest;
}

std::string ParseFingerprint(const SubscriptionList& subscription, std::string_view digest,
                             std::string_view httpCharset)
{
    std::string key(digest);
    for (std::string_view part : {subscription.name.view(), subscription.password.view(), httpCharset}) {
        key += '\n';
        key += part;
    }
    for (const FilterList* filter = GetNewsFilterList(); filter; filter = filter->next) {
        key += '\n';
        for (std::string_view part : {filter->keyword.view(), filter->sound.view(), filter->effect.view()}) {
            key += part;
            key += '\t';
        }
    }
    return MD5Hex(key);
}

void NoteParsedDocument(const std::filesystem::path& cacheFile, CacheRecord& record, std::string fingerprint)
{
    if (record.fingerprint == fingerprint)
        return;
    record.fingerprint = std::move(fingerprint);
    if (OSStatus written = WriteCacheRecord(cacheFile, record); written != kNoErr)
        LogFailure("The cache record of %s was not written (%d)", cacheFile.c_str(), int(written));
}

std::optional<std::string> ReadCachedDocument(const std::filesystem::path& file, std::string* digest)
{
    std::optional<FileStamp> stamp = GetFileStamp(file);
    std::optional<std::string> data = GetDataFromFile(file);
    if (!data)
        return std::nullopt;
    ConvertUnicodeDocument(*data);
    RepairNullChars(*data);
    if (digest) {
        *digest = MD5Hex(*data);
        if (stamp)
            gDocumentsRead[file] = {*stamp, *digest};
    }
    return data;
}
