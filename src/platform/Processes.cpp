// Detached launching from the install folder and the walk over /proc that
// finds a program by name. Names are compared after Unicode decomposition
// with the combining marks dropped and the case folded.
#include "platform/Processes.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/QtText.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

constexpr char kProcFolder[] = "/proc";

/* ---- Launching ---- */

static bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
        name.find('\0') == std::string_view::npos;
}

OSStatus LaunchApplicationInInstallFolder(std::string_view executableName)
{
    if (!IsPlainFileName(executableName))
        return kParamErr;
    std::optional<fs::path> folder = GetAgentFolder();
    if (!folder)
        return kFileNotFoundErr;
    fs::path program = *folder / executableName;
    // A missing program is an answer, not a failure: callers skip optional agents.
    if (!IsExistFile(program) || ::access(program.c_str(), X_OK) != 0)
        return kFileNotFoundErr;
    QString programPath = QString::fromStdString(program.string());
    if (!QProcess::startDetached(programPath, {}, QString::fromStdString(folder->string()))) {
        LogFailure("Cannot start %s", program.c_str());
        return kGenericErr;
    }
    LogInfo("Started %s", program.c_str());
    return kNoErr;
}

/* ---- Starting agents through the bus ---- */

constexpr char kServiceFolderRelative[] = "../share/dbus-1/services";
constexpr char kServiceFileExtension[] = ".service";
constexpr std::string_view kServiceNameKey = "Name=";
constexpr std::string_view kServiceExecKey = "Exec=";

// Two paths naming the same file once links and dot segments are resolved.
static bool IsSameProgram(const fs::path& first, const fs::path& second)
{
    std::error_code error;
    return fs::equivalent(first, second, error) && !error;
}

bool IsOwnServiceFileInstalled(const fs::path& installFolder, std::string_view executableName, FourCharCode creator)
{
    const std::string name = MessageServiceName(creator);
    const fs::path file = installFolder / kServiceFolderRelative / (name + kServiceFileExtension);
    std::ifstream stream(file);
    if (!stream)
        return false;
    std::string line;
    std::string namedService;
    std::string program;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with(kServiceNameKey))
            namedService = line.substr(kServiceNameKey.size());
        else if (line.starts_with(kServiceExecKey))
            program = line.substr(kServiceExecKey.size(), line.find(' ') - kServiceExecKey.size());
    }
    if (namedService != name || program.empty()) {
        LogInfo("%s names another program or service", file.c_str());
        return false;
    }
    return IsSameProgram(program, installFolder / executableName);
}

OSStatus LaunchAgentProgram(std::string_view executableName, FourCharCode creator)
{
    if (!IsPlainFileName(executableName))
        return kParamErr;
    const char* agentFolder = std::getenv("VARNOKE_AGENT_FOLDER");
    std::optional<fs::path> installFolder = GetInstallFolder();
    const bool given = agentFolder && *agentFolder;
    if (!given && installFolder && IsOwnServiceFileInstalled(*installFolder, executableName, creator) &&
        IsMessageServiceActivatable(creator))
        return StartMessageService(creator);
    return LaunchApplicationInInstallFolder(executableName);
}

/* ---- Finding processes ---- */

// The form in which names are compared: canonical decomposition, combining
// marks dropped, then case folded.
static QString MakeComparableName(std::string_view name)
{
    QString decomposed = ToQString(name).normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (!c.isMark())
            stripped.append(c);
    }
    return stripped.toCaseFolded();
}

static std::vector<pid_t> ListProcessIDs()
{
    std::vector<pid_t> ids;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(kProcFolder, error)) {
        std::string name = entry.path().filename().string();
        pid_t id = 0;
        auto [end, result] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (result == std::errc() && end == name.data() + name.size() && id > 0)
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

static bool IsOwnProcess(const fs::path& processFolder)
{
    struct stat info { };
    return ::stat(processFolder.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

// Reads a small /proc file quietly: a process may end while it is looked at,
// which is no failure worth a line in the log.
static std::optional<std::string> ReadProcessFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (content.empty())
        return std::nullopt;
    return content;
}

// The command name and the last part of argv[0]; empty for kernel threads,
// which have no command line.
static std::vector<std::string> GetProcessNames(const fs::path& processFolder)
{
    std::optional<std::string> commandLine = ReadProcessFile(processFolder / "cmdline");
    if (!commandLine)
        return {};
    std::string argument0 = commandLine->substr(0, commandLine->find('\0'));
    std::vector<std::string> names{fs::path(argument0).filename().string()};
    std::optional<std::string> command = ReadProcessFile(processFolder / "comm");
    if (command) {
        if (!command->empty() && command->back() == '\n')
            command->pop_back();
        names.push_back(*command);
    }
    return names;
}

int32_t GetProcessIDFromName(std::string_view name)
{
    if (name.empty())
        return 0;
    QString wanted = MakeComparableName(name);
    for (pid_t id : ListProcessIDs()) {
        fs::path processFolder = fs::path(kProcFolder) / std::to_string(id);
        if (!IsOwnProcess(processFolder))
            continue;
        for (const std::string& processName : GetProcessNames(processFolder)) {
            if (!processName.empty() && MakeComparableName(processName) == wanted)
                return int32_t(id);
        }
    }
    return 0;
}
