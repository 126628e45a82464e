// Loading and looking up the syndication link list.
#include "settings/SyndicationList.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/UnicodeText.h"

// Holds the list for the run; a new LoadSyndicationList replaces it, ending the life of every
// pointer GetSyndicationURL handed out.
static SyndicationList gSyndicationList;

SyndicationList ParseSyndicationList(std::string_view text)
{
    SyndicationList list;
    size_t offset = 0;
    while (offset < text.size() && list.url.size() < kSyndicationListEntries) {
        size_t end = text.find_first_of("\r\n", offset);
        if (end == std::string_view::npos)
            end = text.size();
        std::string entry(text.substr(offset, end - offset));
        CutUTF8Text(entry, kSyndicationURLLimit);
        list.url.push_back(std::move(entry));
        // Exactly one character is skipped, so with "x\r\ny" the LF starts an empty entry between
        // "x" and "y".
        offset = end + 1;
    }
    return list;
}

void LoadSyndicationList()
{
    // Cleared first, so a missing path or an unreadable file leaves no entries from an earlier
    // load.
    gSyndicationList = {};
    std::optional<std::filesystem::path> path = MakeResourcePath("syndic.list");
    if (!path)
        return;
    if (std::optional<std::string> text = GetDataFromFile(*path))
        gSyndicationList = ParseSyndicationList(*text);
}

const std::string* GetSyndicationURL(size_t index)
{
    if (index >= kSyndicationCommandEntries || index >= gSyndicationList.url.size())
        return nullptr;
    return &gSyndicationList.url[index];
}
