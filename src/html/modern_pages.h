// Pages for today's browsers: the same index and picture pages as the classic writers make, written
// as HTML5 in UTF-8 with the album's design in a style sheet, the album's language, a title and a
// description, landmarks and alt texts for screen readers and search engines. The classic writers
// hand over to these when the album's ModernPages option is on.
#pragma once

#include "model/album.h"

#include <QStringList>

namespace pictora {

// The lines of index page CurPage (appearance from the current settings, geometry from Pages[CurPage],
// thumbnails from EditCells), as IndexPageLines makes them in the classic form.
QStringList ModernIndexPageLines(const Album& album);

// The lines of the picture page of picture CurImage, named name, reached from index page CurPage.
QStringList ModernPicturePageLines(const Album& album, const QString& name);

// Picture k as its page shows it (named name): the copy a browser picks for its screen from srcset and
// sizes, in WebP where that is smaller, sized, with its alt text. Index pages that build their picture
// pages, and the viewer fetching ahead, take it as written here.
QString ModernPictureMarkup(const Album& album, int k);

// A picture's alt text where its caption stands beside it: the photo's own alt text when it has one
// that says more than the caption, else empty when the caption says it, else the file name. Made safe
// for a double-quoted attribute.
QString AltBesideCaption(const Album& album, int k);

// The text of a page's <title> and description: the header (or caption) as plain text, else fallback.
// Made safe for a double-quoted attribute, which also does between tags.
QString PageTitle(const QString& html, const QString& fallback);

} // namespace pictora
