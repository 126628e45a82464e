// The headline list's rows: collected by one walk of the global list, with
// the texts made only for the rows a view asks for, so that a subscription
// of ten thousand items lists at once.
#include "viewer/HeadlineModel.h"

#include "platform/Clock.h"
#include "platform/Encodings.h"
#include "platform/QtText.h"
#include "viewer/ViewerPresenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <unordered_map>

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsPerDay = 86400;
// Dates more than this many seconds before now are shown as a short date instead of a day and
// time.
constexpr uint32_t kRelativeDateSpan = 604800; // seven days
constexpr char kNoHeadlineText[] = "( No Headline )";

/* ---- Cells ---- */

HeadlineColor HeadlineColorOf(uint32_t flags)
{
    // The first flag found wins, in this order: downloaded, permanent, read, unread. For example,
    // an item that is both read and downloaded takes kDownloaded.
    if (flags & kNewsFlagDownloaded)
        return HeadlineColor::kDownloaded;
    if (flags & kNewsFlagPermanent)
        return HeadlineColor::kPermanent;
    if (flags & kNewsFlagRead)
        return HeadlineColor::kRead;
    return HeadlineColor::kUnread;
}

HeadlineIcon HeadlineIconOf(uint32_t flags)
{
    // The first flag found wins, in this order: permanent, hot, retained, read, unread. A
    // permanent item shows kFixed even when it is also hot.
    if (flags & kNewsFlagPermanent)
        return HeadlineIcon::kFixed;
    if (flags & kNewsFlagHot)
        return HeadlineIcon::kHot;
    if (flags & kNewsFlagRetained)
        return HeadlineIcon::kRetained;
    if (flags & kNewsFlagRead)
        return HeadlineIcon::kRead;
    return HeadlineIcon::kUnread;
}

// Only sizes 1, 3 and 4 have their own style. Every other value, 0 and 2 included, takes the
// default of a 19-pixel row with the font unchanged.
HeadlineSizeStyle HeadlineStyleOf(uint16_t headlineSize)
{
    // Columns: row height, font size change, font size outright.
    switch (headlineSize) {
    case 1:
        return {18, -1, 0};
    case 3:
        return {20, 0, 0};
    case 4:
        return {24, 0, 15};
    default:
        return {19, 0, 0};
    }
}

int HeadlineRowHeight(uint16_t headlineSize)
{
    return HeadlineStyleOf(headlineSize).rowHeight;
}

// A date more than seven days before `now` gives the locale's short date. One from now's midnight
// onward gives "Today", which includes dates later than now. The day before that gives
// "Yesterday", and anything else a weekday name. For example, with now = 10×86400+3600 midnight is
// 864000, so 9×86400+500 is "Yesterday".
QString RelativeDateText(uint32_t dateTime, uint32_t now)
{
    // Both are local seconds: read them as UTC so no zone shifts them again.
    QDateTime date = QDateTime::fromSecsSinceEpoch(qint64(UnixTimeFromDateTime(dateTime)), Qt::UTC);
    QLocale locale;
    if (dateTime + kRelativeDateSpan < now)
        return locale.toString(date.date(), QLocale::ShortFormat);
    // Hours and minutes, in the order and clock of the user's locale.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The locale's time format loses its seconds, so for example "HH:mm:ss" becomes "HH:mm".
    format.remove(QLatin1String(":ss"));
    QString time = locale.toString(date.time(), format);
    // Midnight is taken from `now` alone by dropping the part of the day already past, which is
    // right only because both values are local seconds.
    uint32_t midnight = now - now % kSecondsPerDay;
    if (dateTime >= midnight)
        return QCoreApplication::translate("HeadlineModel", "Today %1").arg(time);
    if (dateTime >= midnight - kSecondsPerDay)
        return QCoreApplication::translate("HeadlineModel", "Yesterday %1").arg(time);
    static const char* const kWeekdays[] = {
        QT_TRANSLATE_NOOP("HeadlineModel", "Monday %1"),    QT_TRANSLATE_NOOP("HeadlineModel", "Tuesday %1"),
        QT_TRANSLATE_NOOP("HeadlineModel", "Wednesday %1"), QT_TRANSLATE_NOOP("HeadlineModel", "Thursday %1"),
        QT_TRANSLATE_NOOP("HeadlineModel", "Friday %1"),    QT_TRANSLATE_NOOP("HeadlineModel", "Saturday %1"),
        QT_TRANSLATE_NOOP("HeadlineModel", "Sunday %1"),
    };
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting one indexes the table. The
    // entries are only marked for translation and are translated here.
    return QCoreApplication::translate("HeadlineModel", kWeekdays[date.date().dayOfWeek() - 1]).arg(time);
}

