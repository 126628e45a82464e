// The feed sheet: an address typed, pasted or taken from the page the viewer
// shows, made into a feed address. An address not yet known to be a feed is
// looked at by the finder before the sheet answers; several feeds are listed
// for the user to choose, and an address that cannot be reached is taken as
// typed, for the refresh to report.
#include "dialogs/NewSubscriptionSheets.h"

#include "feeds/URLs.h"
#include "net/HttpURL.h"
#include "platform/Log.h"
#include "platform/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

constexpr int kChoicesVisibleRows = 5;

static bool IsFeedSchemeAddress(std::string_view text)
{
    return text.starts_with("feed:");
}

// A typed text without a scheme names a site rather than a page.
static bool IsBareHostText(std::string_view text)
{
    return text.find("://") == std::string_view::npos && !IsFeedSchemeAddress(text);
}

static bool IsWebPageAddress(std::string_view url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

// The first line of the clipboard's text, trimmed.
static std::string ClipboardAddress()
{
    const QString text = QApplication::clipboard()->text().trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
}

FeedSheet::FeedSheet(QWidget* parent, const SheetContext& context)
    : SheetDialog(parent, tr("New Subscription")), m_context(context)
{
    m_kind = MakeKindPopUp(this, kNewKindFeed);
    Form()->addRow(tr("Kind:"), m_kind);

    m_address = new QLineEdit(this);
    m_address->setObjectName("address");
    m_address->setPlaceholderText(tr("https://example.org/feed.xml or example.org"));
    m_fromWebPage = new QPushButton(tr("From Web Page"), this);
    m_fromWebPage->setObjectName("fromWebPage");
    m_fromWebPage->setAutoDefault(false);
    m_fromWebPage->setToolTip(tr("The feed of the page shown in the viewer, else of the address on the clipboard"));
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_fromWebPage);
    Form()->addRow(tr("Address:"), addressRow);

    m_interval = MakeIntervalPopUp(this, GetSheetChoices().rssCheck);
    Form()->addRow(tr("Check:"), m_interval);

    m_choicesLabel = new QLabel(tr("This page offers several feeds. Choose one:"), this);
    m_choices = new QListWidget(this);
    m_choices->setObjectName("choices");
    m_choices->setMinimumHeight(m_choices->fontMetrics().height() * kChoicesVisibleRows);
    Body()->insertWidget(1, m_choicesLabel);
    Body()->insertWidget(2, m_choices);
    m_choicesLabel->hide();
    m_choices->hide();

    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index + 1 == kNewKindFeed)
            return;
        CancelSearch();
        SetNewSubscriptionKind(kNewKindMail);
        Answer(kSheetKindChanged);
    });
    connect(m_fromWebPage, &QPushButton::clicked, this, [this] { FromWebPage(); });
    connect(m_choices, &QListWidget::currentRowChanged, this, [this](int row) {
        if (QListWidgetItem* choice = row >= 0 ? m_choices->item(row) : nullptr)
            TakeFoundAddress(choice->data(Qt::UserRole).toString().toStdString());
    });
    connect(m_choices, &QListWidget::itemActivated, this, [this] { Confirm(); });
}

FeedSheet::~FeedSheet()
{
    CancelSearch();
}

CheckType FeedSheet::Check() const
{
    return CheckType(std::max(0, m_interval->currentIndex()));
}

void FeedSheet::FillTemplate(SubscriptionList& result) const
{
    FillFeedTemplate(result, m_feedURL, Check());
}

/* ---- OK and Cancel ---- */

void FeedSheet::Confirm()
{
    if (m_searching)
        return;
    const std::string typed = FieldText(m_address);
    if (typed.empty()) {
        Answer(kSheetCancel);
        return;
    }
    const std::optional<std::string> address = CheckedFeedAddress(typed);
    if (!address)
        return;
    if (IsFeedSchemeAddress(typed) || typed == m_knownFeed || !m_context.finder) {
        AcceptFeed(*address);
        return;
    }
    m_typed = *address;
    StartSearch(*address, IsBareHostText(typed), SearchPurpose::kSubscribe);
}

// While the finder looks, Cancel stops the search and the sheet stays.
void FeedSheet::reject()
{
    if (m_searching) {
        CancelSearch();
        SetStatus(QString(), false);
        return;
    }
    SheetDialog::reject();
}

