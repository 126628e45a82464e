// The import core applied to the open viewer's tree, then the viewer core's
// own step for rows an importer linked in (ShowImportedSubscriptions: drawn,
// due, saved). This library sits above both: neither links the other.
#include "viewerimport/ViewerImport.h"

#include "viewer/ViewerOperations.h"

#include <string>

// Shows and saves what `import` added to the open viewer's tree.
template <typename Import> static ImportReport ImportIntoViewer(ViewerState* viewer, const Import& import)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return FailedImport(kGenericErr, "no viewer is open to import into");
    ImportReport report = import(viewer->subscriptions);
    if (report.status != kNoErr)
        return report;
    const OSStatus saved = ShowImportedSubscriptions(viewer, report.result.addedIDs);
    if (saved == kNoErr)
        return report;
    report.status = saved;
    report.message = "the subscriptions could not be saved (" + std::to_string(saved) + ")";
    return report;
}

ImportReport ImportOpmlIntoViewer(ViewerState* viewer, const std::filesystem::path& opml)
{
    return ImportIntoViewer(viewer, [&opml](SubscriptionList*& tree) { return ImportOpmlFile(opml, tree); });
}

ImportReport ImportReaderFileIntoViewer(ViewerState* viewer, const ReaderSource& source,
                                        const std::filesystem::path& file)
{
    return ImportIntoViewer(viewer,
                            [&source, &file](SubscriptionList*& tree) { return ImportReaderFile(source, file, tree); });
}
