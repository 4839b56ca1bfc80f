// The toolkit's file and folder choosers as the album's commands use them: each kind of file with its
// filters and default extension, the save dialog asking before it overwrites.
#pragma once

#include "model/dialogs.h"

#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

namespace pictora::ui {

// One filter of a file dialog: the label as the list shows it, and the patterns it matches.
struct FileFilter {
    QString label;
    QStringList patterns;
};
QList<FileFilter> FileFilters(FileKind kind);
// The extension a typed name without one gets, or empty.
QString DefaultExtension(FileKind kind);

// A file dialog set up for kind (not shown yet); save: asks for a name to write, else an existing file.
void SetUpFileDialog(QFileDialog& dialog, FileKind kind, bool save, const QString& startFolder);

std::optional<QString> ChooseFile(QWidget* parent, FileKind kind, bool save, const QString& startFolder);

// The folder chooser that stands in for a drive list and a directory tree.
std::optional<QString> ChooseFolder(QWidget* parent, const QString& startFolder);

} // namespace pictora::ui
