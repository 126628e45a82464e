// A stand-in agent on the shared skeleton. Run as "standin_order_agent Qnlo"
// it owns that name and takes the mail, upload and download orders; each
// order's work waits $STANDIN_WORK_MS and then appends the values it read to
// $STANDIN_ORDERS as "name length:bytes" lines, so that any byte survives.
// 'Test'/'Slow' blocks its handler for $STANDIN_SLOW_MS, as a hung agent would;
// $STANDIN_MAIL_ANSWER_MS holds back the answer to a mail order the same way.
#include "agents/common/AgentOrders.h"
#include "agents/common/AgentSkeleton.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

using Fields = std::vector<std::pair<std::string, std::string>>;

static void AppendOrder(const std::string& kind, const Fields& fields)
{
    std::string record = "order " + kind + "\n";
    for (const auto& [name, value] : fields)
        record += name + " " + std::to_string(value.size()) + ":" + value + "\n";
    QFile log(qEnvironmentVariable("STANDIN_ORDERS"));
    if (log.open(QIODevice::Append))
        log.write(record.data(), qint64(record.size()));
}

static AgentWork WorkThatLogs(std::string kind, Fields fields)
{
    return [kind = std::move(kind), fields = std::move(fields)](std::function<void()> finished) {
        QTimer::singleShot(qEnvironmentVariableIntValue("STANDIN_WORK_MS"), [kind, fields, finished] {
            AppendOrder(kind, fields);
            finished();
        });
    };
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    FourCharCode creator = 0;
    if (argc < 2 || !ParseFourCharCode(argv[1], creator))
        return 2;

    InstallAgentOrder(kCreatorQuenlo, kEventSendMail, [](std::string_view bytes) -> Result<AgentWork> {
        QThread::msleep(qEnvironmentVariableIntValue("STANDIN_MAIL_ANSWER_MS"));
        Result<MailOrder> order = ParseMailOrder(bytes);
        if (!order)
            return RefuseOrder(order.Reason());
        return WorkThatLogs("mail",
                            {{"smtpHost", order->smtpHost},
                             {"fromAddress", order->fromAddress},
                             {"toAddress", order->toAddress},
                             {"mailSubject", order->mailSubject},
                             {"mailBody", order->mailBody},
                             {"maxLength", std::to_string(order->maxLength)}});
    });
    InstallAgentOrder(kCreatorTarvish, kEventUpload, [](std::string_view bytes) -> Result<AgentWork> {
        Result<UploadOrder> order = ParseUploadOrder(bytes);
        if (!order)
            return RefuseOrder(order.Reason());
        return WorkThatLogs(
            "upload", {{"filePath", order->filePath}, {"uploadPath", order->uploadPath}, {"userID", order->userID}});
    });
    InstallAgentOrder(kCreatorDrovik, kEventDownload, [](std::string_view bytes) -> Result<AgentWork> {
        Result<DownloadOrder> order = ParseDownloadOrder(bytes);
        if (!order)
            return RefuseOrder(order.Reason());
        Fields fields;
        for (const DownloadOrderItem& item : *order) {
            fields.emplace_back("url", item.url);
            fields.emplace_back("title", item.title);
            fields.emplace_back("site", item.site);
        }
        return WorkThatLogs("download", std::move(fields));
    });
    InstallMessageHandler(MakeFourCharCode("Test"), MakeFourCharCode("Slow"), [](std::string_view, std::string&) {
        QThread::msleep(qEnvironmentVariableIntValue("STANDIN_SLOW_MS"));
        return kNoErr;
    });

    if (StartAgentSkeleton(creator) != NameOwnership::kOwned)
        return 3;
    application.exec();
    StopAgentSkeleton();
    AppendOrder("quit", {});
    return 0;
}
