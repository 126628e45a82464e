// The download's destination: kinds by extension and Content-Type, the
// user's folders from QStandardPaths, and names that stay in their folder.
#include "agents/download/DownloadFiling.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <utility>

namespace fs = std::filesystem;

// The folder inside the music and video folders under which audio and video go, with one subfolder
// per site.
constexpr std::string_view kPodcastsFolder = "Podcasts";
// The name used when neither the headers nor the address yield one.
constexpr std::string_view kFallbackFileName = "download";
constexpr std::string_view kFallbackSiteName = "Unknown Site";
// An extension longer than this is taken as part of the name when cutting.
constexpr size_t kExtensionMaxBytes = 10;
// CreateDownloadFile tries "name", "name 2" and so on up to "name 999".
constexpr unsigned kDownloadNumberLimit = 999;

/* ---- Error texts ---- */

std::string DownloadErrorText(OSStatus code)
{
    // Code, text shown in the row.
    static constexpr std::pair<OSStatus, std::string_view> kTexts[] = {
        {kDownloadTimeoutErr, "Timeout occurred"},
        {kDownloadBadAddressErr, "Only http and https addresses are downloaded"},
        {kDownloadHostNotFoundErr, "Host not found"},
        {kDownloadShortBodyErr, "Download incomplete"},
        {kDownloadTooManyRedirectsErr, "Too many redirects"},
        {kDownloadAccessDeniedErr, "Access Denied"},
        {kDownloadNotFoundErr, "File not found"},
        {kDownloadServerErr, "Error in server"},
        {kDownloadRefusedTypeErr, "Not an enclosure (web page or program)"},
        {kDownloadConnectErr, "Failed to connect"},
    };
    // All six codes from kDownloadCannotCreateErr down to five below it read "Cannot create file";
    // CreateDownloadFile returns the code itself and the one below it. Any code not listed reads
    // "Failed to connect".
    if (code <= kDownloadCannotCreateErr && code >= kDownloadCannotCreateErr - 5)
        return "Cannot create file";
    for (const auto& [known, text] : kTexts) {
        if (known == code)
            return std::string(text);
    }
    return "Failed to connect";
}

/* ---- Kinds ---- */

bool IsDownloadableURL(std::string_view url)
{
    // Tolerant, as the request itself reads it: feeds write spaces unencoded.
    const QUrl address(QString::fromUtf8(url.data(), qsizetype(url.size())));
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == "http" || scheme == "https") && !address.host().isEmpty();
}

