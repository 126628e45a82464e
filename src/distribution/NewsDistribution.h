// Distributing news: the trigger and period shared by both ways, collecting
// the items, and the mail way (binding the body, the order for the mail
// agent, marking what it took). The page way is NewsWebPage.h. An item is
// marked distributed only after the agent answered 0: a refusal, a time-out
// or a missing agent leaves it unmarked, logged, for the next distribution.
#pragma once

#include "agents/common/AgentOrders.h"
#include "distribution/AgentMessages.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Result codes beside the agents' own.
constexpr OSStatus kDistributionEncodingErr = -1; // no encoding holds the page
constexpr OSStatus kDistributionNoOrderErr = -2;  // the order could not be built
constexpr OSStatus kDistributionNoTextErr = -3;   // nothing to send
constexpr OSStatus kDistributionNoAgentErr = -4;  // the agent does not run and could not be started

// The selected items, in list order. Read at once: the items may be gone by
// the time an agent answers, so marking goes by their `nid`.
using NewsSelection = std::vector<const NewsList*>;
// The viewer's news list as it is when the answer comes; null when closed.
using NewsListSource = std::function<NewsList*()>;
// Told the result code when a distribution is over.
using DistributionDone = std::function<void(OSStatus)>;

/* ---- Settings and collection ---- */

// Mail: recipient, sender and SMTP server set; upload: address, user and
// password set.
bool IsEnvReadyForDistribution();

// Items neither old nor distributed whose subscription is marked for
// distribution, or hot ones when `withHotNews`.
NewsSelection CollectNewsForMail(const NewsList* news, bool withHotNews);
// Unread items by the same subscription and hot rule.
NewsSelection CollectNewsForWeb(const NewsList* news, bool withHotNews);

/* ---- Mail ---- */

// One paragraph per item, each ended by the news marker; a description of
// fewer than 3 UTF-16 units counts as none.
// Items' whole texts fill at most `budget` bytes in all; the text that would
// pass it is cut and ends with a line that links to the item, and the items
// after it give their headlines and links alone.
// The most text one mail carries: the mail agent reads an order of at most
// kMaximumOrderBytes, and escaping for the order can make text five times
// longer.
constexpr size_t kMailTextBudget = kMaximumOrderBytes / 6;
std::string BindNewsForMail(const NewsSelection& selection, size_t budget = kMailTextBudget);
// The body of a test mail.
std::string LoadMsgForMail();

// The order for the mail agent from the settings, a subject with the local
// date and time, and `body`; null (logged) when the subject cannot be made
// or the order would be longer than the agent reads.
std::optional<MailOrder> BuildMailPlist(std::string body);

// Sets kNewsFlagDistributed on each item of `nids` still in `list`.
void MarkNewsForMail(NewsList* list, std::span<const uint32_t> nids);

// Binds (or, for an empty selection, the test message), cleans up and sends
// the body to the mail agent in a worker task, starting the agent when it
// does not run; on 0 marks the items found through `source`. `done` gets
// the result: 0, kDistributionNoTextErr, kDistributionNoOrderErr,
// kDistributionNoAgentErr, or the agent's refusal or time-out.
void SendNewsAsMail(const NewsSelection& selection, NewsListSource source, DistributionDone done,
                    uint32_t timeoutTicks = kAgentOrderTimeoutTicks);

/* ---- Giving the order ---- */

// In a worker task: starts the agent when it does not run and waits a few
// seconds for it to come up, then awaits `send`'s answer and tells
// `finished`. A missing agent answers kDistributionNoAgentErr, logged.
void GiveDistributionOrder(std::string_view executable, FourCharCode creator, std::function<AgentOrderAwaiter()> send,
                           DistributionDone finished);

/* ---- The trigger ---- */

// Automatic distribution of the open viewer: on or off, and when it last
// ran. Kept here for the run.
struct DistributionState {
    bool autoDistribute = false;
    uint32_t prevDistribute = 0; // seconds of the last automatic distribution
    uint16_t distProgCount = 0;  // the toolbar animation's frame
    uint32_t distProgTicks = 0;  // ticks of the last frame change
};
DistributionState& GetDistributionState();

// At viewer open: on as the settings say; the first distribution comes one
// period later.
void InitDistributionState();

// What the trigger needs of the viewer.
struct DistributionViewer {
    const SubscriptionList* subscriptions = nullptr;
    NewsListSource news;
    std::function<void()> saveMarks; // saves the subscriptions and history now
};

// The idle tick's check: when on and a period has passed, collects and
// hands the news to the chosen agent; the period restarts whatever the
// outcome. True when it started a distribution.
bool CheckAutoDistribute(const DistributionViewer& viewer);

// The settings window's test: the collected news, or the test message when
// none, by the chosen way; the period is not touched.
void TestDistribute(const DistributionViewer& viewer, DistributionDone done);