// `text` as the address to subscribe to; null, with the reason shown, when
// it names no feed or one already subscribed.
std::optional<std::string> FeedSheet::CheckedFeedAddress(std::string_view text)
{
    std::optional<std::string> address = NormaliseFeedAddress(text);
    if (!address) {
        SetStatus(tr("It doesn't seem to be the URL."), true);
        return std::nullopt;
    }
    if (m_context.isSubscribedURL && m_context.isSubscribedURL(*address)) {
        SetStatus(tr("The same URL is used."), true);
        return std::nullopt;
    }
    return address;
}

// The found or chosen address is checked again: a refresh or another
// sheet may have subscribed to it while the search ran.
void FeedSheet::AcceptFeed(const std::string& url)
{
    const std::optional<std::string> address = CheckedFeedAddress(url);
    if (!address)
        return;
    m_feedURL = *address;
    Answer(kSheetOK);
}

/* ---- The page shown, or the clipboard ---- */

void FeedSheet::FromWebPage()
{
    if (m_searching)
        return;
    std::string page = IsWebPageAddress(m_context.webPageURL) ? m_context.webPageURL : ClipboardAddress();
    if (page.empty()) {
        SetStatus(tr("No page shown and no address on the clipboard."), true);
        return;
    }
    if (IsFeedSchemeAddress(page)) {
        TakeFoundAddress(page);
        SetStatus(QString(), false);
        return;
    }
    const std::optional<std::string> address = NormaliseFeedAddress(page);
    if (!address) {
        SetStatus(tr("It doesn't seem to be the URL."), true);
        return;
    }
    if (!m_context.finder) {
        m_address->setText(ToQString(*address));
        return;
    }
    StartSearch(*address, false, SearchPurpose::kFillField);
}

/* ---- The search ---- */

void FeedSheet::StartSearch(const std::string& address, bool bareHost, SearchPurpose purpose)
{
    m_choices->clear();
    m_choices->hide();
    m_choicesLabel->hide();
    SetSearching(true);
    SetStatus(tr("Looking for the feed…"), false);
    const uint64_t number = ++m_searchNumber;
    QPointer<FeedSheet> sheet(this);
    LogInfo("Looking for the feed of %s", WithoutPassword(address).c_str());
    m_context.finder->Find(
        address, bareHost,
        [sheet, number, purpose](OSStatus status, const std::vector<FoundFeed>& feeds, std::string message) {
            if (sheet && sheet->m_searching && sheet->m_searchNumber == number)
                sheet->SearchDone(status, feeds, message, purpose);
        });
}

void FeedSheet::SearchDone(OSStatus status, const std::vector<FoundFeed>& feeds, const std::string& message,
                           SearchPurpose purpose)
{
    SetSearching(false);
    if (status != kNoErr) {
        LogInfo("the feed search ended with %d: %s", int(status), message.c_str());
        if (purpose == SearchPurpose::kSubscribe) {
            // Unreachable now is not wrong: the refresh tells the user if it stays so.
            AcceptFeed(m_typed);
            return;
        }
        SetStatus(ToQString(message), true);
        return;
    }
    if (feeds.empty()) {
        SetStatus(message.empty() ? tr("No feed was found there.") : ToQString(message), true);
        return;
    }
    if (feeds.size() > 1) {
        ShowChoices(feeds);
        return;
    }
    TakeFoundAddress(feeds.front().url);
    if (purpose == SearchPurpose::kSubscribe) {
        AcceptFeed(feeds.front().url);
        return;
    }
    SetStatus(QString(), false);
}

void FeedSheet::SetSearching(bool searching)
{
    m_searching = searching;
    OkButton()->setEnabled(!searching);
    m_address->setReadOnly(searching);
    m_fromWebPage->setEnabled(!searching);
    m_kind->setEnabled(!searching);
}

void FeedSheet::CancelSearch()
{
    if (!m_searching)
        return;
    ++m_searchNumber;
    SetSearching(false);
    if (m_context.finder)
        m_context.finder->Cancel();
}

void FeedSheet::ShowChoices(const std::vector<FoundFeed>& feeds)
{
    m_choices->clear();
    for (const FoundFeed& feed : feeds) {
        const QString address = ToQString(feed.url);
        const QString title = feed.title.empty() ? address : ToQString(feed.title);
        auto* row = new QListWidgetItem(title + QStringLiteral("\n") + address, m_choices);
        row->setData(Qt::UserRole, address);
        row->setToolTip(address);
    }
    m_choicesLabel->show();
    m_choices->show();
    m_choices->setCurrentRow(0);
    m_choices->setFocus();
    SetStatus(QString(), false);
}

void FeedSheet::TakeFoundAddress(const std::string& url)
{
    m_knownFeed = url;
    m_address->setText(ToQString(url));
}
