// Speaking and encoding: two child processes in a row, each watched by the
// event loop, their files in a private temporary folder that goes with the
// job, so that nothing half-made is ever left in the music folder.
#include "agents/convert/SpeechConverter.h"

#include "agents/convert/ConverterVoices.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <system_error>

namespace {

// One job's state, held through SpeechRunPointer by the step continuations and the process and
// timer connections, so it lives until the last of them lets go. The QTemporaryDir removes its
// files when the run is destroyed.
struct SpeechRun {
    SpeechJob job;
    std::function<void(const SpeechResult&)> done;
    QTemporaryDir folder;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTimer> limit;
    // Set by the first Finish. Later calls from the timer, an error signal or a late finished
    // signal then return at once, so done is reported only once.
    bool finished = false;
};

using SpeechRunPointer = std::shared_ptr<SpeechRun>;

// Logs the result, tears down the process and timer, and queues done for a later turn of the event
// loop. So even a failure found inside ConvertTextToSpeech reaches done only after that call has
// returned.
void Finish(const SpeechRunPointer& run, SpeechResult result)
{
    if (run->finished)
        return;
    run->finished = true;
    if (result.status != kNoErr)
        LogFailure("could not speak \"%s\": %s", run->job.settings.title.c_str(), result.reason.c_str());
    else
        LogInfo("filed %s", result.track.c_str());
    // done is moved out of the run; from here the queued lambda owns it.
    auto done = std::move(run->done);
    // The process and the timer hold the run in their connections; they go
    // on a later turn of the loop, as one of them may be the sender of the
    // signal we are in.
    if (run->limit) {
        run->limit->stop();
        run->limit.release()->deleteLater();
    }
    if (run->process) {
        QProcess* process = run->process.release();
        // Disconnecting before the kill keeps the kill's finished and error signals from reaching
        // the lambdas that hold the run.
        process->disconnect();
        if (process->state() != QProcess::NotRunning)
            process->kill();
        process->deleteLater();
    }
    // The lambda holds run, so the temporary folder and its files stay until done has been called.
    QTimer::singleShot(0, [run, done = std::move(done), result = std::move(result)] { done(result); });
}

// Runs `program` with `arguments`; `next` runs when it exited with 0,
// otherwise the job fails naming the program and its last error lines.
void RunStep(const SpeechRunPointer& run, const QString& program, const QStringList& arguments,
             std::function<void()> next)
{
    // The step before may be the sender of the signal we are in.
    if (run->process) {
        // The previous step's process is disconnected and released to deleteLater rather than
        // destroyed at once, because this call may come from inside its own finished signal.
        run->process->disconnect();
        run->process.release()->deleteLater();
    }
    // The old timer is deleted later for the same reason; the finished handler has already stopped
    // it.
    if (run->limit)
        run->limit.release()->deleteLater();
    run->process = std::make_unique<QProcess>();
    QProcess* process = run->process.get();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // lame reads its tag texts in the locale's encoding; ours are UTF-8.
    environment.insert("LC_ALL", "C.UTF-8");
    process->setProcessEnvironment(environment);
    // Separate channels keep stderr readable for the failure text. stdin and stdout go to the null
    // device, so the child never waits for input and its output does not pile up.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const std::string name = QFileInfo(program).fileName().toStdString();
    run->limit = std::make_unique<QTimer>();
    run->limit->setSingleShot(true);
    // The process is the connection's context, so the connection goes when the process is deleted.
    // Finish then disconnects the killed process, so its finished signal is not heard.
    QObject::connect(run->limit.get(), &QTimer::timeout, process, [run, process, name] {
        process->kill();
        Finish(run, {kGenericErr, name + " ran too long and was stopped", {}});
    });
    // Only FailedToStart ends the run here. A crash or a nonzero exit still arrives through
    // finished, which reports it together with the error output.
    QObject::connect(process, &QProcess::errorOccurred, process, [run, name](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Finish(run, {kFileNotFoundErr, name + " could not be started", {}});
    });
    QObject::connect(process, &QProcess::finished, process,
                     [run, process, name, next = std::move(next)](int code, QProcess::ExitStatus status) {
                         // The limit stops first, as the step is over either way; a run that
                         // already timed out ignores this late signal.
                         if (run->limit)
                             run->limit->stop();
                         if (run->finished)
                             return;
                         // For example, exit code 2 with some stderr text gives "espeak-ng failed
                         // (2): " followed by at most the last 300 characters of that text.
                         if (status != QProcess::NormalExit || code != 0) {
                             QString errors = QString::fromUtf8(process->readAllStandardError()).trimmed();
                             Finish(run,
                                    {kGenericErr,
                                     name + " failed (" + std::to_string(code) + ")" +
                                         (errors.isEmpty() ? "" : ": " + errors.right(300).toStdString()),
                                     {}});
                             return;
                         }
                         // next may call RunStep again, which replaces run->process while this
                         // lambda is still running; this is why RunStep defers deletion.
                         next();
                     });
    // The timer starts before the process, so a slow start also counts against the limit.
    run->limit->start(kSpeechStepLimitMilliseconds);
    process->start(program, arguments);
}

// Copies the finished WAV or MP3 out of the temporary folder. A file that will not open or is
// empty means the program exited with 0 but wrote nothing.
void FileTrack(const SpeechRunPointer& run, const QString& madePath, const char* suffix)
{
    QFile made(madePath);
    if (!made.open(QIODevice::ReadOnly) || made.size() == 0) {
        Finish(run, {kIOErr, "the spoken track was not made", {}});
        return;
    }
    // The whole track is held in memory to be handed to PutDataToNewFile.
    const QByteArray bytes = made.readAll();
    const std::filesystem::path folder = GetPodcastsFolder();
    std::error_code error;
    // The error_code overload does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        Finish(run, {kFileNotFoundErr, "cannot create " + folder.string() + ": " + error.message(), {}});
        return;
    }
    // For example, site "Daily" and title "News" with ".mp3" ask for "Daily - News.mp3" in the
    // Podcasts folder.
    NewFileResult filed = PutDataToNewFile(folder, MakeTrackName(run->job.settings), suffix,
                                           std::string_view(bytes.constData(), size_t(bytes.size())));
    if (filed.status != kNoErr) {
        Finish(run, {filed.status, "cannot write the track into " + folder.string(), {}});
        return;
    }
    // On success the result carries filed.path as the track and an empty reason.
    Finish(run, {kNoErr, {}, filed.path});
}

