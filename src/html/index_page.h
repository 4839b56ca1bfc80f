// The index page writer: the HTML file of index page CurPage, as confirmed in the layout editor.
#pragma once

#include "model/album.h"

#include <QStringList>

namespace pictora {

// The lines of index page N = CurPage: appearance from the current settings, geometry from
// Pages[N], thumbnails from EditCells.
QStringList IndexPageLines(const Album& album);

// Writes index page CurPage to ImageDir/PageFiles[CurPage]. Throws Error naming the file when it
// cannot be written; an existing page is then left whole.
void WriteIndexPage(const Album& album);

} // namespace pictora
