/*
 * Writes the links that join an album to others in a tree: a breadcrumb line and a block of
 * covers, each in a classic and a modern form. All of it is read from the album's Tree, and an
 * empty list there yields no lines. Covers appear on index page 1 only. ModernTreeRules repeats
 * the conditions of the two modern blocks, so a page carries style rules just for the blocks it
 * shows; a changed condition must be changed in both places.
 */
#include "html/treenav.h"

#include "html/pagetext.h"
#include "model/names.h"
#include "model/texts.h"

#include <QImageReader>

#include <algorithm>

namespace pictora {
namespace {

QString Q(const char* s) {
    return QString::fromLatin1(s);
}

// A header may run over several lines; in a breadcrumb or under a cover it is one.
QString OneLine(const QString& title) {
    QString t = title;
    // The pair CR LF is replaced first, so it becomes one blank and not two.
    t.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// Each "/"-separated step of a relative address made safe as a name; the steps stay steps.
QString AddressOfPath(const QString& path) {
    // Split before escaping, and each step escaped alone: "../My trip/a.htm" becomes
    // "../My%20trip/a.htm". A colon is escaped too, so this suits relative addresses only.
    QStringList steps = path.split(QLatin1Char('/'));
    for (QString& s : steps)
        s = AddressOfName(s);
    return steps.join(QLatin1Char('/'));
}

} // namespace

void AddBreadcrumb(const Album& a, QStringList& l) {
    if (a.Tree.crumbs.empty()) return;
    QString line = Q("<P Align=\"center\">");
    for (const TreeLink& c : a.Tree.crumbs)
        line += Q("<a href=\"") + AddressOfPath(c.href) + Q("\">") + OneLine(c.title) + Q("</a> &rsaquo; ");
    // The album's own title ends the line as plain text, since the reader is already there.
    l << line + OneLine(a.Tree.title) + Q("</P>");
}

void AddCoverBlock(const Album& a, QStringList& l) {
    if (a.CurPage != 1 || a.Tree.covers.empty()) return;
    const TPg& page = a.Pages[1];
    // At least 1, because the loop below divides by it.
    const int perRow = std::max(1, a.Tree.coversOnly ? 6 : page.Cols);
    l << (page.TableWidth > 0 && !a.Tree.coversOnly
              ? Q("<Table Width =") + QString::number(page.TableWidth) + Q(" Align = \"center\">")
              : Q("<Table Align = \"center\">"));
    const int count = static_cast<int>(a.Tree.covers.size());
    for (int i = 0; i < count; ++i) {
        const TreeCover& c = a.Tree.covers[static_cast<std::size_t>(i)];
        // Rows open and close by the cover's index. With 8 covers at 6 to a row, rows open at 0
        // and 6 and close at 5 and 7; the test for the last cover closes a row that is not full.
        if (i % perRow == 0) l << Q("<tr>");
        l << Q("<td valign=\"top\" align=\"center\">");
        const QString href = AddressOfPath(c.album.href);
        if (!c.thumb.isEmpty())
            l << Q("<a href=\"") + href + Q("\"><img src = \"") + AddressOfPath(c.thumb) +
                     Q("\" border=0></a>");
        l << Q("<P Align=\"center\" Valign=\"Top\"><a href=\"") + href + Q("\"><b>") +
                 OneLine(c.album.title) + Q("</b></a><br>") + Msg(TreePictureCount, a.Lang).arg(c.pictures) +
                 Q("</P>");
        l << Q("</td>");
        if (i % perRow == perRow - 1 || i == count - 1) l << Q("</tr>");
    }
    l << Q("</Table>");
}

QStringList ModernBreadcrumb(const Album& a) {
    if (a.Tree.crumbs.empty()) return {};
    QString line = Q("<p class=\"crumbs\">");
    for (const TreeLink& c : a.Tree.crumbs)
        line += Q("<a href=\"") + AddressOfPath(c.href) + Q("\">") + OneLine(c.title) + Q("</a> &rsaquo; ");
    return {line + OneLine(a.Tree.title) + Q("</p>")};
}

QStringList ModernCoverBlock(const Album& a) {
    if (a.CurPage != 1 || a.Tree.covers.empty()) return {};
    QStringList l{Q("<ul class=\"covers\">")};
    for (const TreeCover& c : a.Tree.covers) {
        // The title is the link's text; the picture beside it says nothing more.
        QString img;
        // Without a thumbnail the item is just the linked title and the picture count.
        if (!c.thumb.isEmpty()) {
            // Sized, so the block does not move as the covers arrive; a thumbnail for 2x screens at half.
            QSize size = QImageReader(JoinPath(a.ImageDir, c.thumb)).size();
            // A 300 by 200 thumbnail is declared as 150 by 100. A file whose size cannot be read
            // gives no usable size, and the check below then leaves out both attributes.
            if (a.Options.HiDpi) size /= 2;
            img = Q("<img src=\"") + AddressOfPath(c.thumb) + Q("\"") +
                  (size.isValid() && !size.isEmpty()
                       ? Q(" width=\"") + QString::number(size.width()) + Q("\" height=\"") +
                             QString::number(size.height()) + Q("\"")
                       : QString()) +
                  Q(" alt=\"\"><br>");
        }
        l << Q("<li><a href=\"") + AddressOfPath(c.album.href) + Q("\">") + img + Q("<b>") +
                 OneLine(c.album.title) + Q("</b></a><br>") + Msg(TreePictureCount, a.Lang).arg(c.pictures) +
                 Q("</li>");
    }
    l << Q("</ul>");
    return l;
}

QStringList ModernTreeRules(const Album& a) {
    QStringList l;
    // Links amid the line's text are told from it by more than their colour.
    if (!a.Tree.crumbs.empty())
        l << Q(".crumbs {text-align: center}") << Q(".crumbs a {text-decoration: underline}");
    // The same test as in ModernCoverBlock.
    if (a.CurPage == 1 && !a.Tree.covers.empty())
        l << Q(".covers {list-style: none; margin: 1em auto; padding: 0; display: flex; flex-wrap: wrap; "
               "justify-content: center; gap: 1em}")
          << Q(".covers li {text-align: center; vertical-align: top}")
          << Q(".covers img {max-width: 100%; height: auto}");
    return l;
}

} // namespace pictora
