// The form for an upload by hand: a local file, the target address, the
// user and the password. Upload hands the four fields to the controller,
// which checks and queues them like an order; a refusal or a failure shows
// in the status window.
#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

class TarvishUploadForm : public QWidget {
    Q_OBJECT

public:
    explicit TarvishUploadForm(QWidget* parent = nullptr);

    QLineEdit* FileField() const { return m_file; }
    QLineEdit* UploadField() const { return m_upload; }
    QLineEdit* UserField() const { return m_user; }
    QLineEdit* PasswordField() const { return m_password; }

    // The form's action; true when the upload was queued.
    bool Upload();

private:
    void ChooseFile();

    QLineEdit* m_file = nullptr;
    QLineEdit* m_upload = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_send = nullptr;
};
