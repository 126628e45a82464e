// The feed info window: name, home page, feed address, the user name and
// password of a private feed, text encoding, interval, expiry, the five
// options and the channel's description. On
// closing, only what the user changed since the window opened is written
// over the subscription as it is then, so that a refresh that renamed the
// feed meanwhile, or a term the field shows rounded, is not undone.
#include "dialogs/InfoWindows.h"
#include "dialogs/ScheduleControls.h"

#include "net/HttpURL.h"
#include "platform/Log.h"
#include "platform/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace {

// The option check boxes, in the window's order: the bit and its label.
struct OptionBox {
    // The bit this box sets or clears in the subscription's options, and the box's label text.
    uint16_t option;
    const char* label;
};
// Entry i of this table pairs with m_options[i]: the constructor and Edited both walk the two by
// the same index to match each box with its bit.
constexpr std::array kOptionBoxes = {
    OptionBox{kOptionRetainRead, "Keep read items after the feed drops them"},
    OptionBox{kOptionShowCategory, "Show categories in the headline list"},
    OptionBox{kOptionDistribute, "Distribute new items"},
    OptionBox{kOptionDownloadEnclosures, "Download the enclosures of new items"},
    OptionBox{kOptionAlwaysShowPage, "Always show the item's web page"},
};

constexpr int kDescriptionMaxHeight = 120;

// Why an edit was refused, for the log at quit.
const char* RefusalText(SettingsVerdict verdict)
{
    // Only Apply's quit path calls this, after a verdict other than kApplied and kGone; those two
    // still get a text so the switch covers every enumerator.
    switch (verdict) {
    case SettingsVerdict::kApplied:
    case SettingsVerdict::kGone:
        return "taken";
    case SettingsVerdict::kRefusedAddress:
        return "not a web address";
    case SettingsVerdict::kSubscribedAddress:
        return "another subscription reads it";
    case SettingsVerdict::kPasswordWithoutUser:
        return "a password without a user name";
    case SettingsVerdict::kPasswordNotKept:
        return "the password could not be kept";
    }
    // Reached only for a value outside the named enumerators.
    return "refused";
}

// The window keeps in m_shown the settings as it first showed them, as a baseline: a field counts
// as edited only when its value differs from that baseline, and only edited fields are written
// over the settings read at closing.
class FeedInfoWindow : public InfoWindow {
public:
    FeedInfoWindow(ViewerState* viewer, const SubscriptionList& feed);
    void Refill(const SubscriptionList& feed) override;

protected:
    SettingsVerdict Apply() override;

private:
    QLineEdit* AddField(const char* label, const char* name, std::string_view text);
    SubscriptionSettings Edited(const SubscriptionList& feed) const;

    // Refill moves its interval and expiry forward, so a value set by the change sheet is not
    // taken for the user's edit.
    SubscriptionSettings m_shown;
    QLineEdit* m_name;
    QLineEdit* m_home;
    QLineEdit* m_address;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_encoding;
    QComboBox* m_interval;
    ExpiryRow* m_expiry;
    std::array<QCheckBox*, kOptionBoxes.size()> m_options{};
};

