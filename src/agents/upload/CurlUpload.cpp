// curl through QProcess with an argument list: no shell ever sees the file
// name or the address. curl is looked up on PATH at each upload, so a curl
// installed while Tarvish runs is found.
#include "agents/upload/CurlUpload.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>

namespace {

// The most of curl's error output kept for the status window.
constexpr qsizetype kMaximumDetailBytes = 2000;

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with)
{
    if (what.empty())
        return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// curl's last message line, without the password should the server have
// echoed it back.
std::string CurlDetail(const QByteArray& errors, const UploadRequest& request)
{
    QByteArray text = errors.trimmed();
    if (text.size() > kMaximumDetailBytes)
        text = text.right(kMaximumDetailBytes);
    const qsizetype lastLine = text.lastIndexOf('\n');
    if (lastLine >= 0)
        text = text.mid(lastLine + 1);
    return ReplaceAll(text.toStdString(), request.password, "****");
}

} // namespace

std::string QuoteCurlConfigValue(std::string_view value)
{
    std::string quoted = "\"";
    for (char c : value) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\v':
            quoted += "\\v";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string BuildCurlConfig(const UploadRequest& request)
{
    if (request.userID.empty())
        return {};
    return "user = " + QuoteCurlConfigValue(request.userID + ":" + request.password) + "\n";
}

std::vector<std::string> BuildCurlArguments(const UploadRequest& request)
{
    return {
        "--disable", // first, so that no ~/.curlrc changes what is uploaded where
        "--silent",
        "--show-error",
        "--fail",
        "--globoff",
        "--proto",
        kUploadProtocols,
        "--proto-redir",
        kUploadProtocols,
        "--connect-timeout",
        std::to_string(kCurlConnectTimeoutSeconds),
        "--max-time",
        std::to_string(kCurlMaxTimeSeconds),
        "--config",
        "-",
        "--upload-file",
        request.filePath,
        "--url",
        request.uploadPath,
    };
}

std::string FindCurlOnPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("curl")).toStdString();
}

void StartCurlUpload(const UploadRequest& request, std::function<void(const UploadOutcome&)> done)
{
    const std::string curl = FindCurlOnPath();
    if (curl.empty()) {
        UploadOutcome outcome{kCurlMissingErr, "curl was not found on PATH"};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, outcome] { done(outcome); }, Qt::QueuedConnection);
        return;
    }
    QStringList arguments;
    for (const std::string& argument : BuildCurlArguments(request))
        arguments << QString::fromStdString(argument);

    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QString::fromStdString(curl));
    process->setArguments(arguments);
    process->setWorkingDirectory(QStringLiteral("/"));
    process->setStandardOutputFile(QProcess::nullDevice());
    auto answered = std::make_shared<bool>(false);
    auto finish = [process, answered, done](UploadOutcome outcome) {
        if (*answered)
            return;
        *answered = true;
        process->deleteLater();
        done(outcome);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish({kCurlNotStartedErr, "curl could not be started: " + process->errorString().toStdString()});
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish, request](int exitCode, QProcess::ExitStatus exitStatus) {
                         const std::string detail = CurlDetail(process->readAllStandardError(), request);
                         if (exitStatus == QProcess::CrashExit)
                             finish({kCurlKilledErr, "curl was ended by a signal"});
                         else
                             finish({OSStatus(exitCode), detail});
                     });
    process->start();
    const std::string config = BuildCurlConfig(request);
    process->write(config.data(), qint64(config.size()));
    process->closeWriteChannel();
}
