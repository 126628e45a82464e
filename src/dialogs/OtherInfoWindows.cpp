// The info windows of mail accounts, folders and search feeds. As in the
// feed window, only what the user changed is written over the subscription
// as it is when the window closes. A mail account's password is shown from
// and kept in the secret store (through the viewer core).
#include "dialogs/InfoWindows.h"
#include "dialogs/ScheduleControls.h"

#include "platform/QtText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// A line field preset with `text`, its cursor at the start so that a long value shows from its
// beginning; the window is its parent.
QLineEdit* AddField(InfoWindow& window, QFormLayout& form, const QString& label, const char* name,
                    std::string_view text)
{
    auto* field = new QLineEdit(ToQString(text), &window);
    field->setObjectName(QString::fromLatin1(name));
    field->setCursorPosition(0);
    form.addRow(label, field);
    return field;
}

QLabel* AddReadOnly(InfoWindow& window, QFormLayout& form, const QString& label, const char* name,
                    std::string_view text)
{
    // Plain text format keeps names and descriptions from being read as rich text; the value can
    // be selected with the mouse but not edited.
    auto* value = new QLabel(ToQString(text), &window);
    value->setObjectName(QString::fromLatin1(name));
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form.addRow(label, value);
    return value;
}

// What the field says when the user changed it, else `value` as it stands.
void TakeEdited(const QLineEdit& field, const std::string& shown, std::string& value)
{
    // Comparing with the text shown at opening, not with the stored value, lets an untouched field
    // keep whatever the subscription holds at apply time. For example, a name shown as "News",
    // left alone and renamed to "Daily" elsewhere, leaves `value` as "Daily".
    if (std::string text = field.text().toStdString(); text != shown)
        value = std::move(text);
}

/* ---- Mail accounts ---- */

class MailInfoWindow : public InfoWindow {
public:
    MailInfoWindow(ViewerState* viewer, const SubscriptionList& mail)
        : InfoWindow(viewer, mail), m_shown(ReadSubscriptionSettings(mail))
    {
        m_name = AddField(*this, *Form(), Text("Name:"), "name", m_shown.name);
        m_server = AddField(*this, *Form(), Text("Server:"), "server", m_shown.accessURL);
        m_account = AddField(*this, *Form(), Text("Account:"), "account", m_shown.account);
        m_password = AddField(*this, *Form(), Text("Password:"), "password", m_shown.password);
        m_password->setEchoMode(QLineEdit::Password);
        m_interval = MakeIntervalPopup(this, mail.checkType);
        m_interval->setObjectName(QStringLiteral("interval"));
        Form()->addRow(Text("Check:"), m_interval);
        FinishLayout();
    }
    // Only the interval is refreshed from `mail`, replacing any interval the user had chosen. The
    // text fields and their snapshot keep what was shown at opening, so text edits survive a
    // refill.
    void Refill(const SubscriptionList& mail) override
    {
        m_shown.checkType = ValidCheckType(mail.checkType);
        m_interval->setCurrentIndex(int(m_shown.checkType));
    }

protected:
    SettingsVerdict Apply() override
    {
        // The subscription may have been removed while the window was open; in that case nothing
        // is written.
        const SubscriptionList* mail = Subscription();
        if (!mail)
            return SettingsVerdict::kGone;
        // Settings are read afresh and only edited fields are laid over them, so changes made
        // elsewhere to other fields are kept.
        SubscriptionSettings edited = ReadSubscriptionSettings(*mail);
        TakeEdited(*m_name, m_shown.name, edited.name);
        TakeEdited(*m_server, m_shown.accessURL, edited.accessURL);
        TakeEdited(*m_account, m_shown.account, edited.account);
        TakeEdited(*m_password, m_shown.password, edited.password);
        // The interval is compared with m_shown.checkType, which Refill keeps in step, so an
        // interval changed elsewhere is kept unless the user picks another.
        if (CheckType interval = IntervalOf(*m_interval); interval != m_shown.checkType)
            edited.checkType = interval;
        return ApplyMailSettings(Viewer(), SubscriptionID(), edited);
    }

private:
    SubscriptionSettings m_shown;
    QLineEdit* m_name;
    QLineEdit* m_server;
    QLineEdit* m_account;
    QLineEdit* m_password;
    QComboBox* m_interval;
};

/* ---- Folders ---- */

class FolderInfoWindow : public InfoWindow {
public:
    FolderInfoWindow(ViewerState* viewer, const SubscriptionList& folder)
        : InfoWindow(viewer, folder), m_shown(ReadSubscriptionSettings(folder))
    {
        m_name = AddField(*this, *Form(), Text("Name:"), "name", m_shown.name);
        AddReadOnly(*this, *Form(), Text("Description:"), "description",
                    m_shown.description.empty() ? Text("None").toStdString() : m_shown.description);
        FinishLayout();
    }

protected:
    SettingsVerdict Apply() override
    {
        const SubscriptionList* folder = Subscription();
        if (!folder)
            return SettingsVerdict::kGone;
        SubscriptionSettings edited = ReadSubscriptionSettings(*folder);
        TakeEdited(*m_name, m_shown.name, edited.name);
        return ApplyFolderSettings(Viewer(), SubscriptionID(), edited);
    }

private:
    SubscriptionSettings m_shown;
    QLineEdit* m_name;
};

/* ---- Search feeds: shown, never edited ---- */

class SearchInfoWindow : public InfoWindow {
public:
    SearchInfoWindow(ViewerState* viewer, const SubscriptionList& search) : InfoWindow(viewer, search)
    {
        // The keywords are read from the description field and the engine from the account field.
        AddReadOnly(*this, *Form(), Text("Name:"), "name", search.name.view());
        AddReadOnly(*this, *Form(), Text("Keywords:"), "keywords", search.description.view());
        AddReadOnly(*this, *Form(), Text("Search engine:"), "engine", search.account.view());
        FinishLayout();
    }

protected:
    // Nothing is written; Apply only reports whether the search feed still exists.
    SettingsVerdict Apply() override { return Subscription() ? SettingsVerdict::kApplied : SettingsVerdict::kGone; }
};

} // namespace

// Returns a new window; the concrete window classes stay private to this file, so these functions
// are the only way to build them.
InfoWindow* MakeMailInfoWindow(ViewerState* viewer, const SubscriptionList& mail)
{
    return new MailInfoWindow(viewer, mail);
}

InfoWindow* MakeFolderInfoWindow(ViewerState* viewer, const SubscriptionList& folder)
{
    return new FolderInfoWindow(viewer, folder);
}

InfoWindow* MakeSearchInfoWindow(ViewerState* viewer, const SubscriptionList& search)
{
    return new SearchInfoWindow(viewer, search);
}
