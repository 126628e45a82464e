// The mail-account, folder, search-feed and keyword-list sheets, the
// pop-ups they share with the feed sheet, and the functions that show each
// sheet and fill the caller's template. The remembered choices are saved
// after every accepted feed, mail or search sheet; a mail account's password
// goes to the secret store, never into the template.
#include "dialogs/NewSubscriptionSheets.h"

#include "model/MailPasswords.h"
#include "platform/Log.h"
#include "platform/QtText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The kind the new-subscription loop shows next. It is file-wide state: the mail sheet's kind
// pop-up writes it, and NewSubscription reads it back after a sheet answers kSheetKindChanged.
static NewSubscriptionKind gSiteType = kNewKindFeed;

NewSubscriptionKind CurrentNewSubscriptionKind()
{
    return gSiteType;
}

void SetNewSubscriptionKind(NewSubscriptionKind kind)
{
    gSiteType = kind;
}

/* ---- Shared pop-ups ---- */

QComboBox* MakeKindPopUp(QWidget* parent, NewSubscriptionKind shown)
{
    auto* kind = new QComboBox(parent);
    kind->setObjectName("kind");
    kind->addItem(QObject::tr("Feed"));
    kind->addItem(QObject::tr("Mail Account"));
    // The item index is the kind minus one, so the items must stay in the kinds' order; the mail
    // sheet's pop-up handler relies on the same mapping.
    kind->setCurrentIndex(shown - 1);
    return kind;
}

QComboBox* MakeIntervalPopUp(QWidget* parent, uint16_t preset)
{
    auto* interval = new QComboBox(parent);
    interval->setObjectName("interval");
    for (const CheckTypeItem& item : CheckTypeItems())
        interval->addItem(QObject::tr(item.label));
    // The item index is the check type's value; a preset that IsCheckTypeValue rejects shows
    // kCheckAtLaunch instead.
    interval->setCurrentIndex(IsCheckTypeValue(preset) ? int(preset) : int(kCheckAtLaunch));
    return interval;
}

static QLineEdit* AddLineField(SheetDialog* sheet, QFormLayout* form, const char* name, const QString& label)
{
    auto* field = new QLineEdit(sheet);
    field->setObjectName(name);
    form->addRow(label, field);
    return field;
}

/* ---- Mail account ---- */

MailSheet::MailSheet(QWidget* parent, const SheetContext& context)
    : SheetDialog(parent, tr("New Subscription")), m_context(context)
{
    m_kind = MakeKindPopUp(this, kNewKindMail);
    Form()->addRow(tr("Kind:"), m_kind);
    m_name = AddLineField(this, Form(), "name", tr("Name:"));
    m_server = AddLineField(this, Form(), "server", tr("Server:"));
    m_server->setPlaceholderText(tr("pop.example.org"));
    m_account = AddLineField(this, Form(), "account", tr("Account:"));
    m_password = AddLineField(this, Form(), "password", tr("Password:"));
    m_password->setEchoMode(QLineEdit::Password);
    // The interval starts at popCheck, the one remembered from the last accepted mail sheet, which
    // RunIntervalSheet updates.
    m_interval = MakeIntervalPopUp(this, GetSheetChoices().popCheck);
    Form()->addRow(tr("Check:"), m_interval);
    // Only two items exist, so any index other than mail's means the feed was chosen. The kind is
    // set first, then the sheet ends with kSheetKindChanged and NewSubscription opens a new feed
    // sheet.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index + 1 == kNewKindMail)
            return;
        SetNewSubscriptionKind(kNewKindFeed);
        Answer(kSheetKindChanged);
    });
}

CheckType MailSheet::Check() const
{
    // An index of -1, when the pop-up has no current item, is read as check type 0.
    return CheckType(std::max(0, m_interval->currentIndex()));
}

void MailSheet::FillTemplate(SubscriptionList& result) const
{
    // The password is left out here; OpenNewPopWindow stores it separately after the template is
    // filled.
    FillMailTemplate(result, FieldText(m_name), FieldText(m_server), FieldText(m_account), Check());
}

// A password is taken exactly as typed: spaces may belong to it.
std::string MailSheet::Password() const
{
    return m_password->text().toStdString();
}

void MailSheet::Confirm()
{
    // Only the name is checked; server and account may be left empty.
    ConfirmName(FieldText(m_name), m_context.isUsedName);
}

/* ---- Folder ---- */

FolderSheet::FolderSheet(QWidget* parent, const SheetContext& context)
    : SheetDialog(parent, tr("New Folder")), m_context(context)
{
    m_name = AddLineField(this, Form(), "name", tr("Folder name:"));
    // The preset name is selected so that typing replaces it.
    m_name->setText(tr("untitled folder"));
    m_name->selectAll();
}

void FolderSheet::FillTemplate(SubscriptionList& result) const
{
    FillFolderTemplate(result, FieldText(m_name));
}

void FolderSheet::Confirm()
{
    ConfirmName(FieldText(m_name), m_context.isUsedName);
}

/* ---- Search feed and keyword list ---- */

