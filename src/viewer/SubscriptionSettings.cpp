// Reading and applying a subscription's settings for the info windows and
// the change sheet. Every apply finds the node again by its `sid`: a window
// may stay open while a refresh or the user removes its subscription.
#include "viewer/SubscriptionSettings.h"

#include "feeds/URLs.h"
#include "model/MailPasswords.h"
#include "net/HttpURL.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/UnicodeText.h"
#include "refresh/RefreshCycle.h"
#include "viewer/FeedPasswords.h"
#include "viewer/ViewerOperations.h"

#include <charconv>
#include <cmath>
#include <iterator>

/* ---- The interval menu and the days field ---- */

namespace {

// Indexed by check type.
constexpr const char* kCheckTypeLabels[] = {
    "Manually", "At launch", "Every 10 minutes", "Every 30 minutes", "Every hour", "Every 3 hours",
};
static_assert(std::size(kCheckTypeLabels) == kCheckEvery3Hours + 1);

} // namespace

std::span<const char* const> CheckTypeLabels()
{
    return kCheckTypeLabels;
}

CheckType ValidCheckType(uint32_t stored)
{
    return stored < std::size(kCheckTypeLabels) ? CheckType(stored) : kCheckManual;
}

float ValidTermDays(float stored)
{
    return std::isfinite(stored) && stored > 0.0f ? stored : 0.0f;
}

std::string TermDaysText(float days)
{
    // The shortest fixed-point text that reads back as the same float.
    char text[64];
    auto [end, error] = std::to_chars(std::begin(text), std::end(text), ValidTermDays(days), std::chars_format::fixed);
    if (error != std::errc())
        return "0";
    return std::string(text, end);
}

bool IsTermDaysText(std::string_view text)
{
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::optional<float> ParseTermDays(std::string_view text)
{
    if (!IsTermDaysText(text))
        return std::nullopt;
    // "5." is five days; the reader wants digits after a point.
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    float days = 0.0f;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(days))
        return std::nullopt;
    return days;
}

/* ---- Reading ---- */

SubscriptionSettings ReadSubscriptionSettings(const SubscriptionList& subscription)
{
    SubscriptionSettings settings;
    settings.name = subscription.name.str();
    settings.homeURL = subscription.homeURL.str();
    settings.accessURL = subscription.accessURL.str();
    settings.account = subscription.account.str();
    // A mail account's password is the secret store's; its own field stays empty.
    settings.password =
        subscription.siteType == kSiteTypePOP ? LoadMailPassword(subscription) : subscription.password.str();
    settings.description = subscription.description.str();
    if (subscription.siteType == kSiteTypeRSS) {
        settings.signInUser = FeedAddressUser(subscription.accessURL.view());
        settings.signInPassword = LoadFeedPassword(subscription.accessURL.view());
    }
    settings.checkType = ValidCheckType(subscription.checkType);
    settings.termDays = ValidTermDays(subscription.termDays);
    settings.options = subscription.options;
    return settings;
}

/* ---- Applying ---- */