FeedInfoWindow::FeedInfoWindow(ViewerState* viewer, const SubscriptionList& feed)
    : InfoWindow(viewer, feed), m_shown(ReadSubscriptionSettings(feed))
{
    m_name = AddField("Name:", "name", m_shown.name);
    m_home = AddField("Home page:", "home", m_shown.homeURL);
    m_address = AddField("Feed address:", "address", m_shown.accessURL);
    m_user = AddField("User name:", "user", m_shown.signInUser);
    m_user->setPlaceholderText(Text("None: the feed is public"));
    m_password = AddField("Password:", "password", m_shown.signInPassword);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setToolTip(Text("Kept in the keyring (or Varnoke's private secrets file), never in the "
                                "subscriptions file"));
    m_encoding = AddField("Text encoding:", "encoding", m_shown.password);
    m_encoding->setPlaceholderText(Text("The feed's own"));
    m_interval = MakeIntervalPopup(this, feed.checkType);
    m_interval->setObjectName(QStringLiteral("interval"));
    Form()->addRow(Text("Check:"), m_interval);
    m_expiry = new ExpiryRow(this);
    m_expiry->Show(feed.termDays);
    Form()->addRow(Text("Expiry:"), m_expiry);

    auto* options = new QGroupBox(Text("Options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    for (size_t i = 0; i < kOptionBoxes.size(); ++i) {
        m_options[i] = new QCheckBox(Text(kOptionBoxes[i].label), options);
        // The object name carries the bit as four hex digits: a bit of 0x0010 would give
        // "option0010".
        m_options[i]->setObjectName(QStringLiteral("option%1").arg(kOptionBoxes[i].option, 4, 16, QLatin1Char('0')));
        // The masked value is nonzero exactly when the bit is set, and converts to true.
        m_options[i]->setChecked(m_shown.options & kOptionBoxes[i].option);
        optionsLayout->addWidget(m_options[i]);
    }
    Body()->addWidget(options);

    auto* about = new QGroupBox(Text("Description"), this);
    auto* aboutLayout = new QVBoxLayout(about);
    auto* description = new QLabel(m_shown.description.empty() ? Text("None") : ToQString(m_shown.description));
    description->setObjectName(QStringLiteral("description"));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // An empty description shows "None", disabled so it reads as a placeholder.
    description->setEnabled(!m_shown.description.empty());
    // A long description scrolls instead of making the window taller than a screen.
    auto* scroller = new QScrollArea(about);
    scroller->setWidget(description);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setMaximumHeight(kDescriptionMaxHeight);
    // With a Maximum vertical policy, a short description takes only its own height, and a long
    // one stops at kDescriptionMaxHeight.
    scroller->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    scroller->setBackgroundRole(QPalette::Window);
    aboutLayout->addWidget(scroller);
    Body()->addWidget(about);
    // Must come after every control: it appends the problem label and the Close button below what
    // this kind added.
    FinishLayout();
}

QLineEdit* FeedInfoWindow::AddField(const char* label, const char* name, std::string_view text)
{
    auto* field = new QLineEdit(ToQString(text), this);
    field->setObjectName(QString::fromLatin1(name));
    // The cursor at the start makes a long address show its scheme and host rather than its end.
    field->setCursorPosition(0);
    Form()->addRow(Text(label), field);
    return field;
}

// Only the interval and expiry are taken again; the text fields and option boxes keep what the
// user may be typing. Moving m_shown's two values forward keeps Edited from writing them back as
// the user's own change.
void FeedInfoWindow::Refill(const SubscriptionList& feed)
{
    SubscriptionSettings now = ReadSubscriptionSettings(feed);
    m_shown.checkType = now.checkType;
    m_shown.termDays = now.termDays;
    m_interval->setCurrentIndex(int(now.checkType));
    m_expiry->Show(now.termDays);
}

// The subscription's settings as they are now, with what the user changed
// in the window put over them.
SubscriptionSettings FeedInfoWindow::Edited(const SubscriptionList& feed) const
{
    // Starts from the settings stored now, so fields the user left alone carry whatever a refresh
    // changed while the window was open.
    SubscriptionSettings edited = ReadSubscriptionSettings(feed);
    auto take = [](const QLineEdit* field, const std::string& shown, std::string& value) {
        // A field whose text still equals the shown value leaves the stored value in place, even
        // when the stored value changed meanwhile.
        if (std::string text = field->text().toStdString(); text != shown)
            value = std::move(text);
    };
    take(m_name, m_shown.name, edited.name);
    take(m_home, m_shown.homeURL, edited.homeURL);
    take(m_address, m_shown.accessURL, edited.accessURL);
    take(m_user, m_shown.signInUser, edited.signInUser);
    // Taken exactly as typed: spaces may belong to a password.
    if (std::string password = m_password->text().toStdString(); password != m_shown.signInPassword)
        edited.signInPassword = std::move(password);
    take(m_encoding, m_shown.password, edited.password);
    if (CheckType interval = IntervalOf(*m_interval); interval != m_shown.checkType)
        edited.checkType = interval;
    // The expiry row reports whether it was touched, instead of its value being compared with the
    // shown term.
    if (m_expiry->IsEdited())
        edited.termDays = m_expiry->TermDays();
    for (size_t i = 0; i < kOptionBoxes.size(); ++i) {
        const uint16_t bit = kOptionBoxes[i].option;
        const bool on = m_options[i]->isChecked();
        // Only bits whose box differs from the shown state are changed: if RetainRead was shown on
        // and is now unchecked while a refresh set another bit meanwhile, the result keeps that
        // other bit and clears RetainRead alone.
        if (on == ((m_shown.options & bit) != 0))
            continue;
        edited.options = on ? uint16_t(edited.options | bit) : uint16_t(edited.options & ~bit);
    }
    return edited;
}

SettingsVerdict FeedInfoWindow::Apply()
{
    // Null when the subscription was removed while the window was open; kGone lets closeEvent
    // close the window with nothing applied.
    const SubscriptionList* feed = Subscription();
    if (!feed) {
        LogInfo("the info window's edits are dropped: its feed was removed");
        return SettingsVerdict::kGone;
    }
    SubscriptionSettings edited = Edited(*feed);
    SettingsVerdict verdict = ApplyFeedSettings(Viewer(), SubscriptionID(), edited);
    // Outside the quit a refusal is returned as is, so closeEvent keeps the window open and shows
    // the reason.
    if (verdict == SettingsVerdict::kApplied || verdict == SettingsVerdict::kGone || !IsQuitting())
        return verdict;
    // Nobody is left to ask about the address or the sign-in: they stay as
    // they were, and the other edits are kept.
    LogFailure("the feed address \"%s\" and its sign-in were not taken: %s", WithoutPassword(edited.accessURL).c_str(),
               RefusalText(verdict));
    // The second attempt puts back the stored address, user name and password, so only those three
    // are dropped; its verdict is returned, and during the quit closeEvent closes the window
    // whatever it says.
    const SubscriptionSettings stored = ReadSubscriptionSettings(*feed);
    edited.accessURL = stored.accessURL;
    edited.signInUser = stored.signInUser;
    edited.signInPassword = stored.signInPassword;
    return ApplyFeedSettings(Viewer(), SubscriptionID(), edited);
}

} // namespace

InfoWindow* MakeFeedInfoWindow(ViewerState* viewer, const SubscriptionList& feed)
{
    return new FeedInfoWindow(viewer, feed);
}
