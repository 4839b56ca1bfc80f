#include "creation/folder_dialog.h"

#include "creation/picturefolder.h"
#include "model/texts.h"

#include <QDir>

namespace pictora {

FolderDialog::FolderDialog(Album& album, Dialogs& dialogs)
    : edit1(QDir::currentPath()), a_(album), d_(dialogs) {}

QString FolderDialog::caption() const {
    return Msg(33, a_.Lang);
}
QString FolderDialog::label() const {
    return Msg(34, a_.Lang);
}
QString FolderDialog::thumbnailsLabel() const {
    return Msg(35, a_.Lang);
}
QString FolderDialog::subFolderCaption() const {
    return Msg(36, a_.Lang);
}
QString FolderDialog::sameFolderCaption() const {
    return Msg(37, a_.Lang);
}
QString FolderDialog::chooserCaption() const {
    return Msg(ChooseFolder, a_.Lang);
}

bool FolderDialog::Ok() {
    closed_ = PictureFolderOK(a_, d_, edit1, radioButton1) == FolderDialogStep::Close;
    return closed_;
}

void FolderDialog::Cancel() {
    PictureFolderCancel(a_);
    closed_ = true;
}

} // namespace pictora