namespace {

// What an apply changed, for the one round of telling afterwards.
struct SettingsChanges {
    bool any = false;
    bool listing = false; // the term or the options: the headline list again
    bool due = false;     // where it is fetched from: due now
    bool address = false; // the feed address: its cache state forgotten too
};

template <size_t Width> bool StoreText(FixedText<Width>& field, std::string_view text)
{
    if (FixedText<Width>::Fit(text) == field.view())
        return false;
    field = text;
    return true;
}

SubscriptionList* FindEditedSubscription(ViewerState* viewer, uint32_t sid, SiteType kind)
{
    SubscriptionList* node = viewer ? FindSubscriptionByID(viewer->subscriptions, sid) : nullptr;
    if (node && node->siteType == kind)
        return node;
    LogInfo("the edits of subscription %u are dropped: it is gone", unsigned(sid));
    return nullptr;
}

bool StoreCheckType(SubscriptionList& node, CheckType checkType, SettingsChanges& changes)
{
    checkType = ValidCheckType(checkType);
    if (node.checkType == checkType)
        return false;
    node.checkType = checkType;
    changes.any = true;
    return true;
}

bool StoreTermDays(SubscriptionList& node, float termDays, SettingsChanges& changes)
{
    termDays = ValidTermDays(termDays);
    if (node.termDays == termDays)
        return false;
    node.termDays = termDays;
    changes.any = changes.listing = true;
    return true;
}

void TellChanges(ViewerState* viewer, SubscriptionList& node, const SettingsChanges& changes)
{
    if (!changes.any)
        return;
    MarkAutoSave(viewer);
    if (changes.address)
        ResetSubscription(viewer, node.sid);
    if (changes.due)
        RefreshSubscriptionInViewer(viewer, node.sid);
    AnnounceSubscriptionChange(viewer, node.sid, RowReveal::kRedrawOnly);
    if (ViewerPresenter* presenter = changes.listing ? GetViewerPresenter() : nullptr)
        presenter->DrawSubscriptionSettings(node);
}

} // namespace

SettingsVerdict CheckFeedAddressSettings(ViewerState* viewer, uint32_t sid, std::string_view typed,
                                         std::string* address)
{
    viewer = ResolveViewer(viewer);
    const SubscriptionList* feed = viewer ? FindSubscriptionByID(viewer->subscriptions, sid) : nullptr;
    if (!feed)
        return SettingsVerdict::kGone;
    typed = TrimWhiteSpace(typed);
    if (typed == feed->accessURL.view()) {
        *address = std::string(typed);
        return SettingsVerdict::kApplied;
    }
    std::optional<std::string> normalised = NormaliseFeedAddressWithUser(typed);
    if (!normalised)
        return SettingsVerdict::kRefusedAddress;
    const SubscriptionList* reader = FindSubscriptionByURL(viewer->subscriptions, WithoutPassword(*normalised));
    if (reader && reader != feed)
        return SettingsVerdict::kSubscribedAddress;
    *address = std::move(*normalised);
    return SettingsVerdict::kApplied;
}

/* ---- A feed's sign-in ---- */

namespace {

// What the window's edits ask of a feed's sign-in.
struct SignInEdit {
    std::string address;                 // the address to check: typed, with the user name field's user
    std::optional<std::string> password; // to keep under the new address; null: the kept one follows
    bool touched = false;                // address, user name or password changed at all
};

SignInEdit ReadSignInEdit(const SubscriptionList& feed, const SubscriptionSettings& edited)
{
    SignInEdit edit;
    edit.address = std::string(TrimWhiteSpace(edited.accessURL));
    const std::string storedUser = FeedAddressUser(feed.accessURL.view());
    const bool userChanged = edited.signInUser != storedUser;
    // An unchanged field may still hold nothing because the store did not
    // answer: only a text that differs from the kept password counts.
    if (edited.signInPassword != LoadFeedPassword(feed.accessURL.view()))
        edit.password = edited.signInPassword;
    edit.touched = userChanged || edit.password || edit.address != feed.accessURL.view();
    if (!edit.touched)
        return edit;
    std::optional<std::string> normalised = NormaliseFeedAddressWithUser(edit.address);
    if (!normalised)
        return edit; // refused by the address check
    std::optional<std::string> typedPassword = FeedAddressPassword(*normalised);
    std::string address = WithoutPassword(*normalised);
    if (userChanged)
        address = FeedAddressWithUser(address, TrimWhiteSpace(edited.signInUser));
    if (typedPassword && !edit.password)
        edit.password = std::move(typedPassword);
    edit.address = std::move(address);
    return edit;
}

// Keeps the password under the key of `address`, then forgets the key of the
// feed's present address when that differs. Nothing changes on a refusal.
SettingsVerdict StoreFeedSignIn(ViewerState& viewer, const SubscriptionList& feed, std::string_view address,
                                std::optional<std::string> password)
{
    const std::string oldAccount = FeedAddressUser(feed.accessURL.view()).empty()
        ? std::string()
        : FeedSecretAccount(WithoutPassword(feed.accessURL.view()));
    const std::string newAccount = FeedAddressUser(address).empty() ? std::string() : FeedSecretAccount(address);
    if (newAccount.empty()) {
        if (password && !password->empty())
            return SettingsVerdict::kPasswordWithoutUser;
        ForgetFeedPassword(viewer.subscriptions, oldAccount, feed.sid);
        return SettingsVerdict::kApplied;
    }
    if (!password) {
        if (oldAccount.empty() || oldAccount == newAccount)
            return SettingsVerdict::kApplied;
        password = LoadSecret(kSecretServiceFeed, oldAccount);
        if (!password)
            return SettingsVerdict::kApplied;
    }
    if (OSStatus status = SaveSecret(kSecretServiceFeed, newAccount, *password); status != kNoErr) {
        LogFailure("The password of %s could not be kept (%d)", newAccount.c_str(), int(status));
        return SettingsVerdict::kPasswordNotKept;
    }
    if (oldAccount != newAccount)
        ForgetFeedPassword(viewer.subscriptions, oldAccount, feed.sid);
    return SettingsVerdict::kApplied;
}

} // namespace

