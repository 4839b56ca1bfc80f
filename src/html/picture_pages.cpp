/*
 * Builds the classic page of one picture and runs the pass that writes such pages for a whole
 * index page. The state is shared through the album: CurPage and CurImage choose what
 * PicturePageLines describes, so both must be set before it or PageMaker is called. DelFile steps
 * CurImage through the pictures and either has PageMaker write a page or removes thumbnails.
 * PicturePageFiles uses the same placement test, so its list matches what DelFile writes.
 */
#include "html/picture_pages.h"

#include "html/index_page.h"
#include "html/modern_pages.h"
#include "html/pagetext.h"
#include "html/treenav.h"
#include "html/videopage.h"
#include "html/viewer.h"
#include "model/names.h"
#include "model/texts.h"

#include <QFile>

namespace pictora {
namespace {

QString Q(const char* s) {
    return QString::fromLatin1(s);
}

// Whether a cell of the page holds a picture of that file name.
bool PlacedOnPage(const Album& a, const TPg& page, const QString& name) {
    for (int r = 1; r <= page.Rows; ++r)
        for (int c = 1; c <= page.Cols; ++c) {
            // A cell holds a picture number counted from 1, and numbers outside 1 to MaxImages are
            // passed over before they can index the names. Names are compared, not numbers, so a
            // picture listed twice under one file name counts as placed under both numbers.
            const int v = a.EditCells(r, c);
            if (v > 0 && v <= MaxImages && a.ImageNames[static_cast<std::size_t>(v - 1)] == name) return true;
        }
    return false;
}

} // namespace

QStringList PicturePageLines(const Album& a, const QString& name) {
    if (a.Options.ModernPages) return ModernPicturePageLines(a, name);
    // Picture numbers start at 1 while names and comments are stored from 0, hence k - 1 below.
    // Pages and PageFiles are indexed by the page number itself.
    const int k = a.CurImage;
    QStringList l;
    l << Q("<HTML>");
    l << Q("<HEAD>");
    l << CharsetMetaLine();
    if (a.Options.FitPhones) l << PhoneFitLines(QLatin1Char('"'));
    l << Q("<TITLE>");
    AddValue(l, a.Comments[static_cast<std::size_t>(k - 1)]);
    l << Q("</TITLE>");
    l << Q("<style type=\"text/css\">");
    l << Q(" {font-size: 11px; font-family:\"Arial\"; color: #000088}");
    l << Q("H1 {font-size:") + QString::number(a.CurImageFontSize) + Q("px; font-family:\"") +
             FontNameInPage(a.CurImageFontName) + Q("\"; color: #") + Hex6(a.CurImageFontColor) + Q("}");
    l << Q("center,br {font-size: 14px; font-family:\"Arial\"; color: #000088}");
    l << Q("a:link {TEXT-DECORATION: none; color: #") + Hex6(a.CurImageFontColor) + Q("}");
    l << Q("a:visited {TEXT-DECORATION: none; color: #") + Hex6(a.CurImageFontColor) + Q("}");
    l << Q("a:hover {color: #FF0000; TEXT-DECORATION: none}");
    l << Q("</style>");
    l << Q("</HEAD>");
    l << BodyTag(a.CurImageBackImageSet, a.CurImageBackImage, a.CurImageBackColorSet, a.CurImageBackColor,
                 QLatin1Char('"'));
    AddBreadcrumb(a, l);
    // no header of its own: either top position puts the text once above the picture
    if (a.InsertTopBefore || a.InsertTopAfter) AddCentered(l, a.TopInsertText);
    l << Q("<center>");
    const QString copy = CopyBesideFullSize(a, name);
    const QString full = PictureReference(a, name);
    // The order of the cases matters: a video element wins over any still copy, and an empty copy
    // name means the full picture itself is shown. Only then is it asked whether the format needs
    // the copy for display, which decides between a download link and a link to the full size.
    if (const QString video = VideoElement(a, k); !video.isEmpty()) {
        // The clip plays here; the file as it came from the camera is offered under it.
        l << video;
        if (!a.Options.NoOriginals)
            l << Q("<br><a href=\"") + AddressOfName(name) + Q("\" download>") +
                     Msg(OriginalDownload, a.Lang).arg(OriginalFormatName(name)) + Q("</a>");
    } else if (copy.isEmpty()) {
        l << Q("<img src=\"") + AddressOfName(full) + Q("\">");
    } else if (ShownThroughCopy(name)) {
        // The copy, and the original (which few browsers show) offered for download under it.
        l << Q("<img src=\"") + AddressOfName(copy) + Q("\">");
        l << Q("<br><a href=\"") + AddressOfName(full) + Q("\" download>") +
                 Msg(OriginalDownload, a.Lang).arg(OriginalFormatName(name)) + Q("</a>");
    } else {
        // The copy, linked to the original, and a link to the full size under it.
        l << Q("<a href=\"") + AddressOfName(full) + Q("\"><img src=\"") + AddressOfName(copy) + Q("\"></a>");
        l << Q("<br><a href=\"") + AddressOfName(full) + Q("\">") + Msg(FullSizeLink, a.Lang) + Q("</a>");
    }
    l << Q("</center>");
    l << Q("<H1 Align=\"center\">");
    AddValue(l, a.Comments[static_cast<std::size_t>(k - 1)]);
    l << Q("</H1>");
    if (a.InsertBottom) AddCentered(l, a.BottomInsertText);
    // A page opened in its own window gets no link back to the index page.
    if (!a.CurSeparateWindow) {
        l << Q("<center>");
        l << Q("<a href=\"") + a.PageFiles[static_cast<std::size_t>(a.CurPage)] + Q("\"><b>") +
                 Msg(Message::BackLink, a.Lang) + Q("</b></a>");
        l << Q("</center>");
    }
    AddFooterAndCopyright(l, a.Lang, a.CopyrightHtml);
    if (a.Options.Viewer) {
        const TPg& page = a.Pages[static_cast<std::size_t>(a.CurPage)];
        // A picture may stand in several cells; the script tag carries the page number and one
        // cell, so page 2 and cell 5 are passed as "2 5".
        const int cell = FirstCellOf(a.EditCells, page.Rows, page.Cols, k);
        l << ViewerAlbumTag(QLatin1Char('"'))
          << ViewerScriptTag(QString::number(a.CurPage) + QLatin1Char(' ') + QString::number(cell),
                             QLatin1Char('"'));
    }
    l << Q("</BODY>");
    l << Q("</HTML>");
    return l;
}

void PageMaker(const Album& a, const QString& name) {
    // The name the index page links to; the caller passes ImageNames[CurImage-1] as name.
    WritePageFile(JoinPath(a.ImageDir, ImagePageFile(a, a.CurPage, a.CurImage)), PicturePageLines(a, name),
                  a.Lang, CharsetOf(a));
}

// Reads the album without changing CurImage, unlike DelFile, so it can be called at any time after
// CurPage and the cells are set.
QStringList PicturePageFiles(const Album& a) {
    QStringList files;
    if (a.CurScriptPages) return files;
    const TPg& page = a.Pages[static_cast<std::size_t>(a.CurPage)];
    for (int k = 1; k <= a.ImageCount; ++k)
        if (PlacedOnPage(a, page, a.ImageNames[static_cast<std::size_t>(k - 1)]))
            files << ImagePageFile(a, a.CurPage, k);
    return files;
}

// EditCells must already hold the layout of page CurPage, since it decides which thumbnails are
// deleted. If PageMaker throws, CurImage stays at the picture that failed and the thumbnails of
// later pictures are not yet removed.
void DelFile(Album& a) {
    const int p = a.CurPage;
    const TPg& page = a.Pages[static_cast<std::size_t>(p)];
    for (int k = 1; k <= a.ImageCount; ++k) {
        // Set before PageMaker, which takes the page's file name, comment and picture from
        // CurImage.
        a.CurImage = k;
        const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
        if (PlacedOnPage(a, page, name)) {
            // On a script page a placed picture gets no file here, but its thumbnails are still
            // kept.
            if (!a.CurScriptPages) PageMaker(a, name);
        } else {
            QFile::remove(ThumbFileName(a, p, k)); // a thumbnail that will not go is harmless
            if (a.Options.ModernPages) QFile::remove(SingleDensityThumbFileName(a, p, k));
        }
    }
}

} // namespace pictora
