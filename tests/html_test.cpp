// The index page writer, the picture page writer and the picture page pass, line by line.
#include "html/index_page.h"
#include "html/modern_pages.h"
#include "html/pagetext.h"
#include "html/picture_pages.h"
#include "html/viewer.h"
#include "imaging/thumbnail.h"
#include "model/error.h"
#include "model/folderrecord.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/exif_fixtures.h"
#include "support/picturefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

using namespace pictora;
using namespace pictora::test;

namespace {

const QString Site = MakerSiteAddress();

// An English album of one page in memory: a.jpg (kind 1) and b.bmp (kind 3) in a 1 x 2 table.
class PageWriter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        StartAlbum(a, dir.path(), 1, {MakePage(2, 1, 300, QStringLiteral("Summer"))});
        a.ImageCount = 2;
        a.ImageNames[0] = QStringLiteral("a.jpg");
        a.ImageKinds[1] = 1;
        a.ImageNames[1] = QStringLiteral("b.bmp");
        a.ImageKinds[2] = 3;
        a.Comments[0] = QStringLiteral("Sea");
        a.CurPage = 1;
        a.LoadCurrentSettings(a.Pages[1]);
        a.EditCells(1, 1) = 1;
        a.EditCells(1, 2) = 2;
    }
    QTemporaryDir dir;
    Album a;
};

TEST_F(PageWriter, IndexPageOfOnePageAlbumLineByLine) {
    const QStringList expected = ExpectedPlainIndexPage(
        "Summer", 300, {{"1_1_a.htm", "small/s_1_1_a.jpg", "Sea"}, {"1_3_b.htm", "small/s_1_3_b.jpg", ""}});
    WriteIndexPage(a);
    EXPECT_EQ(ReadPageLines(dir.filePath("index.htm")), expected);
}

TEST_F(PageWriter, PicturePageLineByLine) {
    a.CurImage = 1;
    PageMaker(a, QStringLiteral("a.jpg"));
    const QStringList expected = {
        "<HTML>",
        "<HEAD>",
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
        "<TITLE>",
        "Sea",
        "</TITLE>",
        "<style type=\"text/css\">",
        " {font-size: 11px; font-family:\"Arial\"; color: #000088}",
        "H1 {font-size:23px; font-family:\"Arial\"; color: #000080}",
        "center,br {font-size: 14px; font-family:\"Arial\"; color: #000088}",
        "a:link {TEXT-DECORATION: none; color: #000080}",
        "a:visited {TEXT-DECORATION: none; color: #000080}",
        "a:hover {color: #FF0000; TEXT-DECORATION: none}",
        "</style>",
        "</HEAD>",
        "<BODY>",
        "<center>",
        "<img src=\"a.jpg\">",
        "</center>",
        "<H1 Align=\"center\">",
        "Sea",
        "</H1>",
        "<center>",
        "<a href=\"index.htm\"><b>Back</b></a>",
        "</center>",
        "<br><br>",
        "<center>",
        "Page created by <a href=\"" + Site + "vuvudaz.htm\"><b>Pictora</b></a>",
        "</center>",
        "",
        "</BODY>",
        "</HTML>",
    };
    EXPECT_EQ(ReadPageLines(dir.filePath("1_1_a.htm")), expected);
}

// Index page settings that change a few lines: each case sets the album up and names the blocks of
// lines that must stand in the page (in this order) and the lines that must not.
struct IndexCase {
    const char* name;
    std::function<void(Album&)> setup;
    std::vector<QStringList> blocks;
    QStringList absent;
};
// A failing case is reported by its name, not as the bytes of the structure.
void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.name;
}

QString Docopen(const char* rest) {
    return QStringLiteral("new_window.document.writeln(\"") + QString::fromUtf8(rest) +
           QStringLiteral("\");");
}

const QStringList DocopenBody = {
    "new_window.document.open(\"text/html\");",
    "new_window.document.writeln(\"<HTML><HEAD>\");",
    "new_window.document.write(\"<TITLE>\");",
    "new_window.document.write(imgtext);",
    "new_window.document.writeln(\"</TITLE>\");",
    "new_window.document.writeln(\"<style type=text/css>\");",
    "new_window.document.writeln(\" {font-size: 11px; font-family:'Arial'; color: #000088}\");",
    "new_window.document.writeln(\"H1 {font-size:23px; font-family:'Arial'; color: #000080}\");",
    "new_window.document.writeln(\"center,br {font-size: 14px; font-family:'Arial'; color: #000088}\");",
    "new_window.document.writeln(\"a:hover {color: #FF0000}\");",
    "new_window.document.writeln(\"</style>\");",
    "new_window.document.writeln(\"</HEAD>\");",
    "new_window.document.writeln(\"<BODY>\");",
    "new_window.document.writeln(\"<center>\");",
    "new_window.document.writeln(\"<img src=\"+filename+\">\");",
    "new_window.document.writeln(\"</center>\");",
    "new_window.document.writeln(\"<H1 Align='center'>\");",
    "new_window.document.writeln(imgtext);",
    "new_window.document.writeln(\"</H1>\");",
};