// Orders text naturally and returns -1, 0 or 1. Runs of digits compare by their value and all
// other characters compare case-folded. For example, "Item 9" against "Item 10" compares the runs
// "9" and "10"; the shorter run is the smaller number, so the result is -1. When one text is a
// prefix of the other, the shorter sorts first.
int CompareHeadlineText(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype startA = i;
            qsizetype startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Leading zeros do not make a number larger.
            QStringView numberA = QStringView(a).mid(startA, i - startA);
            QStringView numberB = QStringView(b).mid(startB, j - startB);
            // At least one digit is kept, so "000" becomes "0" and still compares equal to "0".
            while (numberA.size() > 1 && numberA.front() == u'0')
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.front() == u'0')
                numberB = numberB.mid(1);
            // With leading zeros gone, the longer run is the larger number. Runs of equal length
            // compare digit by digit. Equal numbers such as "007" and "7" let the scan go on past
            // them.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (int order = numberA.compare(numberB); order != 0)
                return order;
            continue;
        }
        // Characters other than digits compare by the UTF-16 value of their case-folded form, not
        // by the locale's collation.
        QChar x = a[i].toCaseFolded();
        QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Converts a field from the item's encoding to UTF-8 when that encoding is known and is not UTF-8.
// When the name is unknown or the conversion fails, the raw bytes are read as they are. Whitespace
// runs collapse to single spaces, and an empty field gives a null string.
QString NewsFieldText(const NewsList& item, std::string_view text)
{
    if (text.empty())
        return QString();
    std::optional<std::string_view> iconv = GetIconvNameFromInternetName(item.encodingName.view());
    if (iconv && *iconv != "UTF-8") {
        if (std::optional<std::string> converted = ConvertEncoding(text, *iconv, "UTF-8"))
            return QString::fromStdString(*converted).simplified();
    }
    return ToQString(text).simplified();
}

QString HeadlineText(const NewsList& item)
{
    // A headline reference is read as it is stored, with no conversion from the item's encoding.
    // Only the stored headline goes through NewsFieldText.
    QString text =
        item.headlineRef ? ToQString(item.headlineRef.view()).simplified() : NewsFieldText(item, item.headline.view());
    return text.isEmpty() ? QString::fromLatin1(kNoHeadlineText) : text;
}

// The whole text's plain form is used as it is, with no whitespace collapsing. Without it, the
// description is converted like any other field.
QString NewsReadingText(const NewsList& item)
{
    const WholeNewsTexts texts = ReadWholeNewsTexts(item);
    if (texts.plain)
        return QString::fromUtf8(texts.plain->data(), qsizetype(texts.plain->size()));
    return NewsFieldText(item, texts.description);
}

QString HeadlineDateText(const NewsList& item)
{
    // Items flagged as having no date show an empty date cell instead of a made-up one.
    if (item.dateFlags & kDateFlagNoDate)
        return QString();
    return RelativeDateText(item.dateTime, GetDateTime());
}

/* ---- Rows ---- */

HeadlineModel::HeadlineModel(ViewerState* viewer, QObject* parent) : QAbstractTableModel(parent), m_viewer(viewer)
{
}

