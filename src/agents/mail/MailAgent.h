// Quenlo's work without widgets: reading and checking a mail order, finding
// the SMTP sign-in in Varnoke's settings and the secret store, and working
// an order part by part (one second apart) on a delivery thread so that the
// event loop keeps answering the bus.
#pragma once

#include "agents/common/AgentOrders.h"
#include "agents/common/AgentSkeleton.h"
#include "agents/mail/SmtpDelivery.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Pause between the parts of one order.
constexpr int kMailPartPauseMilliseconds = 1000;

// Checks the values of an order or of the manual form: no empty field, no
// control character in any of them but the body (they would start new SMTP
// commands or header lines), no "<", ">" or white space in an address, a
// server field of host or host:port. A refusal with the reason otherwise.
Result<void> CheckMailOrder(const MailOrder& order);

// The order's bytes read (ParseMailOrder) and checked (CheckMailOrder).
Result<MailOrder> ReadMailOrder(std::string_view bytes);

// The SMTP user from Varnoke's preferences file and the password from the
// secret store; empty when none is set.
SmtpCredentials LoadSmtpCredentials();

// The subject of part `number` (1 for the first): the subject itself, then
// "subject (2)", "subject (3)" ...
std::string MakePartSubject(const std::string& subject, int number);

// The delivery of one part, run on a thread of its own.
using MailDelivery = std::function<int32_t(const MailOrder& order, const SmtpCredentials& credentials,
                                           const std::string& subject, const std::string& body)>;

// What working an order needs from outside: the sign-in (read on the event
// loop's thread, once per order, since the secret store may answer through
// it), the delivery, and where a failure is told.
struct MailAgentHooks {
    std::function<SmtpCredentials()> signIn = LoadSmtpCredentials;
    MailDelivery deliver;
    std::function<void(int32_t result, const std::string& text)> failed;
    int pauseMilliseconds = kMailPartPauseMilliseconds;
};

// The real delivery: the message built and sent to the order's server.
int32_t DeliverMailPart(const MailOrder& order, const SmtpCredentials& credentials, const std::string& subject,
                        const std::string& body);

// The work of one order: each part delivered in turn; the first failure
// stops the order (parts sent stay sent) and is told through `failed`.
AgentWork MakeMailWork(MailOrder order, MailAgentHooks hooks);

// Installs Quenlo's 'Qnlo'/'SndM' order with these hooks.
void InstallMailOrder(MailAgentHooks hooks);

// "Failed in sending news as mail ( -11 ): the SMTP server did not answer in time."
std::string FormatMailFailure(int32_t result);