SettingsVerdict ApplyFeedSettings(ViewerState* viewer, uint32_t sid, const SubscriptionSettings& edited)
{
    viewer = ResolveViewer(viewer);
    SubscriptionList* feed = FindEditedSubscription(viewer, sid, kSiteTypeRSS);
    if (!feed)
        return SettingsVerdict::kGone;
    const SignInEdit signIn = ReadSignInEdit(*feed, edited);
    std::string address;
    if (SettingsVerdict verdict = CheckFeedAddressSettings(viewer, sid, signIn.address, &address);
        verdict != SettingsVerdict::kApplied)
        return verdict;
    if (address.size() > decltype(feed->accessURL)::kMaxBytes)
        return SettingsVerdict::kRefusedAddress;
    // A mirrored feed keeps its address (below): its password goes with that one.
    const std::string signInAddress = IsSynchronisedSubscription(*feed) ? feed->accessURL.str() : address;
    if (signIn.touched) {
        if (SettingsVerdict verdict = StoreFeedSignIn(*viewer, *feed, signInAddress, signIn.password);
            verdict != SettingsVerdict::kApplied)
            return verdict;
    }
    SettingsChanges changes;
    const bool renamed = StoreText(feed->name, TrimWhiteSpace(edited.name));
    changes.any |= renamed;
    changes.any |= StoreText(feed->homeURL, TrimWhiteSpace(edited.homeURL));
    // A mirrored feed is known to its account by its address: a new one here
    // would part it from its server and its news.
    if (IsSynchronisedSubscription(*feed) && feed->accessURL != address) {
        LogInfo("%s keeps its address: its account names it so", feed->accessURL.c_str());
    } else if (StoreText(feed->accessURL, address)) {
        LogInfo("%s now reads %s", std::string(SubscriptionDisplayName(*feed)).c_str(),
                WithoutPassword(address).c_str());
        changes.any = changes.due = changes.address = true;
    }
    changes.any |= StoreText(feed->password, TrimWhiteSpace(edited.password));
    StoreCheckType(*feed, edited.checkType, changes);
    StoreTermDays(*feed, edited.termDays, changes);
    // Whether the feed is mirrored from an account is not the sheet's to change.
    const uint16_t options = uint16_t((edited.options & ~kOptionSynchronised) | (feed->options & kOptionSynchronised));
    if (feed->options != options) {
        feed->options = options;
        changes.any = changes.listing = true;
    }
    TellChanges(viewer, *feed, changes);
    if (renamed)
        TellSubscriptionChanged(SubscriptionChangeKind::kRenamed, *feed);
    return SettingsVerdict::kApplied;
}

