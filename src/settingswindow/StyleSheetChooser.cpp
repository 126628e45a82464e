// The style-sheet chooser. The dialog is Qt's own (not the desktop's), since
// only it takes a filter model: the same name rule as the menu, so the
// chooser never offers a file the menu could not show.
#include "settingswindow/StyleSheetChooser.h"

#include "settings/StyleSheets.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

class StyleSheetFileFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index))
            return true;
        return StyleSheetMenuName(files->fileName(index).toStdString()).has_value();
    }
};

} // namespace

std::optional<std::filesystem::path> ChooseStyleSheetFile(QWidget* parent)
{
    QFileDialog dialog(parent, QObject::tr("Choose a Style Sheet"));
    dialog.setObjectName("styleSheetChooser");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QObject::tr("Style sheets (*.css)"));
    dialog.setProxyModel(new StyleSheetFileFilter(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().first().toStdString());
}

QString StyleSheetCopyRefusal(OSStatus status)
{
    switch (status) {
    case kDuplicateFileNameErr:
        return QObject::tr("That style sheet is already in the style sheet folder.");
    case kPermissionErr:
        return QObject::tr("A style sheet that comes with Varnoke has that name; rename your file and choose it "
                           "again.");
    case kFileNotFoundErr:
        return QObject::tr("That file cannot be read.");
    default:
        return QObject::tr("The style sheet could not be copied (error %1).").arg(status);
    }
}
