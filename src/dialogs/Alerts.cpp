// The viewer's confirmations and notices as message boxes over its window.
// The music player's result messages are kept word for word: the transfer
// code and its users know them by these texts.
#include "dialogs/Alerts.h"

#include "platform/QtText.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

/* ---- Running a box ---- */

namespace {

struct AlertText {
    QString title;
    QString text;
    QString detail; // the smaller second paragraph; may be empty
};

// A window-modal box with OK, or with `confirm` and Cancel when `confirm`
// is not empty; `check` adds a check box.
class AlertBox : public QMessageBox {
public:
    AlertBox(QWidget* window, Icon icon, const AlertText& text, const QString& confirm = QString())
        : QMessageBox(icon, text.title, text.text, QMessageBox::Ok, window)
    {
        setObjectName("alert");
        setInformativeText(text.detail);
        if (!confirm.isEmpty()) {
            addButton(QMessageBox::Cancel);
            button(QMessageBox::Ok)->setText(confirm);
        }
        setDefaultButton(QMessageBox::Ok);
        setWindowModality(Qt::WindowModal);
    }

    void AddCheck(const QString& label)
    {
        auto* box = new QCheckBox(label, this);
        box->setObjectName("check");
        setCheckBox(box);
    }

    int Run()
    {
        exec();
        return clickedButton() == button(QMessageBox::Ok) ? kSheetOK : kSheetCancel;
    }
};

int RunNotice(QWidget* window, const AlertText& text, QMessageBox::Icon icon = QMessageBox::Information)
{
    AlertBox box(window, icon, text);
    return box.Run();
}

int RunCheckedQuestion(QWidget* window, const AlertText& text, const QString& confirm, const QString& check,
                       bool& checked)
{
    AlertBox box(window, QMessageBox::Question, text, confirm);
    box.AddCheck(check);
    box.checkBox()->setChecked(checked);
    const int answer = box.Run();
    if (answer == kSheetOK)
        checked = box.checkBox()->isChecked();
    return answer;
}

} // namespace

/* ---- Removing ---- */

int UnremovableAlert(QWidget* window)
{
    return RunNotice(window,
                     {QObject::tr("Cannot Remove"), QObject::tr("The selection cannot be removed."),
                      QObject::tr("A subscription in it is being updated, or it holds the hot or cool news "
                                  "list, which are never removed.")},
                     QMessageBox::Warning);
}

int AskDelete(QWidget* window, uint32_t permanents, const QString& subject)
{
    // With permanent items the question itself says so: they cannot come back.
    AlertText text{QObject::tr("Remove"), QObject::tr("Remove %1?").arg(subject),
                   QObject::tr("Its news are removed with it.")};
    if (permanents > 0) {
        text.text += QLatin1Char(' ') +
            (permanents == 1 ? QObject::tr("Its permanent news item is deleted with it.")
                             : QObject::tr("%1 permanent news items are deleted with it.").arg(permanents));
        text.detail.clear();
    }
    AlertBox box(window, permanents > 0 ? QMessageBox::Warning : QMessageBox::Question, text, QObject::tr("Remove"));
    return box.Run();
}

/* ---- The music player ---- */

int PlayerNotesOptions(QWidget* window, int mode, bool& check)
{
    switch (mode) {
    case 0:
        return RunCheckedQuestion(window,
                                  {QObject::tr("Copy to Music Player"),
                                   QObject::tr("Copy the selected subscriptions to the music player as notes?"),
                                   QObject::tr("Each subscription becomes one note; an earlier note of it is "
                                               "replaced.")},
                                  QObject::tr("Copy"), QObject::tr("Unread news only"), check);
    case 1:
        return RunCheckedQuestion(window,
                                  {QObject::tr("Copy Headlines to Music Player"),
                                   QObject::tr("Copy the selected headlines to the News Stack of the music "
                                               "player?"),
                                   QObject::tr("Some of them have no description.")},
                                  QObject::tr("Copy"), QObject::tr("Skip headlines without a description"), check);
    default:
        return RunCheckedQuestion(window,
                                  {QObject::tr("Remove from Music Player"),
                                   QObject::tr("Delete the news Varnoke copied to the music player?"), QString()},
                                  QObject::tr("Delete"), QObject::tr("Keep the News Stack"), check);
    }
}

// The table of results without a count: the result and its message.
struct IPodResultMessage {
    long result;
    const char* message;
};
constexpr IPodResultMessage kIPodResultMessages[] = {
    {0, "No news to transmit."},          {-1, "iPod not connected."},
    {-2, "iPod Notes not supported."},    {-3, "Allready news transmitted."},
    {-4, "No description in news."},      {-100, "Complete to delete news in iPod."},
    {-101, "No news to delete in iPod."}, {-102, "Failed to delete news in iPod."},
};

