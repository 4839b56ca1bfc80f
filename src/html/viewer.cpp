#include "html/viewer.h"

#include "html/modern_pages.h"
#include "html/pagetext.h"
#include "html/videopage.h"
#include "imaging/thumbnail.h"
#include "model/error.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"
#include "viewer_script.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace pictora {

// The README promises a viewer script under 8 KB; a larger one does not build.
static_assert(sizeof(ViewerScriptSource) - 1 < 8 * 1024);

namespace {

QString Q(const char* s) {
    return QString::fromLatin1(s);
}

const QString& NameOf(const Album& a, int k) {
    return a.ImageNames[static_cast<std::size_t>(k - 1)];
}

} // namespace

int FirstCellOf(const CellMatrix& cells, int rows, int cols, int k) {
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (cells(r, c) == k) return (r - 1) * cols + c;
    return 0;
}

std::vector<ViewerStop> ViewerStops(const Album& a) {
    std::vector<ViewerStop> stops;
    for (int p = 1; p <= a.PageCount; ++p) {
        const TPg& pg = a.Pages[static_cast<std::size_t>(p)];
        std::set<int> seen;
        for (int r = 1; r <= pg.Rows; ++r)
            for (int c = 1; c <= pg.Cols; ++c) {
                const int k = pg.Cells(r, c);
                // Cells of pictures the album no longer has are shown empty: no stop either.
                if (k <= 0 || k > a.ImageCount || NameOf(a, k).isEmpty() || !seen.insert(k).second) continue;
                stops.push_back({p, (r - 1) * pg.Cols + c, k});
            }
    }
    return stops;
}

QString ViewerAlbumTag(QChar quote) {
    return Q("<script src=") + quote + Q(ViewerAlbumFile) + quote + Q("></script>");
}

QString ViewerScriptTag(const QString& at, QChar quote) {
    return Q("<script src=") + quote + Q(ViewerScriptFile) + quote + Q(" data-at=") + quote + at + quote +
           Q("></script>");
}

// With the newer formats, what the picture an index page builds calls the link to an original few
// browsers show ("" for the others), as the index page's own links pass it to docopen.
static QString OriginalLinkText(const Album& a, const QString& name, bool built) {
    if (!a.Options.NewerFormats) return {};
    const bool original = built && ShownThroughCopy(name) && !CopyBesideFullSize(a, name).isEmpty();
    return Q(",") +
           ScriptString(original ? Msg(OriginalDownload, a.Lang).arg(OriginalFormatName(name)) : QString());
}

// With pages for today's browsers, the picture as its page shows it (after an empty text of the link to
// an original where the album has no newer formats), so that what is fetched ahead is the copy the page
// will pick.
static QString ModernMarkupField(const Album& a, int k) {
    if (!a.Options.ModernPages) return {};
    return (a.Options.NewerFormats ? Q(",") : Q(",\"\",")) + ScriptString(ModernPictureMarkup(a, k));
}

QString ViewerAlbumText(const Album& a) {
    QStringList pages;
    for (int p = 1; p <= a.PageCount; ++p)
        pages << ScriptString(AddressOfName(a.PageFiles[static_cast<std::size_t>(p)]));
    QStringList pictures;
    for (const ViewerStop& s : ViewerStops(a)) {
        const TPg& pg = a.Pages[static_cast<std::size_t>(s.Page)];
        const QString& name = NameOf(a, s.Picture);
        const bool built = pg.ScriptPages;
        const QString full = PictureReference(a, name);
        QString copy = AddressOfName(CopyBesideFullSize(a, name));
        // A clip's picture is its poster: what the viewer fetches ahead instead of the whole clip.
        if (IsClipItem(a, s.Picture))
            copy = AddressOfName(HasClipPoster(a, name) ? WebCopyReference(a, name)
                                                        : ThumbReference(a, s.Page, s.Picture));
        pictures << Q("[") + QString::number(s.Page - 1) + Q(",") + QString::number(s.Cell) + Q(",") +
                        ScriptString(AddressOfName(name)) + Q(",") +
                        ScriptString(built ? QString() : AddressOfName(ImagePageFile(a, s.Page, s.Picture))) +
                        Q(",") + ScriptString(AddressOfName(full)) + Q(",") + ScriptString(copy) + Q(",") +
                        ScriptString(built ? a.Comments[static_cast<std::size_t>(s.Picture - 1)]
                                           : QString()) +
                        OriginalLinkText(a, name, built) + ModernMarkupField(a, s.Picture) + Q("]");
    }
    return Q("// The pictures of this album in order, for pictora-viewer.js. Written by Pictora.\n"
             "var pictoraAlbum = {\"pages\": [") +
           pages.join(Q(", ")) + Q("],\n\"pictures\": [\n") + pictures.join(Q(",\n")) + Q("]};\n");
}