// The view is chosen by m_viewer->subscriptionID. With 0 nothing is listed. The keyword view lists
// items the find terms match, limited to the selected subscriptions when any are selected; an item
// without a parent counts as sid 0. The selection view lists unexpired items that meet the
// conditions of any selected subscription. Every other view needs its node to exist and the item
// to meet its conditions.
bool HeadlineModel::Shows(const NewsList* item, const SubscriptionList* node, uint32_t nowMinutes) const
{
    switch (m_viewer->subscriptionID) {
    case 0:
        return false;
    case kKeywordSubscriptionID:
        if (!IsFound(*item))
            return false;
        if (m_viewer->selections.empty())
            return true;
        return std::find(m_viewer->selections.begin(), m_viewer->selections.end(),
                         item->parent ? item->parent->sid : 0) != m_viewer->selections.end();
    case kSelectionSubscriptionID:
        if (IsExpiredNews(item, nowMinutes))
            return false;
        for (uint32_t sid : m_viewer->selections) {
            if (IsConditionalNews(item, FindSubscriptionByID(m_viewer->subscriptions, sid)))
                return true;
        }
        return false;
    default:
        break;
    }
    // For an id that finds no subscription, `node` is null, so no row is listed.
    if (!node || !IsConditionalNews(item, node))
        return false;
    switch (node->siteType) {
    case kSiteTypeHotList:
    case kSiteTypeCoolList:
        // The pseudo lists keep what the user marked, however old.
        return true;
    case kSiteTypeRSS:
    case kSiteTypePOP:
    case kSiteTypeGroup:
    case kSiteTypePseudo:
        return !IsExpiredNews(item, nowMinutes);
    }
    // Site types not named in the switch are also filtered by expiry.
    return !IsExpiredNews(item, nowMinutes);
}

// With no terms nothing is found. A hit in the index, looked up by the item's stored key, is
// enough. Otherwise the item must match every term, each checked on its own, so the terms combine
// as AND.
bool HeadlineModel::IsFound(const NewsList& item) const
{
    if (m_findTerms.empty())
        return false;
    if (m_found && m_found->contains(StoredKeyOf(item)))
        return true;
    for (const FindTerm& term : m_findTerms) {
        const std::string_view word = term.text;
        if (!IsMatchedKeywordNews(&item, std::span(&word, 1)))
            return false;
    }
    return true;
}

// Replaces all rows in one model reset. The keywords are stored so that Relist and AppendNewsOf
// can rebuild the same view later.
void HeadlineModel::Rebuild(const std::string& keywords)
{
    beginResetModel();
    m_rows.clear();
    m_keywordText = keywords;
    // Expiry is checked in minutes, so the clock's seconds are divided by 60 once for the whole
    // walk.
    uint32_t nowMinutes = GetDateTime() / kSecondsPerMinute;
    uint32_t sid = m_viewer ? m_viewer->subscriptionID : 0;
    // The find field searches everything kept, through the index.
    m_findTerms.clear();
    m_found.reset();
    // Only the keyword view searches, so the terms and the index result from any earlier keyword
    // view are cleared first.
    if (sid == kKeywordSubscriptionID) {
        m_findTerms = SplitFindWords(m_keywordText);
        m_found = SearchStoredItems(m_keywordText);
    }
    const SubscriptionList* node = nullptr;
    if (sid != 0 && sid != kKeywordSubscriptionID && sid != kSelectionSubscriptionID)
        node = FindSubscriptionByID(m_viewer->subscriptions, sid);
    bool anyPublisher = false;
    if (m_viewer) {
        for (NewsList* item = m_viewer->news; item; item = item->next) {
            if (Shows(item, node, nowMinutes)) {
                m_rows.push_back(item);
                // Records whether any listed item names a publisher, which decides whether the
                // site column shows sources.
                anyPublisher = anyPublisher || !item->publisher.view().empty();
            }
        }
    }
    // The rows are sorted inside the reset, so views never see them unsorted.
    SortRows();
    endResetModel();
    // One feed shows its items' sources only when they name one, or its
    // categories when it asks for them; every other view mixes sources.
    if (node && (node->siteType == kSiteTypeRSS || node->siteType == kSiteTypePOP))
        AdjustHeadlineListColumn(anyPublisher, (node->options & kOptionShowCategory) != 0);
    else
        AdjustHeadlineListColumn(true, false);
}

