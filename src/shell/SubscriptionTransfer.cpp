// Choosing where an import goes or an export comes from: the open viewer
// holds the tree in memory and saves it over the file later, so while it is
// open the file must not be changed behind its back.
#include "shell/SubscriptionTransfer.h"

#include "importexport/OpmlExport.h"
#include "importexport/OpmlImport.h"
#include "model/SubscriptionsFile.h"
#include "platform/Folders.h"
#include "viewer/ViewerOperations.h"
#include "viewerimport/ViewerImport.h"

namespace {

std::filesystem::path PresetSubscriptionsFile()
{
    return MakeResourcePath(kPresetSubscriptionsName).value_or(std::filesystem::path());
}

} // namespace

TransferOutcome ImportSubscriptionsFromOpml(const std::filesystem::path& file)
{
    const ImportReport report = GetViewerState()
        ? ImportOpmlIntoViewer(nullptr, file)
        : ImportOpmlIntoSubscriptionsFile(file, GetSubscriptionsFile(), PresetSubscriptionsFile());
    return {report.status, report.message};
}

TransferOutcome ExportSubscriptionsToOpml(const std::filesystem::path& file)
{
    OSStatus status = kNoErr;
    uint32_t feeds = 0;
    if (ViewerState* viewer = GetViewerState()) {
        feeds = CountExportedFeeds(viewer->subscriptions);
        status = SaveSubscriptionsAsOpml(file, viewer->subscriptions, kExportTreeTitle);
    } else {
        SubscriptionList* tree = LoadSubscriptionsFromFile(GetSubscriptionsFile(), PresetSubscriptionsFile());
        feeds = CountExportedFeeds(tree);
        status = SaveSubscriptionsAsOpml(file, tree, kExportTreeTitle);
        DisposeSubscriptionList(tree);
    }
    if (status != kNoErr)
        return {status, "cannot write " + file.string() + " (" + std::to_string(status) + ")"};
    return {kNoErr, "exported " + std::to_string(feeds) + " feeds to " + file.string()};
}
