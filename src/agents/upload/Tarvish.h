// Tarvish's controller without its windows: the 'Trvs'/'Upld' order, the
// upload a person starts from the form, and the report of every outcome.
// Uploads run one at a time through the skeleton's queue, so quitting waits
// for the one at work. The upload password comes from the secret store,
// never from the order.
#pragma once

#include "agents/common/AgentSkeleton.h"
#include "agents/upload/CurlUpload.h"
#include "agents/upload/UploadRequest.h"
#include "platform/Result.h"
#include "platform/Status.h"

#include <functional>
#include <string>
#include <string_view>

// The text the status window shows for a failed upload.
std::string FormatUploadFailure(OSStatus status, std::string_view detail);

// The text it shows for a refused order or form.
std::string FormatUploadRefusal(std::string_view reason);

// Where failures and refusals go (the status window); null: only the log.
void SetTarvishFailureReport(std::function<void(const std::string& text)> report);

// The 'Trvs'/'Upld' reader: checks the order, refuses it with its reason
// (reported too), or answers the upload's work.
Result<AgentWork> ReadUploadOrder(std::string_view order);

// Installs ReadUploadOrder as the handler of 'Trvs'/'Upld'.
void InstallTarvishOrders();

// The form's upload: the fields as typed (the file path tilde-expanded).
// Success once queued; a refusal (kOrderRefusedErr) with the reason
// (reported too).
Result<void> UploadByHand(UploadRequest request);
