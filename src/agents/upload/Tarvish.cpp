// The controller's core. Each upload logs its start and its outcome; a
// failure also goes to the status window with curl's status and message.
#include "agents/upload/Tarvish.h"

#include "agents/common/AgentOrders.h"
#include "agents/common/AgentSkeleton.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

static std::function<void(const std::string&)> gFailureReport;

static void ReportFailure(const std::string& text)
{
    if (gFailureReport)
        gFailureReport(text);
}

// The skeleton logs a refused order; the window shows it too.
static Failure RefuseUpload(const std::string& reason)
{
    ReportFailure(FormatUploadRefusal(reason));
    return RefuseOrder(reason);
}

static void FinishUpload(const UploadOutcome& outcome)
{
    if (outcome.status == kNoErr) {
        LogInfo("Completed to upload.");
        return;
    }
    LogFailure("Failed to upload [ %d ]: %s", int(outcome.status), outcome.detail.c_str());
    ReportFailure(FormatUploadFailure(outcome.status, outcome.detail));
}

static AgentWork UploadWork(UploadRequest request)
{
    return [request = std::move(request)](std::function<void()> finished) {
        LogInfo("Uploading <%s> to <%s>.", request.filePath.c_str(), request.uploadPath.c_str());
        StartCurlUpload(request, [finished](const UploadOutcome& outcome) {
            FinishUpload(outcome);
            finished();
        });
    };
}

std::string FormatUploadFailure(OSStatus status, std::string_view detail)
{
    std::string text = "Failed in uploading news as html ( " + std::to_string(status) + " ).";
    if (!detail.empty())
        text += "\n" + std::string(detail);
    return text;
}

std::string FormatUploadRefusal(std::string_view reason)
{
    return "Refused to upload news as html: " + std::string(reason) + ".";
}

void SetTarvishFailureReport(std::function<void(const std::string& text)> report)
{
    gFailureReport = std::move(report);
}

Result<AgentWork> ReadUploadOrder(std::string_view order)
{
    Result<UploadRequest> request = ReadTarvishOrder(order);
    if (!request)
        return RefuseUpload(request.Reason());
    // The password is read at each order, so one changed in the settings
    // window holds from the next upload on.
    request->password = LoadSecret(kSecretServiceUpload, kUploadSecretAccount).value_or("");
    return UploadWork(std::move(*request));
}

void InstallTarvishOrders()
{
    InstallAgentOrder(kCreatorTarvish, kEventUpload, ReadUploadOrder);
}

Result<void> UploadByHand(UploadRequest request)
{
    Result<UploadRequest> checked = CheckUploadRequest(std::move(request));
    if (!checked) {
        LogFailure("Refused an upload: %s", checked.Reason().c_str());
        return RefuseUpload(checked.Reason());
    }
    QueueAgentWork(UploadWork(std::move(*checked)));
    return {};
}
