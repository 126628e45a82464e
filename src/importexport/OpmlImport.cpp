// The OPML import: read, decide, then change the tree or the file.
#include "importexport/OpmlImport.h"

#include "feeds/OpmlReader.h"
#include "model/SubscriptionsFile.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <system_error>

namespace {

// The feed count is always stated, even when it is 0. The other clauses are added only when their
// count is above zero. For example, 5 feeds in 1 group with 2 already present gives "imported 5
// feeds in 1 new group; 2 already subscribed".
std::string DescribeImport(const ImportReport& report)
{
    std::string text = "imported " + std::to_string(report.result.feedsAdded) + " feeds";
    if (report.result.groupsAdded > 0)
        text += " in " + std::to_string(report.result.groupsAdded) +
            (report.result.groupsAdded == 1 ? " new group" : " new groups");
    if (report.plan.alreadySubscribed > 0)
        text += "; " + std::to_string(report.plan.alreadySubscribed) + " already subscribed";
    if (report.plan.repeated > 0)
        text += "; " + std::to_string(report.plan.repeated) + " listed twice";
    if (report.plan.refused > 0)
        text += "; " + std::to_string(report.plan.refused) + " addresses refused";
    return text;
}

} // namespace

// Only status and message are set; plan and result keep their default values.
ImportReport FailedImport(OSStatus status, std::string message)
{
    LogFailure("import: %s", message.c_str());
    ImportReport report;
    report.status = status;
    report.message = std::move(message);
    return report;
}

ImportReport ImportOutlinesIntoTree(std::span<const ImportOutline> outlines, std::string_view looseGroupName,
                                    SubscriptionList*& tree)
{
    ImportReport report;
    // The plan is worked out against the tree as it is, and only then applied. `tree` is passed by
    // reference, so applying the plan may change the pointer itself.
    report.plan = MapImportedOutlines(outlines, looseGroupName, tree);
    report.result = ApplyImportPlan(tree, report.plan);
    // The message is built after the plan is applied because it reports the counts that applying
    // produced.
    report.message = DescribeImport(report);
    LogInfo("import: %s", report.message.c_str());
    return report;
}

bool ReadOpmlOutlines(std::string_view data, std::vector<ImportOutline>& outlines, std::string& looseGroupName,
                      std::string& error)
{
    // A file a person picks, or another reader's list, may open with a UTF-8
    // byte-order mark (Liferea ships such lists); it is no part of the
    // document. A list served at a feed's address is still read as it comes.
    constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";
    if (data.starts_with(kUTF8ByteOrderMark))
        data.remove_prefix(kUTF8ByteOrderMark.size());
    // The document is read whole. On any read error none of it is used, and the caller's outputs
    // are left alone.
    OpmlDocument document = ReadOpmlDocument(data);
    if (document.error != OpmlReadError::kNone) {
        error = DescribeOpmlError(document);
        return false;
    }
    // `outlines` is cleared only after a successful read, so a failed read leaves the caller's
    // vector unchanged.
    outlines.clear();
    outlines.reserve(document.outlines.size());
    // The loop is non-const so the addresses can be moved out, since the document is discarded
    // afterward.
    for (OpmlOutline& outline : document.outlines) {
        ImportOutline entry;
        entry.name = outline.Name();
        entry.url = std::move(outline.xmlUrl);
        entry.homeURL = std::move(outline.htmlUrl);
        entry.checkType = ClampOpmlPeriod(outline.period);
        entry.depth = outline.depth;
        outlines.push_back(std::move(entry));
    }
    // The document's title becomes the group name for feeds that sit outside any folder.
    looseGroupName = document.title;
    return true;
}

bool ReadOpmlFile(const std::filesystem::path& file, std::string& data, std::string& error)
{
    std::error_code sizeError;
    // The error_code overload reports a missing or inaccessible file through sizeError instead of
    // throwing.
    const uintmax_t size = std::filesystem::file_size(file, sizeError);
    if (sizeError) {
        error = "cannot read " + file.string() + ": " + sizeError.message();
        return false;
    }
    // A file that is too large is refused on its size alone, before any of it is read.
    if (size > kMaxOpmlDocumentBytes) {
        error = file.string() + " is too large for a subscription list (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::optional<std::string> bytes = GetDataFromFile(file);
    if (!bytes) {
        error = "cannot read " + file.string();
        return false;
    }
    data = std::move(*bytes);
    return true;
}

ImportReport ImportOpmlText(std::string_view data, SubscriptionList*& tree)
{
    std::vector<ImportOutline> outlines;
    std::string looseGroupName;
    std::string error;
    // A document that cannot be parsed is reported as kParamErr, unlike failures to read the file.
    if (!ReadOpmlOutlines(data, outlines, looseGroupName, error))
        return FailedImport(kParamErr, error);
    return ImportOutlinesIntoTree(outlines, looseGroupName, tree);
}

ImportReport ImportOpmlFile(const std::filesystem::path& opml, SubscriptionList*& tree)
{
    std::string data;
    std::string error;
    // Every failure in ReadOpmlFile, including a file that is too large, is reported as
    // kFileNotFoundErr.
    if (!ReadOpmlFile(opml, data, error))
        return FailedImport(kFileNotFoundErr, error);
    return ImportOpmlText(data, tree);
}

ImportReport ImportOpmlIntoSubscriptionsFile(const std::filesystem::path& opml, const std::filesystem::path& siteFile,
                                             const std::filesystem::path& presetFile)
{
    std::string data;
    std::string error;
    if (!ReadOpmlFile(opml, data, error))
        return FailedImport(kFileNotFoundErr, error);
    std::vector<ImportOutline> outlines;
    std::string looseGroupName;
    // The document is parsed before the subscriptions file is loaded, so a bad document never
    // touches that file.
    if (!ReadOpmlOutlines(data, outlines, looseGroupName, error))
        return FailedImport(kParamErr, error);
    // The loaded tree is owned by this function and is freed below on every path that reaches it.
    SubscriptionList* tree = LoadSubscriptionsFromFile(siteFile, presetFile);
    ImportReport report;
    report.plan = MapImportedOutlines(outlines, looseGroupName, tree);
    report.result = ApplyImportPlan(tree, report.plan);
    report.message = DescribeImport(report);
    // The file is rewritten only when at least one feed was added; otherwise status stays kNoErr.
    if (report.result.feedsAdded > 0)
        report.status = SaveSubscriptionsToFile(tree, siteFile);
    // The tree is freed before status is checked, so it is released whether or not the save
    // succeeded.
    DisposeSubscriptionList(tree);
    // On a save failure the whole report is replaced, and the plan, result and summary are
    // dropped.
    if (report.status != kNoErr)
        return FailedImport(report.status,
                            "the subscriptions could not be saved (" + std::to_string(report.status) + ")");
    // The summary is logged only after a successful save or when nothing was added.
    LogInfo("import: %s", report.message.c_str());
    return report;
}