void HeadlineModel::AdjustHeadlineListColumn(bool needSource, bool needCategory)
{
    // Source wins over category when both are asked for. Signals go out only when the role
    // actually changes, which avoids header redraws on every rebuild.
    SiteRole role = needSource ? SiteRole::kSource : needCategory ? SiteRole::kCategory : SiteRole::kHidden;
    if (role == m_siteRole)
        return;
    m_siteRole = role;
    emit headerDataChanged(Qt::Horizontal, kColumnSite, kColumnSite);
    emit siteColumnChanged();
}

// The keyword and selection views may show news of any subscription. A subscription view may show
// them only when the subscription lies inside it, or when the view is the hot list or a pseudo
// list. This check decides whether new items force a rebuild.
bool HeadlineModel::MayShowNewsOf(const SubscriptionList& subscription) const
{
    if (!m_viewer)
        return false;
    uint32_t sid = m_viewer->subscriptionID;
    if (sid == kKeywordSubscriptionID || sid == kSelectionSubscriptionID)
        return true;
    const SubscriptionList* node = FindSubscriptionByID(m_viewer->subscriptions, sid);
    return node &&
        (IsInSubscription(&subscription, node) || node->siteType == kSiteTypeHotList ||
         node->siteType == kSiteTypePseudo);
}

void HeadlineModel::AppendNewsOf(const SubscriptionList& subscription, uint32_t count)
{
    // A count of zero, or a subscription the current view cannot show, leaves the rows and the
    // sort untouched.
    if (count == 0 || !MayShowNewsOf(subscription))
        return;
    // New items were appended at the end of the global list; a full rebuild
    // keeps the sort and is one walk of the list.
    Rebuild(m_keywordText);
}

void HeadlineModel::Relist()
{
    Rebuild(m_keywordText);
}

void HeadlineModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

NewsList* HeadlineModel::NewsAt(int row) const
{
    // Out-of-range rows, including -1 from RowOf, give null rather than reading past the rows.
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : nullptr;
}

int HeadlineModel::RowOf(uint32_t nid) const
{
    // This is a linear search by news id. It returns -1 when the item is not listed.
    auto found = std::find_if(m_rows.begin(), m_rows.end(), [nid](const NewsList* item) { return item->nid == nid; });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

void HeadlineModel::RedrawNews(uint32_t nid)
{
    if (m_rows.empty())
        return;
    // A nid of 0 repaints every row and column.
    if (nid == 0) {
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, kColumnCount - 1));
        return;
    }
    int row = RowOf(nid);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

uint32_t HeadlineModel::CountUnread() const
{
    return uint32_t(std::count_if(m_rows.begin(), m_rows.end(),
                                  [](const NewsList* item) { return !(item->flags & kNewsFlagRead); }));
}

int HeadlineModel::NextUnreadRow(int row) const
{
    // A negative row starts the search at row 0, so -1 finds the first unread row. The result is
    // -1 when no unread row follows.
    for (int next = std::max(row + 1, 0); next < int(m_rows.size()); ++next) {
        if (!(m_rows[size_t(next)]->flags & kNewsFlagRead))
            return next;
    }
    return -1;
}

int HeadlineModel::PrevUnreadRow(int row) const
{
    // A row past the end is clamped so the search starts at the last row. Row 0, or no unread row
    // before the given one, gives -1.
    for (int previous = std::min(row, int(m_rows.size())) - 1; previous >= 0; --previous) {
        if (!(m_rows[size_t(previous)]->flags & kNewsFlagRead))
            return previous;
    }
    return -1;
}

