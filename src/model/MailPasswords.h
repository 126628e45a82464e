// The passwords of mail accounts, kept in the secret store, never in the
// subscription's own `password` field (which stays empty for mail accounts
// in the subscriptions file). A password belongs to the account on its
// server, "<account>@<server>", so two subscriptions of one account share it.
#pragma once

#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <string>
#include <string_view>

// The secret store's account key: "<account>@<server>", as the node holds them.
std::string MailPasswordAccount(const SubscriptionList& mail);

// The password of the mail account; empty when none is kept.
std::string LoadMailPassword(const SubscriptionList& mail);

// Keeps `password` for the mail account (an empty one is deleted).
OSStatus SaveMailPassword(const SubscriptionList& mail, std::string_view password);

// Deletes the password kept under `account` (a MailPasswordAccount) unless
// a mail account of `tree` still uses it. Cost: a walk of the whole tree.
void ForgetMailPassword(const SubscriptionList* tree, const std::string& account);
