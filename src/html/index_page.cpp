#include "html/index_page.h"

#include "html/modern_pages.h"
#include "html/pagetext.h"
#include "html/treenav.h"
#include "html/videopage.h"
#include "html/viewer.h"
#include "imaging/thumbnail.h"
#include "model/names.h"
#include "model/texts.h"

#include <QImageReader>

namespace pictora {
namespace {

QString Dec(int v) {
    return QString::number(v);
}

QString Q(const char* s) {
    return QString::fromLatin1(s);
}

// "new_window.document.writeln(\"" + text + "\");"
QString Writeln(const QString& text) {
    return Q("new_window.document.writeln(\"") + text + Q("\");");
}

void AddDocopenScript(const Album& a, QStringList& l) {
    const int n = a.CurPage;
    l << Q("<script language=\"JavaScript\">");
    // Copies are named to the script when the album makes them, or when it may hold pictures that are
    // shown through one; those name their original's link too.
    const bool copies = a.Options.webCopySize() > 0 || a.Options.NewerFormats;
    l << (a.Options.NewerFormats ? Q("function docopen(filename, imgtext, copy, original){")
          : copies               ? Q("function docopen(filename, imgtext, copy){")
                                 : Q("function docopen(filename, imgtext){"));
    // With the viewer a new window is opened by the link itself, at the picture's own address, and the
    // page there builds the picture in place.
    if (a.CurSeparateWindow && !a.Options.Viewer)
        l << Q("new_window=window.open(\"about:blank\",\"_blank\",\"scrollbars=1\",\"resizable=yes\");");
    else
        l << Q("new_window = self;");
    l << Q("new_window.document.open(\"text/html\");");
    l << Writeln(Q("<HTML><HEAD>"));
    if (a.Options.FitPhones)
        for (const QString& line : PhoneFitLines(QLatin1Char('\'')))
            l << Writeln(line);
    l << Q("new_window.document.write(\"<TITLE>\");");
    l << Q("new_window.document.write(imgtext);");
    l << Writeln(Q("</TITLE>"));
    l << Writeln(Q("<style type=text/css>"));
    l << Writeln(Q(" {font-size: 11px; font-family:'Arial'; color: #000088}"));
    l << Writeln(Q("H1 {font-size:") + Dec(a.CurImageFontSize) + Q("px; font-family:'") +
                 FontNameInPage(a.CurImageFontName) + Q("'; color: #") + Hex6(a.CurImageFontColor) + Q("}"));
    l << Writeln(Q("center,br {font-size: 14px; font-family:'Arial'; color: #000088}"));
    l << Writeln(Q("a:hover {color: #FF0000}"));
    l << Writeln(Q("</style>"));
    l << Writeln(Q("</HEAD>"));
    // apostrophes: the tag stands inside a script string
    l << Writeln(BodyTag(a.CurImageBackImageSet, a.CurImageBackImage, a.CurImageBackColorSet,
                         a.CurImageBackColor, QLatin1Char('\'')));
    l << Writeln(Q("<center>"));
    // The viewer knows the picture it steps from by this mark.
    const QString img = a.Options.Viewer ? Q("<img id=pictora-picture src=") : Q("<img src=");
    if (a.Options.NewerFormats) {
        // A picture browsers cannot show: the copy, and its original offered for download.
        l << Q("if (copy && original) {");
        l << Q("new_window.document.writeln(\"") + img + Q("\"+copy+\">\");");
        l << Q("new_window.document.writeln(\"<br><a href=\"+filename+\" download>\"+original+\"</a>\");");
        l << Q("} else");
    }
    if (copies) {
        // The copy, linked to the original, with a link to the full size under it.
        l << Q("if (copy) {");
        l << Q("new_window.document.writeln(\"<a href=\"+filename+\">") + img + Q("\"+copy+\"></a>\");");
        l << Q("new_window.document.writeln(\"<br><a href=\"+filename+\">") + Msg(FullSizeLink, a.Lang) +
                 Q("</a>\");");
        l << Q("} else");
    }
    l << Q("new_window.document.writeln(\"") + img + Q("\"+filename+\">\");");
    l << Writeln(Q("</center>"));
    l << Writeln(Q("<H1 Align='center'>"));
    l << Q("new_window.document.writeln(imgtext);");
    l << Writeln(Q("</H1>"));
    if (!a.CurSeparateWindow) {
        // A link to the index page itself: document.open adds no history entry to go back to.
        l << Writeln(Q("<center>"));
        l << Writeln(Q("<a href='") + a.PageFiles[n] + Q("'><b>") + Msg(Message::BackLink, a.Lang) +
                     Q("</b></a>"));
        l << Writeln(Q("</center>"));
    }
    if (a.Options.Viewer)
        for (QString line : {ViewerAlbumTag(QLatin1Char('\'')), ViewerScriptTag(Dec(n), QLatin1Char('\''))})
            l << Writeln(line.replace(Q("</"), Q("<\\/"))); // no end tag of the script it stands in
    l << Q("new_window.document.write(\"</BODY></HTML>\");");
    l << Q("new_window.document.close();");
    l << Q("}");
    if (!a.PageSelectForm) l << Q("</script>");
}

void AddPageSelectScript(const Album& a, QStringList& l) {
    if (!a.CurScriptPages) l << Q("<script language=\"JavaScript\">");
    l << Q("function goselect(myurl){");
    // location.href, since no browser lets a page assign document.URL.
    for (int p = 1; p <= a.PageCount; ++p)
        l << Q("if (myurl ==") + Dec(p) + Q(") self.location.href=\"") + a.PageFiles[p] + Q("\";");
    l << Q("}");
    l << Q("</script>");
}

QString PreviousLink(const Album& a) {
    return Q("<a href=\"") + a.PageFiles[a.CurPage - 1] + Msg(Message::PreviousPageLink, a.Lang);
}

QString NextLink(const Album& a) {
    return Q("<a href=\"") + a.PageFiles[a.CurPage + 1] + Msg(Message::NextPageLink, a.Lang);
}

void AddNeighbourLinks(const Album& a, QStringList& l) {
    if (a.CurPage > 1) l << PreviousLink(a);
    if (a.CurPage < a.PageCount) l << NextLink(a);
}

// The size rule of a thumbnail's tag. Without the viewer only a 2x thumbnail has one: the file's own
// size is what a browser shows anyway.
QString ShownSize(const Album& a, const TPg& page, int k) {
    if (!a.Options.HiDpi && !a.Options.Viewer) return {};
    const ThumbSize shown = ShownThumbSize(a, page, k);
    if (shown.isEmpty()) return {};
    return Q(" width=\"") + Dec(shown.width) + Q("\" height=\"") + Dec(shown.height) + Q("\"");
}

// What the viewer adds to a thumbnail's tag: the 2x file as such, its alt text, and beyond the first
// screen lazy loading and decoding off the main thread.
QString ViewerImageAttributes(const Album& a, const TPg& page, int k, int r, int c) {
    // A clip's thumbnail says what it is to a screen reader, viewer or not.
    if (!a.Options.Viewer)
        return IsClipItem(a, k) ? Q(" alt=\"") + ClipAltText(a, k, {}) + Q("\"") : QString();
    QString attributes;
    if (a.Options.HiDpi)
        attributes += Q(" srcset=\"") + AddressOfName(ThumbReference(a, a.CurPage, k)) + Q(" 2x\"");
    attributes += Q(" alt=\"") + ClipAltText(a, k, AltText(a, k)) + Q("\"");
    if (!InFirstScreen(page, r, c)) attributes += Q(" loading=\"lazy\" decoding=\"async\"");
    return attributes;
}

// The third argument of docopen when the album shows web-sized copies: the copy's address, or an
// empty text for a picture that has none.
QString CopyArgument(const Album& a, const QString& name) {
    if (a.Options.webCopySize() <= 0 && !a.Options.NewerFormats) return {};
    // None where the picture stands for itself: no original to link to beside the copy.
    const QString copy = AddressOfName(CopyBesideFullSize(a, name));
    QString arguments = Q(", \"") + copy + Q("\"");
    // The fourth: the text of the link to an original few browsers show, else empty.
    if (a.Options.NewerFormats)
        arguments +=
            Q(", \"") +
            (ShownThroughCopy(name) && !a.Options.NoOriginals
                 ? ScriptStringInAttribute(Msg(OriginalDownload, a.Lang).arg(OriginalFormatName(name)))
                 : QString()) +
            Q("\"");
    return arguments;
}

void AddCell(const Album& a, const TPg& page, int r, int c, QStringList& l) {
    const int n = a.CurPage;
    const int k = a.EditCells(r, c);
    const int cell = (r - 1) * page.Cols + c;
    // The viewer's Esc comes back to the picture's first cell on the page.
    const bool marked = a.Options.Viewer && k > 0 && k <= MaxImages &&
                        FirstCellOf(a.EditCells, page.Rows, page.Cols, k) == cell;
    l << Q("<td width= \"") + Dec(page.CellWidth) + Q("\"") +
             (marked ? Q(" id=\"c") + Dec(cell) + Q("\"") : QString()) +
             Q(" valign=\"top\" align=\"center\">");
    // A number beyond the picture lists (a damaged album file) is shown as an empty cell.
    if (k > 0 && k <= MaxImages) {
        const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
        const QString& comment = a.Comments[static_cast<std::size_t>(k - 1)];
        if (!a.CurScriptPages)
            l << Q("<a href=\"") + AddressOfName(ImagePageFile(a, n, k)) + Q("\"") +
                     (a.CurSeparateWindow ? Q(" target=_blank") : QString()) + Q(">");
        else if (a.Options.Viewer)
            // The picture's own address on this page: the viewer builds it from there.
            l << Q("<a href=\"#") + AddressOfName(name) + Q("\"") +
                     (a.CurSeparateWindow ? Q(" target=_blank") : QString()) + Q(">");
        else
            l << Q("<a href='javascript:void(0)' onClick='docopen(\"") +
                     AddressOfName(PictureReference(a, name)) + Q("\"") + Q(", \"") +
                     ScriptStringInAttribute(comment) + Q("\"") + CopyArgument(a, name) + Q(")'>");
        l << Q("<center>");
        l << Q("<img src = \"") + AddressOfName(ThumbReference(a, n, k)) + Q("\"") + ShownSize(a, page, k) +
                 ViewerImageAttributes(a, page, k, r, c) + Q(" border=0>");
        if (const QString mark = ClipMark(a, k); !mark.isEmpty()) l << Q("<br>") + mark;
        l << Q("</center>");
        l << Q("<P Align=\"center\" Valign=\"Top\">");
        AddValue(l, comment);
        l << Q("</P>");
        l << Q("</a>");
    }
    l << Q("</td>");
}

// The table of the page's thumbnails.
void AddPictureTable(const Album& a, const TPg& page, QStringList& l) {
    if (a.CurTableBorder)
        l << Q("<Table Width =") + Dec(page.TableWidth) + Q(" Align = \"center\" border=") +
                 Dec(page.BorderSize) + Q(" bordercolor = #") + Hex6(a.CurBorderColor) + Q(">");
    else
        l << Q("<Table Width =") + Dec(page.TableWidth) + Q(" Align = \"center\">");
    for (int r = 1; r <= page.Rows; ++r) {
        l << Q("<tr>");
        for (int c = 1; c <= page.Cols; ++c)
            AddCell(a, page, r, c, l);
        l << Q("</tr>");
    }
    l << Q("</Table>");
}

} // namespace

ThumbSize ShownThumbSize(const Album& a, const TPg& page, int k) {
    const QSize file = QImageReader(ThumbFileName(a, a.CurPage, k)).size();
    if (!a.Options.HiDpi) return {file.width(), file.height()};
    return ThumbnailSize(file.width(), file.height(), ThumbnailBox(page));
}

QStringList IndexPageLines(const Album& a) {
    if (a.Options.ModernPages) return ModernIndexPageLines(a);
    const int n = a.CurPage;
    const TPg& page = a.Pages[static_cast<std::size_t>(n)];
    QStringList l;

    l << Q("<HTML>");
    l << Q("<HEAD>");
    l << CharsetMetaLine();
    if (a.Options.FitPhones) l << PhoneFitLines(QLatin1Char('"'));
    if (a.Options.Viewer && n == 1) l << LinkPreviewLines(a);
    l << Q("<TITLE>");
    AddValue(l, a.CurHeadText);
    l << Q("</TITLE>");
    l << Q("<style type=\"text/css\">");
    l << Q(" {font-size: 11px; font-family:\"Arial\"; color: #000088}");
    l << Q("H1 {font-size:") + Dec(a.CurHeadFontSize) + Q("px; font-family:\"") +
             FontNameInPage(a.CurHeadFontName) + Q("\"; color: #") + Hex6(a.CurHeadFontColor) + Q("}");
    l << Q("H2 {font-size: 14px; font-family:\"Arial\"; color: #000088}");
    l << Q("td {font-size:") + Dec(a.CurIndexFontSize) + Q("px; font-family:\"") +
             FontNameInPage(a.CurIndexFontName) + Q("\"; color: #") + Hex6(a.CurIndexFontColor) + Q("}");
    l << Q("a:link {TEXT-DECORATION: none; color: #") + Hex6(a.CurIndexFontColor) + Q("}");
    l << Q("a:visited {TEXT-DECORATION: none; color: #") + Hex6(a.CurIndexFontColor) + Q("}");
    l << Q("a:hover {color: #FF0000; TEXT-DECORATION: none}");
    l << Q("</style>");
    if (a.Options.Viewer) {
        // In the head, so that it sees the thumbnails arrive before any is fetched.
        l << ViewerScriptTag(Dec(n), QLatin1Char('"'));
        // Nothing is shown before the whole table is read: a table shown while its first row is still
        // arriving moves its cells, and a selector its options.
        l << Q("<link rel=\"expect\" href=\"#") + Q(TableEndId) + Q("\" blocking=\"render\">");
    }

    if (a.CurScriptPages) AddDocopenScript(a, l);
    if (a.PageSelectForm) AddPageSelectScript(a, l);

    l << Q("</HEAD>");
    l << BodyTag(a.CurIndexBackImageSet, a.CurIndexBackImage, a.CurIndexBackColorSet, a.CurIndexBackColor,
                 QLatin1Char('"'));
    AddBreadcrumb(a, l);
    if (a.InsertTopBefore) AddCentered(l, a.TopInsertText);
    l << Q("<H1 Align='center'>");
    AddValue(l, a.CurHeadText);
    l << Q("</H1>");
    l << Q("<H2 Align='center'>");
    if (a.PageSelectForm) {
        l << Q("<Form name=\"MyForm\">");
        l << Q("<SELECT NAME=pagename onChange=\"goselect(document.MyForm.pagename.value)\">");
        l << Q("<OPTION VALUE=0 selected>");
        l << Msg(Message::SelectPage, a.Lang);
        for (int p = 1; p <= a.PageCount; ++p)
            l << Q("<OPTION VALUE=") + Dec(p) + Q(">") + Dec(p) + Q(".  ") +
                     a.Pages[static_cast<std::size_t>(p)].HeadText;
        l << Q("</SELECT>");
        l << Q("</form>");
    } else {
        AddNeighbourLinks(a, l);
    }
    l << Q("</H2>");
    if (a.InsertTopAfter) AddCentered(l, a.TopInsertText);
    if (n == 1 && !a.DownloadZipName.isEmpty())
        l << Q("<P Align=\"center\"><a href=\"") + AddressOfName(a.DownloadZipName) + Q("\">") +
                 Msg(DownloadZipLink, a.Lang) + Q("</a></P>");
    AddCoverBlock(a, l);
    // A folder without pictures of its own shows its sub-albums alone.
    if (!a.Tree.coversOnly) AddPictureTable(a, page, l);
    if (a.Options.Viewer) l << Q("<span id=\"") + Q(TableEndId) + Q("\"></span>");

    if (a.InsertBottom) AddCentered(l, a.BottomInsertText);
    l << Q("<H2>");
    l << Q("<center>");
    AddNeighbourLinks(a, l);
    l << Q("</center>");
    AddFooterAndCopyright(l, a.Lang, a.CopyrightHtml);
    l << Q("</H2>");
    // A page that builds its pictures needs them to open the one its address names.
    if (a.Options.Viewer && a.CurScriptPages) l << ViewerAlbumTag(QLatin1Char('"'));
    l << Q("</BODY>");
    l << Q("</HTML>");
    return l;
}

void WriteIndexPage(const Album& a) {
    WritePageFile(JoinPath(a.ImageDir, a.PageFiles[static_cast<std::size_t>(a.CurPage)]), IndexPageLines(a),
                  a.Lang, CharsetOf(a));
}

} // namespace pictora
