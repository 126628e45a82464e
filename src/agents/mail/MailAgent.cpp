// Quenlo's order handling: the checks every order passes, the parts of a
// long body sent one after another from a delivery thread, and the result
// handed back to the event loop.
#include "agents/mail/MailAgent.h"

#include "agents/mail/MailEncoders.h"
#include "agents/mail/MailMessage.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "settings/CurrentSettings.h"
#include "settings/PreferencesFile.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <memory>
#include <thread>

namespace {

// Bytes below 0x20 (tab, CR and LF among them) and DEL count; bytes from 0x80 up pass, so UTF-8
// text is accepted.
bool HasControl(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

// Emptiness is checked first; the name forms the reason, e.g. "the subject is empty".
Result<void> CheckField(std::string_view value, const char* name)
{
    if (value.empty())
        return RefuseOrder(std::string("the ") + name + " is empty");
    if (HasControl(value))
        return RefuseOrder(std::string("the ") + name + " holds a control character");
    return {};
}

Result<void> CheckAddress(std::string_view value, const char* name)
{
    if (Result<void> field = CheckField(value, name); !field)
        return field;
    // Refuses "<", ">" or a space; tabs and line breaks were already refused by CheckField.
    if (value.find_first_of("<> ") != std::string_view::npos)
        return RefuseOrder(std::string("the ") + name + " holds \"<\", \">\" or a space");
    return {};
}

// Runs `task` on a thread of its own and `done` with its result back on the
// event loop.
void RunOffLoop(std::function<int32_t()> task, std::function<void(int32_t)> done)
{
    // The thread is detached; the captured functions keep what they hold alive until `done` has
    // run, and if no application object exists when the task ends, `done` is never called.
    std::thread([task = std::move(task), done = std::move(done)]() mutable {
        const int32_t result = task();
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
    }).detach();
}

// One order being worked: the body left, the part counter.
struct MailJob {
    MailOrder order;
    MailAgentHooks hooks;
    std::function<void()> finished;
    SmtpCredentials credentials;
    // Body text not yet divided into parts.
    std::string left;
    // Number of the last part handed to delivery.
    int part = 0;
};

void SendNextPart(std::shared_ptr<MailJob> job)
{
    // A marker at the very start of the text left gives an empty part: no
    // mail for it.
    std::string body;
    // Cuts up to maxLength from the text left and keeps the rest; empty cuts are skipped so no
    // empty mail is sent.
    while (body.empty() && !job->left.empty()) {
        std::string rest;
        body = DivideMailBody(job->left, job->order.maxLength, rest);
        job->left = std::move(rest);
    }
    // Nothing left to send: the order is done, which also covers a body that divides into empty
    // parts only.
    if (body.empty()) {
        LogInfo("Completed to Send Mail.");
        job->finished();
        return;
    }
    // Counted before delivery, so the first part is 1 and keeps the plain subject, and the second
    // is "subject (2)".
    const int number = ++job->part;
    const std::string subject = MakePartSubject(job->order.mailSubject, number);
    // The delivery thread reads only the order and credentials; `left` and `part` are touched only
    // on the event loop.
    RunOffLoop([job, subject,
                body = std::move(body)] { return job->hooks.deliver(job->order, job->credentials, subject, body); },
               [job, number](int32_t result) {
                   // Any nonzero result stops the order; the parts already sent stay sent and the
                   // rest are dropped.
                   if (result != 0) {
                       LogFailure("Failed to Send Mail [ %d ].", result);
                       if (job->hooks.failed)
                           job->hooks.failed(result, FormatMailFailure(result));
                       job->finished();
                       return;
                   }
                   LogInfo("Succeeded to Send Mail [ %d ].", number);
                   // Checked before the part limit, so an order whose last part is number
                   // kMostMailParts still ends as completed.
                   if (job->left.empty()) {
                       LogInfo("Completed to Send Mail.");
                       job->finished();
                       return;
                   }
                   // Past kMostMailParts parts, the rest of the body is dropped.
                   if (number >= kMostMailParts) {
                       LogInfo("Terminate Dividing Send Mail.");
                       job->finished();
                       return;
                   }
                   // The next part starts after the pause, on the event loop; the captured pointer
                   // keeps the job alive meanwhile.
                   QTimer::singleShot(job->hooks.pauseMilliseconds, [job] { SendNextPart(job); });
               });
}

} // namespace

// Every field is checked up front, but the failures are read in array order, recipient address
// first.
Result<void> CheckMailOrder(const MailOrder& order)
{
    // The first field that fails is the one the reason names.
    const Result<void> fields[] = {
        CheckAddress(order.toAddress, "recipient address"),
        CheckField(order.smtpHost, "SMTP server"),
        CheckAddress(order.fromAddress, "sender address"),
        CheckField(order.mailSubject, "subject"),
    };
    for (const Result<void>& field : fields) {
        if (!field)
            return field;
    }
    if (order.mailBody.empty())
        return RefuseOrder("the body is empty");
    // Zero passes this check; what it means is left to DivideMailBody.
    if (order.maxLength < 0)
        return RefuseOrder("the size limit is negative");
    // The server field is parsed as delivery parses it, with false where delivery passes whether a
    // user is set.
    if (Result<SmtpServer> server = ParseSmtpServer(order.smtpHost, false); !server)
        return RefuseOrder(server.Reason());
    return {};
}

Result<MailOrder> ReadMailOrder(std::string_view bytes)
{
    Result<MailOrder> order = ParseMailOrder(bytes);
    if (!order)
        return order;
    // A check refusal is turned into the order's failure type.
    if (Result<void> check = CheckMailOrder(*order); !check)
        return check.GetFailure();
    return order;
}

SmtpCredentials LoadSmtpCredentials()
{
    SmtpCredentials credentials;
    // With no stored record or an empty user, the credentials stay empty and the secret store is
    // not asked.
    if (std::optional<ExtendedSettingsRecord> stored = LoadExtendedSettingsRecord())
        credentials.user = stored->mobileSmtpUser;
    if (!credentials.user.empty())
        credentials.password = LoadSecret(kSecretServiceMail, kSmtpSecretAccount).value_or("");
    return credentials;
}

std::string MakePartSubject(const std::string& subject, int number)
{
    // Parts numbered 1 or lower keep the subject as is; ("News", 3) gives "News (3)".
    if (number <= 1)
        return subject;
    return subject + " (" + std::to_string(number) + ")";
}

int32_t DeliverMailPart(const MailOrder& order, const SmtpCredentials& credentials, const std::string& subject,
                        const std::string& body)
{
    // Whether a user is set goes into the parse, so the sign-in can change how the server is read.
    Result<SmtpServer> server = ParseSmtpServer(order.smtpHost, !credentials.user.empty());
    if (!server) {
        LogFailure("Bad SMTP server %s: %s", order.smtpHost.c_str(), server.Reason().c_str());
        // A bad server is an ordinary nonzero result, and SendNextPart stops the order on it.
        return kSmtpBadServerErr;
    }
    // Each part's message carries the time of its own delivery.
    const std::string message = BuildRFC822Message(order.fromAddress, subject, order.toAddress, body, time(nullptr));
    return SMTPMessageDeliver(*server, credentials, order.fromAddress, order.toAddress, message);
}

AgentWork MakeMailWork(MailOrder order, MailAgentHooks hooks)
{
    // Each run of the work copies the order and hooks into a new job, which the part chain shares.
    return [order = std::move(order), hooks = std::move(hooks)](std::function<void()> finished) {
        auto job = std::make_shared<MailJob>();
        job->order = order;
        job->hooks = hooks;
        job->finished = std::move(finished);
        job->left = order.mailBody;
        // Signs in on the thread that runs the work, before the first part; with no signIn hook
        // the credentials stay empty.
        if (job->hooks.signIn)
            job->credentials = job->hooks.signIn();
        // Logs the size limit and the body length in bytes.
        LogInfo("Message [%lld] : %zu bytes", static_cast<long long>(order.maxLength), order.mailBody.size());
        SendNextPart(job);
    };
}

void InstallMailOrder(MailAgentHooks hooks)
{
    InstallAgentOrder(kCreatorQuenlo, kEventSendMail,
                      [hooks = std::move(hooks)](std::string_view bytes) -> Result<AgentWork> {
                          Result<MailOrder> order = ReadMailOrder(bytes);
                          // An order that fails reading or checking is refused with its reason,
                          // and no work is made.
                          if (!order)
                              return RefuseOrder(order.Reason());
                          return MakeMailWork(std::move(*order), hooks);
                      });
}

std::string FormatMailFailure(int32_t result)
{
    // The result code and its description: -11 reads "Failed in sending news as mail ( -11 ): "
    // followed by DescribeSmtpResult's text and a full stop.
    return "Failed in sending news as mail ( " + std::to_string(result) + " ): " + DescribeSmtpResult(result) + ".";
}