const std::vector<IndexCase>& IndexCases() {
    static const std::vector<IndexCase> cases = {
        {"FitsPhones",
         [](Album& a) { a.Options.FitPhones = true; },
         {{"<HEAD>", "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
           "<style type=\"text/css\">", "@media (max-width: 1024px) {", "body {overflow-wrap: anywhere}",
           "table, select {max-width: 100%}", "img {max-width: 100%; height: auto}", "}", "</style>",
           "<TITLE>"},
          {"<Table Width =300 Align = \"center\">"}},
         {}},
        {"ScriptPagesFitPhones",
         [](Album& a) {
             a.Options.FitPhones = true;
             a.CurScriptPages = true;
         },
         {{Docopen("<HTML><HEAD>"),
           Docopen("<meta name='viewport' content='width=device-width, initial-scale=1'>"),
           Docopen("<style type='text/css'>"), Docopen("@media (max-width: 1024px) {"),
           Docopen("body {overflow-wrap: anywhere}"), Docopen("table, select {max-width: 100%}"),
           Docopen("img {max-width: 100%; height: auto}"), Docopen("}"), Docopen("</style>"),
           "new_window.document.write(\"<TITLE>\");"}},
         {}},
        {"OtherOptionsLeaveTheHeadAlone",
         [](Album& a) { a.Options = AlbumOptions{.WebSize = 1600, .HiDpi = true, .CameraCaptions = true}; },
         {{"<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", "<TITLE>"}},
         {"viewport", "@media"}},
        {"SeparateWindowLinks",
         [](Album& a) { a.CurSeparateWindow = true; },
         {{"<a href=\"1_1_a.htm\" target=_blank>"}, {"<a href=\"1_3_b.htm\" target=_blank>"}},
         {"<script language=\"JavaScript\">"}},
        {"BorderedTable",
         [](Album& a) {
             a.CurTableBorder = true;
             a.Pages[1].BorderSize = 7;
             a.CurBorderSize = 2; // the width comes from the page record
             a.CurBorderColor = 0x0000FF;
         },
         {{"<Table Width =300 Align = \"center\" border=7 bordercolor = #0000FF>"}},
         {}},
        {"BackgroundPictureAndColour",
         [](Album& a) {
             a.CurIndexBackImageSet = true;
             a.CurIndexBackImage = QStringLiteral("paper.jpg");
             a.CurIndexBackColorSet = true;
             a.CurIndexBackColor = 0xFFEEDD;
         },
         {{"</HEAD>", "<BODY BackGround=\"paper.jpg\" BgColor= #FFEEDD>"}},
         {}},
        {"BackgroundColourOnly",
         [](Album& a) {
             a.CurIndexBackColorSet = true;
             a.CurIndexBackColor = 0xFF;
         },
         {{"<BODY BgColor= #0000FF>"}},
         {}},
        {"ScriptPagesSameWindow",
         [](Album& a) {
             a.CurScriptPages = true;
             a.Comments[1] = QStringLiteral("Mom's \"big\" day & more");
         },
         {{"</style>", "<script language=\"JavaScript\">", "function docopen(filename, imgtext){",
           "new_window = self;"},
          DocopenBody,
          {Docopen("<center>"), Docopen("<a href='index.htm'><b>Back</b></a>"), Docopen("</center>"),
           "new_window.document.write(\"</BODY></HTML>\");", "new_window.document.close();", "}", "</script>",
           "</HEAD>"},
          {"<td width= \"150\" valign=\"top\" align=\"center\">",
           "<a href='javascript:void(0)' onClick='docopen(\"a.jpg\", \"Sea\")'>", "<center>"},
          {"<a href='javascript:void(0)' onClick='docopen(\"b.bmp\", \"Mom&#39;s \\\"big\\\" day &amp; "
           "more\")'>"},
          {"<P Align=\"center\" Valign=\"Top\">", "Mom's \"big\" day & more", "</P>"}},
         {"<a href=\"1_1_a.htm\">", "function goselect(myurl){"}},
        {"ScriptPagesSeparateWindow",
         [](Album& a) {
             a.CurScriptPages = true;
             a.CurSeparateWindow = true;
             a.CurImageBackImageSet = true;
             a.CurImageBackImage = QStringLiteral("dark sky.jpg");
             a.CurImageBackColorSet = true;
             a.CurImageBackColor = 0x102030;
         },
         {{"function docopen(filename, imgtext){",
           "new_window=window.open(\"about:blank\",\"_blank\",\"scrollbars=1\",\"resizable=yes\");",
           "new_window.document.open(\"text/html\");"},
          {"new_window.document.writeln(\"</HEAD>\");",
           "new_window.document.writeln(\"<BODY BackGround='dark%20sky.jpg' BgColor= #102030>\");"},
          {"new_window.document.writeln(\"</H1>\");", "new_window.document.write(\"</BODY></HTML>\");",
           "new_window.document.close();", "}", "</script>"},
          {"<a href='javascript:void(0)' onClick='docopen(\"a.jpg\", \"Sea\")'>"}},
         {Docopen("<a href='index.htm'><b>Back</b></a>"), "new_window = self;", " target=_blank>"}},
        {"ScriptPagesWithSelector",
         [](Album& a) {
             a.CurScriptPages = true;
             a.PageSelectForm = true;
         },
         {{"new_window.document.close();", "}", "function goselect(myurl){",
           "if (myurl ==1) self.location.href=\"index.htm\";", "}", "</script>", "</HEAD>"}},
         {}},
        {"SelectorOnSinglePage",
         [](Album& a) { a.PageSelectForm = true; },
         {{"</style>", "<script language=\"JavaScript\">", "function goselect(myurl){",
           "if (myurl ==1) self.location.href=\"index.htm\";", "}", "</script>", "</HEAD>"},
          {"<H2 Align='center'>", "<Form name=\"MyForm\">",
           "<SELECT NAME=pagename onChange=\"goselect(document.MyForm.pagename.value)\">",
           "<OPTION VALUE=0 selected>", "Select album page", "<OPTION VALUE=1>1.  Summer", "</SELECT>",
           "</form>", "</H2>"}},
         {}},
        {"TopTextsBottomTextCopyright",
         [](Album& a) {
             a.InsertTopBefore = true;
             a.InsertTopAfter = true;
             a.InsertBottom = true;
             a.TopInsertText = QStringList{"<b>Top</b>", "second"};
             a.BottomInsertText = QStringList{"<i>Bottom</i>"};
             a.CopyrightHtml = QStringLiteral("<small>(c) 2026 Me</small>");
         },
         {{"<BODY>", "<center>", "<b>Top</b>", "second", "</center>", "<H1 Align='center'>"},
          {"<H2 Align='center'>", "</H2>", "<center>", "<b>Top</b>", "second", "</center>",
           "<Table Width =300 Align = \"center\">"},
          {"</Table>", "<center>", "<i>Bottom</i>", "</center>", "<H2>"},
          {"</center>", "<small>(c) 2026 Me</small>", "</H2>", "</BODY>", "</HTML>"}},
         {}},
        {"EmptyTopTextStillWritten",
         [](Album& a) { a.InsertTopAfter = true; },
         {{"</H2>", "<center>", "", "</center>", "<Table Width =300 Align = \"center\">"}},
         {}},
        {"SamePictureInEveryCell",
         [](Album& a) { a.EditCells(1, 2) = 1; },
         {{"<a href=\"1_1_a.htm\">", "<center>", "<img src = \"small/s_1_1_a.jpg\" border=0>", "</center>",
           "<P Align=\"center\" Valign=\"Top\">", "Sea", "</P>", "</a>", "</td>",
           "<td width= \"150\" valign=\"top\" align=\"center\">", "<a href=\"1_1_a.htm\">"}},
         {"<a href=\"1_3_b.htm\">"}},
        {"EmptyCell",
         [](Album& a) { a.EditCells(1, 1) = 0; },
         {{"<tr>", "<td width= \"150\" valign=\"top\" align=\"center\">", "</td>",
           "<td width= \"150\" valign=\"top\" align=\"center\">", "<a href=\"1_3_b.htm\">"}},
         {"<a href=\"1_1_a.htm\">"}},
        {"ThumbnailsBesidePictures",
         [](Album& a) { a.SmallFolder = false; },
         {{"<img src = \"s_1_1_a.jpg\" border=0>"}},
         {}},
        {"NamesNeedingEscapes",
         [](Album& a) {
             a.ImageNames[0] = QStringLiteral("Mom's #1 50% off.jpg");
             a.ImageNames[1] = QStringLiteral("re:view?&<x>\\\".bmp");
         },
         {{"<a href=\"1_1_Mom%27s%20%231%2050%25%20off.htm\">", "<center>",
           "<img src = \"small/s_1_1_Mom%27s%20%231%2050%25%20off.jpg\" border=0>"},
          {"<a href=\"1_3_re%3Aview%3F%26%3Cx%3E%5C%22.htm\">", "<center>",
           "<img src = \"small/s_1_3_re%3Aview%3F%26%3Cx%3E%5C%22.jpg\" border=0>"}},
         {}},
    };
    return cases;
}

