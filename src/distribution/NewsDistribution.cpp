// Collecting news for distribution, the mail way and the trigger. The
// order is built by the property-list writer, which escapes the markup
// characters itself: the body is therefore not escaped here, and "&", "<"
// and ">" reach the mail agent as the feed wrote them.
#include "distribution/NewsDistribution.h"

#include "distribution/DistributionText.h"
#include "distribution/NewsWebPage.h"
#include "model/ItemStore.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "settings/CurrentSettings.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

namespace {

// The mail's wording. Each item ends with the news marker on a line of
// its own, so that a divided mail breaks between items.
constexpr std::string_view kMailTestMessage =
    "This is a test message from Varnoke.\nNews you choose to distribute will arrive like this.\n";
constexpr const char* kMailSubjectFormat = "Varnoke news %02d/%02d %02d:%02d"; // month, day, hour, minute

// A description this short (UTF-16 units) tells nothing: the item goes
// without one.
constexpr size_t kShortestMailDescription = 3;
// Begins the line that ends a text cut to fit the mail, before the link.
constexpr std::string_view kMailCutMark = "[…] The whole text: ";

constexpr std::string_view kMailAgentExecutable = "quenlo";

DistributionState gDistribution;

bool IsDistributedSubscription(const NewsList& item)
{
    return item.parent && (item.parent->options & kOptionDistribute) != 0;
}

template <typename Take> NewsSelection CollectNews(const NewsList* news, bool withHotNews, Take take)
{
    NewsSelection selection;
    for (const NewsList* item = news; item; item = item->next) {
        if (!take(*item))
            continue;
        if (IsDistributedSubscription(*item) || (withHotNews && (item->flags & kNewsFlagHot)))
            selection.push_back(item);
    }
    return selection;
}

std::vector<uint32_t> SelectionIDs(const NewsSelection& selection)
{
    std::vector<uint32_t> nids;
    nids.reserve(selection.size());
    for (const NewsList* item : selection)
        nids.push_back(item->nid);
    return nids;
}

WorkerTask GiveOrderTask(std::string executable, FourCharCode creator, std::function<AgentOrderAwaiter()> send,
                         DistributionDone finished)
{
    if (!co_await AwaitAgentRunning(executable, creator)) {
        LogFailure("%s does not run; nothing was distributed", executable.c_str());
        finished(kDistributionNoAgentErr);
        co_return;
    }
    const OSStatus status = co_await send();
    finished(status);
}

} // namespace

/* ---- Settings and collection ---- */

bool IsEnvReadyForDistribution()
{
    return IsReadyForDistribution();
}

NewsSelection CollectNewsForMail(const NewsList* news, bool withHotNews)
{
    return CollectNews(news, withHotNews,
                       [](const NewsList& item) { return !(item.flags & (kNewsFlagOld | kNewsFlagDistributed)); });
}

NewsSelection CollectNewsForWeb(const NewsList* news, bool withHotNews)
{
    return CollectNews(news, withHotNews, [](const NewsList& item) { return !(item.flags & kNewsFlagRead); });
}

/* ---- Mail ---- */

// The line that ends a text cut to fit the mail.
static std::string MailLinkLine(const NewsList& item)
{
    return std::string(kMailCutMark) + std::string(item.linkURL.view()) + "\n";
}

std::string BindNewsForMail(const NewsSelection& selection, size_t budget)
{
    // What the items after each one need at least: headline, link and marker.
    std::vector<size_t> after(selection.size() + 1, 0);
    for (size_t i = selection.size(); i-- > 0;) {
        const NewsList& item = *selection[i];
        after[i] =
            after[i + 1] + item.headlineRef.view().size() + MailLinkLine(item).size() + kMailNewsMarker.size() + 2;
    }
    std::string body;
    for (size_t i = 0; i < selection.size(); ++i) {
        const NewsList* item = selection[i];
        body += item->headlineRef.view();
        body += '\n';
        const std::optional<std::string> plain = ReadWholeNewsTexts(*item).plain;
        if (plain && CountUTF16Units(*plain) >= kShortestMailDescription) {
            const std::string_view text = *plain;
            const size_t used = body.size() + after[i + 1];
            const size_t room = budget > used ? budget - used : 0;
            if (text.size() + 1 <= room) {
                body += text;
                body += '\n';
            } else {
                const std::string link = MailLinkLine(*item);
                if (room > link.size() + 1) {
                    body += CutTextToWidth(text, room - link.size());
                    body += '\n';
                }
                body += link;
            }
        }
        body += kMailNewsMarker;
        body += '\n';
    }
    return body;
}