std::optional<std::string> IPodAlertMessage(long result, int mode)
{
    if (result > 0) {
        switch (mode) {
        case 0:
            return "Completed to transmit " + std::to_string(result) + " subscriptions.";
        case 1:
            return "Completed to transmit " + std::to_string(result) + " news to News Stack.";
        default:
            return std::string("Completed to delete news in iPod.");
        }
    }
    for (const IPodResultMessage& entry : kIPodResultMessages) {
        if (entry.result == result)
            return std::string(entry.message);
    }
    return std::nullopt;
}

int PlayerAlert(long result, int mode, QWidget* window)
{
    const std::optional<std::string> message = IPodAlertMessage(result, mode);
    return RunNotice(window,
                     {QObject::tr("Music Player"),
                      message ? ToQString(*message) : QObject::tr("The music player's transfer ended."), QString()});
}

int PlayerWriteFailedAlert(QWidget* window, PlayerWriteFailure failure, uint32_t written)
{
    QString text;
    switch (failure) {
    case PlayerWriteFailure::kVolumeGone:
        text = QObject::tr("The music player went away during the transfer.");
        break;
    case PlayerWriteFailure::kVolumeFull:
        text = QObject::tr("The music player is full.");
        break;
    case PlayerWriteFailure::kNotWritable:
    case PlayerWriteFailure::kNone:
        text = QObject::tr("The music player cannot be written; it may be read-only.");
        break;
    }
    QString detail = QObject::tr("No note was written.");
    if (written == 1)
        detail = QObject::tr("1 note was written whole before it stopped; the rest were not written.");
    else if (written > 1)
        detail = QObject::tr("%1 notes were written whole before it stopped; the rest were not written.").arg(written);
    return RunNotice(window, {QObject::tr("Music Player"), text, detail}, QMessageBox::Warning);
}

int PlayerBusyAlert(QWidget* window)
{
    return RunNotice(window,
                     {QObject::tr("Music Player"), QObject::tr("Notes are being copied to the music player already."),
                      QObject::tr("Wait until the copy has ended, then try again.")});
}

/* ---- Spoken news ---- */

int AudibleOptions(QWidget* window, bool& check)
{
    return RunCheckedQuestion(window,
                              {QObject::tr("Speak"), QObject::tr("Turn the news of the selection into speech?"),
                               QObject::tr("Each item becomes one spoken track.")},
                              QObject::tr("Speak"), QObject::tr("Unread news only"), check);
}

int AudibleAlert(QWidget* window)
{
    return RunNotice(window,
                     {QObject::tr("Speak"), QObject::tr("No news to speak."),
                      QObject::tr("Select the headlines to speak, or turn off \u201cUnread news only\u201d.")});
}

int ConverterMissingAlert(QWidget* window)
{
    return RunNotice(window,
                     {QObject::tr("Speak"), QObject::tr("The converter could not be started."),
                      QObject::tr("No news were spoken. The converter \u201csaffrel\u201d belongs beside Varnoke; "
                                  "it needs espeak-ng, and lame for MP3 tracks.")},
                     QMessageBox::Warning);
}

int AudibleBusyAlert(QWidget* window)
{
    return RunNotice(window,
                     {QObject::tr("Speak"), QObject::tr("News are being spoken already."),
                      QObject::tr("Wait until they are done, or stop them, then start again.")});
}

/* ---- Distribution ---- */

int MobileSettingAlert(QWidget* window)
{
    return RunNotice(window,
                     {QObject::tr("Distribution"), QObject::tr("The distribution settings are not complete."),
                      QObject::tr("Fill in where the news go (the mail address or the upload site) in "
                                  "Preferences, then start the distribution again.")},
                     QMessageBox::Warning);
}

int MobileNewsAlert(QWidget* window)
{
    return RunNotice(window,
                     {QObject::tr("Distribution"), QObject::tr("There are no news to distribute."),
                      QObject::tr("Turn on distribution in a subscription's settings, or distribute the hot "
                                  "news in Preferences.")},
                     QMessageBox::Warning);
}

int DistributionNotTakenAlert(QWidget* window, int status)
{
    return RunNotice(window,
                     {QObject::tr("Distribution"), QObject::tr("Nothing was sent."),
                      QObject::tr("The agent that sends news did not take the test (%1): it is "
                                  "missing, did not answer, or found the settings incomplete.")
                          .arg(status)});
}

int AskTest(QWidget* window)
{
    AlertBox box(window, QMessageBox::Question,
                 {QObject::tr("Distribution"), QObject::tr("Send a test distribution now?"),
                  QObject::tr("It uses the settings as they are shown.")},
                 QObject::tr("Send"));
    return box.Run();
}