class IndexPageSettings : public PageWriter, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexPageSettings, WritesTheListedLines) {
    GetParam().setup(a);
    WriteIndexPage(a);
    const QStringList lines = ReadPageLines(dir.filePath("index.htm"));
    ExpectBlocksInOrder(lines, GetParam().blocks);
    for (const QString& line : GetParam().absent)
        for (const QString& l : lines)
            EXPECT_FALSE(l.contains(line)) << "unexpected: " << l.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexPageSettings, ::testing::ValuesIn(IndexCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The neighbour links and the selector of a middle page of three.
TEST_F(PageWriter, MiddlePageLinksAndSelector) {
    a.PageCount = 3;
    a.ResizePages(3);
    a.Pages[2] = a.Pages[1];
    a.Pages[2].HeadText = QStringLiteral("Autumn");
    a.Pages[3] = a.Pages[1];
    a.Pages[3].HeadText = QStringLiteral("Winter");
    a.PageFiles[2] = QStringLiteral("photo2.htm");
    a.PageFiles[3] = QStringLiteral("photo3.htm");
    a.CurPage = 2;
    a.Pages[2].Cols = 1; // one cell
    a.EditCells(1, 1) = 2;
    a.PageSelectForm = true;
    const QStringList lines = IndexPageLines(a);
    EXPECT_GE(
        FindBlock(lines, {"function goselect(myurl){", "if (myurl ==1) self.location.href=\"index.htm\";",
                          "if (myurl ==2) self.location.href=\"photo2.htm\";",
                          "if (myurl ==3) self.location.href=\"photo3.htm\";", "}", "</script>"}),
        0);
    EXPECT_GE(FindBlock(lines, {"<OPTION VALUE=0 selected>", "Select album page",
                                "<OPTION VALUE=1>1.  Summer", "<OPTION VALUE=2>2.  Autumn",
                                "<OPTION VALUE=3>3.  Winter", "</SELECT>", "</form>", "</H2>"}),
              0);
    // the bottom links stay with the selector on
    EXPECT_GE(FindBlock(lines, {"<H2>", "<center>", "<a href=\"index.htm\">Previous page</a>",
                                "<a href=\"photo3.htm\"> Next page</a>", "</center>", "<br><br>"}),
              0);
    EXPECT_EQ(lines.count("<a href=\"index.htm\">Previous page</a>"), 1);
    EXPECT_GE(FindBlock(lines,
                        {"<a href=\"2_3_b.htm\">", "<center>", "<img src = \"small/s_2_3_b.jpg\" border=0>"}),
              0);

    a.PageSelectForm = false;
    const QStringList plain = IndexPageLines(a);
    EXPECT_GE(FindBlock(plain, {"<H2 Align='center'>", "<a href=\"index.htm\">Previous page</a>",
                                "<a href=\"photo3.htm\"> Next page</a>", "</H2>"}),
              0);
    EXPECT_EQ(plain.count("<a href=\"index.htm\">Previous page</a>"), 2);
}

TEST_F(PageWriter, RussianPageBytesAreWindows1251) {
    a.Lang = 0;
    a.PageCount = 2;
    a.ResizePages(2);
    a.Pages[2] = a.Pages[1];
    a.PageFiles[2] = QStringLiteral("photo2.htm");
    a.CurHeadText = QStringLiteral("Лето");
    a.Comments[0] = QStringLiteral("Море");
    a.CurScriptPages = true;
    a.PageSelectForm = true;
    WriteIndexPage(a);
    QFile f(dir.filePath("index.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("<TITLE>\r\n\xCB\xE5\xF2\xEE\r\n</TITLE>\r\n")); // Лето
    EXPECT_TRUE(bytes.contains("docopen(\"a.jpg\", \"\xCC\xEE\xF0\xE5\")'>"));  // Море
    const QStringList lines = ReadPageLines(dir.filePath("index.htm"));
    EXPECT_TRUE(lines.contains(Docopen("<a href='index.htm'><b>Вернуться</b></a>")));
    EXPECT_TRUE(lines.contains("Выберите страницу альбома"));
    EXPECT_TRUE(lines.contains("<a href=\"photo2.htm\"> Следующая страница</a>"));
    EXPECT_TRUE(lines.contains("Page created by <a href=\"" + Site + "\"><b>Pictora</b></a>"));

    a.CurPage = 2;
    a.CurScriptPages = false;
    a.CurImage = 1;
    PageMaker(a, QStringLiteral("a.jpg"));
    const QStringList picture = ReadPageLines(dir.filePath("2_1_a.htm"));
    EXPECT_TRUE(picture.contains("<a href=\"photo2.htm\"><b>Вернуться</b></a>"));
    WriteIndexPage(a);
    EXPECT_TRUE(
        ReadPageLines(dir.filePath("photo2.htm")).contains("<a href=\"index.htm\">Предыдущая страница</a>"));
}

struct PictureCase {
    const char* name;
    std::function<void(Album&)> setup;
    std::vector<QStringList> blocks;
    QStringList absent;
};
// A failing case is reported by its name, not as the bytes of the structure.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class PicturePageSettings : public PageWriter, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PicturePageSettings, WritesTheListedLines) {
    a.CurImage = 1;
    GetParam().setup(a);
    const QString name = a.ImageNames[0];
    PageMaker(a, name);
    const QStringList lines = ReadPageLines(JoinPath(a.ImageDir, ImagePageFile(a, a.CurPage, 1)));
    ExpectBlocksInOrder(lines, GetParam().blocks);
    for (const QString& line : GetParam().absent)
        EXPECT_FALSE(lines.contains(line)) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PicturePageSettings,
    ::testing::Values(PictureCase{"SeparateWindowHasNoBackLink",
                                  [](Album& a) { a.CurSeparateWindow = true; },
                                  {{"</H1>", "<br><br>"}},
                                  {"<a href=\"index.htm\"><b>Back</b></a>"}},
                      PictureCase{
                          "TopTextOnceForBothFlags",
                          [](Album& a) {
                              a.InsertTopBefore = a.InsertTopAfter = a.InsertBottom = true;
                              a.TopInsertText = QStringList{"TOP"};
                              a.BottomInsertText = QStringList{"BOTTOM"};
                              a.CopyrightHtml = QStringLiteral("(c) Me");
                          },
                          {{"<BODY>", "<center>", "TOP", "</center>", "<center>", "<img src=\"a.jpg\">"},
                           {"</H1>", "<center>", "BOTTOM", "</center>", "<center>",
                            "<a href=\"index.htm\"><b>Back</b></a>"},
                           {"</center>", "(c) Me", "</BODY>", "</HTML>"}},
                          {}},
                      PictureCase{"BackgroundAndColour",
                                  [](Album& a) {
                                      a.CurImageBackImageSet = a.CurImageBackColorSet = true;
                                      a.CurImageBackImage = QStringLiteral("wall#2.jpg");
                                      a.CurImageBackColor = 0xA0B0C0;
                                      a.CurImageFontColor = 0x00FF00;
                                      a.CurImageFontSize = 30;
                                      a.CurImageFontName = QStringLiteral("Verdana");
                                  },
                                  {{"H1 {font-size:30px; font-family:\"Verdana\"; color: #00FF00}"},
                                   {"a:link {TEXT-DECORATION: none; color: #00FF00}"},
                                   {"</HEAD>", "<BODY BackGround=\"wall%232.jpg\" BgColor= #A0B0C0>"}},
                                  {}},
                      PictureCase{"NameWithApostropheAndBlank",
                                  [](Album& a) { a.ImageNames[0] = QStringLiteral("Mom's birthday.jpg"); },
                                  {{"<center>", "<img src=\"Mom%27s%20birthday.jpg\">", "</center>"}},
                                  {}},
                      PictureCase{"CyrillicNameKeptAsIs",
                                  [](Album& a) { a.ImageNames[0] = QStringLiteral("пляж.jpg"); },
                                  {{"<img src=\"пляж.jpg\">"}},
                                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture page that fits a phone: the viewport line and the style in the head, the body unchanged.
TEST_F(PageWriter, PicturePageFitsPhones) {
    a.CurImage = 1;
    PageMaker(a, QStringLiteral("a.jpg"));
    const QStringList plain = ReadPageLines(dir.filePath("1_1_a.htm"));
    a.Options.FitPhones = true;
    PageMaker(a, QStringLiteral("a.jpg"));
    const QStringList lines = ReadPageLines(dir.filePath("1_1_a.htm"));
    const qsizetype title = plain.indexOf("<TITLE>");
    EXPECT_EQ(lines, plain.mid(0, title) + PhoneFitLines(QLatin1Char('"')) + plain.mid(title));
    ExpectBlocksInOrder(
        lines, {{"<HEAD>", "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
                 "<style type=\"text/css\">", "@media (max-width: 1024px) {"},
                {"img {max-width: 100%; height: auto}", "}", "</style>", "<TITLE>", "Sea"}});
}

// (escaper, text, escaped text)
TEST(Addresses, EscapeExactlyTheListedCharacters) {
    using Escaper = QString (*)(const QString&);
    const Escaper address = AddressOfName;
    const Escaper script = ScriptStringInAttribute;
    const struct {
        Escaper escape;
        QString in, out;
    } cases[] = {
        {address, "plain-name_1.jpg", "plain-name_1.jpg"},
        {address, "sp ace.jpg", "sp%20ace.jpg"},
        {address, "a#b.jpg", "a%23b.jpg"},
        {address, "50% off.jpg", "50%25%20off.jpg"},
        {address, "Mom's birthday.jpg", "Mom%27s%20birthday.jpg"},
        {address, "re:view.jpg", "re%3Aview.jpg"},
        {address, "q?&\"<>\\.jpg", "q%3F%26%22%3C%3E%5C.jpg"},
        {address, QString("tab\tnl\n\x7f.jpg"), "tab%09nl%0A%7F.jpg"},
        {address, "пляж (1)+[2]=~!.jpg", "пляж%20(1)+[2]=~!.jpg"},
        {address, "small/s_1_1_x y.jpg", "small/s_1_1_x%20y.jpg"},
        {script, "Sunset", "Sunset"},
        {script, "Mom's birthday.jpg", "Mom&#39;s birthday.jpg"},
        {script, "say \"hi\"", "say \\\"hi\\\""},
        {script, "&quot;", "&amp;quot;"},
        {script, "a\\b", "a\\\\b"},
        {script, QString("line\nbreak\x01"), "line\\x0Abreak\\x01"},
        {script, "Море & пляж", "Море &amp; пляж"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.escape(c.in), c.out) << c.in.toStdString();
}

// Font names go into a style sheet and into a script string: nothing that could end either reaches
// the page. File names used as comments show as text.
TEST(Escapes, FontNamesAndFileNameComments) {
    const struct {
        QString in, out;
    } fonts[] = {
        {"Times New Roman", "Times New Roman"},
        {"Arial\"}</style><script>alert(1)</script><style>{\"", "Arial/stylescriptalert(1)/scriptstyle"},
        {"X\");alert(5);//", "X)alert(5)//"},
        {"a'b`c\\d", "abcd"},
        {QString("tab\tnl\n\x7f") + QChar(0x2028) + "end", "tabnlend"},
        {"Шрифт №1", "Шрифт №1"},
    };
    for (const auto& c : fonts)
        EXPECT_EQ(FontNameInPage(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(NameAsComment("<svg onload=alert(2)>.jpg"), "&lt;svg onload=alert(2)&gt;.jpg");
    EXPECT_EQ(NameAsComment("Tom & Jerry's.jpg"), "Tom & Jerry's.jpg");
}

// A template or album file with hostile font names writes pages whose style and scripts hold only
// what the writer put there.
TEST_F(PageWriter, HostileFontNamesStayInsideTheirRules) {
    a.CurHeadFontName = "Arial\"}</style><script>alert(1)</script><style>{\"";
    a.CurIndexFontName = "B\"}body{display:none";
    a.CurImageFontName = "X\");alert(5);//";
    a.CurScriptPages = true;
    const QString index = IndexPageLines(a).join("\n");
    Album plain = a;
    plain.CurHeadFontName = plain.CurIndexFontName = plain.CurImageFontName = "Arial";
    const QString plainIndex = IndexPageLines(plain).join("\n");
    for (const char* tag : {"<script", "</script>", "<style", "</style>", "{", "}", "\");"})
        EXPECT_EQ(index.count(tag), plainIndex.count(tag)) << tag;
    EXPECT_EQ(IndexPageLines(a).size(), IndexPageLines(plain).size());
    EXPECT_FALSE(index.contains("alert(5);"));
    EXPECT_TRUE(index.contains("H1 {font-size:") &&
                index.contains("font-family:\"Arial/stylescriptalert(1)/scriptstyle\";"));
    EXPECT_TRUE(index.contains("font-family:\"Bbodydisplay:none\""));
    EXPECT_TRUE(index.contains("font-family:'X)alert(5)//'"));
    a.CurImage = 1;
    const QString picture = PicturePageLines(a, "a.jpg").join("\n");
    EXPECT_FALSE(picture.contains("<script"));
    EXPECT_TRUE(picture.contains("font-family:\"X)alert(5)//\""));
}

TEST(Colours, SixUpperCaseDigits) {
    EXPECT_EQ(Hex6(255), "0000FF");
    EXPECT_EQ(Hex6(0xABCDEF), "ABCDEF");
    EXPECT_EQ(Hex6(0), "000000");
}

TEST_F(PageWriter, IndexPageThatCannotBeWrittenNamesTheFileAndKeepsTheOldOne) {
    a.PageFiles[1] = QStringLiteral("taken");
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken")); // a folder in the way of the file
    try {
        WriteIndexPage(a);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), Msg(58, 1) + " " + dir.filePath("taken") + ": it is a directory");
    }
    a.PageFiles[1] = QStringLiteral("index.htm");
    WriteIndexPage(a);
    QDir(dir.path()).rmdir("taken");
}

// The picture page pass over a page with a picture in two cells, one unplaced picture and one
// placed picture whose thumbnail the page keeps.
class PicturePass : public PageWriter {
protected:
    void SetUp() override {
        PageWriter::SetUp();
        a.ImageCount = 3;
        a.ImageNames[2] = QStringLiteral("c.jpeg");
        a.ImageKinds[3] = 2;
        a.Pages[1].Cols = 3;
        a.EditCells(1, 1) = 3;
        a.EditCells(1, 2) = 0;
        a.EditCells(1, 3) = 3;
        for (int k = 1; k <= 3; ++k)
            SavePicture(ThumbFileName(a, 1, k), 20, 20);
    }
    QStringList htmlFiles() const { return QDir(dir.path()).entryList({"*.htm"}, QDir::Files, QDir::Name); }
};

TEST_F(PicturePass, WritesEachPlacedPictureOnceAndDeletesOtherThumbnails) {
    DelFile(a);
    EXPECT_EQ(htmlFiles(), QStringList{"1_2_c.htm"});
    EXPECT_FALSE(QFile::exists(ThumbFileName(a, 1, 1)));
    EXPECT_FALSE(QFile::exists(ThumbFileName(a, 1, 2)));
    EXPECT_TRUE(QFile::exists(ThumbFileName(a, 1, 3)));
    EXPECT_EQ(a.CurImage, 3);
}

TEST_F(PicturePass, ScriptPagesWriteNoPicturePageButStillClean) {
    a.CurScriptPages = true;
    DelFile(a);
    EXPECT_TRUE(htmlFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(ThumbFileName(a, 1, 1)));
    EXPECT_TRUE(QFile::exists(ThumbFileName(a, 1, 3)));
}

TEST_F(PicturePass, CellsOutsideTheTableDoNotCount) {
    a.Pages[1].Cols = 2;
    a.EditCells(1, 1) = 0;
    a.EditCells(1, 3) = 1; // outside the two columns of the page
    DelFile(a);
    EXPECT_TRUE(htmlFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(ThumbFileName(a, 1, 1)));
}

TEST_F(PicturePass, PicturePageThatCannotBeWrittenEndsThePass) {
    a.EditCells(1, 2) = 1;
    ASSERT_TRUE(QDir(dir.path()).mkdir("1_1_a.htm"));
    try {
        DelFile(a);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), FileErrorText(58, dir.filePath("1_1_a.htm"), EISDIR, 1));
    }
    // nothing after the failed page was done
    EXPECT_FALSE(QFile::exists(dir.filePath("1_2_c.htm")));
    EXPECT_TRUE(QFile::exists(ThumbFileName(a, 1, 2)));
}

} // namespace

namespace {

// Pages of an album with web-sized copies: the picture (or the script-built page) shows the copy,
// linked to the original with "full size"; a picture without a copy is shown as it is.
TEST_F(PageWriter, PicturePageShowsTheWebCopyLinkedToTheOriginal) {
    a.CurImage = 1;
    PageMaker(a, QStringLiteral("a.jpg"));
    const QStringList plain = ReadPageLines(dir.filePath("1_1_a.htm"));
    a.Options.WebSize = 1600;
    PageMaker(a, QStringLiteral("a.jpg")); // no copy made: as before
    EXPECT_EQ(ReadPageLines(dir.filePath("1_1_a.htm")), plain);

    ASSERT_TRUE(QDir(dir.path()).mkpath("pictora-web"));
    WriteBytes(JoinPath(WebCopyDir(a), WebCopyIndexName), "record");
    WriteBytes(WebCopyPath(a, "a.jpg"), "copy");
    PageMaker(a, QStringLiteral("a.jpg"));
    QStringList expected = plain;
    const qsizetype img = expected.indexOf("<img src=\"a.jpg\">");
    ASSERT_GE(img, 0);
    expected[img] = "<a href=\"a.jpg\"><img src=\"pictora-web/a.jpg.jpg\"></a>";
    expected.insert(img + 1, "<br><a href=\"a.jpg\">full size</a>");
    EXPECT_EQ(ReadPageLines(dir.filePath("1_1_a.htm")), expected);

    a.Lang = 0;
    PageMaker(a, QStringLiteral("a.jpg"));
    EXPECT_TRUE(ReadPageLines(dir.filePath("1_1_a.htm"))
                    .contains(QString::fromUtf8("<br><a href=\"a.jpg\">полный размер</a>")));
}

TEST_F(PageWriter, ScriptPagesPassTheCopyToTheScript) {
    a.CurScriptPages = true;
    const QStringList plain = IndexPageLines(a);
    a.Options.WebSize = 1600;
    ASSERT_TRUE(QDir(dir.path()).mkpath("pictora-web"));
    WriteBytes(JoinPath(WebCopyDir(a), WebCopyIndexName), "record");
    WriteBytes(WebCopyPath(a, "a.jpg"), "copy");
    const QString page = IndexPageLines(a).join("\n");
    EXPECT_TRUE(page.contains("function docopen(filename, imgtext, copy){"));
    EXPECT_TRUE(page.contains("docopen(\"a.jpg\", \"Sea\", \"pictora-web/a.jpg.jpg\")"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("docopen(\"b.bmp\", \"\", \"\")")); // no copy of b: the original
    EXPECT_TRUE(
        page.contains("new_window.document.writeln(\"<a href=\"+filename+\"><img src=\"+copy+\"></a>\");"));
    EXPECT_FALSE(plain.join("\n").contains("copy"));
}

// A HEIC or HEIF picture is shown through its JPEG copy whatever the web size, with the original offered
// for download under it; without its copy (not made yet, or a folder that is not ours) the original.
TEST_F(PageWriter, HeifPictureIsShownThroughItsCopyWithTheOriginalToDownload) {
    a.ImageNames[1] = QStringLiteral("IMG_7.HEIC");
    a.ImageKinds[2] = KindHeic;
    a.Options.NewerFormats = true;
    a.CurImage = 2;
    const QString page = dir.filePath("1_8_IMG_7.htm");
    PageMaker(a, QStringLiteral("IMG_7.HEIC"));
    const QStringList original = ReadPageLines(page);
    EXPECT_TRUE(original.contains("<img src=\"IMG_7.HEIC\">"));

    ASSERT_TRUE(QDir(dir.path()).mkpath("pictora-web"));
    WriteBytes(JoinPath(WebCopyDir(a), WebCopyIndexName), "record");
    WriteBytes(WebCopyPath(a, "IMG_7.HEIC"), "copy");
    for (const int webSize : {0, 1600}) {
        a.Options.WebSize = webSize;
        for (const int lang : {1, 0}) {
            a.Lang = lang;
            PageMaker(a, QStringLiteral("IMG_7.HEIC"));
            QStringList expected = original;
            const qsizetype img = expected.indexOf("<img src=\"IMG_7.HEIC\">");
            expected[img] = "<img src=\"pictora-web/IMG_7.HEIC.jpg\">";
            expected.insert(img + 1, QStringLiteral("<br><a href=\"IMG_7.HEIC\" download>%1</a>")
                                         .arg(lang ? QStringLiteral("original (HEIC)")
                                                   : QString::fromUtf8("оригинал (HEIC)")));
            const QStringList lines = ReadPageLines(page);
            // The page's language shows elsewhere too: compare the picture's lines.
            EXPECT_EQ(lines.mid(img - 1, 4), expected.mid(img - 1, 4)) << webSize << " " << lang;
        }
    }
    EXPECT_EQ(OriginalFormatName("x.heif"), "HEIF");

    // Script-built pages get the copy and the link's text from the index page.
    a.Lang = 1;
    a.Options.WebSize = 0;
    a.CurScriptPages = true;
    const QString index = IndexPageLines(a).join("\n");
    EXPECT_TRUE(index.contains("function docopen(filename, imgtext, copy, original){"));
    EXPECT_TRUE(
        index.contains("docopen(\"IMG_7.HEIC\", \"\", \"pictora-web/IMG_7.HEIC.jpg\", \"original (HEIC)\")"))
        << index.toStdString();
    EXPECT_TRUE(index.contains("docopen(\"a.jpg\", \"Sea\", \"\", \"\")"));
    EXPECT_TRUE(index.contains("if (copy && original) {"));
    // The viewer steps to such a picture through the same docopen, with the same link text.
    a.Options.Viewer = true;
    a.Pages[1].ScriptPages = true;
    a.Pages[1].Cells(1, 1) = 1;
    a.Pages[1].Cells(1, 2) = 2;
    const QString album = ViewerAlbumText(a);
    EXPECT_TRUE(album.contains("[0,1,\"a.jpg\",\"\",\"a.jpg\",\"\",\"Sea\",\"\"]")) << album.toStdString();
    EXPECT_TRUE(album.contains("\"pictora-web/IMG_7.HEIC.jpg\",\"\",\"original (HEIC)\"]"))
        << album.toStdString();
}

// Thumbnails for screens of twice the density are shown at the page's size.
TEST_F(PageWriter, HighDensityThumbnailsCarryTheirShownSize) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("small"));
    ASSERT_TRUE(Filled(280, 141, Qt::red).save(ThumbFileName(a, 1, 1), "JPEG")); // box 140, doubled
    ASSERT_TRUE(Filled(100, 80, Qt::red).save(ThumbFileName(a, 1, 2), "JPEG"));  // smaller than the box
    const QStringList plain = IndexPageLines(a);
    a.Options.HiDpi = true;
    const QStringList lines = IndexPageLines(a);
    EXPECT_TRUE(lines.contains("<img src = \"small/s_1_1_a.jpg\" width=\"140\" height=\"70\" border=0>"))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("<img src = \"small/s_1_3_b.jpg\" width=\"100\" height=\"80\" border=0>"));
    EXPECT_EQ(lines.size(), plain.size());
}

// --- The viewer for keyboards and phones ---

// Every piece of the viewer, each of which must be missing from a page of an album without it.
const QStringList ViewerMarks = {"pictora-", "data-at", " alt=",   "loading=", "decoding=",
                                 "srcset=",  "og:",     " id=\"c", "#a.jpg",   "id=pictora-picture"};

void ExpectNoViewer(const QStringList& lines) {
    for (const QString& mark : ViewerMarks)
        for (const QString& l : lines)
            EXPECT_FALSE(l.contains(mark)) << "unexpected: " << l.toStdString();
}

// Without the option not a byte of any page changes, whatever else is on: the viewer's pieces are all
// missing from index pages (plain, script-built, separate window), picture pages and the first page.
TEST_F(PageWriter, WithoutTheViewerNoPageHasAnyOfIt) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("small"));
    ASSERT_TRUE(Filled(140, 70, Qt::red).save(ThumbFileName(a, 1, 1), "JPEG"));
    a.Options = {.WebSize = 1600,
                 .HiDpi = true,
                 .FitPhones = true,
                 .CameraCaptions = true,
                 .SiteUrl = "https://example.org/a"};
    a.PhotoAltTexts["a.jpg"] = "A harbour";
    for (const bool script : {false, true})
        for (const bool separate : {false, true}) {
            a.CurScriptPages = script;
            a.CurSeparateWindow = separate;
            ExpectNoViewer(IndexPageLines(a));
        }
    a.CurImage = 1;
    ExpectNoViewer(PicturePageLines(a, "a.jpg"));
}

// The first screen of thumbnails loads at once, every later row lazily; the size is always given, and
// the alt text is the comment, else the photo's own, else the file name.
TEST_F(PageWriter, ViewerGivesThumbnailsSizeAltTextAndLazyLoading) {
    // Two rows of 150 px cells (box 140): both rows start within the first screen; 20 rows do not.
    StartAlbum(a, dir.path(), 1,
               {MakePage(1, 1, 300, "First"), MakePage(2, 20, 300, QStringLiteral("Summer"))});
    a.ImageCount = 3;
    a.ImageNames[0] = "a.jpg";
    a.ImageNames[1] = "b \"q\".jpg";
    a.ImageNames[2] = "c.jpg";
    for (int k = 1; k <= 3; ++k)
        a.ImageKinds[static_cast<std::size_t>(k)] = 1;
    a.Comments[0] = "Sea at <b>dawn</b>\r\nand \"more\"";
    a.PhotoAltTexts["c.jpg"] = "Two boats & a <pier>";
    a.PhotoAltTexts["b \"q\".jpg"] = "  ";
    a.CurPage = 2;
    a.LoadCurrentSettings(a.Pages[2]);
    a.EditCells(1, 1) = 1;
    a.EditCells(1, 2) = 2;
    a.EditCells(20, 2) = 3;
    a.EditCells(20, 1) = 1; // shown twice: the first cell is the one Esc comes back to
    ASSERT_TRUE(QDir(dir.path()).mkpath("small"));
    ASSERT_TRUE(Filled(140, 70, Qt::red).save(ThumbFileName(a, 2, 1), "JPEG"));
    ASSERT_TRUE(Filled(100, 140, Qt::red).save(ThumbFileName(a, 2, 2), "JPEG"));
    ASSERT_TRUE(Filled(140, 105, Qt::red).save(ThumbFileName(a, 2, 3), "JPEG"));
    a.Options.Viewer = true;
    ASSERT_TRUE(InFirstScreen(a.Pages[2], 4, 2));
    ASSERT_FALSE(InFirstScreen(a.Pages[2], 5, 1));
    const QStringList lines = IndexPageLines(a);
    ExpectBlocksInOrder(
        lines, {{"<td width= \"150\" id=\"c1\" valign=\"top\" align=\"center\">", "<a href=\"2_1_a.htm\">",
                 "<center>",
                 "<img src = \"small/s_2_1_a.jpg\" width=\"140\" height=\"70\" alt=\"Sea at dawn and "
                 "&quot;more&quot;\" "
                 "border=0>"},
                {"<td width= \"150\" id=\"c2\" valign=\"top\" align=\"center\">",
                 "<a href=\"2_1_b%20%22q%22.htm\">", "<center>",
                 "<img src = \"small/s_2_1_b%20%22q%22.jpg\" width=\"100\" height=\"140\" alt=\"b "
                 "&quot;q&quot;.jpg\" "
                 "border=0>"},
                {"<td width= \"150\" valign=\"top\" align=\"center\">", "<a href=\"2_1_a.htm\">", "<center>",
                 "<img src = \"small/s_2_1_a.jpg\" width=\"140\" height=\"70\" alt=\"Sea at dawn and "
                 "&quot;more&quot;\" "
                 "loading=\"lazy\" decoding=\"async\" border=0>"},
                {"<td width= \"150\" id=\"c40\" valign=\"top\" align=\"center\">", "<a href=\"2_1_c.htm\">",
                 "<center>",
                 "<img src = \"small/s_2_1_c.jpg\" width=\"140\" height=\"105\" alt=\"Two boats &amp; a "
                 "&lt;pier&gt;\" "
                 "loading=\"lazy\" decoding=\"async\" border=0>"}});
    // Not the first page: no link preview; plain picture pages: the index page needs only the viewer,
    // in its head, and not the album's pictures.
    ExpectBlocksInOrder(lines,
                        {{"</style>", "<script src=\"pictora-viewer.js\" data-at=\"2\"></script>",
                          "<link rel=\"expect\" href=\"#pictora-table-end\" blocking=\"render\">", "</HEAD>"},
                         {"</Table>", "<span id=\"pictora-table-end\"></span>"}});
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains("og:") || l.contains("pictora-album")) << l.toStdString();

