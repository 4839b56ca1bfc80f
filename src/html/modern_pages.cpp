#include "html/modern_pages.h"

#include "html/index_page.h"
#include "html/pagetext.h"
#include "html/treenav.h"
#include "html/videopage.h"
#include "html/viewer.h"
#include "model/names.h"
#include "model/texts.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <set>
#include <vector>

namespace pictora {
namespace {

QString Q(const char* s) {
    return QString::fromLatin1(s);
}

QString Dec(int v) {
    return QString::number(v);
}

// A slot of a page text that a script fills in when it builds the page: its place is marked by one
// character from the private use area, which no album text holds.
QString Slot(int i) {
    return QString(QChar(0xE000 + i));
}

const QString& NameOf(const Album& a, int k) {
    return a.ImageNames[static_cast<std::size_t>(k - 1)];
}

const QString& CommentOf(const Album& a, int k) {
    return a.Comments[static_cast<std::size_t>(k - 1)];
}

// The album's icon, inside the page: no file to send, and no request for /favicon.ico that ends in a 404.
QString IconLine() {
    static const QString icon = [] {
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
                               "<rect width='16' height='16' rx='3' fill='#2b4c7e'/>"
                               "<circle cx='11' cy='5' r='2' fill='#ffd166'/>"
                               "<path d='M1 14l5-7 4 5 2-2 3 4z' fill='#9fd8a8'/></svg>";
        return Q("<link rel=\"icon\" href=\"data:image/svg+xml,") +
               QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(svg), "/:='")) + Q("\">");
    }();
    return icon;
}

