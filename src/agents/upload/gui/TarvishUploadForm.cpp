// The manual upload form. The password typed here is used for this upload
// only; it is neither saved nor shown anywhere.
#include "agents/upload/gui/TarvishUploadForm.h"

#include "agents/upload/Tarvish.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TarvishUploadForm::TarvishUploadForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Upload a File"));
    setObjectName("uploadForm");
    m_file = new QLineEdit(this);
    m_file->setObjectName("fileField");
    m_file->setPlaceholderText(tr("~/news.html"));
    m_upload = new QLineEdit(this);
    m_upload->setObjectName("uploadField");
    m_upload->setPlaceholderText(tr("ftp://example.org/public_html/news.html"));
    m_user = new QLineEdit(this);
    m_user->setObjectName("userField");
    m_password = new QLineEdit(this);
    m_password->setObjectName("passwordField");
    m_password->setEchoMode(QLineEdit::Password);

    auto* choose = new QPushButton(tr("Choose…"), this);
    choose->setObjectName("chooseFile");
    connect(choose, &QPushButton::clicked, this, &TarvishUploadForm::ChooseFile);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(choose);

    m_send = new QPushButton(tr("Upload"), this);
    m_send->setObjectName("upload");
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, [this] { Upload(); });

    auto* fields = new QFormLayout;
    fields->addRow(tr("File:"), fileRow);
    fields->addRow(tr("Address:"), m_upload);
    fields->addRow(tr("User:"), m_user);
    fields->addRow(tr("Password:"), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_send, 0, Qt::AlignRight);
    resize(460, 180);
}

bool TarvishUploadForm::Upload()
{
    UploadRequest request{m_file->text().trimmed().toStdString(), m_upload->text().trimmed().toStdString(),
                          m_user->text().toStdString(), m_password->text().toStdString()};
    return UploadByHand(std::move(request)).IsOk();
}

void TarvishUploadForm::ChooseFile()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("File to Upload"));
    if (!file.isEmpty())
        m_file->setText(file);
}
