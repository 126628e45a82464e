// The distribution pane. Each text field keeps the last text it accepted:
// an edit that brings in a character outside ASCII, or more bytes than the
// record holds, is undone and the status line says why, so nothing the
// record cannot store ever reaches it.
#include "settingswindow/DistributionPane.h"

#include "dialogs/Alerts.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/CurrentSettings.h"
#include "settings/SettingsChoices.h"
#include "settings/SystemSettings.h"
#include "viewer/ViewerOperations.h"
#include "viewerdistribution/DistributionViewer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Columns: the menu text of `mobilePeriod` 1 to 4.
static const char* const kPeriodLabels[kMobilePeriodItems] = {
    QT_TRANSLATE_NOOP("DistributionPane", "Every 10 minutes"),
    QT_TRANSLATE_NOOP("DistributionPane", "Every 30 minutes"),
    QT_TRANSLATE_NOOP("DistributionPane", "Every hour"),
    QT_TRANSLATE_NOOP("DistributionPane", "Every 3 hours"),
};

// The last field of each method's Tab cycle goes back to its first.
constexpr int kMailCycle[] = {0, 1, 2, 3, 4};
// Like kMailCycle, indices into m_fields, matching the positions of the three site texts in
// Setup's array.
constexpr int kUploadCycle[] = {5, 6, 7};

// Latin-1 maps each character below 256 to one byte, so with Setup's fromLatin1 a field nobody
// edited is written back byte for byte; edited text holds only printable ASCII.
static std::string ToASCII(const QString& text)
{
    return text.toLatin1().toStdString();
}

// The first character that is not printable ASCII; null when there is none.
static std::optional<QChar> FirstNonASCII(const QString& text)
{
    for (QChar c : text) {
        // Space (0x20) is allowed; control characters, DEL and everything past ASCII are refused.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return c;
    }
    return std::nullopt;
}

DistributionPane::DistributionPane(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);

    auto* method = new QHBoxLayout;
    m_mail = new QRadioButton(tr("Send by mail"), this);
    m_mail->setObjectName("mail");
    m_upload = new QRadioButton(tr("Upload to a web site"), this);
    m_upload->setObjectName("upload");
    auto* group = new QButtonGroup(this);
    group->addButton(m_mail);
    group->addButton(m_upload);
    method->addWidget(m_mail);
    method->addWidget(m_upload);
    method->addStretch();
    layout->addLayout(method);
    // Only upload's signal is needed: the group is exclusive, so checking mail unchecks upload and
    // emits toggled(false).
    connect(m_upload, &QRadioButton::toggled, this, &DistributionPane::SwitchMethod);

    auto* mailBox = new QGroupBox(tr("Mail"), this);
    auto* mailForm = new QFormLayout(mailBox);
    mailForm->addRow(tr("Send to:"), MakeField(kMailAddress, "mailAddress", kMobileAddressSize));
    mailForm->addRow(tr("SMTP server:"), MakeField(kSmtpHost, "smtpHost", kMobileAddressSize));
    mailForm->addRow(tr("Sender address:"), MakeField(kSender, "sender", kMobileAddressSize));
    mailForm->addRow(tr("SMTP user:"), MakeField(kSmtpUser, "smtpUser", kMobileAccountSize));
    mailForm->addRow(tr("SMTP password:"), MakeField(kSmtpPassword, "smtpPassword", kMobileAccountSize));
    m_fields[kSmtpPassword]->setEchoMode(QLineEdit::Password);
    m_limits = new QComboBox(mailBox);
    m_limits->setObjectName("limits");
    // Setup and Retrieve select by position (MobileLimitsItem - 1, index + 1), not by this item
    // data.
    for (const MobileLimitChoice& choice : MobileLimitChoices())
        m_limits->addItem(tr(choice.label.data()), QVariant(int(choice.limit)));
    mailForm->addRow(tr("Size limit:"), m_limits);
    layout->addWidget(mailBox);

    auto* siteBox = new QGroupBox(tr("Upload"), this);
    auto* siteForm = new QFormLayout(siteBox);
    siteForm->addRow(tr("Site address:"), MakeField(kSiteAddress, "siteAddress", kMobileAddressSize));
    siteForm->addRow(tr("User name:"), MakeField(kSiteUser, "siteUser", kMobileAccountSize));
    siteForm->addRow(tr("Password:"), MakeField(kSitePassword, "sitePassword", kMobileAccountSize));
    m_fields[kSitePassword]->setEchoMode(QLineEdit::Password);
    layout->addWidget(siteBox);

    m_status = new QLabel(this);
    m_status->setObjectName("distributionStatus");
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* common = new QFormLayout;
    m_period = new QComboBox(this);
    m_period->setObjectName("period");
    // Item i stands for mobilePeriod i + 1: Setup subtracts one, Retrieve adds it.
    for (const char* label : kPeriodLabels)
        m_period->addItem(tr(label));
    common->addRow(tr("Distribute:"), m_period);
    layout->addLayout(common);
    m_hotNews = new QCheckBox(tr("Also distribute the hot news of subscriptions not distributed"), this);
    m_hotNews->setObjectName("hotNews");
    layout->addWidget(m_hotNews);
    m_autoStart = new QCheckBox(tr("Start distributing when the viewer opens"), this);
    m_autoStart->setObjectName("autoStart");
    layout->addWidget(m_autoStart);

    auto* test = new QPushButton(tr("Test…"), this);
    test->setObjectName("test");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(test);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(test, &QPushButton::clicked, this, &DistributionPane::AskTestDistribution);

    // Links each field to the next inside each cycle; the step from the last back to the first is
    // done by eventFilter.
    for (auto cycle : {std::span<const int>(kMailCycle), std::span<const int>(kUploadCycle)}) {
        for (size_t i = 0; i + 1 < cycle.size(); ++i)
            setTabOrder(m_fields[cycle[i]], m_fields[cycle[i + 1]]);
    }
}

