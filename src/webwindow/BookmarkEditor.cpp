// The bookmark editor dialog; the list and its file are the web core's.
#include "webwindow/BookmarkEditor.h"

#include "web/Bookmarks.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kEditorWidth = 460;

} // namespace

BookmarkEditor::BookmarkEditor(size_t index, QWidget* parent) : QDialog(parent), m_index(index)
{
    setObjectName(QStringLiteral("Bookmark"));
    setWindowTitle(tr("Bookmark"));
    setMinimumWidth(kEditorWidth);
    // Both fields are filled once, from the entry at `index` as it stands now. The constructor
    // does not check the index; EditBookmark does before it.
    m_title = new QLineEdit(QString::fromStdString(GetBookmarkTitle(index)), this);
    m_title->setObjectName(QStringLiteral("Bookmark.title"));
    m_address = new QLineEdit(QString::fromStdString(GetBookmarkURL(index)), this);
    m_address->setObjectName(QStringLiteral("Bookmark.address"));
    auto* form = new QFormLayout;
    form->addRow(tr("Title:"), m_title);
    form->addRow(tr("Address:"), m_address);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with DestructiveRole emits neither accepted nor rejected, so its own clicked signal
    // is what runs Delete.
    QPushButton* remove = buttons->addButton(tr("Delete"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("Bookmark.delete"));
    connect(buttons, &QDialogButtonBox::accepted, this, &BookmarkEditor::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, &BookmarkEditor::Delete);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The title field takes the focus, so typing starts in it.
    m_title->setFocus();
}

void BookmarkEditor::Confirm()
{
    // The address is trimmed here, but the title is passed as it was typed.
    OSStatus status = ChangeBookmark(m_index, m_title->text().toStdString(), m_address->text().trimmed().toStdString());
    // kParamErr leaves the dialog open so the address can be corrected. Any other error is
    // reported, and the dialog still closes.
    if (status == kParamErr) {
        QMessageBox::warning(this, windowTitle(), tr("The address is empty or too long."));
        return;
    }
    if (status != kNoErr)
        QMessageBox::warning(this, windowTitle(), tr("The bookmarks could not be saved (error %1).").arg(status));
    accept();
}

void BookmarkEditor::Delete()
{
    OSStatus status = DeleteBookmark(m_index);
    // kParamErr passes without a message. The dialog closes whatever the result.
    if (status != kNoErr && status != kParamErr)
        QMessageBox::warning(this, windowTitle(), tr("The bookmarks could not be saved (error %1).").arg(status));
    accept();
}

void EditBookmark(size_t index, QWidget* parent)
{
    // Guards the index before the constructor reads that entry's title and address.
    if (index >= CountBookmarks())
        return;
    // The dialog lives on the stack. exec runs its own event loop and returns once Confirm or
    // Delete accepts or Cancel rejects, so the dialog is gone when this function returns.
    BookmarkEditor editor(index, parent);
    editor.exec();
}
