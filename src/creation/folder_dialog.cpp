/*
 * Holds the state of the folder dialog and leaves the checking and recording to the picture folder
 * functions. Texts are looked up at each call, so they follow the album's current language.
 */
#include "creation/folder_dialog.h"

#include "creation/picturefolder.h"
#include "model/texts.h"

#include <QDir>

namespace pictora {

// Album and dialogs are kept by reference and must outlive this object.
FolderDialog::FolderDialog(Album& album, Dialogs& dialogs)
    : edit1(QDir::currentPath()), a_(album), d_(dialogs) {}

QString FolderDialog::caption() const {
    return Msg(Message::FolderDialogTitle, a_.Lang);
}
QString FolderDialog::label() const {
    return Msg(Message::FolderPrompt, a_.Lang);
}
QString FolderDialog::thumbnailsLabel() const {
    return Msg(Message::ThumbnailFolderLabel, a_.Lang);
}
QString FolderDialog::subFolderCaption() const {
    return Msg(Message::ThumbnailSubfolder, a_.Lang);
}
QString FolderDialog::sameFolderCaption() const {
    return Msg(Message::ThumbnailsBesidePictures, a_.Lang);
}
QString FolderDialog::chooserCaption() const {
    return Msg(ChooseFolder, a_.Lang);
}

bool FolderDialog::Ok() {
    // Any step but Close leaves closed_ false, so Ok can be called again.
    closed_ = PictureFolderOK(a_, d_, edit1, radioButton1) == FolderDialogStep::Close;
    return closed_;
}

void FolderDialog::Cancel() {
    PictureFolderCancel(a_);
    closed_ = true;
}

} // namespace pictora