    // With 2x thumbnails the file is said to be one.
    a.Options.HiDpi = true;
    ASSERT_TRUE(Filled(280, 140, Qt::red).save(ThumbFileName(a, 2, 1), "JPEG"));
    EXPECT_TRUE(IndexPageLines(a).contains(
        "<img src = \"small/s_2_1_a.jpg\" width=\"140\" height=\"70\" srcset=\"small/s_2_1_a.jpg 2x\" "
        "alt=\"Sea at dawn and &quot;more&quot;\" border=0>"));
}

// The first screen: rows that start within 700 px (a thumbnail and two lines of comment each), columns
// that start within 1280 px.
TEST(Viewer, FirstScreenOfATable) {
    const struct {
        int cols, width, r, c;
        bool first;
    } cases[] = {
        {2, 300, 4, 2, true},    {2, 300, 5, 1, false},    {6, 600, 6, 6, true}, {6, 600, 7, 1, false},
        {20, 2000, 1, 13, true}, {20, 2000, 1, 14, false}, {1, 10, 18, 1, true}, {1, 10, 19, 1, false},
        {1, 2000, 1, 1, true},   {1, 2000, 2, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InFirstScreen(MakePage(c.cols, 100, c.width, "P"), c.r, c.c), c.first)
            << c.cols << " x " << c.width << " at " << c.r << "," << c.c;
}

// Pages that build their pictures link each cell to the picture's own address on the page, build there
// (in the same window, since a new one is opened by the link), mark the picture and include the viewer.
TEST_F(PageWriter, ViewerOnScriptBuiltPages) {
    a.CurScriptPages = true;
    a.Options.Viewer = true;
    a.ImageNames[0] = QString::fromUtf8("пляж #1.jpg");
    for (const bool separate : {false, true}) {
        a.CurSeparateWindow = separate;
        const QStringList lines = IndexPageLines(a);
        const QString target = separate ? " target=_blank" : "";
        ExpectBlocksInOrder(lines, {{"</style>", "<script src=\"pictora-viewer.js\" data-at=\"1\"></script>",
                                     "<link rel=\"expect\" href=\"#pictora-table-end\" blocking=\"render\">",
                                     "<script language=\"JavaScript\">",
                                     "function docopen(filename, imgtext){", "new_window = self;"},
                                    {Docopen("<img id=pictora-picture src=\"+filename+\">")},
                                    {Docopen("<script src='pictora-album.js'><\\/script>"),
                                     Docopen("<script src='pictora-viewer.js' data-at='1'><\\/script>"),
                                     "new_window.document.write(\"</BODY></HTML>\");"},
                                    {"<td width= \"150\" id=\"c1\" valign=\"top\" align=\"center\">",
                                     QString::fromUtf8("<a href=\"#пляж%20%231.jpg\"") + target + ">"},
                                    {"<td width= \"150\" id=\"c2\" valign=\"top\" align=\"center\">",
                                     "<a href=\"#b.bmp\"" + target + ">"},
                                    {"<script src=\"pictora-album.js\"></script>", "</BODY>"}});
        EXPECT_FALSE(lines.join("\n").contains("window.open")) << separate;
        EXPECT_FALSE(lines.join("\n").contains("onClick")) << separate;
    }
}

// A picture page says where it stands: its index page and the first cell of its picture there.
TEST_F(PageWriter, ViewerOnPicturePages) {
    a.Options.Viewer = true;
    a.EditCells(1, 1) = 2;
    a.EditCells(1, 2) = 2;
    a.CurImage = 2;
    ExpectBlocksInOrder(
        PicturePageLines(a, "b.bmp"),
        {{"<img src=\"b.bmp\">"},
         {"<script src=\"pictora-album.js\"></script>",
          "<script src=\"pictora-viewer.js\" data-at=\"1 1\"></script>", "</BODY>", "</HTML>"}});
}

// The first index page gets a link preview: its header as plain text, and with the album's web address
// its own address and its first picture's web copy or thumbnail, in plain ASCII.
TEST_F(PageWriter, LinkPreviewOnTheFirstPage) {
    a.Options.Viewer = true;
    a.CurHeadText = "Summer <i>by the sea</i> & \"more\"";
    const QStringList without = IndexPageLines(a);
    ExpectBlocksInOrder(
        without,
        {{"<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
          "<meta property=\"og:type\" content=\"website\">",
          "<meta property=\"og:title\" content=\"Summer by the sea & &quot;more&quot;\">", "<TITLE>"}});
    EXPECT_FALSE(without.join("\n").contains("og:image"));
    EXPECT_FALSE(without.join("\n").contains("og:url"));

    a.Options.SiteUrl = "https://example.org/trip";
    a.ImageNames[0] = QString::fromUtf8("пляж 1.jpg");
    EXPECT_TRUE(
        IndexPageLines(a).contains("<meta property=\"og:image\" content=\"https://example.org/trip/small/"
                                   "s_1_1_%D0%BF%D0%BB%D1%8F%D0%B6%201.jpg\">"));
    EXPECT_TRUE(IndexPageLines(a).contains(
        "<meta property=\"og:url\" content=\"https://example.org/trip/index.htm\">"));
    a.Options.WebSize = 1600;
    ASSERT_TRUE(QDir(dir.path()).mkpath("pictora-web"));
    WriteBytes(JoinPath(WebCopyDir(a), WebCopyIndexName), "record");
    WriteBytes(WebCopyPath(a, a.ImageNames[0]), "copy");
    EXPECT_TRUE(IndexPageLines(a).contains("<meta property=\"og:image\" content=\"https://example.org/trip/"
                                           "pictora-web/%D0%BF%D0%BB%D1%8F%D0%B6%201.jpg.jpg\">"));
    // An empty first page has no picture to show.
    a.EditCells.clear();
    EXPECT_FALSE(IndexPageLines(a).join("\n").contains("og:image"));
}

// The album's pictures for the viewer: page by page, row by row, one stop per picture and page, each
// with the address it is shown at; ASCII only whatever the names and comments hold.
TEST_F(PageWriter, ViewerAlbumListsThePicturesInOrder) {
    StartAlbum(a, dir.path(), 1,
               {MakePage(2, 2, 300, "One"), MakePage(2, 1, 300, "Two"), MakePage(1, 1, 300, "Three")});
    a.ImageCount = 4;
    const char* names[] = {"a.jpg", "пляж.jpg", "c \"d\".jpg", "e.jpg"};
    for (int k = 1; k <= 4; ++k) {
        a.ImageNames[static_cast<std::size_t>(k - 1)] = QString::fromUtf8(names[k - 1]);
        a.ImageKinds[static_cast<std::size_t>(k)] = 1;
    }
    a.Comments[2] = QString::fromUtf8("Кот \\ \"<b>\" 中");
    a.Pages[1].Cells(1, 2) = 2;
    a.Pages[1].Cells(2, 1) = 1;
    a.Pages[1].Cells(2, 2) = 2; // the second cell of the same picture
    a.Pages[2].ScriptPages = true;
    a.Pages[2].Cells(1, 2) = 3;
    a.Pages[2].Cells(1, 1) = 9; // beyond the pictures: an empty cell
    a.Pages[3].Cells(1, 1) = 2; // the same picture on another page is another stop
    const std::vector<ViewerStop> stops = ViewerStops(a);
    ASSERT_EQ(stops.size(), 4u);
    const int want[][3] = {{1, 2, 2}, {1, 3, 1}, {2, 2, 3}, {3, 1, 2}};
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(stops[i].Page, want[i][0]) << i;
        EXPECT_EQ(stops[i].Cell, want[i][1]) << i;
        EXPECT_EQ(stops[i].Picture, want[i][2]) << i;
    }
    const QString text = ViewerAlbumText(a);
    for (QChar ch : text)
        ASSERT_LT(ch.unicode(), 0x80) << text.toStdString();
    EXPECT_TRUE(text.contains("\"pages\": [\"index.htm\", \"photo2.htm\", \"photo3.htm\"]"));
    EXPECT_TRUE(
        text.contains("[0,2,\"\\u043f\\u043b\\u044f\\u0436.jpg\",\"1_1_\\u043f\\u043b\\u044f\\u0436.htm\","
                      "\"\\u043f\\u043b\\u044f\\u0436.jpg\",\"\",\"\"],\n[0,3,\"a.jpg\",\"1_1_a.htm\",\"a."
                      "jpg\",\"\",\"\"],\n"
                      "[1,2,\"c%20%22d%22.jpg\",\"\",\"c%20%22d%22.jpg\",\"\","
                      "\"\\u041a\\u043e\\u0442 \\\\ \\\"\\u003cb>\\\" \\u4e2d\"],\n[2,1,"))
        << text.toStdString();
}

