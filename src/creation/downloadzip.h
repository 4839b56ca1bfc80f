// The album's "download all" ZIP: one archive of the original pictures placed on its pages, in the
// album folder and named after it, linked from the first index page. The folder's record holds it as
// ours, with a digest of the pictures (names, sizes, times) it was made from, so it is made again only
// when they change, and a folder renamed since keeps it under its new name without reading a picture.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace pictora {

// The record's kind: "<digest> <file name>"; a digest of "-" marks a ZIP being written.
inline constexpr char DownloadZipKind[] = "download-zip";

// The ZIP's file name for an album: its folder's name with ".zip".
QString DownloadZipFileName(const Album& album);

// The pictures the ZIP holds: every picture placed on a page, in page and cell order, each once.
QStringList DownloadZipPictures(const Album& album);

// Before the pages are written: DownloadZipName becomes the ZIP's name when the option is on and that
// name is free or ours; a file of the user's under that name is kept, said through dialogs, and the
// album gets no ZIP this run. Empty otherwise.
void ClaimDownloadZip(Album& album, Dialogs& dialogs);

// After the pages: makes the ZIP when its pictures changed (or renames the one made from the same
// pictures under an earlier name), and removes every ZIP of ours the album no longer links to. A ZIP
// that cannot be written is said through dialogs and left to the next run; a stop (stop set) leaves
// the one before in place.
void UpdateDownloadZip(const Album& album, Dialogs& dialogs, const std::atomic<bool>* stop = nullptr);

} // namespace pictora
