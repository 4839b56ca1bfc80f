/*
 * Builds small albums for tests and checks the pages a run writes from them. MakePage's records go
 * through StartAlbum into an Album, and TestThumbnailPass relies on the folders and page records
 * set there when it numbers the pictures and writes thumbnails. ReadPageLines turns a written page
 * into lines, to be compared with ExpectedPlainIndexPage or searched block by block. The dialog
 * and editor classes answer at once, so a run does not wait for a person.
 */
#include "support/album_builder.h"

#include "creation/layout_editor.h"
#include "model/names.h"
#include "model/textcodec.h"
#include "model/texts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pictora::test {

// ASSERT_TRUE leaves only this function, so the calling test goes on after a failed save. A
// picture less than 4 pixels high gets no lighter band, as h / 4 is then 0.
void SavePicture(const QString& path, int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    // a lighter band so that thumbnails are not a single flat colour
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, colour.lighter(160));
    QString format = QFileInfo(path).suffix().toLower();
    if (format == QLatin1String("jpeg")) format = QStringLiteral("jpg");
    ASSERT_TRUE(img.save(path, format.toLatin1().constData())) << path.toStdString();
}

void TestThumbnailPass(Album& a, Dialogs&) {
    static const char* kinds[] = {"*.jpg", "*.jpeg", "*.bmp", "*.ico", "*.gif", "*.emf", "*.wmf"};
    QDir dir(a.ImageDir);
    const TPg& page = a.Pages[static_cast<std::size_t>(a.CurPage)];
    // Thumbnails are 10 pixels narrower than the cell of page CurPage: a 200 pixel cell gives a
    // 190 pixel box.
    const int box = page.CellWidth - 10;
    int n = 0;
    // The kind decides the order before the name does: b.jpg is numbered ahead of a.bmp. The
    // stored kind counts from 1, hence the kind - 1 when reading the table.
    for (int kind = 1; kind <= 7; ++kind) {
        const QStringList names =
            dir.entryList(QStringList{QString::fromLatin1(kinds[kind - 1])}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            // Once MaxImages pictures are numbered, the rest are passed over without an error.
            if (name.startsWith(QLatin1String("s_")) || n >= MaxImages) continue;
            ++n;
            a.ImageCount = n;
            // The two lists are indexed differently: picture 3 has its name in ImageNames[2] but
            // its kind in ImageKinds[3].
            a.ImageNames[static_cast<std::size_t>(n - 1)] = name;
            a.ImageKinds[static_cast<std::size_t>(n)] = static_cast<uint8_t>(kind);
            QImage picture(dir.filePath(name));
            // A picture Qt cannot decode keeps its number and gets a grey square, so the numbering
            // does not depend on the image plugins installed.
            if (picture.isNull()) {
                picture = QImage(box, box, QImage::Format_RGB32);
                picture.fill(Qt::gray);
            }
            // The longer side fills the box: 400 x 200 in a box of 190 becomes 190 x 95.
            const QImage thumb = picture.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // A failed write ends the pass as cancelled, with ImageCount already including the
            // picture that failed.
            if (!thumb.save(ThumbFileName(a, a.CurPage, n), "jpg", 90)) {
                a.Cancelled = true;
                return;
            }
        }
    }
    a.ImageCount = n;
    if (n <= 0) {
        a.Cancelled = true;
        a.NoImages = true;
    }
}

// ExpectedPlainIndexPage spells out the heading and index fonts set here as text (24px, 13px,
// #000080), so a change to them must be made in both places.
TPg MakePage(int cols, int rows, int tableWidth, const QString& header) {
    TPg p;
    p.TableWidth = tableWidth;
    p.Cols = cols;
    p.Rows = rows;
    // Whole-number division: 500 over 3 columns gives 166. cols must not be 0.
    p.CellWidth = tableWidth / cols;
    p.CellHeight = p.CellWidth;
    p.HeadFontSize = 24;
    p.HeadFontName = QStringLiteral("Times New Roman");
    p.HeadFontColor = 0x000080;
    p.HeadText = header;
    p.IndexFontSize = 13;
    p.IndexFontName = QStringLiteral("Arial");
    p.IndexFontColor = 0x000080;
    p.ImageFontSize = 23;
    p.ImageFontName = QStringLiteral("Arial");
    p.ImageFontColor = 0x000080;
    p.BorderSize = 4;
    p.BorderColor = 0xFFFF00;
    return p;
}

void StartAlbum(Album& a, const QString& dir, int lang, const std::vector<TPg>& pages) {
    a.Lang = static_cast<uint8_t>(lang);
    a.ImageDir = dir;
    a.SmallFolder = true;
    a.ThumbDir = JoinPath(dir, QStringLiteral("small"));
    QDir().mkpath(a.ThumbDir);
    a.PageCount = static_cast<int32_t>(pages.size());
    // Page records count from 1, so pages[0] lands in Pages[1]. The resize comes first to make
    // room for the copies.
    a.ResizePages(a.PageCount);
    for (std::size_t i = 0; i < pages.size(); ++i)
        a.Pages[i + 1] = pages[i];
    a.PageFiles[1] = QStringLiteral("index.htm");
    NamePageFiles(a);
}