QLineEdit* DistributionPane::MakeField(Field field, const char* name, size_t width)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    // Routes the field's key presses through eventFilter for the Tab cycle.
    edit->installEventFilter(this);
    m_fields[field] = edit;
    // The limit is one less than the size passed in: for a size of 128 the field takes 127
    // characters.
    m_widths[field] = width - 1;
    // textEdited fires only for the user's edits, not for setText, so the restores in FieldEdited
    // and the filling in Setup never come back here.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { FieldEdited(field, text); });
    return edit;
}

void DistributionPane::FieldEdited(Field field, const QString& text)
{
    QString refusal;
    // ASCII is checked first, so an edit that is both too long and non-ASCII is reported as
    // non-ASCII; for ASCII text the character count equals the byte count.
    if (std::optional<QChar> c = FirstNonASCII(text))
        refusal = tr("Only plain ASCII characters can be used here; “%1” was not taken.").arg(*c);
    else if (size_t(text.size()) > m_widths[field])
        refusal = tr("This field takes at most %1 characters.").arg(m_widths[field]);
    if (refusal.isEmpty()) {
        m_accepted[field] = text;
        m_status->clear();
        return;
    }
    QLineEdit* edit = m_fields[field];
    // Moves the cursor back to where the edit began. Example: accepted "abc", the user pastes "éé"
    // at 1, giving "aéébc" with the cursor at 3; 3 - (5 - 3) = 1.
    const int cursor = edit->cursorPosition() - int(text.size() - m_accepted[field].size());
    edit->setText(m_accepted[field]);
    // The clamp keeps the position within the restored text.
    edit->setCursorPosition(std::clamp(cursor, 0, int(m_accepted[field].size())));
    m_status->setText(refusal);
}

QString DistributionPane::StatusText() const
{
    return m_status->text();
}

bool DistributionPane::IsUpload() const
{
    return m_upload->isChecked();
}

void DistributionPane::SwitchMethod(bool upload)
{
    for (int field : kMailCycle)
        m_fields[field]->setEnabled(!upload);
    m_limits->setEnabled(!upload);
    for (int field : kUploadCycle)
        m_fields[field]->setEnabled(upload);
}