std::string LoadMsgForMail()
{
    return std::string(kMailTestMessage);
}

std::optional<MailOrder> BuildMailPlist(std::string body)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        LogFailure("no local time for the mail's subject");
        return std::nullopt;
    }
    char subject[64];
    std::snprintf(subject, sizeof subject, kMailSubjectFormat, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min);
    MailOrder order{DistributionSmtpHost(), DistributionSenderAddress(), DistributionMailAddress(), subject,
                    std::move(body),        DistributionSizeLimit()};
    // The agent reads no longer order; sending one would only be refused.
    if (BuildMailOrder(order).size() > kMaximumOrderBytes) {
        LogFailure("the news are too long for one mail order (%zu bytes)", order.mailBody.size());
        return std::nullopt;
    }
    return order;
}

void MarkNewsForMail(NewsList* list, std::span<const uint32_t> nids)
{
    for (uint32_t nid : nids) {
        if (NewsList* item = FindNewsByID(list, nid))
            item->flags |= kNewsFlagDistributed;
    }
}

void GiveDistributionOrder(std::string_view executable, FourCharCode creator, std::function<AgentOrderAwaiter()> send,
                           DistributionDone finished)
{
    StartWorkerTask(GiveOrderTask(std::string(executable), creator, std::move(send), std::move(finished)));
}

void SendNewsAsMail(const NewsSelection& selection, NewsListSource source, DistributionDone done, uint32_t timeoutTicks)
{
    std::string body = selection.empty() ? LoadMsgForMail() : BindNewsForMail(selection);
    if (body.empty()) {
        done(kDistributionNoTextErr);
        return;
    }
    CleanUpDistributionText(body);
    std::optional<MailOrder> order = BuildMailPlist(std::move(body));
    if (!order) {
        done(kDistributionNoOrderErr);
        return;
    }
    auto send = [order = std::move(*order), timeoutTicks] {
        return SendAgentOrder(kCreatorQuenlo, kCreatorQuenlo, kEventSendMail, BuildMailOrder(order), timeoutTicks);
    };
    auto finished = [nids = SelectionIDs(selection), source = std::move(source),
                     done = std::move(done)](OSStatus status) {
        if (status == kNoErr) {
            NewsList* list = source ? source() : nullptr;
            MarkNewsForMail(list, nids);
            LogInfo("Succeeded in AESendMailMessage: %zu items", nids.size());
        } else {
            LogFailure("Failed in AESendMailMessage (%d); %zu items stay for the next distribution", int(status),
                       nids.size());
        }
        done(status);
    };
    GiveDistributionOrder(kMailAgentExecutable, kCreatorQuenlo, std::move(send), std::move(finished));
}

/* ---- The trigger ---- */

DistributionState& GetDistributionState()
{
    return gDistribution;
}

void InitDistributionState()
{
    gDistribution = {};
    gDistribution.autoDistribute = DistributesAutomatically();
    gDistribution.prevDistribute = GetDateTime();
}

// Collects for the chosen way and hands the news over; with `testing` an
// empty collection sends the test message instead of nothing.
static bool Distribute(const DistributionViewer& viewer, bool testing, DistributionDone done)
{
    NewsList* news = viewer.news ? viewer.news() : nullptr;
    const bool withHotNews = DistributesHotNews();
    if (DistributionType() == kMobileTypeMail) {
        NewsSelection selection = CollectNewsForMail(news, withHotNews);
        if (selection.empty() && !testing) {
            LogInfo("No news to distribute as mail");
            return false;
        }
        auto finished = [saveMarks = viewer.saveMarks, done = std::move(done)](OSStatus status) {
            if (status == kNoErr && saveMarks)
                saveMarks();
            if (done)
                done(status);
        };
        SendNewsAsMail(selection, viewer.news, std::move(finished));
        return true;
    }
    NewsSelection selection = CollectNewsForWeb(news, withHotNews);
    if (selection.empty() && !testing) {
        LogInfo("No news to distribute as web");
        return false;
    }
    UploadTarvish(
        selection, done ? std::move(done) : [](OSStatus) {});
    return true;
}

bool CheckAutoDistribute(const DistributionViewer& viewer)
{
    if (!viewer.subscriptions || !gDistribution.autoDistribute)
        return false;
    const uint32_t now = GetDateTime();
    // Unsigned: a clock set back makes the difference huge, and distributes.
    if (now - gDistribution.prevDistribute <= DistributionInterval())
        return false;
    gDistribution.prevDistribute = now;
    return Distribute(viewer, false, nullptr);
}

void TestDistribute(const DistributionViewer& viewer, DistributionDone done)
{
    Distribute(viewer, true, std::move(done));
}
