/*
 * Copies the album's options into editable boxes when constructed and writes them back only in Ok,
 * in one assignment, so leaving by any other way needs no undo. The captions look up a_.Lang at
 * each call, so they follow the album's current language. The counts of files left out are taken
 * once, while the lines that show them test the boxes each time. The album and the dialog port are
 * held by reference and must outlive this object.
 */
#include "shell/album_options_dialog.h"

#include "creation/picturefolder.h"
#include "model/convert.h"
#include "model/error.h"
#include "model/texts.h"

namespace pictora {

AlbumOptionsDialog::AlbumOptionsDialog(Album& album, Dialogs& dialogs) : a_(album), d_(dialogs) {
    const AlbumOptions& o = a_.Options;
    webCopies.checked = o.WebSize > 0;
    // Off, the box still offers the usual size, so ticking it is all a user needs to do.
    webSize = QString::number(o.WebSize > 0 ? o.WebSize : AlbumOptions::DefaultWebSize);
    hiDpi.checked = o.HiDpi;
    fitPhones.checked = o.FitPhones;
    cameraCaptions.checked = o.CameraCaptions;
    viewer.checked = o.Viewer;
    newerFormats.checked = o.NewerFormats;
    modernPages.checked = o.ModernPages;
    downloadZip.checked = o.DownloadZip;
    noOriginals.checked = o.NoOriginals;
    // Counted once here; newerFormatsLeftOut() combines the number with the box's state at each
    // call, so ticking or clearing the box changes the line without another look at the folder.
    leftOut_ = NewerFormatFilesLeftOut(a_.ImageDir, false);
    videos.checked = o.Videos;
    clipsLeftOut_ = VideoFilesLeftOut(a_.ImageDir, false);
}

QString AlbumOptionsDialog::caption() const {
    return Msg(AlbumOptionsTitle, a_.Lang);
}
QString AlbumOptionsDialog::webCopiesCaption() const {
    return Msg(WebSizedCopies, a_.Lang);
}
// The program's own dialog speaks the interface's language on its buttons too.
QString AlbumOptionsDialog::cancelCaption() const {
    return Msg(Message::CancelButton, a_.Lang);
}
QString AlbumOptionsDialog::webSizeCaption() const {
    return Msg(WebSizePixels, a_.Lang);
}
QString AlbumOptionsDialog::hiDpiCaption() const {
    return Msg(HiDpiThumbnails, a_.Lang);
}
QString AlbumOptionsDialog::fitPhonesCaption() const {
    return Msg(PagesFitPhones, a_.Lang);
}
QString AlbumOptionsDialog::cameraCaptionsCaption() const {
    return Msg(CaptionsFromPhoto, a_.Lang);
}
QString AlbumOptionsDialog::viewerCaption() const {
    return Msg(ViewerOption, a_.Lang);
}
QString AlbumOptionsDialog::newerFormatsCaption() const {
    return Msg(NewerFormatsBox, a_.Lang);
}
QString AlbumOptionsDialog::modernPagesCaption() const {
    return Msg(ModernPagesBox, a_.Lang);
}
QString AlbumOptionsDialog::downloadZipCaption() const {
    return Msg(DownloadZipBox, a_.Lang);
}
QString AlbumOptionsDialog::noOriginalsCaption() const {
    return Msg(NoOriginalsBox, a_.Lang);
}
QString AlbumOptionsDialog::videosCaption() const {
    return Msg(VideosBox, a_.Lang);
}
// With 3 clips counted, a cleared box gives the message with 3 filled in and a ticked one gives an
// empty string; with no clips the result is empty either way.
QString AlbumOptionsDialog::videosLeftOut() const {
    if (videos.checked || clipsLeftOut_ == 0) return {};
    return Msg(VideosLeftOut, a_.Lang).arg(clipsLeftOut_);
}
QString AlbumOptionsDialog::newerFormatsLeftOut() const {
    if (newerFormats.checked || leftOut_ == 0) return {};
    return Msg(FormatsLeftOut, a_.Lang).arg(leftOut_);
}

// All edits go into a copy, so both failing returns leave the album exactly as it was and the
// dialog open with what was typed.
bool AlbumOptionsDialog::Ok() {
    // Options this dialog does not show (set on the command line) are kept as they are.
    AlbumOptions o = a_.Options;
    // Zero is how "no web copies" is stored; the constructor reads it back as a cleared box. While
    // the box is off the typed size is not parsed, so a bad number left in the field cannot block
    // OK.
    o.WebSize = 0;
    if (webCopies.checked) {
        try {
            o.WebSize = StrToInt(webSize, a_.Lang);
        } catch (const Error& e) {
            d_.showError(e.text());
            return false;
        }
        // Both limits are themselves accepted sizes. The check comes after parsing, so text that
        // is no number gets the parser's message and not this one.
        if (o.WebSize < AlbumOptions::MinWebSize || o.WebSize > AlbumOptions::MaxWebSize) {
            d_.showError(
                Msg(WebSizeOutOfRange, a_.Lang).arg(AlbumOptions::MinWebSize).arg(AlbumOptions::MaxWebSize));
            return false;
        }
    }
    o.HiDpi = hiDpi.checked;
    o.FitPhones = fitPhones.checked;
    o.CameraCaptions = cameraCaptions.checked;
    o.Viewer = viewer.checked;
    o.NewerFormats = newerFormats.checked;
    o.ModernPages = modernPages.checked;
    o.DownloadZip = downloadZip.checked;
    o.NoOriginals = noOriginals.checked;
    o.Videos = videos.checked;
    // Modified is only ever set here, not cleared: OK without a change keeps the flag an earlier
    // edit may have raised.
    if (o != a_.Options) {
        a_.Options = o;
        a_.Modified = true;
    }
    return true;
}

} // namespace pictora
