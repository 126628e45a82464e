// The cache documents as the refresh cycle reads them: ready for the
// parsers, with the digest and the file stamp this run saw, so that an
// unchanged file (a 304's) need not be read again; and the fingerprint of a
// parse, kept in the cache record, so that an unchanged document need not
// be parsed again.
#pragma once

#include "model/SubscriptionList.h"
#include "refresh/RefreshSchedule.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The document in the cache file, ready for the parsers; null when it is
// missing, empty or unreadable. With `digest`, the document's digest is
// given there and kept with the file's stamp.
std::optional<std::string> ReadCachedDocument(const std::filesystem::path& file, std::string* digest = nullptr);

// The digest of the document in `file` when the file is as it was when this
// run last read it; null when it was not read or has changed since.
std::optional<std::string> UnchangedDocumentDigest(const std::filesystem::path& file);

// What a parse of a document (`digest`: the MD5 of its bytes as read) for
// the subscription depends on besides the parsers: the bytes, the
// subscription's name and its own encoding, the server's charset and the
// keyword filters. The same fingerprint gives the same items, so a document
// parsed once in this run need not be parsed again.
std::string ParseFingerprint(const SubscriptionList& subscription, std::string_view digest,
                             std::string_view httpCharset);

// Keeps the fingerprint of a document just parsed in the cache record.
void NoteParsedDocument(const std::filesystem::path& cacheFile, CacheRecord& record, std::string fingerprint);