bool DistributionPane::eventFilter(QObject* watched, QEvent* event)
{
    // Shift+Tab and any Tab with a modifier take the default path.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab ||
        static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    // Only the active method's cycle is searched; SwitchMethod has disabled the other method's
    // fields.
    std::span<const int> cycle = IsUpload() ? std::span<const int>(kUploadCycle) : std::span<const int>(kMailCycle);
    for (size_t i = 0; i < cycle.size(); ++i) {
        if (m_fields[cycle[i]] != watched)
            continue;
        // The modulo wraps the last field to the first: in the upload cycle, Tab in field 7 moves
        // to field 5.
        QLineEdit* next = m_fields[cycle[(i + 1) % cycle.size()]];
        next->setFocus(Qt::TabFocusReason);
        next->selectAll();
        // Consuming the event keeps Qt from moving focus a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DistributionPane::Setup(const SettingsRecord& environs, const ExtendedSettingsRecord& extendedSettings,
                             const std::string& password)
{
    std::string host = extendedSettings.mobileSmtpHost;
    std::string sender = extendedSettings.mobileSmtpAddr;
    // GetSmtpConfiguration fills only empty arguments, so a stored host or sender is never
    // replaced; a proposal shown here is stored only when Retrieve runs.
    if (host.empty() || sender.empty())
        GetSmtpConfiguration(host, sender);
    const std::array<const std::string*, kFieldCount> texts = {&extendedSettings.mobileMailAddr,
                                                               &host,
                                                               &sender,
                                                               &extendedSettings.mobileSmtpUser,
                                                               &extendedSettings.mobileSmtpPass,
                                                               &extendedSettings.mobileSiteAddr,
                                                               &extendedSettings.mobileSiteUser,
                                                               &password};
    for (size_t field = 0; field < kFieldCount; ++field) {
        QString text = QString::fromLatin1(texts[field]->data(), qsizetype(texts[field]->size()));
        // Must be set along with the text: setText does not emit textEdited, and a refused edit
        // restores m_accepted.
        m_accepted[field] = text;
        m_fields[field]->setText(text);
    }
    // Any stored type other than kMobileTypeMail opens the pane on upload.
    const bool upload = environs.mobileType != kMobileTypeMail;
    (upload ? m_upload : m_mail)->setChecked(true);
    // Called directly because setChecked emits toggled only on a change, which need not happen
    // here.
    SwitchMethod(upload);
    m_hotNews->setChecked(environs.mobileHotNews != 0);
    m_autoStart->setChecked(environs.mobileAuto != 0);
    m_period->setCurrentIndex(MobilePeriodItem(environs.mobilePeriod) - 1);
    m_limits->setCurrentIndex(MobileLimitsItem(environs.mobileLimits) - 1);
}

void DistributionPane::Retrieve(SettingsRecord& environs, ExtendedSettingsRecord& extendedSettings,
                                std::string& password) const
{
    // Writes only the pane's fields; the rest of both records stays as the caller passed it.
    environs.mobileType = IsUpload() ? kMobileTypeSite : kMobileTypeMail;
    environs.mobileHotNews = m_hotNews->isChecked() ? 1 : 0;
    environs.mobileAuto = m_autoStart->isChecked() ? 1 : 0;
    environs.mobilePeriod = uint16_t(m_period->currentIndex() + 1);
    environs.mobileLimits = MobileLimitsOfItem(m_limits->currentIndex() + 1);
    extendedSettings.mobileMailAddr = ToASCII(m_accepted[kMailAddress]);
    extendedSettings.mobileSmtpHost = ToASCII(m_accepted[kSmtpHost]);
    extendedSettings.mobileSmtpAddr = ToASCII(m_accepted[kSender]);
    extendedSettings.mobileSmtpUser = ToASCII(m_accepted[kSmtpUser]);
    extendedSettings.mobileSmtpPass = ToASCII(m_accepted[kSmtpPassword]);
    extendedSettings.mobileSiteAddr = ToASCII(m_accepted[kSiteAddress]);
    extendedSettings.mobileSiteUser = ToASCII(m_accepted[kSiteUser]);
    // The site password goes out separately, not into either record.
    password = ToASCII(m_accepted[kSitePassword]);
}

void DistributionPane::ApplyToSettings() const
{
    // Starts from the current records so their other fields survive the write back.
    SettingsRecord environs = GetSettings();
    ExtendedSettingsRecord extendedSettings = GetExtendedSettings();
    std::string password;
    Retrieve(environs, extendedSettings, password);
    SetSettings(environs);
    SetExtendedSettings(extendedSettings);
    SetUploadSitePassword(password);
}

void DistributionPane::AskTestDistribution()
{
    if (AskTest(window()) != kSheetOK)
        return;
    // The pane's values are stored before the readiness check and the test, and stay stored
    // whatever the outcome.
    ApplyToSettings();
    if (!IsReadyForDistribution()) {
        MobileSettingAlert(window());
        return;
    }
    LogInfo("Test distribution asked");
    // Delivery is the agent's to report; an order no agent took is told here.
    QPointer<QWidget> owner = window();
    TestDistribute(MakeDistributionViewer(), [owner](OSStatus status) {
        LogInfo("Test distribution handed over (%d)", int(status));
        if (status != kNoErr)
            DistributionNotTakenAlert(owner, status);
    });
}
