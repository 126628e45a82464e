// Writing subscriptions as an OPML 1.1 subscription list: each group with
// feeds becomes a folder outline holding them, each feed one outline with
// its name, check type, feed address and site address. Mail accounts,
// keyword lists, search feeds and the run-time pseudo lists are left out.
#pragma once

#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <filesystem>
#include <string>
#include <string_view>

// The title the whole tree is written under.
constexpr std::string_view kExportTreeTitle = "Subscriptions";

// The document for the chain `list` (a whole tree, or a group's members)
// with `title`: UTF-8 declared, every text escaped and stripped of the
// control characters XML cannot hold, LF line ends. O(nodes).
std::string WriteSubscriptionsAsOpml(const SubscriptionList* list, std::string_view title);

// The number of feeds WriteSubscriptionsAsOpml writes for `list`.
uint32_t CountExportedFeeds(const SubscriptionList* list);

// Writes the document to `file` atomically (PutDataToFile). Its status.
OSStatus SaveSubscriptionsAsOpml(const std::filesystem::path& file, const SubscriptionList* list,
                                 std::string_view title);
