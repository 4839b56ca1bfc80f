// The index page writer: the HTML file of index page CurPage, as confirmed in the layout editor.
#pragma once

#include "html/pagetext.h"
#include "imaging/thumbnail.h"
#include "model/album.h"

#include <QStringList>

namespace pictora {

// The lines of index page N = CurPage: appearance from the current settings, geometry from
// Pages[N], thumbnails from EditCells.
QStringList IndexPageLines(const Album& album);

// The size thumbnail k of index page CurPage is shown at: a thumbnail made for screens of twice the
// density at what a thumbnail for the page's box would measure, any other at the file's own size.
// Empty when unknown.
ThumbSize ShownThumbSize(const Album& album, const TPg& page, int k);

// The character set of the album's pages.
inline PageCharset CharsetOf(const Album& album) {
    return album.Options.ModernPages ? PageCharset::Utf8 : PageCharset::Windows1251;
}

// Writes index page CurPage to ImageDir/PageFiles[CurPage]. Throws Error naming the file when it
// cannot be written; an existing page is then left whole.
void WriteIndexPage(const Album& album);

} // namespace pictora