void WriteViewerFiles(const Album& a) {
    const QString script = JoinPath(a.ImageDir, Q(ViewerScriptFile));
    const QString data = JoinPath(a.ImageDir, Q(ViewerAlbumFile));
    if (!a.Options.Viewer) {
        // Only files of ours: a folder or a link of that name is not touched.
        for (const QString& path : {script, data}) {
            const QFileInfo f(path);
            if (f.isFile() && !f.isSymLink()) QFile::remove(path);
        }
        return;
    }
    const std::pair<QString, QByteArray> files[] = {{script, QByteArray(ViewerScriptSource)},
                                                    {data, ViewerAlbumText(a).toLatin1()}};
    for (const auto& [path, bytes] : files)
        if (const int error = WriteFileReplacing(path, bytes))
            throw Error(FileErrorText(Message::WriteFailed, path, error, a.Lang));
}

QString PlainTextInAttribute(const QString& html) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(tags);
    // The author's own references (&quot;, &amp;) stay, they read the same in an attribute.
    text.replace(QLatin1Char('"'), Q("&quot;"));
    text.replace(QLatin1Char('<'), Q("&lt;"));
    text.replace(QLatin1Char('>'), Q("&gt;"));
    return text.simplified();
}

QString AltText(const Album& a, int k) {
    const QString comment = PlainTextInAttribute(a.Comments[static_cast<std::size_t>(k - 1)]);
    if (!comment.isEmpty()) return comment;
    const QString& name = NameOf(a, k);
    const auto own = a.PhotoAltTexts.find(name);
    if (own != a.PhotoAltTexts.end() && !own->second.trimmed().isEmpty())
        return EscapedForAttribute(own->second);
    return EscapedForAttribute(name);
}

QStringList LinkPreviewLines(const Album& a) {
    QStringList l;
    l << Q("<meta property=\"og:type\" content=\"website\">");
    l << Q("<meta property=\"og:title\" content=\"") + PlainTextInAttribute(a.CurHeadText) + Q("\">");
    if (a.Options.SiteUrl.isEmpty()) return l;
    // Crawlers want absolute addresses in plain ASCII: every byte of a non-ASCII name is escaped.
    const auto absolute = [&a](const QString& relative) {
        return a.Options.SiteUrl + QLatin1Char('/') +
               QString::fromLatin1(QUrl::toPercentEncoding(relative, QByteArrayLiteral("/")));
    };
    l << Q("<meta property=\"og:url\" content=\"") + absolute(a.PageFiles[1]) + Q("\">");
    const TPg& page = a.Pages[1];
    for (int cell = 0; cell < page.Rows * page.Cols; ++cell) {
        const int k = a.EditCells(cell / page.Cols + 1, cell % page.Cols + 1);
        if (k <= 0 || k > a.ImageCount || NameOf(a, k).isEmpty()) continue;
        const QString& name = NameOf(a, k);
        l << Q("<meta property=\"og:image\" content=\"") +
                 absolute(HasWebCopy(a, name) ? WebCopyReference(a, name) : ThumbReference(a, 1, k)) +
                 Q("\">");
        break;
    }
    return l;
}

bool InFirstScreen(const TPg& page, int r, int c) {
    constexpr int ScreenWidth = 1280;
    constexpr int ScreenHeight = 700;
    constexpr int CommentLines = 40;
    const int row = std::max(ThumbnailBox(page), 1) + CommentLines;
    return static_cast<int64_t>(r - 1) * row < ScreenHeight &&
           static_cast<int64_t>(c - 1) * std::max(page.CellWidth, 0) < ScreenWidth;
}

} // namespace pictora