QStringList ReadPageLines(const QString& path) {
    QFile f(path);
    // An unreadable file fails the test but still returns, so callers get an empty list to
    // compare.
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n")) << path.toStdString() << " does not end with CR LF";
    // Splitting "a\r\nb\r\n" gives "a\r", "b\r" and an empty rest. The rest is dropped here and
    // the CR is cut from each line below.
    QList<QByteArray> raw = bytes.split('\n');
    raw.removeLast(); // after the final line break
    QStringList lines;
    for (QByteArray& line : raw) {
        EXPECT_TRUE(line.endsWith('\r')) << path.toStdString() << ": a line without CR LF";
        line.chop(1);
        lines << DecodeText(line);
    }
    return lines;
}

QStringList ExpectedPlainIndexPage(const QString& header, int tableWidth,
                                   const std::vector<ExpectedCell>& cells) {
    // The number of cells stands in for the column count, so it must equal the cols given to
    // MakePage for the widths to agree, and must not be 0. Four cells in 600 give 150.
    const QString cellWidth = QString::number(tableWidth / static_cast<int>(cells.size()));
    QStringList l = {
        "<HTML>",
        "<HEAD>",
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
        "<TITLE>",
        header,
        "</TITLE>",
        "<style type=\"text/css\">",
        " {font-size: 11px; font-family:\"Arial\"; color: #000088}",
        "H1 {font-size:24px; font-family:\"Times New Roman\"; color: #000080}",
        "H2 {font-size: 14px; font-family:\"Arial\"; color: #000088}",
        "td {font-size:13px; font-family:\"Arial\"; color: #000080}",
        "a:link {TEXT-DECORATION: none; color: #000080}",
        "a:visited {TEXT-DECORATION: none; color: #000080}",
        "a:hover {color: #FF0000; TEXT-DECORATION: none}",
        "</style>",
        "</HEAD>",
        "<BODY>",
        "<H1 Align='center'>",
        header,
        "</H1>",
        "<H2 Align='center'>",
        "</H2>",
        "<Table Width =" + QString::number(tableWidth) + " Align = \"center\">",
        "<tr>",
    };
    // Each << starts a new line of the page while + joins within one, so the comment stands on a
    // line of its own between the P tags.
    for (const ExpectedCell& c : cells)
        l << "<td width= \"" + cellWidth + "\" valign=\"top\" align=\"center\">"
          << "<a href=\"" + c.link + "\">"
          << "<center>"
          << "<img src = \"" + c.thumb + "\" border=0>"
          << "</center>"
          << "<P Align=\"center\" Valign=\"Top\">" << c.comment << "</P>"
          << "</a>"
          << "</td>";
    l << "</tr>"
      << "</Table>"
      << "<H2>"
      << "<center>"
      << "</center>"
      << "<br><br>"
      << "<center>"
      << "Page created by <a href=\"" + MakerSiteAddress() + "vuvudaz.htm\"><b>Pictora</b></a>"
      << "</center>"
      << ""
      << "</H2>"
      << "</BODY>"
      << "</HTML>";
    return l;
}

// Two listings taken before and after a run show files added, removed or resized. A file rewritten
// with the same size looks unchanged.
QStringList FolderTree(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        entries << QDir(root).relativeFilePath(f.filePath()) +
                       (f.isDir() ? QStringLiteral("/") : QStringLiteral(" ") + QString::number(f.size()));
    }
    // The iterator promises no order, so sorting is what makes two listings comparable.
    entries.sort();
    return entries;
}

// A block longer than lines gives -1 without a comparison, and an empty block matches at 0.
qsizetype FindBlock(const QStringList& lines, const QStringList& block) {
    for (qsizetype i = 0; i + block.size() <= lines.size(); ++i)
        if (lines.mid(i, block.size()) == block) return i;
    return -1;
}

void ExpectBlocksInOrder(const QStringList& lines, const std::vector<QStringList>& blocks) {
    qsizetype from = 0;
    for (const QStringList& block : blocks) {
        const qsizetype at = FindBlock(lines.mid(from), block);
        if (at < 0) {
            ADD_FAILURE() << "missing in order: " << block.join(" | ").toStdString() << "\npage:\n"
                          << lines.join('\n').toStdString();
            return;
        }
        // The position found is relative to from, so it is added: a 3-line block found at 5 after
        // from = 10 moves from to 18. Blocks therefore cannot overlap, and a repeated block needs
        // a second occurrence.
        from += at + block.size();
    }
}

// Refuses after noting the question. Both ask methods add to the same list, which keeps the order
// of asking.
bool RecordingDialogs::askYesNo(int, const QString& text) {
    questions << text;
    return false;
}

Answer RecordingDialogs::askYesNoCancel(int, const QString& text) {
    questions << text;
    return Answer::Cancel;
}

void ScriptedEditor::runLayoutEditor(LayoutEditor& editor) {
    ++editors;
    const auto it = scripts.find(editor.page());
    // Looked up with find because operator[] would add an empty function for a page without a
    // script, and calling that throws. Such pages are just confirmed below.
    if (it != scripts.end()) it->second(editor);
    ConfirmAtOnce::runLayoutEditor(editor);
}

} // namespace pictora::test