static std::string LowerExtension(std::string_view fileName)
{
    // The text after the last dot, in lower case: "archive.tar.gz" gives "gz", and a name with no
    // dot gives empty.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

DownloadKind ClassifyDownload(std::string_view fileName, std::string_view contentType)
{
    // Extension (lower case), kind.
    static constexpr std::pair<std::string_view, DownloadKind> kExtensions[] = {
        {"html", DownloadKind::kRefused}, {"htm", DownloadKind::kRefused}, {"exe", DownloadKind::kRefused},
        {"mp3", DownloadKind::kAudio},    {"m4a", DownloadKind::kAudio},   {"m4b", DownloadKind::kAudio},
        {"aac", DownloadKind::kAudio},    {"ogg", DownloadKind::kAudio},   {"oga", DownloadKind::kAudio},
        {"opus", DownloadKind::kAudio},   {"flac", DownloadKind::kAudio},  {"wav", DownloadKind::kAudio},
        {"mov", DownloadKind::kVideo},    {"mpg", DownloadKind::kVideo},   {"mpeg", DownloadKind::kVideo},
        {"qt", DownloadKind::kVideo},     {"mp4", DownloadKind::kVideo},   {"m4v", DownloadKind::kVideo},
        {"webm", DownloadKind::kVideo},   {"mkv", DownloadKind::kVideo},   {"jpg", DownloadKind::kImage},
        {"jpeg", DownloadKind::kImage},   {"png", DownloadKind::kImage},   {"tiff", DownloadKind::kImage},
        {"tif", DownloadKind::kImage},    {"gif", DownloadKind::kImage},   {"webp", DownloadKind::kImage},
        {"zip", DownloadKind::kOther},    {"gz", DownloadKind::kOther},    {"dmg", DownloadKind::kOther},
        {"pdf", DownloadKind::kOther},    {"txt", DownloadKind::kOther},
    };
    // A known extension decides before Content-Type: "show.MP3" served as text/html is audio, and
    // "page.html" is refused whatever its type.
    const std::string extension = LowerExtension(fileName);
    for (const auto& [known, kind] : kExtensions) {
        if (known == extension)
            return kind;
    }
    // Only for an unknown extension does the type decide, with its parameters and leading blanks
    // dropped: "Audio/MPEG; charset=x" becomes "audio/mpeg", which is audio.
    std::string type(contentType.substr(0, contentType.find(';')));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    type.erase(0, type.find_first_not_of(" \t"));
    if (type.starts_with("audio/"))
        return DownloadKind::kAudio;
    if (type.starts_with("video/"))
        return DownloadKind::kVideo;
    if (type.starts_with("image/"))
        return DownloadKind::kImage;
    return DownloadKind::kOther;
}

/* ---- Folders ---- */

static fs::path StandardFolder(QStandardPaths::StandardLocation location)
{
    // An empty location gives an empty path.
    return fs::path(QStandardPaths::writableLocation(location).toStdString());
}

DownloadFolders GetUserDownloadFolders()
{
    return {StandardFolder(QStandardPaths::MusicLocation), StandardFolder(QStandardPaths::MoviesLocation),
            StandardFolder(QStandardPaths::PicturesLocation), StandardFolder(QStandardPaths::DownloadLocation)};
}

std::optional<fs::path> ChooseDownloadFolder(const DownloadFolders& folders, DownloadKind kind, std::string_view site)
{
    // The site name goes through MakeSafeFileName, with "Unknown Site" for an empty one. For
    // example, audio from "Radio One" goes to <music>/Podcasts/Radio One. Images and other files
    // go straight into their folder, with no site level.
    const std::string siteName = MakeSafeFileName(site, kDownloadNameMaxBytes, kFallbackSiteName);
    switch (kind) {
    case DownloadKind::kAudio:
        return folders.music / kPodcastsFolder / siteName;
    case DownloadKind::kVideo:
        return folders.videos / kPodcastsFolder / siteName;
    case DownloadKind::kImage:
        return folders.pictures;
    case DownloadKind::kOther:
        return folders.downloads;
    case DownloadKind::kRefused:
        // A refused kind has no folder, so the caller saves nothing.
        return std::nullopt;
    }
    // Reached only for a value outside the enumeration.
    return std::nullopt;
}

/* ---- Names ---- */

// The value of `key` in a Content-Disposition ("filename", "filename*"),
// unquoted; empty when absent.
static std::string DispositionParameter(std::string_view header, std::string_view key)
{
    size_t at = 0;
    // The scan starts after each ';', so the disposition type before the first ';' is never taken
    // as a parameter. The first parameter whose lower-cased name matches wins.
    while ((at = header.find(';', at)) != std::string_view::npos) {
        ++at;
        size_t start = header.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        const size_t equals = header.find('=', start);
        // A parameter without '=' ends the scan.
        if (equals == std::string_view::npos)
            break;
        std::string name(header.substr(start, equals - start));
        name.erase(name.find_last_not_of(" \t") + 1);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        size_t value = header.find_first_not_of(" \t", equals + 1);
        if (value == std::string_view::npos)
            break;
        std::string text;
        // In a quoted value a backslash takes the next character literally: FileName="a\"b.mp3"
        // gives a"b.mp3.
        if (header[value] == '"') {
            size_t i = value + 1;
            for (; i < header.size() && header[i] != '"'; ++i) {
                if (header[i] == '\\' && i + 1 < header.size())
                    ++i;
                text += header[i];
            }
            // at is left on the closing quote; the next find(';') skips anything between it and
            // the next parameter.
            at = i;
        } else {
            // An unquoted value runs to the next ';', with trailing blanks cut.
            const size_t end = std::min(header.find(';', value), header.size());
            text = std::string(header.substr(value, end - value));
            text.erase(text.find_last_not_of(" \t") + 1);
            at = end;
        }
        if (name == key)
            return text;
    }
    return {};
}

// "UTF-8''na%C3%AFve.mp3" as in RFC 5987; other charsets are read as Latin-1.
static std::string DecodeExtendedValue(const std::string& value)
{
    const size_t quote = value.find('\'');
    const size_t second = quote == std::string::npos ? std::string::npos : value.find('\'', quote + 1);
    // The value needs two quotes: charset, then a language (ignored), then the percent-encoded
    // name. With fewer than two the result is empty, and the plain filename is tried next.
    if (second == std::string::npos)
        return {};
    const QByteArray charset = QByteArray::fromStdString(value.substr(0, quote)).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(QByteArray::fromStdString(value.substr(second + 1)));
    // "UTF-8''na%C3%AFve.mp3" has the charset "utf-8" once lowered, and its decoded bytes are kept
    // as they are.
    if (charset == "utf-8")
        return bytes.toStdString();
    // For any other charset each byte becomes the Latin-1 character of that value, stored as
    // UTF-8.
    return QString::fromLatin1(bytes).toStdString();
}

static std::string NameFromURL(std::string_view url)
{
    const QUrl address(QString::fromUtf8(url.data(), qsizetype(url.size())));
    // The last path segment, decoded: ".../my%20show.mp3" gives "my show.mp3", and an address
    // ending in '/' gives empty.
    return address.fileName(QUrl::FullyDecoded).toStdString();
}

// Cuts to the limit while keeping a short extension made of letters and digits.
static std::string CutKeepingExtension(std::string name)
{
    // Names within kDownloadNameMaxBytes stay unchanged.
    if (name.size() <= kDownloadNameMaxBytes)
        return name;
    std::string extension;
    const size_t dot = name.rfind('.');
    // The extension is kept only when it is at most kExtensionMaxBytes characters after the dot,
    // made only of letters and digits, and the dot is not the first character. A long name ending
    // ".mp3" then has only its stem cut, to the limit minus 4.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kExtensionMaxBytes + 1 &&
        std::all_of(name.begin() + long(dot) + 1, name.end(), [](unsigned char c) { return std::isalnum(c); })) {
        extension = name.substr(dot);
        name.erase(dot);
    }
    return MakeSafeFileName(name, kDownloadNameMaxBytes - extension.size(), kFallbackFileName) + extension;
}

