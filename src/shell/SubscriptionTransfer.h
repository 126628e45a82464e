// The import and export of subscription lists as the shell performs them,
// for the 'Rssv' messages 'impS' and 'expS' and for the command line's
// --import and --export: into or out of the open viewer's tree when a viewer
// is open, otherwise straight into or out of the subscriptions file.
#pragma once

#include "platform/Status.h"

#include <filesystem>
#include <string>

struct TransferOutcome {
    OSStatus status = kNoErr;
    std::string message; // one sentence for the person who asked
};

// Imports the OPML file. A file that cannot be read changes nothing.
TransferOutcome ImportSubscriptionsFromOpml(const std::filesystem::path& file);

// Writes every feed of the tree to the OPML file, replacing it atomically.
TransferOutcome ExportSubscriptionsToOpml(const std::filesystem::path& file);
