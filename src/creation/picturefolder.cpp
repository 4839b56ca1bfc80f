/*
 * Checks the picture folder the user chose and records it in the album, together with the
 * thumbnail folder and the entry count that later drives the progress bar. PictureFolderOK does
 * this in order: make the path absolute, test access, look for usable pictures, prepare the
 * thumbnail folder, count. Its result says only whether the dialog closes; whether the run goes on
 * is told by the album's Cancelled flag. The remaining functions word the notes about files left
 * out and list the drives to choose from.
 */
#include "creation/picturefolder.h"

#include "creation/folderlisting.h"
#include "model/limits.h"
#include "model/names.h"
#include "model/texts.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace pictora {

// The folder is listed once and the patterns are tried against that list. Video and newer patterns
// count only when their option is on, so a folder holding nothing else is otherwise reported as
// having no pictures.
bool HoldsPicture(const QString& dir, bool newerFormats, bool videos) {
    const std::vector<FolderEntry> entries = ListFolder(dir);
    const auto holds = [&](const char* pattern) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const FolderEntry& e) { return IsPictureCandidate(e, pattern); });
    };
    if (std::any_of(ScanPatterns.begin(), ScanPatterns.end(), holds)) return true;
    if (videos && std::any_of(VideoKindPatterns.begin(), VideoKindPatterns.end(), holds)) return true;
    return newerFormats && std::any_of(KindPatterns.begin() + LastClassicKind, KindPatterns.end(), holds);
}

// With the option on nothing is left out, so the answer is 0 without reading the folder.
int VideoFilesLeftOut(const QString& dir, bool videos) {
    if (videos || dir.isEmpty()) return 0;
    return CountVideoFiles(ListFolder(dir));
}

namespace {
// "N files left out." and how to take them in: the option's box in the album options.
QString LeftOutText(int count, int lang, int leftOut, int how, int box) {
    if (count <= 0) return {};
    return Msg(leftOut, lang).arg(count) + QLatin1Char(' ') +
           Msg(how, lang).arg(Msg(box, lang), Msg(AlbumOptionsTitle, lang));
}
} // namespace

QString VideosLeftOutText(int count, int lang) {
    return LeftOutText(count, lang, VideosLeftOut, VideosHow, VideosBox);
}

int NewerFormatFilesLeftOut(const QString& dir, bool newerFormats) {
    if (newerFormats || dir.isEmpty()) return 0;
    return CountNewerFormatFiles(ListFolder(dir));
}

QString NewerFormatsLeftOutText(int count, int lang) {
    return LeftOutText(count, lang, FormatsLeftOut, NewerFormatsHow, NewerFormatsBox);
}

bool CanEnterFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo folder(path);
    // On a Unix folder the execute permission is the right to enter it, which is separate from the
    // right to list it.
    return folder.isDir() && folder.isExecutable();
}

FolderDialogStep PictureFolderOK(Album& album, Dialogs& dialogs, const QString& folderText, bool subFolder) {
    const int lang = album.Lang;
    // Made a full path once, here where it enters: every later step uses it as it stands. Trailing
    // separators go; the root folder itself keeps its only character.
    const QString path = folderText.isEmpty() ? QString() : QDir::cleanPath(QDir(folderText).absolutePath());
    if (!CanEnterFolder(path)) {
        dialogs.showError(Msg(Message::FolderNotFound, lang) + (path.isEmpty() ? folderText : path));
        return FolderDialogStep::StayOpen;
    }
    // Set only after the access test, so a mistyped path leaves the album's folders as they were.
    // The thumbnail settings are reset too, which clears what an earlier attempt with a subfolder
    // may have left.
    album.ImageDir = path;
    album.ThumbDir = path;
    album.SmallFolder = false;

    if (!HoldsPicture(album.ImageDir, album.Options.NewerFormats, album.Options.Videos)) {
        // The dialog closes here, so the flag is what tells the caller to stop.
        album.Cancelled = true;
        const QString leftOut = NewerFormatsLeftOutText(
            NewerFormatFilesLeftOut(album.ImageDir, album.Options.NewerFormats), lang);
        const QString clipsLeftOut =
            VideosLeftOutText(VideoFilesLeftOut(album.ImageDir, album.Options.Videos), lang);
        dialogs.showError(Msg(Message::NoPicturesHere, lang) +
                          (leftOut.isEmpty() ? QString() : QLatin1Char('\n') + leftOut) +
                          (clipsLeftOut.isEmpty() ? QString() : QLatin1Char('\n') + clipsLeftOut));
        return FolderDialogStep::Close;
    }

    if (subFolder) {
        album.ThumbDir = ThumbFolder(album.ImageDir, true);
        album.SmallFolder = true;
        // An existing folder is reused. If creating it fails, the dialog stays open and the user
        // can choose another folder or do without the subfolder.
        if (!QFileInfo(album.ThumbDir).isDir() && !QDir().mkdir(album.ThumbDir)) {
            dialogs.showError(Msg(Message::CannotCreateFolder, lang) + album.ThumbDir);
            return FolderDialogStep::StayOpen;
        }
    }

    const int count = CountFolderEntries(album.ImageDir);
    album.ScanTotal = count;
    // A second copy of the count, from which HTMLFormer sets ScanTotal again at page 1 of each
    // run.
    album.SavedImageCount = count;
    // Exactly MaxImages entries still pass; one more cancels, though the dialog closes either way.
    if (count > MaxImages) {
        album.Cancelled = true;
        dialogs.showError(Msg(Message::TooManyFiles, lang) + album.ImageDir);
    }
    return FolderDialogStep::Close;
}

void PictureFolderCancel(Album& album) {
    album.Cancelled = true;
}

QString DefaultDrive() {
    return QStringLiteral("/");
}

QStringList DriveList() {
    QStringList roots{DefaultDrive()};
    // The list starts with the root folder, which is usually a mounted volume as well; the
    // contains test keeps it and other repeated mount points from appearing twice.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && !roots.contains(volume.rootPath())) roots << volume.rootPath();
    }
    return roots;
}

// No value means the drive can be used; otherwise the result is the message to show.
std::optional<QString> CheckDrive(const QString& root, int lang) {
    if (QFileInfo(root).isDir()) return std::nullopt;
    return Msg(Message::InsertDisk, lang) + root + QStringLiteral("!!!");
}

} // namespace pictora
