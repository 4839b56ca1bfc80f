// The picture folder as the program lists it: every entry, "." and ".." included, ordered by name;
// the file-system wildcard matching of the picture patterns, and the entry count.
#pragma once

#include "imaging/thumbnail.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace pictora {

// The folder check looks for pictures in this order.
inline constexpr std::array<const char*, 7> ScanPatterns = {"*.jpg", "*.jpeg", "*.bmp", "*.gif",
                                                            "*.wmf", "*.emf",  "*.ico"};
// The thumbnail pass takes pictures in this order; the position (1-based) is the picture's kind (see
// PictureKind). The patterns after LastClassicKind are pictures only in albums that take the
// newer formats.
inline constexpr std::array<const char*, 12> KindPatterns = {"*.jpg",  "*.jpeg", "*.bmp",  "*.ico",
                                                             "*.gif",  "*.emf",  "*.wmf",  "*.heic",
                                                             "*.heif", "*.avif", "*.webp", "*.png"};
static_assert(KindPatterns.size() == LastKind);
// The clips an album that takes videos has, after every picture; their kinds follow LastKind.
inline constexpr std::array<const char*, 11> VideoKindPatterns = {
    "*.mp4", "*.m4v", "*.mov", "*.webm", "*.mkv", "*.avi", "*.mts", "*.m2ts", "*.3gp", "*.wmv", "*.mpg"};
static_assert(VideoKindPatterns.size() == LastVideoKind - FirstVideoKind + 1);

// How many of KindPatterns an album takes: the newer formats only when its option says so.
inline int KindsTaken(bool newerFormats) {
    return newerFormats ? LastKind : LastClassicKind;
}

// The pattern of a kind, picture or video.
inline const char* KindPattern(int kind) {
    return IsVideoKind(kind) ? VideoKindPatterns[static_cast<std::size_t>(kind - FirstVideoKind)]
                             : KindPatterns[static_cast<std::size_t>(kind - 1)];
}

// The kinds an album takes, in the order the thumbnail pass numbers them: its pictures, then its clips
// when it takes videos.
std::vector<int> KindsInPassOrder(bool newerFormats, bool videos);

struct FolderEntry {
    QString name;
    bool isDir = false;    // a folder, or a link to one
    bool decodable = true; // name names the entry (false for a name that is not valid UTF-8)
};

// Every entry of dir in the order the directory returns them, "." and ".." included. Empty when the
// folder cannot be read.
std::vector<FolderEntry> ListFolder(const QString& dir);

// A wildcard pattern of the form "*.ext" against a file name, case-insensitively as the file systems
// of the pictures' home platform match.
bool MatchesPattern(const QString& name, const char* pattern);

// A picture for the patterns: anything but a folder (a folder named x.jpg is not a picture).
inline bool IsPictureCandidate(const FolderEntry& e, const char* pattern) {
    return !e.isDir && MatchesPattern(e.name, pattern);
}

// The files of the folder listing in a newer format (picture candidates, our own "s_" thumbnails aside):
// what an album that does not take those formats leaves out.
int CountNewerFormatFiles(const std::vector<FolderEntry>& entries);

// The video clips of the folder listing: what an album that does not take videos leaves out.
int CountVideoFiles(const std::vector<FolderEntry>& entries);

// The names of the pictures an album of the folder takes (the newer formats only when newerFormats,
// clips only when videos), in the order the thumbnail pass numbers them; our own "s_" thumbnails are
// not pictures.
QStringList PictureFileNames(const std::vector<FolderEntry>& entries, bool newerFormats, bool videos = false);

// The number of directory entries of dir, "." and ".." included; 1 when nothing could be listed.
int CountFolderEntries(const QString& dir);

} // namespace pictora
