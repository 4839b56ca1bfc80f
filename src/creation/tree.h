// A folder tree made into albums of albums: a walk over the album engine, one folder at a time. Every
// folder with pictures gets its own album, kept in its own album file so the desktop program can open
// and change it; a folder whose sub-folders hold albums shows their covers on its first index page (a
// folder without pictures gets a page of the covers alone), and every page of the tree carries a
// breadcrumb back to the root. Only one folder's album is in memory at any time, and the folders of
// one level, so memory stays flat however large the tree.
#pragma once

#include "creation/album_dialogs.h"
#include "creation/folderlisting.h"
#include "creation/thumbnailpass.h"
#include "model/album.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace pictora {

// The album file every album folder of a tree keeps, and the empty file that leaves a folder (and all
// below it) out of the tree.
inline constexpr char TreeAlbumFileName[] = "album.alb";
inline constexpr char TreeSkipMarker[] = ".pictora-skip";
// A text file naming the picture whose thumbnail is the album's cover (else its first placed picture).
inline constexpr char TreeCoverFile[] = ".pictora-cover";

// Whether the sub-folder entry of a folder can be (or hold) an album of the tree: not hidden, not a
// link (a link could lead back up the tree), not the program's own folder (the copies' folder; the
// thumbnail folder "small" of a folder with pictures), not marked with TreeSkipMarker.
bool IsTreeFolder(const QString& parent, const FolderEntry& entry, bool parentHoldsPictures);

// Names in natural order: "2" before "10", letter case aside.
void SortNaturally(QStringList& names);

// How many folders of the tree get an album and how many pictures they hold: the totals of progress.
struct TreeTotals {
    std::int64_t folders = 0;
    std::int64_t pictures = 0;
};
TreeTotals CountTree(const QString& root, bool newerFormats);

// What the tree needs from the program that runs it (the command line, the desktop program).
class TreeAlbums {
public:
    virtual ~TreeAlbums() = default;
    // The header the album of folder has or will have (empty: none) and its first page's name; from
    // its album file (when albumFile is not empty) also its pictures and where its thumbnails lie.
    struct Head {
        QString header;
        QString firstPage;
        QStringList pictures;
        bool smallFolder = true;
    };
    virtual Head head(const QString& folder, const QString& albumFile) = 0;
    // Readies album for its Start: opened from albumFile, or (albumFile empty) a new album of folder
    // with the run's template and options. Returns the dialogs that answer the Start's questions.
    virtual AlbumDialogs& ready(Album& album, const QString& folder, const QString& albumFile) = 0;
    // Readies a page design for the covers of a folder without pictures: a new album as ready() makes
    // one, with page 1's settings in place and no picture.
    virtual AlbumDialogs& readyDesign(Album& album, const QString& folder) = 0;
    // Saves the album file.
    virtual void save(Album& album, const QString& albumFile) = 0;
    // A line for the user (a plan line, a note); and the progress after a folder.
    virtual void say(const QString& line) = 0;
    virtual void progress(const TreeTotals& done, const TreeTotals& total) = 0;
    // An error of one folder (empty text: the dialogs said it already): the run goes on with the others.
    virtual void folderFailed(const QString& folder, const QString& text) = 0;
    // A request to stop between folders (Ctrl+C, Cancel).
    virtual bool stopRequested() = 0;
};

struct TreeRunOptions {
    bool dryRun = false; // print the plan, write nothing
    bool newerFormats = false;
    bool videos = false; // clips are album items too
    int lang = 1;        // of the messages about the root and of the plan
    // Everything of the run that goes into the albums' files (its options, its template's bytes): an
    // album made with other settings is made again.
    QByteArray settings;
    // Count the tree's albums and pictures before the run, for progress over the whole tree (one more
    // look at every folder).
    bool countFirst = true;
    ThumbnailPassOptions pass;
};

struct TreeOutcome {
    TreeTotals done;
    int failedFolders = 0;
    bool stopped = false;
    QString rootPage; // the root's first page, when the root got one
};

// Runs the whole tree under root. Throws Error only when root itself cannot be read.
TreeOutcome RunTree(const QString& root, TreeAlbums& albums, const TreeRunOptions& options);

} // namespace pictora
