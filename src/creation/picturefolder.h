// The logic of the picture folder dialog (TForm3): its OK and Cancel, and the drive selector's check.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pictora {

enum class FolderDialogStep {
    StayOpen, // an error was shown; the user may correct the entry and press OK again
    Close,    // the dialog closes (accepted, or with Cancelled set)
};

// A folder the program can work in: it exists and may be entered. The check that making the folder
// current once was, without changing the process's current folder.
bool CanEnterFolder(const QString& path);

// Whether the folder holds a picture of the kinds an album takes (the newer formats only when
// newerFormats).
bool HoldsPicture(const QString& dir, bool newerFormats, bool videos = false);

// How many files of the folder are in a newer format that an album leaves out: 0 when it takes them
// (newerFormats), or has no folder yet.
int NewerFormatFilesLeftOut(const QString& dir, bool newerFormats);

// What says that count files are left out and how to take them in; empty for none.
QString NewerFormatsLeftOutText(int count, int lang);

// How many video clips of the folder an album leaves out: 0 when it takes them (videos), or has no
// folder yet; and what says so.
int VideoFilesLeftOut(const QString& dir, bool videos);
QString VideosLeftOutText(int count, int lang);

// OK (Button2Click): folderText is the folder entry, subFolder the choice "Create new directory".
// Takes the folder as a full path (a relative entry against the current folder), checks that it can
// be entered and holds pictures (saying, when it holds none, how many it left out in newer formats),
// creates the "small" folder when asked, counts the
// folder's entries against the limit and records the result in the album. Errors go to showError.
FolderDialogStep PictureFolderOK(Album& album, Dialogs& dialogs, const QString& folderText, bool subFolder);

// Cancel (Button3Click).
void PictureFolderCancel(Album& album);

// This platform has no drive letters. The drive selector lists the mounted file systems instead, by
// their root folders, the root of the whole tree ("/") first: it is the default drive the selector
// returns to.
QString DefaultDrive();
QStringList DriveList();

// The drive selector's check (DriveComboBox1Click) for the chosen root: nothing when it is a folder we
// can reach, else the error to show (message 40, the root and "!!!"); the selector then goes back to
// DefaultDrive().
std::optional<QString> CheckDrive(const QString& root, int lang);

} // namespace pictora
