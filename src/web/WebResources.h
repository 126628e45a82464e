// What a web view does with an address or an answer it should not simply
// show: media go to the desktop's player for their type, archives and
// other downloads to the download folder, and the rest the view cannot
// show to the desktop's handler for the address. The decisions are made
// here from the address and the answer's type; the views carry them out,
// and only for navigations the user started in the main frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class ResourceAction {
    kShow,           // the view shows it
    kOpenWithPlayer, // the desktop's default application for its media type
    kDownload,       // saved in the download folder
    kOpenWithSystem, // handed to the desktop (xdg-open) as an address
};

// The extension of the address's path (after its last '.', before any
// query or fragment), as written; empty when there is none.
std::string URLPathExtension(std::string_view url);

// The media type of a media extension (mp4, m4v, mov, mkv, avi, m4a, mp3,
// in any case); null for any other.
std::optional<std::string> MediaTypeForExtension(std::string_view extension);

// Before the view asks for the address: a media file goes to the player
// without loading it here; all else is asked for (kShow).
ResourceAction DecideBeforeLoad(std::string_view url);

// For an answer the view will not show (of `mimeType`, possibly empty):
// an audio or video type, or a media extension, goes to the player; an
// archive, or a download with no type of its own, to the download folder;
// any other type to the desktop's handler.
ResourceAction DecideRefusedAnswer(std::string_view url, std::string_view mimeType);

// The media type to ask the desktop's default player for: the answer's
// own audio or video type, else the extension's.
std::string PlayerMediaType(std::string_view url, std::string_view mimeType);
