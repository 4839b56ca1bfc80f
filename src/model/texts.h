// The interface texts: 113 numbered messages, each in Russian and English.
#pragma once

#include <QString>

namespace pictora {

inline constexpr int MessageCount = 113;

// The 113 messages by name, so code says which text it shows; the number stays beside each name.
// The enum lives in a namespace of its own so its short names (FileError, HelpButton) stay qualified,
// and it converts to int like OwnText, so Msg and the message parameters read either kind.
namespace Message {
enum Id : int {
    LanguageMenu = 0,              // 0: the Language menu
    EnglishCommand = 1,            // 1: menu command: English
    RussianCommand = 2,            // 2: menu command: Russian
    StartHint = 3,                 // 3: the main window's hint: press Begin to make an album
    FileMenu = 4,                  // 4: the File menu
    BeginCommand = 5,              // 5: Begin: start a new album
    ExitCommand = 6,               // 6: Exit
    OpenCommand = 7,               // 7: Open
    SaveCommand = 8,               // 8: Save
    OptionsMenu = 9,               // 9: the Options menu
    TableSizeCommand = 10,         // 10: Table size
    MovePagesCommand = 11,         // 11: move index pages (also the move pages dialog's caption)
    AddPageCommand = 12,           // 12: Add index page
    DeleteLastPageCommand = 13,    // 13: Delete the last index page
    SaveAsCommand = 14,            // 14: Save as
    NewConfigurationCommand = 15,  // 15: New configuration
    HeadersCommand = 16,           // 16: Index page headers
    IndexDesignCommand = 17,       // 17: Index page options
    PictureDesignCommand = 18,     // 18: Picture page options
    SaveTemplateCommand = 19,      // 19: Save template
    OpenTemplateCommand = 20,      // 20: Open template
    InsertTextsCommand = 21,       // 21: inserted texts and copyright (also that dialog's caption)
    GenerateCommand = 22,          // 22: Create album HTML pages
    GenerateQuestion = 23,         // 23: the album changed: create the HTML pages?
    SaveQuestion = 24,             // 24: save the album options?
    NoImages = 25,                 // 25: No images!
    OtherLanguageButton = 26,      // 26: the button that switches to the other language
    AuthorCredit = 27,             // 27: the author credit, from the build settings
    AuthorMenu = 28,               // 28: Author
    AboutMenu = 29,                // 29: About program
    AboutText = 30,                // 30: what the program does
    LicenceMenu = 31,              // 31: License Agreement
    LicenceText = 32,              // 32: the licence text
    FolderDialogTitle = 33,        // 33: the picture folder dialog's caption
    FolderPrompt = 34,             // 34: choose the folder with the pictures
    ThumbnailFolderLabel = 35,     // 35: For small images:
    ThumbnailSubfolder = 36,       // 36: thumbnails in a new subfolder
    ThumbnailsBesidePictures = 37, // 37: thumbnails in the picture folder itself
    CannotCreateFolder = 38,       // 38: Can't create directory: (+ the folder)
    FolderNotFound = 39,           // 39: Can't open directory: (+ the folder)
    InsertDisk = 40,               // 40: Insert disk into (+ the drive)
    NoPicturesHere = 41,           // 41: Can't open images...
    TooManyFiles = 42,             // 42: Too many files in the work directory
    PageCountPrompt = 43,          // 43: how many index pages
    PageCountExit = 44,            // 44: the page count dialog's Exit button
    HelpButton = 45,               // 45: Help
    PageCountHelp = 46,            // 46: what the page count means
    TooManyPages = 47,             // 47: Too many pages!
    PageCaption = 48,              // 48: Page (+ its number)
    TableWidthPrompt = 49,         // 49: the table's size in pixels
    TableCountPrompt = 50,         // 50: the number of pictures in the table
    WrongNumberQuit = 51,          // 51: a wrong number: quit?
    TableTooHigh = 52,             // 52: Table height is out of range.
    InRow = 53,                    // 53: In row
    InColumn = 54,                 // 54: In column
    TableSizeHelp = 55,            // 55: how the thumbnail size follows from the table
    MakingThumbnails = 56,         // 56: Please wait (thumbnails are being made)
    PictureTooSmall = 57,          // 57: Too small picture: (+ its name)
    WriteFailed = 58,              // 58: Writing file error
    FontButton = 59,               // 59: Font
    HeaderPrompt = 60,             // 60: Enter a header of page (+ its number)
    PageSelectForm = 61,           // 61: Use form for select index page
    LayoutEditorTitle = 62,        // 62: Place small images into the table (+ the page)
    ReplaceMode = 63,              // 63: Replace (the layout editor's mode)
    InsertMode = 64,               // 64: Insert (the layout editor's mode)
    ModesHelp = 65,                // 65: how to switch between the two modes
    InsertModeHeading = 66,        // 66: Insert images.
    InsertModeHelp = 67,           // 67: how to place pictures
    ChangePictureHint = 68,        // 68: To change this image click it.
    PlacePictureHint = 69,         // 69: To place the image into the table click on table cell.
    ReplaceModeHeading = 70,       // 70: Replace images.
    ReplaceModeHelp = 71,          // 71: how to swap two pictures
    ReplaceModeHint = 72,          // 72: Click a table cell. Then click next cell.
    CommentPrompt = 73,            // 73: the picture's comment (no quotes)
    PreviousPageLink = 74,         // 74: the end of the link to the previous page
    NextPageLink = 75,             // 75: the end of the link to the next page
    MakerPage = 76,                // 76: the maker's page in this language (empty in Russian)
    SelectFile = 77,               // 77: Select file
    IndexBackground = 78,          // 78: Index page background
    PictureBackground = 79,        // 79: Image pages background
    IndexDesignTitle = 80,         // 80: Index page (+ its number)
    BackgroundColour = 81,         // 81: Background color
    UseForNextPages = 82,          // 82: Use this for next pages
    TableWithBorder = 83,          // 83: Table with border
    FirstPageFileName = 84,        // 84: 1st page file name
    IndexFont = 85,                // 85: Select index page font
    PictureFont = 86,              // 86: Select image pages font
    TableBorder = 87,              // 87: Table border
    OverwriteQuestion = 88,        // 88: Rewrite file?
    InsertAtBottom = 89,           // 89: Page bottom
    InsertBeforeHeader = 90,       // 90: Page top before header
    InsertAfterHeader = 91,        // 91: Page top after header
    InsertInAllPages = 92,         // 92: Insert in all pages
    InsertCopyright = 93,          // 93: Insert Copyright
    CopyrightName = 94,            // 94: Name (Company):
    CopyrightLink = 95,            // 95: Link:
    PictureDesignTitle = 96,       // 96: Image pages options for index page (+ its number)
    OpenInNewWindow = 97,          // 97: Open in separate window
    UseJavaScript = 98,            // 98: Use JavaScript for create pages
    BackLink = 99,                 // 99: Back
    MovePagesPrompt = 100,         // 100: Select page numbers to replace:
    AutoFillTitle = 101,           // 101: Auto functions
    AutoFillPages = 102,           // 102: Auto creating album pages
    FileNamesAsComments = 103,     // 103: Use file names as comments
    CancelButton = 104,            // 104: Cancel
    UnknownFileVersion = 105,      // 105: Invalid configuration file version
    FileError = 106,               // 106: File error!
    SelectPage = 107,              // 107: Select album page
    ViewCommand = 108,             // 108: View
    CloseBrowser = 109,            // 109: Close browser
    BorderColour = 110,            // 110: Border color
    BorderWidth = 111,             // 111: Border size:
    UploadLibraryMissing = 112,    // 112: the upload library is missing (+ where to get it)
};
} // namespace Message

static_assert(Message::UploadLibraryMissing + 1 == MessageCount);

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
    // Why a picture could not be read, after ReasonNotOurs and the system's reasons above.
    ReasonOutOfMemory,     // 153: ENOMEM, or an allocation that failed
    ReasonPictureTooLarge, // 154: a picture beyond the readers' bounds
    ReasonUnsupported,     // 155: a feature of the picture's format that is not read
    ReasonCutShort,        // 156: the file ends before its data does
    ReasonUnexpected,      // 157: any other failure while a picture was read
    // A file with one of our page names that is the user's.
    ForeignPage,     // 158: "%1": a file with a page's name that we did not write; replace it?
    ForeignPageKept, // 159: "%1": that file was left as it is and the run ended
    ModernPagesBox,  // 160: check box: pages for today's browsers (HTML5, UTF-8, CSS)
    // Folder trees made into albums of albums.
    TreePictureCount,     // 161: "%1": how many pictures a sub-album's cover stands for
    TreeAlbumFileNotOurs, // 162: "%1": an album file of that name that the program did not write
    // The download-all ZIP.
    DownloadZipBox,     // 163: check box: the first index page links to a ZIP of every picture
    DownloadZipLink,    // 164: that link's text on the page
    DownloadZipNotOurs, // 165: "%1": a file with the ZIP's name that the program did not write
    DownloadZipFailed,  // 166: the ZIP could not be written (+ the file and the reason)
    // The desktop program's folder tree command and the plan of a tree.
    TreeCommand,        // 167: the menu command (and its window's caption)
    TreeRootLabel,      // 168: label of the tree's top folder
    TreeTemplateLabel,  // 169: label of the design template, which may be left empty
    TreeShowPlan,       // 170: button: show what a run would do
    TreeMakeAlbums,     // 171: button: make the albums
    TreePlanNew,        // 172: "%1" a folder, "%2" its pictures: a new album
    TreePlanChanged,    // 173: "%1" a folder, "%2" its pictures, "%3" new, "%4" changed, "%5" gone
    TreePlanUpToDate,   // 174: "%1": an album made from what its folder holds now
    TreePlanCovers,     // 175: "%1" a folder without pictures, "%2" how many albums its page shows
    TreeCounts,         // 176: "%1" albums, "%2" pictures of the tree
    TreeProgress,       // 177: "%1" of "%2" albums and "%3" of "%4" pictures done
    TreeNoPictures,     // 178: no picture in the folder or below it
    TreeFolderFailed,   // 179: "%1": the album of that folder was not made
    TreeStopped,        // 180: the run was stopped; what it made is kept
    TreeChooseTemplate, // 181: the button that opens the template chooser
    // Albums without their original pictures.
    NoOriginalsBox, // 182: check box: pages show and link web copies only, no original is published
    // Video clips in the album.
    VideosBox,     // 183: check box: video clips are album items
    VideosLeftOut, // 184: "%1": how many video clips the album leaves out
    VideosHow,     // 185: how to take them in: "%1" the check box, "%2" its dialog
    VideoAltText,  // 186: "%1": a clip's thumbnail for screen readers, "%2" its length

    OwnTextEnd // one past the last own text
};

// Entry e of the flat table of 226 texts; message m in language lang is entry 2 * m + lang.
const QString& Texts(int entry);

// Message m in language lang (0 Russian, 1 English); m may also be an OwnText.
const QString& Msg(int m, int lang);

// The maker's web site address (a build setting), an absolute address ending in "/".
QString MakerSiteAddress();

} // namespace pictora
