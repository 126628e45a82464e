// The viewer's confirmations and notices: removing subscriptions, copying
// news to a music player, spoken news and distribution. Each is a
// window-modal message box over `window` and returns the sheets' answer:
// kSheetOK for OK (or the confirming button), kSheetCancel otherwise.
#pragma once

#include "distribution/PlayerNotes.h"

#include "dialogs/SheetParams.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

// The selection cannot be removed (a fetch runs on it, or it is a pseudo list).
int UnremovableAlert(QWidget* window);

// Asks whether to remove `subject` (a quoted name, or "the 3 selected
// subscriptions"); with `permanents` above 0 it says that many permanent
// items go with it.
int AskDelete(QWidget* window, uint32_t permanents, const QString& subject);

// The music player's transfers. `mode` 0: whole subscriptions (the check box
// is "unread news only"); 1: headlines to the News Stack ("skip headlines
// without a description"); any other: removal ("keep the News Stack"). On
// kSheetOK `check` receives the check box.
int PlayerNotesOptions(QWidget* window, int mode, bool& check);
// The transfer's result told (IPodAlertMessage); a result without a message
// shows the notice's own text.
int PlayerAlert(long result, int mode, QWidget* window);
// The message of a transfer's `result` in `mode`; none for an unknown code.
std::optional<std::string> IPodAlertMessage(long result, int mode);
// A transfer that stopped because the player could not be written: it went
// away, it is full, or it is read-only. `written` notes were written whole
// before; nothing half-written is left.
int PlayerWriteFailedAlert(QWidget* window, PlayerWriteFailure failure, uint32_t written);
// A transfer was asked for while another one writes.
int PlayerBusyAlert(QWidget* window);

// Spoken news: the options (the check box is "unread news only"), and the
// notice that nothing was taken.
int AudibleOptions(QWidget* window, bool& check);
int AudibleAlert(QWidget* window);
// The converter program could not be started: no news were spoken.
int ConverterMissingAlert(QWidget* window);
// Spoken news were asked for while a run still works.
int AudibleBusyAlert(QWidget* window);

// Distribution switched on while its settings are incomplete, or while
// nothing is distributed.
int MobileSettingAlert(QWidget* window);
int MobileNewsAlert(QWidget* window);
// Asks whether to send a test distribution.
int AskTest(QWidget* window);
// A test distribution no agent took: missing, silent or refusing (`status`).
int DistributionNotTakenAlert(QWidget* window, int status);