QString HeadlineModel::InfoText() const
{
    if (m_rows.empty())
        return QString();
    // No rows gives an empty text rather than "0 headlines".
    return m_rows.size() == 1 ? tr("1 headline") : tr("%1 headlines").arg(m_rows.size());
}

int HeadlineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HeadlineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString HeadlineModel::SiteText(const NewsList& item) const
{
    // In the category role the item's subjects are joined with ", ". Otherwise the site column
    // shows the publisher, falling back to the subscription's display name, which is used without
    // encoding conversion.
    if (m_siteRole == SiteRole::kCategory)
        return NewsFieldText(item, JoinNewsValues(item.subject.view(), ", "));
    if (!item.publisher.view().empty())
        return NewsFieldText(item, item.publisher.view());
    if (item.parent) {
        std::string_view name = SubscriptionDisplayName(*item.parent);
        return ToQString(name);
    }
    return QString();
}

QVariant HeadlineModel::data(const QModelIndex& index, int role) const
{
    const NewsList* item = NewsAt(index.row());
    if (!item)
        return {};
    // The extra roles hand views the raw flags, the news id, and the colour and icon enums as
    // ints.
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kColumnTitle:
            return HeadlineText(*item);
        case kColumnDate:
            return HeadlineDateText(*item);
        case kColumnSite:
            return SiteText(*item);
        }
        return {};
    case Qt::ToolTipRole:
        return index.column() == kColumnTitle ? HeadlineText(*item) : QVariant();
    case kFlagsRole:
        return item->flags;
    case kNewsIDRole:
        return item->nid;
    case kColorRole:
        return int(HeadlineColorOf(item->flags));
    case kIconRole:
        return int(HeadlineIconOf(item->flags));
    }
    return {};
}

QVariant HeadlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kColumnTitle:
        return tr("Headline");
    case kColumnDate:
        return tr("Date");
    case kColumnSite:
        return m_siteRole == SiteRole::kCategory ? tr("Category") : tr("Source");
    }
    return {};
}

Qt::ItemFlags HeadlineModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const NewsList* item = NewsAt(index.row());
    // Only rows with a link can be dragged, matching mimeData, which drops rows without one.
    if (item && !item->linkURL.view().empty())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList HeadlineModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

QMimeData* HeadlineModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QUrl> urls;
    QStringList lines;
    std::vector<int> seen;
    // The view passes one index per cell, so each row is taken only once, however many of its
    // columns are selected.
    for (const QModelIndex& index : indexes) {
        if (std::find(seen.begin(), seen.end(), index.row()) != seen.end())
            continue;
        seen.push_back(index.row());
        const NewsList* item = NewsAt(index.row());
        if (!item || item->linkURL.view().empty())
            continue;
        QString link = ToQString(item->linkURL.view());
        urls.push_back(QUrl(link));
        lines.push_back(link);
    }
    // When no chosen row has a link, no mime data is offered. Otherwise Qt takes ownership of the
    // new object.
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(lines.join(u'\n'));
    return data;
}

// Each subscription's place in the tree, depth-first in list order.
static void NumberSubscriptions(const SubscriptionList* list,
                                std::unordered_map<const SubscriptionList*, size_t>& places)
{
    for (const SubscriptionList* node = list; node; node = node->next) {
        // The map's size before the insert is the next number, so the first root is 0 and its
        // first child is 1. emplace keeps the first number should a node recur.
        places.emplace(node, places.size());
        NumberSubscriptions(node->child, places);
    }
}

