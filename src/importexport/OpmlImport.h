// Importing an OPML subscription list: the document read whole by the
// feeds layer's reader, put into groups by the import rule (ImportMapping.h),
// and only then added, to a tree in memory (the open viewer's) or to the
// subscriptions file. A document that cannot be read changes nothing.
#pragma once

#include "importexport/ImportMapping.h"
#include "platform/Status.h"

#include <filesystem>
#include <string>
#include <string_view>

// What an import did, for the person who asked.
struct ImportReport {
    OSStatus status = kNoErr; // kNoErr, or why nothing was imported
    std::string message;      // one sentence: what was added, or what went wrong
    ImportPlan plan;
    ImportResult result;
};

// The outlines of an OPML document for the import rule, with the group name
// of its loose feeds (its title); false with `error` set when the document
// cannot be read (nothing of it is used then).
bool ReadOpmlOutlines(std::string_view data, std::vector<ImportOutline>& outlines, std::string& looseGroupName,
                      std::string& error);

// Reads a file of at most kMaxOpmlDocumentBytes; a larger one is refused
// before it is read. False with `error` set.
bool ReadOpmlFile(const std::filesystem::path& file, std::string& data, std::string& error);

// The import of outlines read whole from any source: mapped by the import
// rule, added to `tree`, described and logged.
ImportReport ImportOutlinesIntoTree(std::span<const ImportOutline> outlines, std::string_view looseGroupName,
                                    SubscriptionList*& tree);

// A report of an import that changed nothing, with its reason logged.
ImportReport FailedImport(OSStatus status, std::string message);

// Imports the document into `tree`. On failure `tree` is untouched.
ImportReport ImportOpmlText(std::string_view data, SubscriptionList*& tree);

// Imports the file `opml` into `tree`.
ImportReport ImportOpmlFile(const std::filesystem::path& opml, SubscriptionList*& tree);

// Imports the file `opml` straight into the subscriptions file `siteFile`
// (loaded with `presetFile` as its fallback, see LoadSubscriptionsFromFile),
// which is replaced atomically; for when no viewer holds the tree. The
// document is read before the subscriptions file is touched.
ImportReport ImportOpmlIntoSubscriptionsFile(const std::filesystem::path& opml, const std::filesystem::path& siteFile,
                                             const std::filesystem::path& presetFile);
