// The sheets that make a new subscription: a feed (with its search for the
// feed behind a page), a mail account, a folder, a search-engine feed and a
// keyword list. Each fills the caller's template on OK; the caller appends
// it, checking again, since the tree may have changed while the sheet was
// open. The password of a mail account is kept in the secret store.
#pragma once

#include "dialogs/FeedFinder.h"
#include "dialogs/SheetDialog.h"
#include "dialogs/SheetParams.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// What the sheets check their fields against, and where the feed sheet
// looks for feeds and pages.
struct SheetContext {
    std::function<bool(std::string_view url)> isSubscribedURL; // a feed has this address
    std::function<bool(std::string_view name)> isUsedName;     // any node has this name
    FeedFinder* finder = nullptr;                              // none: addresses are taken as typed
    std::string webPageURL;                                    // the page the viewer's web view shows; empty when none
};

/* ---- The sheets (shown by the functions below; tests drive them directly) ---- */

class FeedSheet : public SheetDialog {
    Q_OBJECT
public:
    FeedSheet(QWidget* parent, const SheetContext& context);
    ~FeedSheet() override;

    std::string FeedURL() const { return m_feedURL; } // the accepted feed's address
    CheckType Check() const;
    void FillTemplate(SubscriptionList& result) const;
    bool IsSearching() const { return m_searching; }

protected:
    void Confirm() override;
    void reject() override;

private:
    enum class SearchPurpose { kSubscribe, kFillField };

    void FromWebPage();
    void StartSearch(const std::string& address, bool bareHost, SearchPurpose purpose);
    void SearchDone(OSStatus status, const std::vector<FoundFeed>& feeds, const std::string& message,
                    SearchPurpose purpose);
    void SetSearching(bool searching);
    void ShowChoices(const std::vector<FoundFeed>& feeds);
    void TakeFoundAddress(const std::string& url);
    std::optional<std::string> CheckedFeedAddress(std::string_view text);
    void AcceptFeed(const std::string& url);
    void CancelSearch();

    SheetContext m_context;
    QComboBox* m_kind;
    QLineEdit* m_address;
    QPushButton* m_fromWebPage;
    QComboBox* m_interval;
    QLabel* m_choicesLabel;
    QListWidget* m_choices;
    std::string m_knownFeed; // the field's text when a finder or a "feed:" address gave it
    std::string m_typed;     // what was searched, taken when it cannot be reached
    std::string m_feedURL;
    bool m_searching = false;
    uint64_t m_searchNumber = 0; // a search's answer counts only while this is its number
};

class MailSheet : public SheetDialog {
    Q_OBJECT
public:
    MailSheet(QWidget* parent, const SheetContext& context);
    // The accepted fields; the password stays out (see Password).
    void FillTemplate(SubscriptionList& result) const;
    CheckType Check() const;
    std::string Password() const;

protected:
    void Confirm() override;

private:
    SheetContext m_context;
    QComboBox* m_kind;
    QLineEdit* m_name;
    QLineEdit* m_server;
    QLineEdit* m_account;
    QLineEdit* m_password;
    QComboBox* m_interval;
};

class FolderSheet : public SheetDialog {
    Q_OBJECT
public:
    FolderSheet(QWidget* parent, const SheetContext& context);
    void FillTemplate(SubscriptionList& result) const;

protected:
    void Confirm() override;

private:
    SheetContext m_context;
    QLineEdit* m_name;
};

// The search-engine feed's sheet, or the keyword list's.
class KeywordSheet : public SheetDialog {
    Q_OBJECT
public:
    enum class Kind { kSearchFeed, kKeywordList };
    KeywordSheet(QWidget* parent, Kind kind);
    // The search feed's template logs its search address.
    void FillTemplate(SubscriptionList& result) const;
    std::string Keywords() const;
    size_t Engine() const; // 0-based

protected:
    void Confirm() override;

private:
    Kind m_kind;
    QComboBox* m_engine = nullptr;
    QLineEdit* m_keywords;
};

/* ---- Making subscriptions ---- */

// Each returns the sheet's answer (SheetAnswer); on kSheetOK `result` is
// filled, cleared first.

// The feed sheet first; the kind pop-up switches to the mail sheet and back,
// each switch reopening the sheet of the other kind.
int NewSubscription(SubscriptionList& result, QWidget* window, const SheetContext& context);
// A feed: its address, normalised, and the check interval (remembered).
int OpenNewRssWindow(SubscriptionList& result, QWidget* window, const SheetContext& context);
// A mail account: name, server, account and interval (remembered); the
// password typed is kept in the secret store for the template's account.
int OpenNewPopWindow(SubscriptionList& result, QWidget* window, const SheetContext& context);
int OpenNewGroupWindow(SubscriptionList& result, QWidget* window, const SheetContext& context);
// A search-engine feed: the engine (remembered) and the keywords (proposed
// again for the rest of the run).
int OpenNewSearchWindow(SubscriptionList& result, QWidget* window);
int OpenNewPseudoWindow(SubscriptionList& result, QWidget* window);

// The kind the new-subscription sheet shows (gSiteType); the kind pop-up
// sets it before its sheet answers kSheetKindChanged.
NewSubscriptionKind CurrentNewSubscriptionKind();
void SetNewSubscriptionKind(NewSubscriptionKind kind);

// The pop-ups the feed and mail sheets share: the kind, and the check
// interval preset to `preset` (a check type).
QComboBox* MakeKindPopUp(QWidget* parent, NewSubscriptionKind shown);
QComboBox* MakeIntervalPopUp(QWidget* parent, uint16_t preset);
