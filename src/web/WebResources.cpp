// The resource decisions of the web views, from extensions and media types.
#include "web/WebResources.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// A media extension (lower case) and the type the desktop files it under.
struct MediaExtension {
    std::string_view extension;
    std::string_view mimeType;
};
// MediaTypeForExtension scans this list in order. Each extension appears once, so the first match
// is the only one.
constexpr std::array kMediaExtensions{
    MediaExtension{"mp4", "video/mp4"},       MediaExtension{"m4v", "video/x-m4v"},
    MediaExtension{"mov", "video/quicktime"}, MediaExtension{"mkv", "video/x-matroska"},
    MediaExtension{"avi", "video/x-msvideo"}, MediaExtension{"m4a", "audio/mp4"},
    MediaExtension{"mp3", "audio/mpeg"},
};

// Archives by extension (lower case), and by type.
constexpr std::array<std::string_view, 13> kArchiveExtensions{"zip", "gz",  "tgz", "tar", "bz2", "xz", "7z",
                                                              "rar", "dmg", "sit", "hqx", "zst", "deb"};
// Compared with BareType's result, so every entry must be lower case and free of parameters. gzip
// and rar each appear under two names.
constexpr std::array<std::string_view, 13> kArchiveTypes{"application/zip",
                                                         "application/gzip",
                                                         "application/x-gzip",
                                                         "application/x-tar",
                                                         "application/x-bzip2",
                                                         "application/x-xz",
                                                         "application/x-7z-compressed",
                                                         "application/vnd.rar",
                                                         "application/x-rar-compressed",
                                                         "application/x-apple-diskimage",
                                                         "application/zstd",
                                                         "application/x-debian-package",
                                                         "application/x-compressed-tar"};
// A type that says only "bytes": the server offers a file to keep.
constexpr std::array<std::string_view, 3> kDownloadTypes{"application/octet-stream", "binary/octet-stream",
                                                         "application/force-download"};

// Lowers each byte through std::tolower. The cast to unsigned char keeps bytes at 0x80 and above
// from reaching tolower as negative values.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// The type without its parameters ("; charset=..."), in lower case.
std::string BareType(std::string_view mimeType)
{
    // Without a ';', find gives npos and substr keeps the whole text. Example: "Video/MP4 ;
    // codecs=avc1" gives "Video/MP4 ", the loop drops the trailing space, and Lower gives
    // "video/mp4". Only trailing spaces go; leading ones stay.
    std::string_view bare = mimeType.substr(0, mimeType.find(';'));
    while (!bare.empty() && bare.back() == ' ')
        bare.remove_suffix(1);
    return Lower(bare);
}

// Exact, case-sensitive match, so callers pass text that is already lowered.
template <size_t N> bool IsIn(const std::array<std::string_view, N>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

std::string URLPathExtension(std::string_view url)
{
    // The query and the fragment are cut first, so a '.' or '/' inside them is never taken for the
    // extension.
    url = url.substr(0, url.find_first_of("?#"));
    // The path starts after the authority of "scheme://host".
    size_t scheme = url.find("://");
    size_t pathStart = scheme == std::string_view::npos ? 0 : url.find('/', scheme + 3);
    if (pathStart == std::string_view::npos)
        return {};
    std::string_view path = url.substr(pathStart);
    std::string_view last = path.substr(path.rfind('/') + 1);
    size_t dot = last.rfind('.');
    // A name with no dot yields empty. So does a name ending in a dot, like "file.", which has
    // nothing after it.
    if (dot == std::string_view::npos || dot + 1 == last.size())
        return {};
    return std::string(last.substr(dot + 1));
}

std::optional<std::string> MediaTypeForExtension(std::string_view extension)
{
    // Lowered here so that "MP4" and "mp4" both match. An empty extension matches no entry.
    std::string lower = Lower(extension);
    for (const MediaExtension& media : kMediaExtensions) {
        if (media.extension == lower)
            return std::string(media.mimeType);
    }
    return std::nullopt;
}

ResourceAction DecideBeforeLoad(std::string_view url)
{
    // The case of the extension does not matter, because MediaTypeForExtension lowers it.
    std::string extension = URLPathExtension(url);
    // A torrent is asked for like any file: its answer goes to the desktop's
    // handler for its type, which a bare address would not reach.
    if (MediaTypeForExtension(extension))
        return ResourceAction::kOpenWithPlayer;
    return ResourceAction::kShow;
}

ResourceAction DecideRefusedAnswer(std::string_view url, std::string_view mimeType)
{
    // Both the type and the extension are lowered, because the IsIn lists hold lower case only.
    std::string type = BareType(mimeType);
    std::string extension = Lower(URLPathExtension(url));
    // Media is checked first. An audio or video type goes to the player even when the extension
    // names an archive. A media extension goes there even under a generic type such as
    // application/octet-stream.
    if (type.starts_with("audio/") || type.starts_with("video/") || MediaTypeForExtension(extension))
        return ResourceAction::kOpenWithPlayer;
    // Checked before the archive and download lists, so a torrent served as
    // application/octet-stream goes to the desktop, not to the download folder.
    if (extension == "torrent")
        return ResourceAction::kOpenWithSystem;
    if (IsIn(kArchiveTypes, type) || IsIn(kArchiveExtensions, extension) || type.empty() || IsIn(kDownloadTypes, type))
        return ResourceAction::kDownload;
    return ResourceAction::kOpenWithSystem;
}

std::string PlayerMediaType(std::string_view url, std::string_view mimeType)
{
    // The answer's own type, lowered and without its parameters, wins over the extension.
    std::string type = BareType(mimeType);
    if (type.starts_with("audio/") || type.starts_with("video/"))
        return type;
    // Empty when neither source gives a media type. OpenOutside then skips the player and goes to
    // LaunchURL.
    return MediaTypeForExtension(URLPathExtension(url)).value_or(std::string());
}