// The files are written beside the pages with the option and taken away without it, never a folder or
// a link that only bears the name.
TEST_F(PageWriter, ViewerFilesComeAndGoWithTheOption) {
    const QString script = dir.filePath("pictora-viewer.js"), data = dir.filePath("pictora-album.js");
    a.Options.Viewer = true;
    a.Pages[1].Cells(1, 1) = 1;
    WriteViewerFiles(a);
    const QByteArray code = ReadBytes(script);
    EXPECT_TRUE(code.startsWith("// Pictora's picture viewer"));
    EXPECT_LT(code.size(), 8 * 1024);    // small enough to add to every album without a thought
    EXPECT_FALSE(code.contains("http")); // nothing fetched from anywhere
    EXPECT_TRUE(ReadBytes(data).contains("[0,1,\"a.jpg\",\"1_1_a.htm\",\"a.jpg\",\"\",\"\"]"));
    a.Options.Viewer = false;
    WriteViewerFiles(a);
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_FALSE(QFile::exists(data));
    ASSERT_TRUE(QDir(dir.path()).mkdir("pictora-viewer.js"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere.js"), data));
    WriteBytes(dir.filePath("elsewhere.js"), "kept");
    WriteViewerFiles(a);
    EXPECT_TRUE(QFileInfo(script).isDir());
    EXPECT_TRUE(QFileInfo(data).isSymLink());
    EXPECT_EQ(ReadBytes(dir.filePath("elsewhere.js")), "kept");
}

// --- Pages for today's browsers ---

// The page writer's album with the option on; b.bmp has no comment.
class ModernPage : public PageWriter {
protected:
    void SetUp() override {
        PageWriter::SetUp();
        a.Options.ModernPages = true;
    }
    QString indexPage() {
        WriteIndexPage(a);
        return QString::fromUtf8(ReadBytes(dir.filePath("index.htm")));
    }
    QString picturePage(int k) {
        a.CurImage = k;
        PageMaker(a, a.ImageNames[static_cast<std::size_t>(k - 1)]);
        return QString::fromUtf8(ReadBytes(dir.filePath(ImagePageFile(a, 1, k))));
    }
};

// Both page kinds: HTML5 in UTF-8 (Cyrillic as UTF-8 bytes, no references), the album's language,
// the title and description from the header or caption, landmarks, our footer line, and nothing of the
// classic form's presentational markup.
TEST_F(ModernPage, EveryPageIsHtml5InUtf8WithItsLanguageTitleAndLandmarks) {
    a.PageSelectForm = true;
    for (const int lang : {0, 1}) {
        a.Lang = static_cast<uint8_t>(lang);
        a.CurHeadText = QStringLiteral("Лето <i>у моря</i>");
        a.Comments[0] = QStringLiteral("Море");
        const QString code = lang == 0 ? "ru" : "en";
        const QString index = indexPage();
        const QString picture = picturePage(1);
        for (const QString& page : {index, picture}) {
            EXPECT_TRUE(page.startsWith("<!DOCTYPE html>\r\n<html lang=\"" + code +
                                        "\">\r\n<head>\r\n"
                                        "<meta charset=\"utf-8\">\r\n"))
                << page.left(120).toStdString();
            EXPECT_TRUE(page.contains("<main>")) << lang;
            EXPECT_TRUE(page.contains("<link rel=\"icon\" href=\"data:image/svg+xml,")) << lang;
            for (const char* classic : {"windows-1251", "<center>", "Align", "<TITLE>", "<BODY", "&#"})
                EXPECT_FALSE(page.contains(QLatin1String(classic))) << classic;
        }
        EXPECT_TRUE(
            index.contains("<title>Лето у моря</title>\r\n<meta name=\"description\" content=\"Лето у "
                           "моря\">"));
        EXPECT_TRUE(index.contains("<h1>\r\nЛето <i>у моря</i>\r\n</h1>")); // the author's markup stays
        EXPECT_TRUE(index.contains("<nav class=\"nav\">\r\n<select aria-label=\"" +
                                   Msg(Message::SelectPage, lang) + "\""));
        EXPECT_TRUE(picture.contains("<title>Море</title>\r\n<meta name=\"description\" content=\"Море\">"));
        EXPECT_TRUE(picture.contains("<nav><a href=\"index.htm\"><b>" + Msg(Message::BackLink, lang) +
                                     "</b></a></nav>"));
        // Ownership knows its pages by the footer line, in this form too.
        EXPECT_TRUE(CarriesOurFooter(dir.filePath("index.htm")));
        EXPECT_TRUE(CarriesOurFooter(dir.filePath("1_1_a.htm")));
    }
}

// A page with no header or caption still has a title (the folder's name, the picture's name) and a
// heading for screen readers that the design does not show; no heading is ever empty.
TEST_F(ModernPage, TitleAndHeadingFallBackWhenTheTextIsEmpty) {
    const QString folder = QFileInfo(dir.path()).fileName();
    for (const QString& header : {QString(), QStringLiteral("<b> </b>")}) {
        a.CurHeadText = header;
        const QString index = indexPage();
        EXPECT_TRUE(index.contains("<title>" + folder + "</title>")) << header.toStdString();
        EXPECT_TRUE(index.contains("<h1 class=\"sr\">" + folder + "</h1>")) << header.toStdString();
    }
    const QString picture = picturePage(2);
    EXPECT_TRUE(picture.contains("<title>b.bmp</title>"));
    EXPECT_TRUE(picture.contains("<h1 class=\"sr\">b.bmp</h1>"));
    EXPECT_FALSE(picture.contains("<h1>\r\n\r\n</h1>"));
}

// The alt text says what the caption beside it does not: nothing when the caption says it, the photo's
// own alt text when it has one, else the file name; always safe in its attribute.
TEST_F(ModernPage, AltTextDoesNotRepeatTheCaption) {
    struct Case {
        const char* comment;
        const char* own; // the photo's own alt text, nullptr for none
        const char* alt;
    };
    const Case cases[] = {
        {"Sea", nullptr, ""},
        {"<b>Sea</b> &amp; sun", nullptr, ""},
        {"", nullptr, "a.jpg"},
        {"<br>", nullptr, "a.jpg"},
        {"Sea", "A boat on a calm sea", "A boat on a calm sea"},
        {"Sea", "Sea", ""},
        {"", "Say \"cheese\" <now>", "Say &quot;cheese&quot; &lt;now&gt;"},
    };
    for (const Case& c : cases) {
        a.Comments[0] = QString::fromUtf8(c.comment);
        a.PhotoAltTexts.clear();
        if (c.own) a.PhotoAltTexts[QStringLiteral("a.jpg")] = QString::fromUtf8(c.own);
        EXPECT_EQ(AltBesideCaption(a, 1), QString::fromUtf8(c.alt)) << c.comment;
        const QString alt = " alt=\"" + QString::fromUtf8(c.alt) + "\"";
        EXPECT_TRUE(indexPage().contains(alt)) << c.comment;
        EXPECT_TRUE(picturePage(1).contains(alt)) << c.comment;
    }
}

// The album's design reaches the page as style rules, with the values the classic form puts in its
// attributes; inserted texts, comments and the copyright stay exactly as the author wrote them.
TEST_F(ModernPage, DesignGoesThroughCssAndInsertedHtmlStaysAsWritten) {
    a.CurTableBorder = true;
    a.Pages[1].BorderSize = 7;
    a.CurBorderColor = 0x0000FF;
    a.CurIndexBackImageSet = a.CurImageBackImageSet = true;
    a.CurIndexBackImage = a.CurImageBackImage = QStringLiteral("paper \"1\".jpg");
    a.CurIndexBackColorSet = true;
    a.CurIndexBackColor = 0xFFEEDD;
    a.CurHeadFontName = QStringLiteral("Georgia\"}</style>");
    a.CurHeadFontSize = 40;
    a.CurHeadFontColor = 0x123456;
    a.InsertTopBefore = a.InsertBottom = true;
    a.TopInsertText = {QStringLiteral("<marquee>Hi & <b>welcome</b>"), QStringLiteral("</marquee>")};
    a.BottomInsertText = {QStringLiteral("<p>bottom</p>")};
    a.CopyrightHtml = QStringLiteral("&copy; <i>me</i>");
    a.Comments[0] = QStringLiteral("Sea <u>&amp;</u> sun");
    const QString index = indexPage();
    for (const char* rule :
         {"body {background-color: #FFEEDD; background-image: url(\"paper%20%221%22.jpg\")}",
          "h1 {font-size: 40px; font-family: \"Georgia/style\"; color: #123456; text-align: center}",
          "table.pictures {width: 300px; margin: 0 auto; border: 7px solid #0000FF}",
          "border: 1px solid #0000FF}",
          "<div class=\"inserted\">\r\n<marquee>Hi & <b>welcome</b>\r\n</marquee>\r\n</div>",
          "<div class=\"inserted\">\r\n<p>bottom</p>\r\n</div>", "\r\n&copy; <i>me</i>\r\n</footer>",
          "<p>\r\nSea <u>&amp;</u> sun\r\n</p>"})
        EXPECT_TRUE(index.contains(QLatin1String(rule))) << rule;
    for (const char* attribute : {"bordercolor", "BgColor", "BackGround=", "border=", "valign", "width= "})
        EXPECT_FALSE(index.contains(QLatin1String(attribute), Qt::CaseInsensitive)) << attribute;
    const QString picture = picturePage(1);
    EXPECT_TRUE(picture.contains("background-image: url(\"paper%20%221%22.jpg\")"));
    EXPECT_TRUE(picture.contains("<marquee>Hi & <b>welcome</b>\r\n</marquee>"));
    EXPECT_TRUE(picture.contains("<p>bottom</p>"));
}

// Every picture is sized: a thumbnail at its shown size (a 2x one at half its pixels), a picture at its
// own size as the browser turns it by its orientation; nothing is guessed for a file that cannot tell.
TEST_F(ModernPage, PicturesAreSizedAsTheBrowserShowsThem) {
    EXPECT_TRUE(indexPage().contains("<img src=\"small/s_1_1_a.jpg\" alt=\"\">")); // no thumbnail yet
    QDir().mkpath(dir.filePath("small"));
    SavePicture(ThumbFileName(a, 1, 1), 120, 90);
    SavePicture(ThumbFileName(a, 1, 2), 90, 120);
    EXPECT_TRUE(indexPage().contains("<img src=\"small/s_1_1_a.jpg\" width=\"120\" height=\"90\" alt=\"\">"));
    a.Options.HiDpi = true;
    a.Pages[1].CellWidth = 70; // a 60 px box: the 120 x 90 file is a 2x thumbnail of 60 x 45
    EXPECT_TRUE(indexPage().contains("<img src=\"small/s_1_1_a.jpg\" width=\"60\" height=\"45\" alt=\"\">"));
    // Turned a quarter by its orientation tag, a 40 x 20 photo is shown 20 x 40.
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    WriteBytes(dir.filePath("a.jpg"),
               JpegWithExif({{EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, ShortValue(6)}},
                            EXIF_BYTE_ORDER_INTEL, wide));
    EXPECT_TRUE(picturePage(1).contains("<img src=\"a.jpg\" width=\"20\" height=\"40\" alt=\"\">"));
    EXPECT_TRUE(picturePage(2).contains("<img src=\"b.bmp\" alt=\"b.bmp\">"));
}

// A picture page offers the picture's smaller copies by their widths beside the picture it shows,
// for a window no wider than that; names with commas stay whole in the list; copies in a folder that
// is not ours are never offered. Thumbnails for twice the density come with the one at the page's size.
TEST_F(ModernPage, PicturesOfferTheirSmallerCopiesToSmallerScreens) {
    SavePicture(dir.filePath("a.jpg"), 2400, 1200);
    EXPECT_TRUE(picturePage(1).contains("<img src=\"a.jpg\" width=\"2400\" height=\"1200\" alt=\"\">"));
    const QString web = dir.filePath(WebCopyFolder);
    QDir().mkpath(web);
    WriteBytes(web + "/" + WebCopyIndexName, ""); // the folder is ours
    SavePicture(web + "/a.jpg.800.jpg", 800, 400);
    SavePicture(web + "/a.jpg.1600.jpg", 1600, 800);
    EXPECT_TRUE(picturePage(1).contains(
        "<img src=\"a.jpg\" srcset=\"pictora-web/a.jpg.800.jpg 800w, pictora-web/a.jpg.1600.jpg 1600w, a.jpg "
        "2400w\" sizes=\"(max-width: 2400px) 100vw, 2400px\" width=\"2400\" height=\"1200\" alt=\"\">"));

    a.Options.WebSize = 1200; // the page shows the web copy; only copies below it are offered
    SavePicture(web + "/a.jpg.jpg", 1200, 600);
    EXPECT_TRUE(picturePage(1).contains(
        "<img src=\"pictora-web/a.jpg.jpg\" srcset=\"pictora-web/a.jpg.800.jpg 800w, pictora-web/a.jpg.jpg "
        "1200w\" sizes=\"(max-width: 1200px) 100vw, 1200px\" width=\"1200\" height=\"600\" alt=\"\">"));

    a.Options.WebSize = 0;
    a.ImageNames[1] = "b, c.jpg";
    a.ImageKinds[2] = 1;
    SavePicture(dir.filePath("b, c.jpg"), 1000, 500);
    SavePicture(web + "/b, c.jpg.800.jpg", 800, 400);
    const QString comma = picturePage(2);
    EXPECT_TRUE(comma.contains(
        "<img src=\"b,%20c.jpg\" srcset=\"pictora-web/b%2C%20c.jpg.800.jpg 800w, b%2C%20c.jpg 1000w\""))
        << comma.toStdString();
    QFile::remove(web + "/" + WebCopyIndexName); // a folder of the user's that bears the name
    EXPECT_TRUE(picturePage(1).contains("<img src=\"a.jpg\" width=\"2400\""));

    QDir().mkpath(dir.filePath("small"));
    a.Options.HiDpi = true;
    a.Pages[1].CellWidth = 70;
    SavePicture(ThumbFileName(a, 1, 1), 120, 90);
    EXPECT_TRUE(indexPage().contains("<img src=\"small/s_1_1_a.jpg\" width=\"60\" height=\"45\""));
    SavePicture(SingleDensityThumbFileName(a, 1, 1), 60, 45);
    EXPECT_TRUE(indexPage().contains("<img src=\"small/s_1x_1_1_a.jpg\" srcset=\"small/s_1x_1_1_a.jpg 1x, "
                                     "small/s_1_1_a.jpg 2x\" width=\"60\" height=\"45\" alt=\"\">"));
}

// WebP twins are offered through <picture> only where one is smaller than its JPEG: the source lists
// each candidate's twin where that is smaller and the JPEG where not, the img stays as without them.
TEST_F(ModernPage, WebpIsOfferedWhereItIsSmaller) {
    const QString web = dir.filePath(WebCopyFolder);
    QDir().mkpath(web);
    WriteBytes(web + "/" + WebCopyIndexName, "");
    a.Options.WebSize = 1200;
    SavePicture(dir.filePath("a.jpg"), 2400, 1200);
    SavePicture(web + "/a.jpg.jpg", 1200, 600);
    SavePicture(web + "/a.jpg.800.jpg", 800, 400);
    const QString img =
        "<img src=\"pictora-web/a.jpg.jpg\" srcset=\"pictora-web/a.jpg.800.jpg 800w, "
        "pictora-web/a.jpg.jpg 1200w\" sizes=\"(max-width: 1200px) 100vw, 1200px\" width=\"1200\" "
        "height=\"600\" alt=\"\">";
    const auto twin = [&](const char* name, qsizetype bytesMore) {
        const QString jpeg = web + "/" + name;
        WriteBytes(WebpTwinName(jpeg), QByteArray(QFileInfo(jpeg).size() + bytesMore, 'w'));
    };
    twin("a.jpg.jpg", 0); // no smaller
    twin("a.jpg.800.jpg", 1);
    QString page = picturePage(1);
    EXPECT_TRUE(page.contains("<div class=\"picture\">" + img)) << page.toStdString();
    EXPECT_FALSE(page.contains("<picture>"));
    twin("a.jpg.800.jpg", -1);
    page = picturePage(1);
    EXPECT_TRUE(
        page.contains("<picture><source type=\"image/webp\" srcset=\"pictora-web/a.jpg.800.webp 800w, "
                      "pictora-web/a.jpg.jpg 1200w\" sizes=\"(max-width: 1200px) 100vw, 1200px\">" +
                      img + "</picture>"))
        << page.toStdString();

    // A picture with no smaller copies: one twin, without widths.
    a.Options.WebSize = 600;
    SavePicture(web + "/a.jpg.jpg", 600, 300);
    twin("a.jpg.jpg", -1);
    EXPECT_TRUE(
        picturePage(1).contains("<picture><source type=\"image/webp\" srcset=\"pictora-web/a.jpg.webp\">"
                                "<img src=\"pictora-web/a.jpg.jpg\" width=\"600\" height=\"300\" alt=\"\">"
                                "</picture>"));
}

// An index page that builds its picture pages: each thumbnail links to the picture itself (where no
// script runs) and calls docopen; the script knows each picture's size, alt text and title, and writes
// the page as one text.
TEST_F(ModernPage, ScriptPagesKnowEachPicturesSizeAndWriteAWholePage) {
    a.CurScriptPages = true;
    a.Comments[0] = QStringLiteral("Mom's \"big\" day");
    SavePicture(dir.filePath("a.jpg"), 64, 48);
    const QString index = indexPage();
    EXPECT_TRUE(
        index.contains("<a href=\"a.jpg\" onclick='docopen(\"a.jpg\", \"Mom&#39;s \\\"big\\\" day\", \"\", "
                       "\"\"); return false'>"))
        << index.toStdString();
    EXPECT_TRUE(index.contains("\"a.jpg\": [64, 48, \"\", \"Mom's &quot;big&quot; day\"]"));
    EXPECT_TRUE(index.contains("\"b.bmp\": [0, 0, \"b.bmp\", \"b.bmp\"]"));
    EXPECT_TRUE(index.contains("w.document.write(\"\\u003c!DOCTYPE html>"));
    EXPECT_TRUE(index.contains("var w = self;"));
    EXPECT_FALSE(index.contains("</script>\r\n<script>")); // one script block
}

} // namespace
