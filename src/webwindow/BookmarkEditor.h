// The bookmark editor: a small dialog with the title (focused) and the
// address of one bookmark, and OK, Delete and Cancel.
#pragma once

#include <QDialog>

#include <cstddef>

class QLineEdit;

class BookmarkEditor : public QDialog {
    Q_OBJECT
public:
    BookmarkEditor(size_t index, QWidget* parent = nullptr);

    QLineEdit* TitleField() const { return m_title; }
    QLineEdit* AddressField() const { return m_address; }
    // OK: the fields replace the entry; a refused address keeps the dialog
    // open with a word on why.
    void Confirm();
    // Delete: the entry goes.
    void Delete();

private:
    size_t m_index;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_address = nullptr;
};

// Runs the editor for bookmark `index`, modally; nothing for an index past
// the end.
void EditBookmark(size_t index, QWidget* parent = nullptr);