KeywordSheet::KeywordSheet(QWidget* parent, Kind kind)
    : SheetDialog(parent, kind == Kind::kSearchFeed ? tr("New Search Feed") : tr("New Keyword List")), m_kind(kind)
{
    if (kind == Kind::kSearchFeed) {
        m_engine = new QComboBox(this);
        m_engine->setObjectName("engine");
        for (const SearchEngine& engine : SearchEngines())
            m_engine->addItem(QString::fromUtf8(engine.name));
        // searchEngine is remembered 1-based. A stored 0 gives index -1, meaning no current item,
        // which Engine() then reads as 0.
        m_engine->setCurrentIndex(GetSheetChoices().searchEngine - 1);
        Form()->addRow(tr("Search with:"), m_engine);
    }
    m_keywords = AddLineField(this, Form(), "keywords", tr("Keywords:"));
    // Only the search feed proposes the last accepted keywords; the keyword list starts empty.
    if (kind == Kind::kSearchFeed)
        m_keywords->setText(ToQString(SearchKeyword()));
    m_keywords->selectAll();
}

// Runs of white space are one space: the keywords are matched word by word.
std::string KeywordSheet::Keywords() const
{
    return m_keywords->text().simplified().toStdString();
}

size_t KeywordSheet::Engine() const
{
    // The keyword list has no engine pop-up and reports 0; an index of -1 is also read as 0.
    return m_engine ? size_t(std::max(0, m_engine->currentIndex())) : 0;
}

void KeywordSheet::FillTemplate(SubscriptionList& result) const
{
    switch (m_kind) {
    case Kind::kSearchFeed:
        FillSearchTemplate(result, Engine(), Keywords());
        return;
    case Kind::kKeywordList:
        FillKeywordListTemplate(result, Keywords());
        return;
    }
}

void KeywordSheet::Confirm()
{
    // Every outcome but kAccepted keeps the sheet open; an empty field only beeps, with the status
    // line cleared.
    switch (CheckSearchKeywords(Keywords())) {
    case KeywordCheck::kEmpty:
        SetStatus(QString(), true);
        return;
    case KeywordCheck::kTooLong:
        SetStatus(tr("ASCII characters only for Search."), true);
        return;
    case KeywordCheck::kAccepted:
        Answer(kSheetOK);
        return;
    }
}

/* ---- Showing the sheets ---- */

int NewSubscription(SubscriptionList& result, QWidget* window, const SheetContext& context)
{
    // Each call starts at the feed sheet, whatever kind the last call ended on.
    SetNewSubscriptionKind(kNewKindFeed);
    for (;;) {
        // Every switch builds a new sheet of the other kind, so fields typed before the switch are
        // not carried over; any other answer, OK or Cancel, ends the loop.
        const int answer = CurrentNewSubscriptionKind() == kNewKindFeed ? OpenNewRssWindow(result, window, context)
                                                                        : OpenNewPopWindow(result, window, context);
        if (answer != kSheetKindChanged)
            return answer;
    }
}

// Runs a sheet that has an interval pop-up; on OK the template is filled
// and the interval chosen is remembered in `remembered`.
template <typename Sheet> static int RunIntervalSheet(Sheet& sheet, SubscriptionList& result, uint16_t& remembered)
{
    // Cancel and kind changes leave the template and the remembered choices untouched.
    const int answer = RunSheet(sheet);
    if (answer != kSheetOK)
        return answer;
    sheet.FillTemplate(result);
    // `remembered` refers into GetSheetChoices(), so it must be set before SaveSheetChoices writes
    // the choices out.
    remembered = uint16_t(sheet.Check());
    SaveSheetChoices();
    return answer;
}

int OpenNewRssWindow(SubscriptionList& result, QWidget* window, const SheetContext& context)
{
    FeedSheet sheet(window, context);
    return RunIntervalSheet(sheet, result, GetSheetChoices().rssCheck);
}

int OpenNewPopWindow(SubscriptionList& result, QWidget* window, const SheetContext& context)
{
    MailSheet sheet(window, context);
    const int answer = RunIntervalSheet(sheet, result, GetSheetChoices().popCheck);
    // The password is saved after the template is filled, since SaveMailPassword is given the
    // filled template. A failed save is only logged, and the sheet still answers OK.
    if (answer == kSheetOK && SaveMailPassword(result, sheet.Password()) != kNoErr)
        LogFailure("The password of mail account %s could not be kept", result.name.c_str());
    return answer;
}

int OpenNewGroupWindow(SubscriptionList& result, QWidget* window, const SheetContext& context)
{
    FolderSheet sheet(window, context);
    // A folder has no remembered choices, so nothing is saved here.
    const int answer = RunSheet(sheet);
    if (answer == kSheetOK)
        sheet.FillTemplate(result);
    return answer;
}

int OpenNewSearchWindow(SubscriptionList& result, QWidget* window)
{
    KeywordSheet sheet(window, KeywordSheet::Kind::kSearchFeed);
    const int answer = RunSheet(sheet);
    if (answer != kSheetOK)
        return answer;
    sheet.FillTemplate(result);
    // The next search sheet proposes these keywords again. The engine is stored 1-based, so
    // Engine() 0 is kept as 1.
    SearchKeyword() = sheet.Keywords();
    GetSheetChoices().searchEngine = uint16_t(sheet.Engine() + 1);
    SaveSheetChoices();
    return answer;
}

int OpenNewPseudoWindow(SubscriptionList& result, QWidget* window)
{
    KeywordSheet sheet(window, KeywordSheet::Kind::kKeywordList);
    const int answer = RunSheet(sheet);
    if (answer == kSheetOK)
        sheet.FillTemplate(result);
    return answer;
}
