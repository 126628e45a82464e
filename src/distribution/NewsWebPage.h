// The page way of distribution: the collected news rendered as one HTML
// page (texts escaped, only http, https and ftp links), encoded in the
// most compact of Latin-1, Shift_JIS and UTF-8, written to the support
// folder and handed to the upload agent. Nothing is marked: each page shows
// the unread news of its moment.
#pragma once

#include "agents/common/AgentOrders.h"
#include "distribution/DistributionText.h"
#include "distribution/NewsDistribution.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The page's file name in the support folder.
constexpr std::string_view kNewsHtmlFileName = "varnoke.html";

// The page of `selection`, in UTF-8, with the encoding placeholder still in
// its header. Items whose headline is shorter than 2 UTF-16 units are left
// out; items without description share one list until one with a
// description comes.
std::string BindNewsForWeb(const NewsSelection& selection);
// The page of a test upload.
std::string LoadMsgForWeb();

// Writes `html` (UTF-8) in `encoding` over the page file in `folder` (the
// support folder when empty) and answers its path; a file error otherwise.
OSStatus SaveNewsHtmlFile(std::string_view html, const HtmlEncoding& encoding, std::filesystem::path& path,
                          const std::filesystem::path& folder = {});

// The order for the upload agent: the page's path, the site address and the
// user; the password stays in the secret store. Null (logged) when the
// path is not absolute or the site address is empty.
std::optional<UploadOrder> BuildUploadPlist(const std::filesystem::path& path);

// Renders (or, for an empty selection, the test page), cleans up, encodes
// and stores the page, then hands it to the upload agent in a worker task,
// starting the agent when it does not run. `done` gets the result: 0,
// kDistributionEncodingErr, kDistributionNoOrderErr, kDistributionNoTextErr,
// kDistributionNoAgentErr, a file error or the agent's refusal or time-out.
void UploadTarvish(const NewsSelection& selection, DistributionDone done,
                   uint32_t timeoutTicks = kAgentOrderTimeoutTicks);