// The password goes with the account: kept under its (possibly new) server
// and account, and forgotten under the old ones unless another subscription
// of that account still needs it. Taken exactly as typed: spaces may belong
// to it.
static void StoreMailPassword(ViewerState* viewer, const SubscriptionList& mail, const std::string& oldAccount,
                              const std::string& password)
{
    const bool moved = MailPasswordAccount(mail) != oldAccount;
    if ((moved || password != LoadMailPassword(mail)) && SaveMailPassword(mail, password) != kNoErr)
        LogFailure("The password of %s could not be kept", std::string(SubscriptionDisplayName(mail)).c_str());
    if (moved)
        ForgetMailPassword(viewer->subscriptions, oldAccount);
}

SettingsVerdict ApplyMailSettings(ViewerState* viewer, uint32_t sid, const SubscriptionSettings& edited)
{
    viewer = ResolveViewer(viewer);
    SubscriptionList* mail = FindEditedSubscription(viewer, sid, kSiteTypePOP);
    if (!mail)
        return SettingsVerdict::kGone;
    SettingsChanges changes;
    const std::string oldPasswordAccount = MailPasswordAccount(*mail);
    changes.any |= StoreText(mail->name, TrimWhiteSpace(edited.name));
    bool server = StoreText(mail->accessURL, TrimWhiteSpace(edited.accessURL));
    bool account = StoreText(mail->account, TrimWhiteSpace(edited.account));
    if (server || account)
        changes.any = changes.due = true;
    StoreCheckType(*mail, edited.checkType, changes);
    StoreMailPassword(viewer, *mail, oldPasswordAccount, edited.password);
    TellChanges(viewer, *mail, changes);
    return SettingsVerdict::kApplied;
}

SettingsVerdict ApplyFolderSettings(ViewerState* viewer, uint32_t sid, const SubscriptionSettings& edited)
{
    viewer = ResolveViewer(viewer);
    SubscriptionList* folder = FindEditedSubscription(viewer, sid, kSiteTypeGroup);
    if (!folder)
        return SettingsVerdict::kGone;
    SettingsChanges changes;
    changes.any |= StoreText(folder->name, TrimWhiteSpace(edited.name));
    TellChanges(viewer, *folder, changes);
    return SettingsVerdict::kApplied;
}

bool HasSubscriptionInfo(const SubscriptionList& subscription)
{
    switch (subscription.siteType) {
    case kSiteTypeRSS:
    case kSiteTypePOP:
    case kSiteTypeGroup:
        return true;
    case kSiteTypeHotList:
    case kSiteTypeCoolList:
    case kSiteTypePseudo:
        return false;
    }
    return false;
}

/* ---- Several feeds at once ---- */

bool IsPlainFeed(const SubscriptionList& subscription)
{
    return subscription.siteType == kSiteTypeRSS && !(subscription.flags & kSubscriptionFlagSearch);
}

std::optional<ScheduleSettings> RepresentSettingSubscription(ViewerState* viewer, std::span<const uint32_t> selected)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return std::nullopt;
    for (uint32_t sid : selected) {
        const SubscriptionList* node = FindSubscriptionByID(viewer->subscriptions, sid);
        if (node && IsPlainFeed(*node))
            return ScheduleSettings{ValidCheckType(node->checkType), ValidTermDays(node->termDays)};
    }
    return std::nullopt;
}

std::vector<uint32_t> ChangeSettingSubscription(ViewerState* viewer, std::span<const uint32_t> selected,
                                                uint32_t checkType, float termDays)
{
    std::vector<uint32_t> changed;
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return changed;
    const bool changeTerm = !std::isnan(termDays) && termDays >= 0.0f;
    for (uint32_t sid : selected) {
        SubscriptionList* node = FindSubscriptionByID(viewer->subscriptions, sid);
        if (!node || !IsPlainFeed(*node))
            continue;
        SettingsChanges changes;
        if (checkType != kLeaveCheckType)
            StoreCheckType(*node, CheckType(checkType), changes);
        if (changeTerm)
            StoreTermDays(*node, termDays, changes);
        if (!changes.any)
            continue;
        TellChanges(viewer, *node, changes);
        changed.push_back(sid);
    }
    return changed;
}
