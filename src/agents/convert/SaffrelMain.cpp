// saffrel, the converter agent: it owns org.varnoke.Sfrl and takes two
// orders. 'A2M3'/'sPrm' sets the settings of the texts to come (title, site,
// date, language) and is answered at once; 'aevt'/'odoc' names a text file,
// which is read and paired with a copy of the settings when the order
// arrives, then spoken and filed in turn, and answered only when its track
// is filed: 0 with the track's path, or a failure with its reason.
#include "agents/common/AgentOrders.h"
#include "agents/common/AgentSkeleton.h"
#include "agents/convert/SpeechConverter.h"
#include "platform/CommandLine.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <filesystem>
#include <string>

namespace {

// The longest path the system opens (PATH_MAX); a longer order names no file.
constexpr size_t kMaximumTextPathBytes = 4096;

ConverterSettings gSettings;

OSStatus SetParameters(std::string_view order, std::string& reply)
{
    Result<ConverterSettings> settings = ParseConverterSettings(order);
    if (!settings) {
        LogFailure("refused the converter settings: %s", settings.Reason().c_str());
        reply = settings.Reason();
        return kOrderRefusedErr;
    }
    gSettings = std::move(*settings);
    return kNoErr;
}

Result<AgentAnsweredWork> ReadConvertOrder(std::string_view order)
{
    if (order.empty() || order.size() > kMaximumTextPathBytes || order.find('\0') != std::string_view::npos)
        return RefuseOrder("the order names no text file");
    const std::filesystem::path path{std::string(order)};
    if (!path.is_absolute())
        return RefuseOrder("the text file's path is not absolute");
    // The text and the settings are taken now: the sender may write the
    // next item's settings before this one is spoken.
    Result<std::string> text = ReadSpokenTextFile(path);
    // Varnoke hears every text that cannot be spoken as a missing file.
    if (!text)
        return Failure{text.Reason(), kFileNotFoundErr};
    SpeechJob job;
    job.text = std::move(*text);
    job.settings = gSettings;
    return [job = std::move(job)](std::function<void(OSStatus, std::string)> finished) {
        ConvertTextToSpeech(job, [finished](const SpeechResult& result) {
            finished(result.status, result.status == kNoErr ? result.track.string() : result.reason);
        });
    };
}

constexpr CommandLineSyntax kSaffrelSyntax{
    "saffrel", "", 0, 0, "Speaks the texts Varnoke orders into audio tracks; normally started by Varnoke.", {}};

} // namespace

int main(int argc, char** argv)
{
    if (std::optional<int> status = AnswerCommandLine(ParseCommandLine(kSaffrelSyntax, argc, argv)))
        return *status;
    QCoreApplication application(argc, argv);
    InstallMessageHandler(kEventClassConverter, kEventSetParams, SetParameters);
    InstallAgentOrderAnsweredWhenDone(kAgentClassAevt, kEventOpenDocuments, ReadConvertOrder);
    if (StartAgentSkeleton(kCreatorSaffrel) != NameOwnership::kOwned)
        return 1;
    application.exec();
    StopAgentSkeleton();
    return 0;
}
