/*
 * Opens album pages through the desktop's URL handler and runs an external upload library on
 * request. The view path joins the picture folder with a name from the album's page list; the
 * upload path loads, calls and unloads the library within one call.
 */
#include "shell/view_and_upload.h"

#include "model/texts.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QDir>
#include <QLibrary>
#include <QUrl>

namespace pictora {

// Entry 1 of PageFiles is used, so a list with fewer than two entries leaves the name empty and
// the result is the folder itself.
QString FirstIndexPage(const Album& a) {
    const QString page = a.PageFiles.size() > 1 ? a.PageFiles[1] : QString();
    return QDir(a.ImageDir).filePath(page);
}

void ViewPage(const QString& page) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void N25Click(const Album& a) {
    ViewPage(FirstIndexPage(a));
}

UploadOutcome Skylifter1Click(Album& a, Dialogs& d, const QString& library) {
    QLibrary lib(library);
    if (!lib.load()) {
        d.showMessage(Msg(Message::UploadLibraryMissing, a.Lang));
        return UploadOutcome::NoLibrary;
    }
    using U1 = void (*)(unsigned char*, char*);
    // resolve gives null when the symbol is missing. The cast checks nothing, so U1 must match
    // this signature exactly.
    const auto entry = reinterpret_cast<U1>(lib.resolve("U1"));
    UploadOutcome outcome = UploadOutcome::NoEntryPoint;
    if (entry) {
        // The library gets its own copies: whatever it writes there cannot reach the album.
        unsigned char lang = a.Lang;
        QByteArray folder = a.ImageDir.toUtf8();
        // Both pointers lead to locals, valid only until this function returns.
        entry(&lang, folder.data());
        outcome = UploadOutcome::Called;
    }
    lib.unload();
    return outcome;
}

} // namespace pictora
