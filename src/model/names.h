// The names of the files an album consists of.
#pragma once

#include "model/album.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace pictora {

// The one containment rule for a name that comes from outside (an album file's page or folder, a
// manifest key, a server's listing line, an address in a page): a "/"-separated name relative to the
// album folder that stays inside it. Refused: an empty name, a leading "/", an empty, "." or ".."
// segment, a backslash or a control character. Nothing is normalised away: a name that needs
// normalising is not one we wrote.
bool IsContainedName(const QString& name);

// Whether path, with every link resolved, lies inside realFolder, a folder already resolved (its
// canonical path, worked out once for every file checked against it). A path that does not exist, or
// an empty realFolder, lies nowhere.
bool ResolvesInsideReal(const QString& realFolder, const QString& path);

// Joins a folder (held without a trailing separator) and a file name.
QString JoinPath(const QString& folder, const QString& name);

// The thumbnail folder of an album whose pictures lie in imageDir and whose thumbnails go into the
// "small" sub-folder (smallFolder) or beside the pictures.
QString ThumbFolder(const QString& imageDir, bool smallFolder);

// The names the first index page may have: index.htm, index.html, photo.htm.
const QStringList& FirstPageFileNames();

// A first page's name taken from a file: one of FirstPageFileNames, anything else reads as
// index.htm, so an album file or template can never make a page be written outside the album.
QString CheckedFirstPageFile(const QString& stored);

// A folder text read from an album file as a full path: relative texts lie beside the album file
// (albumFileFolder); an empty text stays empty (no folder).
QString AnchoredFolder(const QString& folder, const QString& albumFileFolder);

// The name picture k's thumbnail and page are made from: its own, unless an earlier picture of the
// same kind has a name that differs only in letter case (a.jpg, a.JPG) or extension; the later one
// then takes "~2" (or the next free number) before its extension. Depends on pictures 1..k only.
QString ShownPictureName(const Album& album, int k);

// The same rule over pictures numbered one after another: the name the next picture of that kind and
// name goes by, given the case-folded keys of those before it (taken, which it joins).
QString TakeShownName(QSet<QString>& taken, int kind, const QString& name);

// The thumbnail of picture k (1-based) for index page p: ThumbDir/s_<p>_<kind>_<name> with the
// extension replaced by "jpg".
QString ThumbFileName(const Album& album, int p, int k);

// The thumbnail of picture k on page p as the index page refers to it, relative to ImageDir
// ("small/s_..." or "s_...").
QString ThumbReference(const Album& album, int p, int k);

// The folder inside ImageDir that holds the web-sized copies of the pictures.
inline constexpr char WebCopyFolder[] = "pictora-web";

// The record in that folder of the copies this program made there (no picture pattern matches it).
inline constexpr char WebCopyIndexName[] = ".pictora-copies";

// A picture's web-sized copy in that folder: the picture's whole name with ".jpg" added, whatever its
// kind, so no two pictures ("a.bmp", "a.bmp.jpg") ever share a copy. A picture of the album whose name
// differs from an earlier one's only in letter case goes by its ShownPictureName, as its thumbnail and
// page do, so the two copies stay apart on a server that ignores case too.
QString WebCopyName(const Album& album, const QString& pictureName);
// The copy's file name for the name a picture goes by.
QString WebCopyFileName(const QString& shownName);

// A clip's copy for browsers in that folder: its poster's copy name with ".mp4" for ".jpg".
QString ClipCopyName(const Album& album, const QString& clipName);

// The copies' folder of the album.
QString WebCopyDir(const Album& album);

// The copy as a page refers to it, relative to ImageDir, and its path.
QString WebCopyReference(const Album& album, const QString& pictureName);
QString WebCopyPath(const Album& album, const QString& pictureName);
// The path of a copy file of that name.
QString WebCopyFilePath(const Album& album, const QString& copyFileName);

// The long sides of the smaller copies pages for today's browsers offer besides the one they show,
// so a phone or a laptop fetches no more pixels than its screen holds: 800 and 1600, those below the
// album's web size when it has one. None without those pages.
std::vector<int> SizedCopyLongSides(const Album& album);

// The copy of a picture brought to longSide: its web copy's name with the long side before the
// extension ("a.jpg.800.jpg"), which no picture's own copy can take, since no picture name ends in a
// number.
QString SizedCopyName(const Album& album, const QString& pictureName, int longSide);

// Whether that copy is there, in a copies' folder of ours.
bool HasSizedCopy(const Album& album, const QString& pictureName, int longSide);

// A JPEG copy's WebP twin, which pages for today's browsers offer where it is smaller: the same name
// ending in ".webp" ("a.jpg.800.webp"). No copy's own name ends so.
QString WebpTwinName(const QString& copyFileName);

// Whether a copy file is one of those twins.
bool IsWebpCopy(const QString& copyFileName);

// Whether the copies' folder may be used: missing (it is then made), or a real folder that holds our
// record or nothing at all. Never a link, which would lead writing and deleting elsewhere, and never a
// folder of the user's that happens to have the name.
bool WebCopyFolderIsOurs(const Album& album);

// Whether a picture is shown through a JPEG copy whatever the album's web size: browsers other than
// Safari cannot show HEIF (".heic", ".heif"). Its picture page offers the original for download.
bool ShownThroughCopy(const QString& pictureName);

// What the link to such a picture's original calls its format: "HEIC", "HEIF".
QString OriginalFormatName(const QString& pictureName);

// Whether the picture has a copy a page shows: the album shows web-sized copies, or the picture is
// shown through one, and the copy is there.
bool HasWebCopy(const Album& album, const QString& pictureName);

// The file a picture page shows, relative to ImageDir: its web copy where it has one, else the picture.
QString ShownFileReference(const Album& album, const QString& pictureName);

// The file pages name as the picture itself (the link to its full size, the picture a script-built page
// is made from): the picture, or with the originals left out the file it is shown through, so that no
// page leads to an original. A page links its full size only where this differs from the shown file.
QString PictureReference(const Album& album, const QString& pictureName);

// The copy a page shows with a link to the picture's full size (PictureReference) beside it; empty where
// the picture stands for itself (no copy, or the originals left out).
QString CopyBesideFullSize(const Album& album, const QString& pictureName);

// The thumbnail at the page's own size beside a thumbnail made for screens of twice the density, which
// pages for today's browsers offer to other screens: "s_1x_" and the rest of the thumbnail's name.
// The "s_" start keeps it from ever being taken for a picture; no page number starts with "1x".
QString SingleDensityThumbFileName(const Album& album, int p, int k);
QString SingleDensityThumbReference(const Album& album, int p, int k);

// The picture page of picture k as reached from index page p: <p>_<kind>_<name> with the extension
// replaced by "htm" (no folder).
QString ImagePageFile(const Album& album, int p, int k);

// An album's web address as the album keeps it: "http://" or "https://", a host, an optional path, no
// query, fragment, blank, quote or other character that would need escaping in a page, at most 1000
// characters; trailing slashes are dropped. Anything else gives an empty text (no address).
QString CheckedSiteUrl(const QString& url);

} // namespace pictora
