// Which files make up a published album: the pages the album writes and everything they refer to.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace pictora::publish {

struct AlbumFile {
    QString name; // relative to the album folder, "/"-separated (the name on the server)
    QString path; // on this machine
    qint64 size = 0;
    qint64 modified = -1; // its modification time (ns since the epoch) when it was looked at; -1 unknown
};

struct AlbumContents {
    QString folder;
    std::vector<AlbumFile> files; // pictures and thumbnails first, index page 1 last
    QStringList missing;          // names the pages refer to that the folder lacks
    QStringList linkedOut;        // names that are links leading outside the folder: never sent
    QStringList notPages;         // first pages named by the album file that are no HTML page
    // The album file's picture folder is not the folder the album file lies in (or one below it):
    // what is sent must then be named to the user before anything goes.
    bool folderElsewhere = false;
    bool stripLocation = false; // the album (its file or its folder's record, or that of an album of
                                // a tree below it) asks for photos without position and serial numbers
};

// The album in a folder, or the album of an album file (.alb). The files are found by reading the
// pages the album wrote, starting at its first index page (the album file names every index page),
// and following every local address in them: index and picture pages, thumbnails, pictures and
// background pictures. Unrelated files of the folder are not part of it; the album file only when
// withAlbumFile is set. Every name passes the containment rule, and a file is taken only when its
// real path (links resolved) lies inside the folder's. Throws Error with a text in language lang.
AlbumContents CollectAlbumFiles(const QString& folderOrAlbumFile, bool withAlbumFile, int lang);

// Whether a page is written in UTF-8, by what its start says: pages for today's browsers declare
// <meta charset="utf-8">, the others are Windows-1251.
bool PageIsUtf8(const QByteArray& pageStart);

// The local addresses (href, src, background, the picture of a script-built page) in a page's
// text, as written (still percent-encoded).
QStringList PageAddresses(const QString& pageText);

// The addresses of the pictures and web copies in the viewer's list of an album's pictures
// (pictora-album.js), as written (still percent-encoded).
QStringList ViewerListAddresses(const QString& listText);

// A page's address turned into a file name relative to the album folder, or an empty text for an
// address that leaves the folder or names no local file (another site, a script, a fragment).
QString LocalNameOfAddress(const QString& address, const QString& pageFolder);

} // namespace pictora::publish
