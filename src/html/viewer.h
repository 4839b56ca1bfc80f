// The viewer for keyboards and phones: the two files it adds to an album, the tags that include them and
// the pieces of the index and picture pages that only albums with the viewer have.
#pragma once

#include "model/album.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace pictora {

// The script, the same for every album, and the album's pictures in order for it; both beside the pages.
inline constexpr char ViewerScriptFile[] = "pictora-viewer.js";
inline constexpr char ViewerAlbumFile[] = "pictora-album.js";

// The mark after an index page's table that lets the browser show the page.
inline constexpr char TableEndId[] = "pictora-table-end";

// One picture as the viewer steps through them: the first cell showing picture Picture on index page
// Page; Cell counts the table's cells row by row from 1.
struct ViewerStop {
    int Page = 0;
    int Cell = 0;
    int Picture = 0;
};

// The album's pictures in the order the index pages show them: page by page, row by row. A picture
// shown twice on one page is one stop (it has one picture page there).
std::vector<ViewerStop> ViewerStops(const Album& album);

// The cell of the first of the rows x cols cells of a page that holds picture k, 0 when none does.
int FirstCellOf(const CellMatrix& cells, int rows, int cols, int k);

// The tags that include the album's pictures and the viewer, in that order where both are needed. The
// viewer's data-at says where it stands: "page" in the head of an index page and on the picture an index
// page builds, "page cell" on a picture page. Attribute values stand between quote characters (an
// apostrophe inside a script string).
QString ViewerAlbumTag(QChar quote);
QString ViewerScriptTag(const QString& at, QChar quote);

// The text of pictora-album.js: ASCII only, so that it reads the same in any character set.
QString ViewerAlbumText(const Album& album);

// Writes both files into ImageDir when the album has the viewer, deletes them when it does not. Throws
// Error naming the file when one cannot be written.
void WriteViewerFiles(const Album& album);

// A picture's text for its alt attribute: the comment without its markup, else the photo's own alt text,
// else the file name; quotes and the rest made safe for a double-quoted attribute.
QString AltText(const Album& album, int k);

// A page's header as plain text in a double-quoted attribute (the link preview's title).
QString PlainTextInAttribute(const QString& html);

// The Open Graph lines of the first index page (CurPage 1, as in the layout editor): its type and title,
// and with the album's web address its own address and its picture's (the first picture's web copy, else
// its thumbnail).
QStringList LinkPreviewLines(const Album& album);

// Whether the cell in row r, column c of a page lies in the first screen of a 1280 x 800 laptop (its
// thumbnail is then fetched at once, any other lazily): a row is the thumbnail and about two lines of
// comment, and the screen shows about 700 px of the page below its header.
bool InFirstScreen(const TPg& page, int r, int c);

} // namespace pictora