// The start of every page: the doctype, the language, the character set, a phone's viewport, the title
// and description, the icon.
QStringList HeadStart(const Album& a, const QString& title) {
    return {Q("<!DOCTYPE html>"),
            Q("<html lang=\"") + (a.Lang == 0 ? Q("ru") : Q("en")) + Q("\">"),
            Q("<head>"),
            Q("<meta charset=\"utf-8\">"),
            Q("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            Q("<title>") + title + Q("</title>"),
            Q("<meta name=\"description\" content=\"") + title + Q("\">"),
            IconLine()};
}

// The background of a page as a style rule; empty when it has none.
QString BodyRule(bool imageSet, const QString& image, bool colourSet, int32_t colour, const QString& more) {
    QString rule = more;
    if (colourSet) rule += Q("; background-color: #") + Hex6(colour);
    if (imageSet) rule += Q("; background-image: url(\"") + AddressOfName(image) + Q("\")");
    if (rule.startsWith(Q("; "))) rule.remove(0, 2);
    return rule.isEmpty() ? QString() : Q("body {") + rule + Q("}");
}

QString FontRule(int size, const QString& face, int32_t colour) {
    return Q("font-size: ") + Dec(size) + Q("px; font-family: \"") + FontNameInPage(face) +
           Q("\"; color: #") + Hex6(colour);
}

// The rules every page has: links in the page's colour, a footer whose links stand out from its text,
// headings kept for screen readers only, and below desktop widths long words that break.
QStringList CommonRules(int32_t linkColour) {
    return {Q("a:link, a:visited {text-decoration: none; color: #") + Hex6(linkColour) + Q("}"),
            Q("a:hover {color: #FF0000; text-decoration: none}"),
            Q("footer a:link, footer a:visited {text-decoration: underline}"),
            Q(".sr {position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); "
              "white-space: nowrap}"),
            Q("@media (max-width: 1024px) {body {overflow-wrap: anywhere} table, select {max-width: 100%}}")};
}

// A heading: the text, or where there is none the page's title for screen readers only, so that no
// heading is empty and the design shows none.
QStringList Heading(const QString& html, const QString& title) {
    if (PlainTextInAttribute(html).isEmpty()) return {Q("<h1 class=\"sr\">") + title + Q("</h1>")};
    QStringList l{Q("<h1>")};
    AddValue(l, html);
    l << Q("</h1>");
    return l;
}

// The footer of every page: the line that links to the maker's site (which also tells our pages from
// the user's files) and the copyright as the user wrote it.
QStringList Footer(const Album& a, const QStringList& before, const QString& tag = Q("<footer>")) {
    QStringList l{tag};
    l << before;
    l << Q("<p class=\"maker\">") + FooterLine(a.Lang) + Q("</p>");
    AddValue(l, a.CopyrightHtml);
    l << Q("</footer>");
    return l;
}

QStringList Inserted(const QStringList& text) {
    QStringList l{Q("<div class=\"inserted\">")};
    AddValue(l, text);
    l << Q("</div>");
    return l;
}

// The size a picture is shown at on its page: its web copy's when it has one, else the file's own,
// turned as its orientation says; empty when the file cannot tell.
QSize ShownPictureSize(const Album& a, const QString& name) {
    QImageReader reader(JoinPath(a.ImageDir, ShownFileReference(a, name)));
    QSize size = reader.size();
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QString SizeAttributes(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    return Q(" width=\"") + Dec(width) + Q("\" height=\"") + Dec(height) + Q("\"");
}

// An address inside a srcset, where a comma would end it.
QString SrcsetAddress(const QString& name) {
    return AddressOfName(name).replace(QLatin1Char(','), Q("%2C"));
}

// A file a picture page may show the picture through, relative to the picture folder, and its width.
struct Candidate {
    QString file;
    int width = 0;
};

// What a picture page offers a browser to pick from: the picture's smaller copies narrower than the
// picture as shown, and that, by their widths.
std::vector<Candidate> PictureCandidates(const Album& a, const QString& name, const QString& shown,
                                         QSize shownSize) {
    std::vector<Candidate> candidates;
    for (const int side : SizedCopyLongSides(a)) {
        if (!HasSizedCopy(a, name, side)) continue;
        const QString copy = SizedCopyName(a, name, side);
        const int width = QImageReader(WebCopyFilePath(a, copy)).size().width();
        if (width > 0 && width < shownSize.width())
            candidates.push_back({Q(WebCopyFolder) + QLatin1Char('/') + copy, width});
    }
    candidates.push_back({shown, shownSize.width()});
    return candidates;
}

// A candidate's WebP twin where it has one smaller than itself, else the candidate.
Candidate SmallerTwin(const Album& a, const Candidate& c) {
    const QString folder = Q(WebCopyFolder) + QLatin1Char('/');
    if (!c.file.startsWith(folder) || !WebCopyFolderIsOurs(a)) return c;
    const QString copy = c.file.mid(folder.size());
    const QFileInfo jpeg(WebCopyFilePath(a, copy)), twin(WebCopyFilePath(a, WebpTwinName(copy)));
    if (!twin.isFile() || twin.isSymLink() || twin.size() >= jpeg.size()) return c;
    return {folder + WebpTwinName(copy), c.width};
}

// The srcset and sizes of candidates: by width for a picture no wider than the window or its own
// width; one alone needs neither.
QString SourceSet(const std::vector<Candidate>& candidates) {
    if (candidates.size() == 1) return Q(" srcset=\"") + SrcsetAddress(candidates[0].file) + Q("\"");
    QStringList set;
    for (const Candidate& c : candidates)
        set << SrcsetAddress(c.file) + QLatin1Char(' ') + Dec(c.width) + QLatin1Char('w');
    const QString width = Dec(candidates.back().width) + Q("px");
    return Q(" srcset=\"") + set.join(Q(", ")) + Q("\" sizes=\"(max-width: ") + width + Q(") 100vw, ") +
           width + Q("\"");
}

// The picture on its page: the copy a browser picks for its window, in WebP where that is smaller.
QString PictureImage(const Album& a, const QString& name, const QString& attributes) {
    const QSize size = ShownPictureSize(a, name);
    const QString shown = ShownFileReference(a, name);
    const std::vector<Candidate> candidates =
        size.isValid() ? PictureCandidates(a, name, shown, size) : std::vector<Candidate>{};
    const QString img = Q("<img src=\"") + AddressOfName(shown) + Q("\"") +
                        (candidates.size() > 1 ? SourceSet(candidates) : QString()) +
                        SizeAttributes(size.width(), size.height()) + attributes + Q(">");
    std::vector<Candidate> twins;
    bool smaller = false;
    for (const Candidate& c : candidates) {
        twins.push_back(SmallerTwin(a, c));
        smaller = smaller || twins.back().file != c.file;
    }
    if (!smaller) return img;
    return Q("<picture><source type=\"image/webp\"") + SourceSet(twins) + Q(">") + img + Q("</picture>");
}

// A thumbnail made for screens of twice the density, with the one at the page's size for other
// screens: the src and srcset of its tag.
QString ThumbnailSources(const Album& a, int k) {
    const QFileInfo single(SingleDensityThumbFileName(a, a.CurPage, k));
    if (!a.Options.HiDpi || !single.isFile())
        return Q(" src=\"") + AddressOfName(ThumbReference(a, a.CurPage, k)) + Q("\"");
    const QString once = SingleDensityThumbReference(a, a.CurPage, k);
    return Q(" src=\"") + AddressOfName(once) + Q("\" srcset=\"") + SrcsetAddress(once) + Q(" 1x, ") +
           SrcsetAddress(ThumbReference(a, a.CurPage, k)) + Q(" 2x\"");
}

// The title of picture k's page: its caption, else its name.
QString PictureTitle(const Album& a, int k) {
    return PageTitle(CommentOf(a, k), NameOf(a, k));
}

// --- Picture pages, written or built by their index page ---

// What differs between one picture page and another; a script that builds the page puts expressions
// in these places (see Slot).
struct PictureParts {
    QString title;
    QString picture; // the picture, and under it the link to its original
    QString heading;
};

QString PictureStyle(const Album& a) {
    QStringList l{Q("<style>")};
    l << BodyRule(a.CurImageBackImageSet, a.CurImageBackImage, a.CurImageBackColorSet, a.CurImageBackColor,
                  Q("font-size: 14px; font-family: \"Arial\"; color: #000088; text-align: center"));
    l << Q("h1 {") + FontRule(a.CurImageFontSize, a.CurImageFontName, a.CurImageFontColor) + Q("}");
    l << CommonRules(a.CurImageFontColor);
    // However large the picture, it fits the window: no wider, nor much taller, than the screen.
    l << Q(".picture img {max-width: 100%; height: auto; max-height: 90vh; object-fit: contain}");
    l << ModernTreeRules(a);
    l << Q("</style>");
    return l.join(Q("\r\n"));
}

// The page of one picture. A page that an index page's script builds has no inserted texts, as in the
// classic form.
QStringList PictureDocument(const Album& a, const PictureParts& parts, bool built, const QStringList& end) {
    QStringList l = HeadStart(a, parts.title);
    l << PictureStyle(a);
    l << Q("</head>");
    l << Q("<body>");
    // Inserted texts stand inside landmarks, where screen readers find every part of a page.
    const QStringList crumbs = ModernBreadcrumb(a);
    const bool inserted = !built && (a.InsertTopBefore || a.InsertTopAfter);
    if (inserted || !crumbs.isEmpty()) {
        l << Q("<header>") << crumbs;
        if (inserted) l << Inserted(a.TopInsertText);
        l << Q("</header>");
    }
    l << Q("<main>");
    l << Q("<div class=\"picture\">") + parts.picture + Q("</div>");
    l << parts.heading;
    if (!built && a.InsertBottom) l << Inserted(a.BottomInsertText);
    l << Q("</main>");
    if (!a.CurSeparateWindow)
        l << Q("<nav><a href=\"") + AddressOfName(a.PageFiles[static_cast<std::size_t>(a.CurPage)]) +
                 Q("\"><b>") + Msg(Message::BackLink, a.Lang) + Q("</b></a></nav>");
    l << Footer(a, {});
    l << end;
    l << Q("</body>");
    l << Q("</html>");
    return l;
}

// The picture as its page shows it: the copy (when it has one) with a link to the original under it.
// The address pieces are given as they stand in the page (or as script expressions).
QString PictureMarkup(const Album& a, const QString& img, const QString& original, const QString& copy,
                      const QString& originalText) {
    if (copy.isEmpty()) return img;
    if (!originalText.isEmpty())
        return img + Q("<br><a href=\"") + original + Q("\" download>") + originalText + Q("</a>");
    return img + Q("<br><a href=\"") + original + Q("\">") + Msg(FullSizeLink, a.Lang) + Q("</a>");
}

// A text with slots as a script expression: its pieces as script strings joined by the expressions
// that fill its slots.
QString Concatenation(const QString& text, const QStringList& expressions) {
    QStringList terms;
    QString literal;
    for (QChar ch : text) {
        const int slot = ch.unicode() - 0xE000;
        if (slot < 0 || slot >= expressions.size()) {
            literal += ch;
            continue;
        }
        if (!literal.isEmpty()) terms << ScriptString(literal);
        terms << expressions[slot];
        literal.clear();
    }
    if (!literal.isEmpty() || terms.isEmpty()) terms << ScriptString(literal);
    return terms.join(Q(" + "));
}

// --- Index pages ---

QString IndexStyle(const Album& a, const TPg& page) {
    QStringList l{Q("<style>")};
    const QString body = BodyRule(a.CurIndexBackImageSet, a.CurIndexBackImage, a.CurIndexBackColorSet,
                                  a.CurIndexBackColor, QString());
    if (!body.isEmpty()) l << body;
    l << Q("h1 {") + FontRule(a.CurHeadFontSize, a.CurHeadFontName, a.CurHeadFontColor) +
             Q("; text-align: center}");
    l << Q(".nav {font-size: 14px; font-family: \"Arial\"; color: #000088; font-weight: bold; text-align: "
           "center}");
    l << Q(".inserted {text-align: center}");
    const QString border = Q("px solid #") + Hex6(a.CurBorderColor);
    l << Q("table.pictures {width: ") + Dec(page.TableWidth) + Q("px; margin: 0 auto") +
             (a.CurTableBorder ? Q("; border: ") + Dec(page.BorderSize) + border : QString()) + Q("}");
    l << Q("table.pictures td {width: ") + Dec(page.CellWidth) +
             Q("px; vertical-align: top; text-align: center; ") +
             FontRule(a.CurIndexFontSize, a.CurIndexFontName, a.CurIndexFontColor) +
             (a.CurTableBorder ? Q("; border: 1") + border : QString()) + Q("}");
    l << Q("table.pictures img {display: block; margin: 0 auto; max-width: 100%; height: auto}");
    l << CommonRules(a.CurIndexFontColor);
    l << ModernTreeRules(a);
    l << Q("</style>");
    return l.join(Q("\r\n"));
}

QString PreviousLink(const Album& a) {
    return Q("<a rel=\"prev\" href=\"") +
           AddressOfName(a.PageFiles[static_cast<std::size_t>(a.CurPage - 1)]) +
           Msg(Message::PreviousPageLink, a.Lang);
}

QString NextLink(const Album& a) {
    return Q("<a rel=\"next\" href=\"") +
           AddressOfName(a.PageFiles[static_cast<std::size_t>(a.CurPage + 1)]) +
           Msg(Message::NextPageLink, a.Lang);
}

QStringList NeighbourLinks(const Album& a) {
    QStringList l;
    if (a.CurPage > 1) l << PreviousLink(a);
    if (a.CurPage < a.PageCount) l << NextLink(a);
    return l;
}

// The page selector: labelled, and each page by its header as plain text (an option holds no markup).
QStringList PageSelector(const Album& a) {
    const QString label = EscapedForAttribute(Msg(Message::SelectPage, a.Lang));
    // location.assign rather than an "href =", which the publisher would take for a file's address.
    QStringList l{Q("<select aria-label=\"") + label +
                  Q("\" onchange=\"if (this.value) location.assign(this.value)\">")};
    l << Q("<option value=\"\" selected>") + label + Q("</option>");
    for (int p = 1; p <= a.PageCount; ++p)
        l << Q("<option value=\"") + AddressOfName(a.PageFiles[static_cast<std::size_t>(p)]) + Q("\">") +
                 Dec(p) + Q(".  ") + PlainTextInAttribute(a.Pages[static_cast<std::size_t>(p)].HeadText) +
                 Q("</option>");
    l << Q("</select>");
    return l;
}

// The pictures placed on the page (its cells in EditCells), each once, in cell order.
std::vector<int> PicturesOnPage(const Album& a, const TPg& page) {
    std::vector<int> pictures;
    std::set<int> seen;
    for (int r = 1; r <= page.Rows; ++r)
        for (int c = 1; c <= page.Cols; ++c) {
            const int k = a.EditCells(r, c);
            if (k > 0 && k <= MaxImages && !NameOf(a, k).isEmpty() && seen.insert(k).second)
                pictures.push_back(k);
        }
    return pictures;
}

// The script of an index page that builds its picture pages: what each of its pictures is shown at,
// and docopen, which writes the picture's page into this window or a new one. The viewer calls docopen
// too, with the same arguments.
QStringList DocopenScript(const Album& a, const TPg& page) {
    QStringList l{Q("<script>")};
    l << Q("// width, height, alt text and title of each picture, by its address");
    l << Q("var pictoraShown = {");
    QStringList entries;
    for (const int k : PicturesOnPage(a, page)) {
        const QSize size = ShownPictureSize(a, NameOf(a, k));
        entries << ScriptString(AddressOfName(PictureReference(a, NameOf(a, k)))) + Q(": [") +
                       Dec(std::max(size.width(), 0)) + Q(", ") + Dec(std::max(size.height(), 0)) + Q(", ") +
                       ScriptString(AltBesideCaption(a, k)) + Q(", ") + ScriptString(PictureTitle(a, k)) +
                       Q("]");
    }
    l << entries.join(Q(",\r\n"));
    l << Q("};");
    l << Q("function docopen(filename, imgtext, copy, original) {");
    l << Q("var p = pictoraShown[filename] || [0, 0, \"\", filename];");
    // With the viewer a new window is opened by the link itself, at the picture's own address.
    l << ((a.CurSeparateWindow && !a.Options.Viewer) ? Q("var w = window.open(\"about:blank\", \"_blank\");")
                                                     : Q("var w = self;"));
    // Script strings in double quotes, their quotes escaped: no address here is one for the publisher
    // to follow.
    l << Q("var size = p[0] > 0 ? \" width=\\\"\" + p[0] + \"\\\" height=\\\"\" + p[1] + \"\\\"\" : \"\";");
    // The picture as its written page offers it, from the page's templates, read once: writing the
    // picture's page takes them away, and the viewer builds the next picture from there.
    l << Q("if (!window.pictoraMarkup) {");
    l << Q("pictoraMarkup = {};");
    l << Q("var t = document.querySelectorAll(\"template[data-for]\");");
    l << Q("for (var i = 0; i < t.length; i++) pictoraMarkup[t[i].getAttribute(\"data-for\")] = "
           "t[i].innerHTML;");
    l << Q("}");
    l << Q("var img = pictoraMarkup[filename] ? pictoraMarkup[filename]") +
             (a.Options.Viewer
                  ? Q(".replace(\"<img \", ") + ScriptString(Q("<img id=\"pictora-picture\" ")) + Q(")")
                  : QString()) +
             Q(" : ") +
             ScriptString(a.Options.Viewer ? Q("<img id=\"pictora-picture\" src=\"") : Q("<img src=\"")) +
             Q(" + (copy || filename) + \"\\\"\" + size + \" alt=\\\"\" + p[2] + \"\\\">\";");
    // The parts of the page: the same as a written picture page's, with script expressions in its slots.
    const QStringList expressions = {
        Q("p[3]"),     Q("img"),
        Q("filename"), Q("copy"),
        Q("original"), Q("(imgtext ? '<h1>' + imgtext + '</h1>' : '<h1 class=\"sr\">' + p[3] + '</h1>')"),
        Q("picture")};
    // The picture's markup differs by what the picture has, so the script picks one of its three forms.
    l << Q("var picture = copy && original ? ") +
             Concatenation(PictureMarkup(a, Slot(1), Slot(2), Slot(3), Slot(4)), expressions) +
             Q(" : copy ? ") +
             Concatenation(PictureMarkup(a, Slot(1), Slot(2), Slot(3), QString()), expressions) +
             Q(" : img;");
    // The parts of the page: the same as a written picture page's, with script expressions in its slots.
    const PictureParts parts{Slot(0), Slot(6), Slot(5)};
    QStringList end;
    if (a.Options.Viewer)
        end << ViewerAlbumTag(QLatin1Char('"')) << ViewerScriptTag(Dec(a.CurPage), QLatin1Char('"'));
    const QString text = PictureDocument(a, parts, true, end).join(Q("\r\n")) + Q("\r\n");
    l << Q("w.document.open();");
    l << Q("w.document.write(") + Concatenation(text, expressions) + Q(");");
    l << Q("w.document.close();");
    l << Q("}");
    l << Q("</script>");
    return l;
}

// What the script building the page's pictures shows of each: its markup as on a written picture page,
// kept inert (nothing is fetched) until a picture is built, where the publisher finds its files too.
QStringList PictureTemplates(const Album& a, const TPg& page) {
    QStringList l;
    for (const int k : PicturesOnPage(a, page))
        l << Q("<template data-for=\"") + AddressOfName(PictureReference(a, NameOf(a, k))) + Q("\">") +
                 ModernPictureMarkup(a, k) + Q("</template>");
    return l;
}

// A thumbnail's cell: the thumbnail at its shown size and the caption, both one link to the picture.
QStringList Cell(const Album& a, const TPg& page, int r, int c) {
    const int k = a.EditCells(r, c);
    const int cell = (r - 1) * page.Cols + c;
    // The viewer's Esc comes back to the picture's first cell on the page.
    const bool marked = a.Options.Viewer && k > 0 && k <= MaxImages &&
                        FirstCellOf(a.EditCells, page.Rows, page.Cols, k) == cell;
    const QString td = marked ? Q("<td id=\"c") + Dec(cell) + Q("\">") : Q("<td>");
    // A number beyond the picture lists (a damaged album file) is shown as an empty cell.
    if (k <= 0 || k > MaxImages) return {td + Q("</td>")};
    const QString& name = NameOf(a, k);
    const QString target = a.CurSeparateWindow ? Q(" target=\"_blank\"") : QString();
    QStringList l{td};
    if (!a.CurScriptPages) {
        l << Q("<a href=\"") + AddressOfName(ImagePageFile(a, a.CurPage, k)) + Q("\"") + target + Q(">");
    } else if (a.Options.Viewer) {
        // The picture's own address on this page: the viewer builds it from there.
        l << Q("<a href=\"#") + AddressOfName(name) + Q("\"") + target + Q(">");
    } else {
        // The link leads to the picture itself where scripts do not run.
        const QString full = AddressOfName(PictureReference(a, name));
        const QString copy = AddressOfName(CopyBesideFullSize(a, name));
        const QString original = a.Options.NewerFormats && ShownThroughCopy(name) && !a.Options.NoOriginals
                                     ? Msg(OriginalDownload, a.Lang).arg(OriginalFormatName(name))
                                     : QString();
        l << Q("<a href=\"") + full + Q("\" onclick='docopen(\"") + full + Q("\", \"") +
                 ScriptStringInAttribute(CommentOf(a, k)) + Q("\", \"") + copy + Q("\", \"") +
                 ScriptStringInAttribute(original) + Q("\"); return false'>");
    }
    const ThumbSize shown = ShownThumbSize(a, page, k);
    l << Q("<img") + ThumbnailSources(a, k) + SizeAttributes(shown.width, shown.height) + Q(" alt=\"") +
             ClipAltText(a, k, AltBesideCaption(a, k)) + Q("\"") +
             (InFirstScreen(page, r, c) ? QString() : Q(" loading=\"lazy\" decoding=\"async\"")) + Q(">");
    if (const QString mark = ClipMark(a, k); !mark.isEmpty())
        l << Q("<span class=\"clip\">") + mark + Q("</span>");
    if (!PlainTextInAttribute(CommentOf(a, k)).isEmpty()) {
        l << Q("<p>");
        AddValue(l, CommentOf(a, k));
        l << Q("</p>");
    }
    l << Q("</a>");
    l << Q("</td>");
    return l;
}

} // namespace

QString ModernPictureMarkup(const Album& a, int k) {
    // The page's largest paint: fetched ahead of everything else the page asks for.
    return PictureImage(a, NameOf(a, k),
                        Q(" alt=\"") + AltBesideCaption(a, k) + Q("\" fetchpriority=\"high\""));
}

QString PageTitle(const QString& html, const QString& fallback) {
    const QString text = PlainTextInAttribute(html);
    return text.isEmpty() ? EscapedForAttribute(fallback) : text;
}

QString AltBesideCaption(const Album& a, int k) {
    const QString caption = PlainTextInAttribute(CommentOf(a, k));
    const auto own = a.PhotoAltTexts.find(NameOf(a, k));
    if (own != a.PhotoAltTexts.end()) {
        const QString text = EscapedForAttribute(own->second);
        if (!text.isEmpty() && text != caption) return text;
    }
    return caption.isEmpty() ? EscapedForAttribute(NameOf(a, k)) : QString();
}

QStringList ModernIndexPageLines(const Album& a) {
    const int n = a.CurPage;
    const TPg& page = a.Pages[static_cast<std::size_t>(n)];
    const QString title = PageTitle(a.CurHeadText, QFileInfo(a.ImageDir).fileName());
    QStringList l = HeadStart(a, title);
    if (a.Options.Viewer && n == 1) l << LinkPreviewLines(a);
    l << IndexStyle(a, page);
    if (a.Options.Viewer) {
        // In the head, so that it sees the thumbnails arrive before any is fetched.
        l << ViewerScriptTag(Dec(n), QLatin1Char('"'));
        // Nothing is shown before the whole table is read, so that no cell moves as it arrives. Added by a
        // script, since the validators know a render-blocking link only as a style sheet's.
        l << Q("<script>") +
                 Q("var expect = document.createElement('link'); expect.rel = 'expect'; "
                   "expect.href = '#") +
                 Q(TableEndId) +
                 Q("'; expect.setAttribute('blocking', 'render'); document.head.appendChild(expect);") +
                 Q("</script>");
    }
    if (a.CurScriptPages) l << DocopenScript(a, page);
    l << Q("</head>");
    l << Q("<body>");
    // Inserted texts stand inside landmarks, where screen readers find every part of a page.
    l << Q("<header>");
    l << ModernBreadcrumb(a);
    if (a.InsertTopBefore) l << Inserted(a.TopInsertText);
    l << Heading(a.CurHeadText, title);
    const QStringList links = NeighbourLinks(a);
    if (a.PageSelectForm)
        l << Q("<nav class=\"nav\">") << PageSelector(a) << Q("</nav>");
    else if (!links.isEmpty())
        l << Q("<nav class=\"nav\">") << links << Q("</nav>");
    if (a.InsertTopAfter) l << Inserted(a.TopInsertText);
    l << Q("</header>");
    l << Q("<main>");
    if (n == 1 && !a.DownloadZipName.isEmpty())
        l << Q("<p class=\"nav\"><a href=\"") + AddressOfName(a.DownloadZipName) + Q("\" download>") +
                 Msg(DownloadZipLink, a.Lang) + Q("</a></p>");
    l << ModernCoverBlock(a);
    // A folder without pictures of its own shows its sub-albums alone.
    if (!a.Tree.coversOnly) {
        l << Q("<table class=\"pictures\" role=\"presentation\">");
        for (int r = 1; r <= page.Rows; ++r) {
            l << Q("<tr>");
            for (int c = 1; c <= page.Cols; ++c)
                l << Cell(a, page, r, c);
            l << Q("</tr>");
        }
        l << Q("</table>");
    }
    if (a.Options.Viewer) l << Q("<span id=\"") + Q(TableEndId) + Q("\"></span>");
    if (a.InsertBottom) l << Inserted(a.BottomInsertText);
    l << Q("</main>");
    QStringList before;
    if (!links.isEmpty()) before << Q("<p>") << links << Q("</p>");
    l << Footer(a, before, Q("<footer class=\"nav\">"));
    if (a.CurScriptPages) l << PictureTemplates(a, page);
    // A page that builds its pictures needs them to open the one its address names.
    if (a.Options.Viewer && a.CurScriptPages) l << ViewerAlbumTag(QLatin1Char('"'));
    l << Q("</body>");
    l << Q("</html>");
    return l;
}

QStringList ModernPicturePageLines(const Album& a, const QString& name) {
    const int k = a.CurImage;
    const QString img = ModernPictureMarkup(a, k);
    const QString copy = AddressOfName(CopyBesideFullSize(a, name));
    const QString originalText = ShownThroughCopy(name) && !copy.isEmpty()
                                     ? Msg(OriginalDownload, a.Lang).arg(OriginalFormatName(name))
                                     : QString();
    const QString title = PictureTitle(a, k);
    // A clip plays in its place, the file itself offered for download under it (not when the originals
    // are left out).
    const QString video = VideoElement(a, k);
    const QString markup =
        video.isEmpty()
            ? PictureMarkup(a, img, AddressOfName(PictureReference(a, name)), copy, originalText)
        : a.Options.NoOriginals
            ? video
            : PictureMarkup(a, video, AddressOfName(name), AddressOfName(name),
                            Msg(OriginalDownload, a.Lang).arg(OriginalFormatName(name)));
    const PictureParts parts{title, markup, Heading(CommentOf(a, k), title).join(Q("\r\n"))};
    QStringList end;
    if (a.Options.Viewer) {
        const TPg& page = a.Pages[static_cast<std::size_t>(a.CurPage)];
        end << ViewerAlbumTag(QLatin1Char('"'))
            << ViewerScriptTag(Dec(a.CurPage) + QLatin1Char(' ') +
                                   Dec(FirstCellOf(a.EditCells, page.Rows, page.Cols, k)),
                               QLatin1Char('"'));
    }
    return PictureDocument(a, parts, false, end);
}

} // namespace pictora
