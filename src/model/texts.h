// The interface texts: 113 numbered messages, each in Russian and English.
#pragma once

#include <QString>

namespace pictora {

inline constexpr int MessageCount = 113;

// The program's own texts beyond the 113 messages, in both languages like them. They are numbered on
// from the messages, so Msg reads either kind.
enum OwnText : int {
    FolderInUse = 113,  // 113: another run is making the album in this folder (followed by the folder)
    FolderLockFailed,   // 114: the folder cannot be reserved for this run (followed by the folder)
    ReasonNotRegular,   // 115: a device, pipe or socket where a file belongs
    ReasonNotOurs,      // 116: the file is damaged or of another kind
    ReasonNoSuchFile,   // 117: ENOENT
    ReasonNoPermission, // 118: EACCES, EPERM
    ReasonDiskFull,     // 119: ENOSPC, EDQUOT
    ReasonReadOnly,     // 120: EROFS
    ReasonIsFolder,     // 121: EISDIR
    ReasonNotFolder,    // 122: ENOTDIR
    ReasonTooLarge,     // 123: EFBIG
    ReasonNameTooLong,  // 124: ENAMETOOLONG
    ReasonDeviceError,  // 125: EIO
    ReasonLinkLoop,     // 126: ELOOP
    NotAnInteger,       // 127: "%1" is the text of a number box that holds no whole number
    NotAPageOfAlbum,    // 128: "%1" is the typed page, "%2" the page count
    TextNameTooLong,    // 129: a picture whose thumbnail or page name would be too long (+ its name)
    TextNameNotUtf8,    // 130: a picture whose file name is not valid UTF-8 (+ its name)
    FullSizeLink,       // 131: the link from a web-sized copy to the original picture
    AlbumOptionsMenu,   // 132: the Options menu command of the album options dialog
    AlbumOptionsTitle,  // 133: the album options dialog's caption
    WebSizedCopies,     // 134: check box: picture pages show a copy of at most N pixels
    WebSizePixels,      // 135: label of the copy's long side in pixels
    HiDpiThumbnails,    // 136: check box: thumbnails for 2x screens
    PagesFitPhones,     // 137: check box: pages that fit a phone
    CaptionsFromPhoto,  // 138: check box: captions from the photo (options and auto-fill dialogs)
    WebSizeOutOfRange,  // 139: "%1", "%2": the lowest and highest long side of a copy
    ChooseFolder,       // 140: the folder dialog's button that opens the folder chooser
    WaitTitle,          // 141: the wait window's caption
    PictureList,        // 142: the layout editor's list of pictures, as a screen reader names it
    PageHeaderShown,    // 143: the move pages dialog's line showing a page's header
    CellPosition,       // 144: a cell of the layout editor's grid: "%1" its row, "%2" its column
    EmptyCell,          // 145: a cell of the layout editor's grid that holds no picture
    WebFolderNotOurs,   // 146: "%1": a copies' folder we did not make holds other files
    WebCopyNotWritten,  // 147: a web-sized copy could not be written (+ the file and the reason)
    ViewerOption,       // 148: check box: the viewer for keyboards and phones
    NewerFormatsBox,    // 149: check box: pictures in newer formats (HEIC, HEIF, AVIF, WebP, PNG)
    FormatsLeftOut,     // 150: "%1": how many files in newer formats the album leaves out
    NewerFormatsHow,    // 151: how to take them in: "%1" the check box, "%2" its dialog
    OriginalDownload,   // 152: "%1": the link to a picture's original in a format browsers lack (HEIC)
    ForeignPage,        // 153: "%1": a file with a page's name that we did not write; replace it?
    ForeignPageKept,    // 154: "%1": that file was left as it is and the run ended
    OwnTextEnd          // one past the last own text
};

// Entry e of the flat table of 226 texts; message m in language lang is entry 2 * m + lang.
const QString& Texts(int entry);

// Message m in language lang (0 Russian, 1 English); m may also be an OwnText.
const QString& Msg(int m, int lang);

// The maker's web site address (a build setting), an absolute address ending in "/".
QString MakerSiteAddress();

} // namespace pictora
