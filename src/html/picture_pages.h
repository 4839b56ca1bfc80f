// The picture page writer and the picture page pass that follows the layout editor of each page.
#pragma once

#include "model/album.h"

#include <QStringList>

namespace pictora {

// The lines of the picture page of picture CurImage, named name, reached from index page CurPage.
QStringList PicturePageLines(const Album& album, const QString& name);

// Writes that page to ImageDir as ImagePageFile(CurPage, CurImage). Throws Error naming the file when
// it cannot be written.
void PageMaker(const Album& album, const QString& name);

// After the layout editor of page CurPage: writes the picture page of every picture placed on the page
// (once each, in picture-number order; none for script pages) and deletes the page's thumbnails of
// the other pictures. A picture page that cannot be written throws and ends the pass.
void DelFile(Album& album);

// The picture pages DelFile writes for page CurPage (names in ImageDir): none when the index page
// builds them itself.
QStringList PicturePageFiles(const Album& album);

} // namespace pictora