std::string MakeDownloadFileName(std::string_view url, std::string_view contentDisposition)
{
    std::string raw;
    // Sources go in order: a decoded filename*, then filename, then the address's last segment.
    const std::string extended = DispositionParameter(contentDisposition, "filename*");
    if (!extended.empty())
        raw = DecodeExtendedValue(extended);
    if (raw.empty())
        raw = DispositionParameter(contentDisposition, "filename");
    if (raw.empty())
        raw = NameFromURL(url);
    // Only the last part of a path a server suggests, in either slash.
    const size_t slash = raw.find_last_of("/\\");
    if (slash != std::string::npos)
        raw.erase(0, slash + 1);
    // The limit passed is never below the name's own length, so cutting for length is left to
    // CutKeepingExtension, which keeps the extension.
    std::string name = MakeSafeFileName(raw, std::max(raw.size(), kFallbackFileName.size()), kFallbackFileName);
    name = CutKeepingExtension(std::move(name));
    return name.empty() ? std::string(kFallbackFileName) : name;
}

/* ---- Files ---- */

static std::string NumberedName(const std::string& name, unsigned number)
{
    // Number 1 is the plain name. Others insert " N" before the last dot, so ("ep.mp3", 3) gives
    // "ep 3.mp3". A name with no dot or only a leading dot gets the number at the end, so
    // ".hidden" gives ".hidden 3".
    if (number == 1)
        return name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + " " + std::to_string(number);
    return name.substr(0, dot) + " " + std::to_string(number) + name.substr(dot);
}

// On success `file` is left open for writing, and the path that was taken is returned.
CreatedDownloadFile CreateDownloadFile(const fs::path& folder, const std::string& name, QFile& file)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        LogFailure("cannot make the folder %s: %s", folder.c_str(), error.message().c_str());
        return {kDownloadCannotCreateErr, {}};
    }
    for (unsigned number = 1; number <= kDownloadNumberLimit; ++number) {
        const fs::path path = folder / NumberedName(name, number);
        file.setFileName(QString::fromStdString(path.string()));
        // NewOnly is O_EXCL: of two downloads racing for a name, one loses and
        // takes the next number.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return {kNoErr, path};
        // symlink_status counts a dangling link as taken rather than following it. When the path
        // does not exist, the open failed for another reason, and trying further numbers would not
        // help.
        if (!fs::exists(fs::symlink_status(path, error))) {
            LogFailure("cannot create %s: %s", path.c_str(), file.errorString().toUtf8().constData());
            return {kDownloadCannotCreateErr, {}};
        }
    }
    LogFailure("cannot create %s in %s: every numbered name is taken", name.c_str(), folder.c_str());
    // The code one below kDownloadCannotCreateErr marks that all 999 names were taken;
    // DownloadErrorText still shows it as "Cannot create file".
    return {kDownloadCannotCreateErr - 1, {}};
}
