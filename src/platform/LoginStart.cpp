// The autostart entry: a desktop entry like the installed one, without the
// file types, with the absolute path of the running program so that the
// copy the user chose the setting in is the one that starts.
#include "platform/LoginStart.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

constexpr char kAutostartFolderName[] = "autostart";
constexpr char kEntryFileName[] = "varnoke.desktop";
constexpr char kProgramName[] = "varnoke";

fs::path GetLoginStartEntryPath()
{
    return GetXDGConfigHome() / kAutostartFolderName / kEntryFileName;
}

// The Exec key's quoting: the path in double quotes, with '"', '`', '$' and
// '\' escaped by a backslash; then every backslash doubled, since the key's
// value is itself an escaped string.
static std::string QuoteExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string MakeLoginStartEntry(const fs::path& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Varnoke\n"
           "Comment=Reads news feeds; started at log-in\n"
           "Exec=" +
        QuoteExecArgument(program.string()) +
        "\n"
        "Icon=varnoke\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
}

OSStatus SetStartAtLogin(bool start)
{
    const fs::path entry = GetLoginStartEntryPath();
    if (!start) {
        OSStatus status = DeleteFile(entry);
        if (status == kFileNotFoundErr)
            return kNoErr;
        if (status != kNoErr)
            LogFailure("cannot remove %s (%d)", entry.c_str(), int(status));
        else
            LogInfo("Varnoke no longer starts at log-in");
        return status;
    }
    std::optional<fs::path> folder = GetInstallFolder();
    if (!folder)
        return kFileNotFoundErr;
    std::error_code error;
    fs::create_directories(entry.parent_path(), error);
    OSStatus status = PutDataToFile(entry, MakeLoginStartEntry(*folder / kProgramName));
    if (status != kNoErr)
        LogFailure("cannot write %s (%d)", entry.c_str(), int(status));
    else
        LogInfo("Varnoke starts at log-in: %s", entry.c_str());
    return status;
}

bool IsStartAtLoginEntryPresent()
{
    return IsExistFile(GetLoginStartEntryPath());
}