void HeadlineModel::SortRows()
{
    // Rows that sort alike keep the order of their subscriptions in the tree,
    // then their order in the list: feeds fetched side by side end in any
    // order, and the list must not follow it.
    std::unordered_map<const SubscriptionList*, size_t> places;
    // Items without a parent, or whose parent is not in the tree, sort after every subscription.
    NumberSubscriptions(m_viewer ? m_viewer->subscriptions : nullptr, places);
    auto placeOf = [&places](const NewsList* news) {
        auto found = news->parent ? places.find(news->parent) : places.end();
        return found == places.end() ? places.size() : found->second;
    };
    // The tree-order pass comes first. The stable column sort that follows keeps that order among
    // rows whose column values tie.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const NewsList* a, const NewsList* b) { return placeOf(a) < placeOf(b); });
    auto byDate = [](const NewsList* a, const NewsList* b) { return a->dateTime < b->dateTime; };
    auto byTitle = [](const NewsList* a, const NewsList* b) {
        return CompareHeadlineText(HeadlineText(*a), HeadlineText(*b)) < 0;
    };
    auto bySite = [this](const NewsList* a, const NewsList* b) {
        if (m_siteRole == SiteRole::kCategory)
            return CompareHeadlineText(NewsFieldText(*a, JoinNewsValues(a->subject.view(), ", ")),
                                       NewsFieldText(*b, JoinNewsValues(b->subject.view(), ", "))) < 0;
        // When either item lacks a publisher, both compare by subscription name, bytewise. Only
        // when both name a publisher are the converted publisher texts compared, by UTF-16 value.
        if (a->publisher.view().empty() || b->publisher.view().empty()) {
            std::string_view x = a->parent ? SubscriptionDisplayName(*a->parent) : std::string_view();
            std::string_view y = b->parent ? SubscriptionDisplayName(*b->parent) : std::string_view();
            return x < y;
        }
        return NewsFieldText(*a, a->publisher.view()) < NewsFieldText(*b, b->publisher.view());
    };
    // Descending order swaps the arguments instead of reversing the result. Tied rows still
    // compare as not less, so they keep their tree order.
    auto sortBy = [this](auto less) {
        if (m_sortOrder == Qt::AscendingOrder)
            std::stable_sort(m_rows.begin(), m_rows.end(), less);
        else
            std::stable_sort(m_rows.begin(), m_rows.end(),
                             [&](const NewsList* a, const NewsList* b) { return less(b, a); });
    };
    switch (m_sortColumn) {
    case kColumnTitle:
        sortBy(byTitle);
        break;
    case kColumnSite:
        sortBy(bySite);
        break;
    // The date column, and any column not handled above, sort by date.
    default:
        sortBy(byDate);
        break;
    }
}

void HeadlineModel::sort(int column, Qt::SortOrder order)
{
    // Columns out of range are ignored and leave the current sort in place.
    if (column < 0 || column >= kColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged();
    QModelIndexList before = persistentIndexList();
    // Persistent indexes, such as the selection and current row, are remembered by news id and
    // moved to their item's new row. An index whose row no longer holds an item becomes invalid.
    std::vector<uint32_t> ids;
    for (const QModelIndex& index : before)
        ids.push_back(NewsAt(index.row()) ? NewsAt(index.row())->nid : 0);
    SortRows();
    QModelIndexList after;
    for (size_t i = 0; i < ids.size(); ++i)
        after.push_back(index(RowOf(ids[i]), before[int(i)].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Returns the sid of the first feed after `currentSid`, in subscription order, that has unread
// news. Only RSS subscriptions count. An unknown `currentSid` starts at order 1. The search does
// not wrap around, and 0 means no such feed follows.
uint32_t NextUnreadSubscription(ViewerState* viewer, uint32_t currentSid)
{
    if (!viewer)
        return 0;
    const SubscriptionList* current = FindSubscriptionByID(viewer->subscriptions, currentSid);
    uint32_t from = current ? current->orderID + 1 : 1;
    uint32_t highest = MaximumSubscriptionsOrder(viewer->subscriptions);
    for (uint32_t order = from; order <= highest; ++order) {
        SubscriptionList* node = FindSubscriptionByOrderID(viewer->subscriptions, order);
        if (node && node->siteType == kSiteTypeRSS && CountUnreadNewsBySubscription(viewer->news, node) > 0)
            return node->sid;
    }
    return 0;
}
