// Importing into the open viewer: an OPML list or another reader's file read
// by the import core, its rows added to the viewer's tree, drawn and saved.
// The window's Import commands and the shell's 'impS' and --import all
// import through these, so that they agree on what a failed save means.
#pragma once

#include "importexport/OpmlImport.h"
#include "importexport/ReaderImport.h"

#include <filesystem>

struct ViewerState;

// What an import into the viewer did. On success: kNoErr, the import's
// sentence, and the rows added in `result`. A file that cannot be read
// changes nothing: its status and reason, and no rows. When rows were added
// but the subscriptions file could not be saved afterwards, the rows stay
// (the next save writes them) and the report carries the save's status and
// "the subscriptions could not be saved (status)", with the rows in
// `result.addedIDs`: a failure with rows added is always the save's.
//
// `viewer` null means the open viewer; with none open nothing is imported
// (kGenericErr).
ImportReport ImportOpmlIntoViewer(ViewerState* viewer, const std::filesystem::path& opml);
ImportReport ImportReaderFileIntoViewer(ViewerState* viewer, const ReaderSource& source,
                                        const std::filesystem::path& file);
