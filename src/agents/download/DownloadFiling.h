// Where a finished download goes and under which name: the kind of a file
// from its extension or its Content-Type, the user's folder for that kind,
// a file name from the address or Content-Disposition that never leaves its
// folder, and the file itself, always created new. The download list
// (DownloadList.h) decides when; this file decides where.
#pragma once

#include "platform/Status.h"

#include <QFile>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

enum class DownloadKind {
    kAudio,   // to the music folder's Podcasts/<site>
    kVideo,   // to the videos folder's Podcasts/<site>
    kImage,   // to the pictures folder
    kRefused, // web pages and programs are no enclosures
    kOther,   // archives and everything else: the download folder
};

// The user's folders, as the desktop names them (XDG user dirs).
struct DownloadFolders {
    std::filesystem::path music;
    std::filesystem::path videos;
    std::filesystem::path pictures;
    std::filesystem::path downloads;
};

// Status codes of a download, shown as the row's text by DownloadErrorText.
constexpr OSStatus kDownloadCannotCreateErr = -3000;
constexpr OSStatus kDownloadTimeoutErr = -1001;
constexpr OSStatus kDownloadBadAddressErr = -1002; // not http or https
constexpr OSStatus kDownloadHostNotFoundErr = -1003;
constexpr OSStatus kDownloadShortBodyErr = -1005;
constexpr OSStatus kDownloadTooManyRedirectsErr = -1007;
constexpr OSStatus kDownloadAccessDeniedErr = -1012;
constexpr OSStatus kDownloadNotFoundErr = -1014;
constexpr OSStatus kDownloadServerErr = -1015; // any other HTTP error
constexpr OSStatus kDownloadRefusedTypeErr = -1100;
constexpr OSStatus kDownloadConnectErr = -1004;

// The text a row shows for a failed download.
std::string DownloadErrorText(OSStatus code);

// Only http and https: an enclosure of file:/// would copy a local file.
bool IsDownloadableURL(std::string_view url);

// By the file name's extension in any case, else by the Content-Type.
DownloadKind ClassifyDownload(std::string_view fileName, std::string_view contentType);

// The folders of the session's user-dirs.dirs (or their defaults under home).
DownloadFolders GetUserDownloadFolders();

// The folder a download of `kind` from `site` goes to; `site` is made safe as
// one file name. Null for kRefused.
std::optional<std::filesystem::path> ChooseDownloadFolder(const DownloadFolders& folders, DownloadKind kind,
                                                          std::string_view site);

// The longest name Drovik gives a file, in bytes; room is left for " 999".
constexpr size_t kDownloadNameMaxBytes = 200;

// One file name from Content-Disposition (filename*= before filename=) or
// else the last segment of the address's path, percent-decoded. Whatever the
// server sends, the answer is one non-empty name without '/', never "." or
// "..", never beginning with a dot, at most kDownloadNameMaxBytes long, and
// keeps a short extension when it has to be cut.
std::string MakeDownloadFileName(std::string_view url, std::string_view contentDisposition);

struct CreatedDownloadFile {
    OSStatus status = kNoErr;
    std::filesystem::path path; // the file created, when status is kNoErr
};

// Creates `name` in `folder` (made when missing) open for writing in `file`,
// never replacing a file: a taken name becomes "name 2.ext", "name 3.ext"...
// Each try is an exclusive create, so two downloads of the same name at once
// get two files. kDownloadCannotCreateErr when nothing could be created.
CreatedDownloadFile CreateDownloadFile(const std::filesystem::path& folder, const std::string& name, QFile& file);
