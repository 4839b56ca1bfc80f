/*
 * Sets up the toolkit's file and folder choosers and turns their outcome into an optional path.
 * The kind of file selects the filters and the default extension, which the set-up function
 * applies to a dialog that the caller then runs. Cancelling gives no value, and a chosen path
 * comes back with the platform's own separators.
 */
#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>

namespace pictora::ui {

QList<FileFilter> FileFilters(FileKind kind) {
    switch (kind) {
    case FileKind::Configuration:
        return {{QStringLiteral("Pictora configuration files"), {QStringLiteral("*.alb")}}};
    case FileKind::Template:
        return {{QStringLiteral("Pictora template files"), {QStringLiteral("*.ptm")}}};
    case FileKind::Picture:
        return {
            {QStringLiteral("All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.gif)"),
             {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.bmp"),
              QStringLiteral("*.ico"), QStringLiteral("*.emf"), QStringLiteral("*.wmf"),
              QStringLiteral("*.gif")}},
            {QStringLiteral("JPEG Image File (*.jpg)"), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}},
            {QStringLiteral("Gif(*.gif)"), {QStringLiteral("*.gif")}}};
    }
    // Reached only by a value outside the enumeration, since each case returns; the dialog then
    // gets no filters.
    return {};
}

QString DefaultExtension(FileKind kind) {
    switch (kind) {
    case FileKind::Configuration:
        return QStringLiteral("alb");
    case FileKind::Template:
        return QStringLiteral("ptm");
    case FileKind::Picture:
        // Pictures come in several formats, so no single extension is added to a typed name.
        break;
    }
    return {};
}

void SetUpFileDialog(QFileDialog& dialog, FileKind kind, bool save, const QString& startFolder) {
    // Qt reads a filter's patterns from its last parentheses and, with the details hidden, shows
    // only what stands before them: so each label appears exactly as written, whatever its patterns.
    QStringList filters;
    // The patterns are joined by spaces in a last pair of parentheses: the label "Gif(*.gif)"
    // becomes "Gif(*.gif) (*.gif)", of which the list shows "Gif(*.gif)".
    for (const FileFilter& f : FileFilters(kind))
        filters << f.label + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(DefaultExtension(kind));
    // An empty start folder leaves the dialog at its own choice of directory.
    if (!startFolder.isEmpty()) dialog.setDirectory(startFolder);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user type a name that does not exist yet, which saving needs; opening
    // insists on an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
}

std::optional<QString> ChooseFile(QWidget* parent, FileKind kind, bool save, const QString& startFolder) {
    QFileDialog dialog(parent);
    SetUpFileDialog(dialog, kind, save, startFolder);
    // An accepted dialog with an empty selection counts as cancelled, which also keeps constFirst
    // below from reading an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

std::optional<QString> ChooseFolder(QWidget* parent, const QString& startFolder) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    // This option takes effect only in the Directory mode set just above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!startFolder.isEmpty()) dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

} // namespace pictora::ui