QString ToQ(const std::string& text)
{
    // Passing the length converts exactly the string's bytes as UTF-8, so non-ASCII titles and
    // tags come through intact.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

std::filesystem::path GetPodcastsFolder()
{
    // For example, XDG_MUSIC_DIR=/data/music gives /data/music/Podcasts; Qt's music location and
    // then ~/Music are used only when the sources before them are empty.
    QString music = qEnvironmentVariable("XDG_MUSIC_DIR");
    if (music.isEmpty())
        music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QString::fromStdString((GetHomeFolder() / "Music").string());
    return std::filesystem::path(music.toStdString()) / "Podcasts";
}

std::string MakeTrackName(const ConverterSettings& settings)
{
    // Site and title are trimmed first, so a site of " BBC " with a blank title gives "BBC". When
    // both are blank the name is empty, and MakeSafeFileName receives "Spoken News" as its
    // fallback.
    const std::string_view site = TrimWhiteSpace(settings.site);
    const std::string_view title = TrimWhiteSpace(settings.title);
    std::string name;
    if (!site.empty() && !title.empty())
        name = std::string(site) + " - " + std::string(title);
    else
        name = std::string(site.empty() ? title : site);
    return MakeSafeFileName(name, 200, "Spoken News");
}

const std::set<std::string>& GetEspeakVoices()
{
    // A static local is initialized once, so espeak-ng is listed at most once per process. A
    // failure is also kept, as an empty set; ChooseVoice then answers empty, and espeak-ng uses
    // its default.
    static const std::set<std::string> voices = [] {
        const QString espeak = QStandardPaths::findExecutable("espeak-ng");
        if (espeak.isEmpty())
            return std::set<std::string>();
        QProcess listing;
        listing.start(espeak, {"--voices"});
        // This waits up to 30 seconds, blocking the event loop, on the first call only.
        if (!listing.waitForFinished(30000) || listing.exitCode() != 0) {
            LogFailure("espeak-ng did not list its voices");
            return std::set<std::string>();
        }
        const QByteArray text = listing.readAllStandardOutput();
        return ParseEspeakVoiceList(std::string_view(text.constData(), size_t(text.size())));
    }();
    return voices;
}

Result<std::string> ReadSpokenTextFile(const std::filesystem::path& path)
{
    std::error_code error;
    // The checks run from cheapest to dearest: type, then size, then reading. is_regular_file
    // follows symlinks, and a missing path is simply false.
    if (!std::filesystem::is_regular_file(path, error))
        return Failure{"no text file at " + path.string(), kFileNotFoundErr};
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return Failure{"cannot read " + path.string(), kIOErr};
    // The size is checked before reading, so an oversized file is never loaded.
    if (size > kMaximumSpokenTextBytes)
        return Failure{"a text of " + std::to_string(size) + " bytes, more than " +
                           std::to_string(kMaximumSpokenTextBytes),
                       kParamErr};
    // The file reader answers null for an empty file too, which is no read error.
    if (size == 0)
        return Failure{"the text is empty", kParamErr};
    std::optional<std::string> bytes = GetDataFromFile(path);
    if (!bytes)
        return Failure{"cannot read " + path.string(), kIOErr};
    // Any script is welcome; bytes that are no UTF-8 and control characters
    // are not, as espeak-ng would spell them out or stop at them.
    std::string text = CleanUnicodeText(*bytes, LineBreaks::kKept);
    // The test is on the cleaned text, so a file made only of control characters or stray bytes
    // also counts as empty.
    if (TrimWhiteSpace(text).empty())
        return Failure{"the text is empty", kParamErr};
    return text;
}

void ConvertTextToSpeech(SpeechJob job, std::function<void(const SpeechResult&)> done)
{
    // Each failure below goes through Finish, so done is still called exactly once and on a later
    // turn of the loop.
    auto run = std::make_shared<SpeechRun>();
    run->job = std::move(job);
    run->done = std::move(done);
    const QString espeak = QStandardPaths::findExecutable("espeak-ng");
    if (espeak.isEmpty()) {
        Finish(run, {kFileNotFoundErr, "espeak-ng is not installed", {}});
        return;
    }
    // QTemporaryDir creates its folder on construction; isValid is false when that failed.
    if (!run->folder.isValid()) {
        Finish(run, {kIOErr, "no temporary folder: " + run->folder.errorString().toStdString(), {}});
        return;
    }
    const QString textPath = run->folder.filePath("text.txt");
    QFile textFile(textPath);
    // A short write counts as a failure, just as a failed open does.
    if (!textFile.open(QIODevice::WriteOnly) ||
        textFile.write(run->job.text.data(), qint64(run->job.text.size())) != qint64(run->job.text.size())) {
        Finish(run, {kIOErr, "cannot write the text for espeak-ng", {}});
        return;
    }
    // The file is closed so all its bytes are on disk before espeak-ng reads it.
    textFile.close();
    const std::string voice = ChooseVoice(run->job.settings.language, run->job.text, GetEspeakVoices());
    LogInfo("speaking \"%s\" with the voice %s", run->job.settings.title.c_str(),
            voice.empty() ? "(default)" : voice.c_str());
    const QString wavPath = run->folder.filePath("speech.wav");
    // -b 1 tells espeak-ng the input is UTF-8, -w writes a WAV file, and -f reads the text from
    // the file instead of the command line.
    QStringList speakArguments{"-b", "1", "-w", wavPath, "-f", textPath};
    // An empty voice adds no -v, leaving espeak-ng its default.
    if (!voice.empty())
        speakArguments = QStringList{"-v", ToQ(voice)} + speakArguments;
    RunStep(run, espeak, speakArguments, [run, wavPath] {
        // lame is looked up only after speaking succeeded; its absence is not a failure.
        const QString lame = QStandardPaths::findExecutable("lame");
        if (lame.isEmpty()) {
            LogInfo("lame is not installed: the track is filed as WAV");
            FileTrack(run, wavPath, ".wav");
            return;
        }
        const QString mp3Path = run->folder.filePath("speech.mp3");
        const ConverterSettings& settings = run->job.settings;
        // Only ID3v2 tags are written, in UTF-16, so non-Latin titles survive. --tt is the title,
        // --ta the site as artist, and --tl "Podcasts" the album.
        QStringList encodeArguments{"--quiet", "--id3v2-only",     "--id3v2-utf16", "--tt",    ToQ(settings.title),
                                    "--ta",    ToQ(settings.site), "--tl",          "Podcasts"};
        // The year/date tag is added only when the settings carry a date.
        if (!settings.date.empty())
            encodeArguments << "--tc" << ToQ(settings.date);
        encodeArguments << wavPath << mp3Path;
        RunStep(run, lame, encodeArguments, [run, mp3Path] { FileTrack(run, mp3Path, ".mp3"); });
    });
}
