// Generated albums opened in Chromium (headless): thumbnails, picture pages, back links, the page
// chain, the page selector, script-built picture pages, the character set and awkward file names.
// Needs /usr/bin/chromium and the node packages of tests/browser (scripts/install-test-deps.sh).
// PICTORA_BROWSER_VERBOSE=1 prints every check; PICTORA_NO_BROWSER=1 skips these tests.
#include "creation/generation.h"
#include "creation/layout_editor.h"
#include "html/pagetext.h"
#include "html/viewer.h"
#include "model/names.h"
#include "support/album_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace pictora;
using namespace pictora::test;

namespace {

// Beside tests/data, which need not exist.
const QString BrowserDir = QDir::cleanPath(QStringLiteral(PICTORA_TEST_DATA "/../browser"));

// Names that need escaping in addresses, a Cyrillic one and plain ones.
const QStringList AwkwardNames = {"Mom's birthday.jpg", "a#b.jpg",  "sp ace.jpg", "50% off.jpg",
                                  "re:view.jpg",        "пляж.jpg", "plain.bmp",  "c.jpeg"};

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (qEnvironmentVariableIsSet("PICTORA_NO_BROWSER")) GTEST_SKIP() << "PICTORA_NO_BROWSER is set";
        ASSERT_TRUE(QFileInfo::exists(chromium()))
            << chromium().toStdString() << " is missing: run scripts/install-test-deps.sh";
        ASSERT_TRUE(QFileInfo::exists(BrowserDir + "/node_modules/playwright-core"))
            << "tests/browser/node_modules is missing: run scripts/install-test-deps.sh";
    }
    static QString chromium() {
        return qEnvironmentVariableIsSet("PICTORA_CHROMIUM") ? qEnvironmentVariable("PICTORA_CHROMIUM")
                                                             : QStringLiteral("/usr/bin/chromium");
    }
    QString albumDir() const { return dir.filePath("album"); }
    void pictures(const QStringList& names) {
        QDir().mkpath(albumDir());
        for (int i = 0; i < names.size(); ++i)
            SavePicture(QDir(albumDir()).filePath(names[i]), 160 + 20 * i, 120,
                        QColor::fromHsv(i * 40 % 360, 160, 200));
    }
    // A background picture beside the album's pictures (PNG, so the scan does not take it).
    void background(const QString& name) {
        QImage img(32, 32, QImage::Format_RGB32);
        img.fill(QColor(250, 245, 230));
        ASSERT_TRUE(img.save(QDir(albumDir()).filePath(name), "png"));
    }
    void generate() {
        RecordingDialogs dialogs;
        HTMLFormer(a, dialogs, windows, TestThumbnailPass);
        ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    }
    // What the checking script needs: every index page in order with its filled cells.
    QString writeManifest() const {
        QJsonArray pages;
        for (int p = 1; p <= a.PageCount; ++p) {
            const TPg& pg = a.Pages[static_cast<std::size_t>(p)];
            QJsonArray cells;
            for (int r = 1; r <= pg.Rows; ++r)
                for (int c = 1; c <= pg.Cols; ++c) {
                    const int k = pg.Cells(r, c);
                    if (k == 0) continue;
                    const QString comment = a.Comments[static_cast<std::size_t>(k - 1)];
                    const auto shownIt = shown.find(comment);
                    cells.append(
                        QJsonObject{{"name", a.ImageNames[static_cast<std::size_t>(k - 1)]},
                                    {"comment", shownIt != shown.end() ? shownIt->second : comment},
                                    {"page", ImagePageFile(a, p, k)},
                                    {"background", pg.ImageBackImageSet ? pg.ImageBackImage : QString()}});
                }
            pages.append(QJsonObject{{"file", a.PageFiles[static_cast<std::size_t>(p)]},
                                     {"header", pg.HeadText},
                                     {"background", pg.IndexBackImageSet ? pg.IndexBackImage : QString()},
                                     {"separateWindow", pg.ScriptPages && pg.SeparateWindow},
                                     {"cells", cells}});
        }
        const QString path = dir.filePath("manifest.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"root", albumDir()}, {"pages", pages}}).toJson());
        return path;
    }
    void checkInBrowser() { runChecks("check_album.js", writeManifest()); }
    // Runs one of the checking scripts of tests/browser on a manifest; every check must pass.
    void runChecks(const QString& script, const QString& manifest) {
        QProcess node;
        node.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PICTORA_CHROMIUM", chromium());
        node.setProcessEnvironment(env);
        node.start("node", {BrowserDir + "/" + script, manifest});
        ASSERT_TRUE(node.waitForStarted()) << "node is missing";
        // Each step of the scripts has its own bound; this one only ends a browser that hangs. The
        // viewer's walk through an album takes 45 s alone and twice that beside another browser.
        const bool finished = node.waitForFinished(300000);
        const QString out = QString::fromUtf8(node.readAll());
        if (!finished) node.kill();
        if (qEnvironmentVariableIsSet("PICTORA_BROWSER_VERBOSE")) std::printf("%s", out.toUtf8().constData());
        EXPECT_TRUE(finished) << "the browser checks did not finish\n" << out.toStdString();
        EXPECT_EQ(node.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("all checks passed")) << out.toStdString();
    }

    QTemporaryDir dir;
    Album a;
    RecordingDialogs editorDialogs;
    ScriptedEditor windows{editorDialogs};
    std::map<QString, QString> shown; // comments whose text the browser shows differently
};

TEST_F(Browser, LinkedPagesWithSelectorAndAwkwardNames) {
    pictures(AwkwardNames);
    background("paper #1's.png");
    TPg first = MakePage(2, 2, 400, "First");
    first.IndexBackImageSet = first.ImageBackImageSet = true;
    first.IndexBackImage = first.ImageBackImage = "paper #1's.png";
    TPg third = MakePage(2, 1, 400, "Third");
    third.SeparateWindow = true;
    StartAlbum(a, albumDir(), 1, {first, MakePage(2, 2, 400, "Лето"), third});
    a.PageSelectForm = true;
    a.AutoFill = true;
    a.Comments[0] = "Mom's birthday";
    a.Comments[1] = "Tom & Jerry"; // stays raw text between tags
    a.Comments[3] = "&quot;half&quot; price";
    shown["&quot;half&quot; price"] = "\"half\" price";
    generate();
    checkInBrowser();
}

TEST_F(Browser, ScriptPagesInTheSameWindowAndInANewOne) {
    pictures({"Mom's birthday.jpg", "a#b.jpg", "sp ace.jpg", "50% off.jpg", "пляж.jpg"});
    TPg same = MakePage(3, 1, 450, "Same window");
    same.ScriptPages = true;
    background("dark sky 50%.png");
    same.ImageBackImageSet = true;
    same.ImageBackImage = "dark sky 50%.png";
    TPg separate = MakePage(3, 1, 450, "New window");
    separate.ScriptPages = true;
    separate.ImageBackImageSet = true;
    separate.ImageBackImage = "dark sky 50%.png";
    separate.SeparateWindow = true;
    StartAlbum(a, albumDir(), 1, {same, separate});
    a.AutoFill = true;
    a.NamesAsComments = true;
    // a comment holding an entity and a backslash must not end the script string
    windows.scripts[1] = [](LayoutEditor& e) {
        e.ComboBox1Change(1);
        e.setCommentText("a &quot;b&quot; c\\d");
    };
    shown["a &quot;b&quot; c\\d"] = "a \"b\" c\\d";
    generate();
    checkInBrowser();
}

TEST_F(Browser, RussianAlbumWithScriptAndPicturePages) {
    pictures({"пляж.jpg", "море у дома.jpg", "a.jpg"});
    TPg second = MakePage(2, 1, 400, "Осень");
    second.ScriptPages = true;
    StartAlbum(a, albumDir(), 0, {MakePage(2, 1, 400, "Лето у моря"), second});
    a.PageSelectForm = true;
    a.AutoFill = true;
    a.Comments[1] = "Наш пляж";
    generate();
    checkInBrowser();
}

// Names and fonts that try to run script: a picture named as markup with its name as comment, font
// names that try to end the style sheet and the docopen script string. The checks fail on any dialog.
TEST_F(Browser, HostileNamesAndFontsRunNoScript) {
    pictures({"<svg onload=alert(2)>.jpg", "<img src=x onerror=alert(3)>.jpg", "plain.jpg"});
    TPg pages = MakePage(3, 1, 450, "Pages");
    pages.HeadFontName = "Arial\"}</style><script>alert(1)</script><style>{\"";
    pages.IndexFontName = "B'}</style><script>alert(4)</script>";
    pages.ImageFontName = "X\");alert(5);//";
    TPg script = pages;
    script.HeadText = "Script";
    script.ScriptPages = true;
    TPg window = script;
    window.HeadText = "Window";
    window.SeparateWindow = true;
    StartAlbum(a, albumDir(), 1, {pages, script, window});
    a.AutoFill = true;
    a.NamesAsComments = true;
    for (const QString name : {"<svg onload=alert(2)>.jpg", "<img src=x onerror=alert(3)>.jpg"})
        shown[NameAsComment(name)] = name;
    generate();
    checkInBrowser();
}

// Pages that fit a phone, measured against the same album without the option: an index page with a
// table wider than any phone, the picture page of a 4000 px picture, and the picture page that an
// index page's script builds. PICTORA_LAYOUT_SHOTS=folder keeps screenshots of both screen sizes.
TEST_F(Browser, PhoneFitPagesStayWithinThePhoneAndKeepTheDesktopLayout) {
    const auto build = [this](const QString& folder, bool fit) {
        QDir().mkpath(folder);
        // Every picture is large, so that whichever the scan places first is the 4000 px one.
        for (int i = 1; i <= 3; ++i)
            SavePicture(QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i)), 4000, 2250,
                        QColor::fromHsv(i * 60 % 360, 120, 210));
        Album album;
        TPg script = MakePage(1, 1, 300, "Script");
        script.ScriptPages = true;
        StartAlbum(album, folder, 1, {MakePage(2, 1, 1200, "A table wider than a phone"), script});
        album.AutoFill = true;
        album.Options.FitPhones = fit;
        album.Comments[0] = QStringLiteral("A_comment_of_one_long_word_that_no_blank_breaks_anywhere.jpg");
        RecordingDialogs dialogs;
        RecordingDialogs editor;
        ScriptedEditor w{editor};
        HTMLFormer(album, dialogs, w, TestThumbnailPass);
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
        return album;
    };
    const QString plainDir = dir.filePath("plain"), fitDir = dir.filePath("fit");
    const Album plain = build(plainDir, false);
    const Album fit = build(fitDir, true);
    // Both folders list their pictures alike, so both albums place them alike.
    ASSERT_EQ(plain.ImageNames, fit.ImageNames);
    const int first = fit.Pages[1].Cells(1, 1);
    ASSERT_GT(first, 0);

    const QString shots = qEnvironmentVariable("PICTORA_LAYOUT_SHOTS");
    if (!shots.isEmpty()) QDir().mkpath(shots);
    const QJsonObject manifest{
        {"plain", plainDir},
        {"fit", fitDir},
        {"shots", shots.isEmpty() ? QJsonValue() : QJsonValue(QDir(shots).absolutePath())},
        {"pages", QJsonArray{QJsonObject{{"label", "index"}, {"file", fit.PageFiles[1]}},
                             QJsonObject{{"label", "picture"}, {"file", ImagePageFile(fit, 1, first)}},
                             QJsonObject{{"label", "script"}, {"file", fit.PageFiles[2]}, {"click", true}}}},
    };
    const QString path = dir.filePath("layout.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(manifest).toJson());
    f.close();
    runChecks("check_layout.js", path);
}

// --- Pages for today's browsers ---

// An album with every option on and pages for today's browsers: a first index page with written picture
// pages and the page selector, a second whose script builds them; awkward names, a caption with markup,
// inserted texts and a copyright as an author writes them.
class ModernPages : public Browser {
protected:
    void build() {
        QDir().mkpath(albumDir());
        const QStringList names = {"Mom's birthday.jpg", "a#b.jpg",  "пляж.jpg",
                                   "50% off.jpg",        "wide.jpg", "plain.png"};
        for (int i = 0; i < names.size(); ++i)
            SavePicture(QDir(albumDir()).filePath(names[i]), i == 4 ? 2400 : 640 + 40 * i,
                        i == 4 ? 1200 : 480, QColor::fromHsv(i * 50 % 360, 140, 190));
        TPg written = MakePage(3, 2, 600, "Summer <i>by the sea</i>");
        TPg built = MakePage(3, 2, 600, QString());
        built.ScriptPages = true;
        StartAlbum(a, albumDir(), 1, {written, built});
        a.PageSelectForm = true;
        a.AutoFill = true;
        // A web size above 1600: the wide picture gets copies of 800 and 1600 pixels besides it.
        a.Options = AlbumOptions{.WebSize = 2000,
                                 .HiDpi = true,
                                 .FitPhones = true,
                                 .CameraCaptions = true,
                                 .StripLocation = true,
                                 .Viewer = true,
                                 .SiteUrl = "https://example.org/summer",
                                 .NewerFormats = true,
                                 .ModernPages = true};
        a.InsertTopBefore = a.InsertBottom = true;
        a.TopInsertText = {"<p>Our <b>summer</b> &amp; the sea</p>"};
        a.BottomInsertText = {"<p>See you next year</p>"};
        a.CopyrightHtml = "<p>&copy; 2026 The family</p>";
        a.Comments[0] = "Mom's <b>birthday</b>"; // a caption with the author's markup
        generate();
    }
    // The manifest of the pages to judge, each {label, file, and what the script needs}.
    QString writePages(const QJsonArray& pages) const {
        const QString path = dir.filePath("modern.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"root", albumDir()}, {"pages", pages}}).toJson());
        return path;
    }
    QString picturePage() const {
        const int first = a.Pages[1].Cells(1, 1);
        EXPECT_GT(first, 0);
        return ImagePageFile(a, 1, first);
    }
    // The page of the picture wider than any screen, or of the one beside it.
    QString widePage(int beside = 0) const {
        for (int k = 1; k <= a.ImageCount; ++k)
            if (a.ImageNames[static_cast<std::size_t>(k - 1)] == "wide.jpg")
                return ImagePageFile(a, 1, beside == 0 ? k : k > 1 ? k - 1 : k + 1);
        ADD_FAILURE() << "wide.jpg is no picture of the album";
        return {};
    }
};

// Judged by tools we did not write: the Nu HTML checker on every page kind (index pages, written picture
// pages, a picture page an index page's script builds), axe-core on the first index page, a picture page
// and the built one; no page shifts its layout, every picture is sized. A phone 412 px wide at 2.625
// device pixels fetches the one copy of a wide picture that fills its screen, on its written page, on
// the page its index page's script builds and when the viewer fetches it ahead from the picture beside
// it; a 1280 x 800 desktop shows it whole. Needs a Java runtime and the node
// packages vnu-jar and axe-core (scripts/install-test-deps.sh).
TEST_F(ModernPages, PassTheNuCheckerAndAxeWithEveryOptionOn) {
    ASSERT_TRUE(QFileInfo::exists(BrowserDir + "/node_modules/vnu-jar"))
        << "tests/browser/node_modules is missing vnu-jar: run scripts/install-test-deps.sh";
    build();
    runChecks(
        "check_modern.js",
        writePages({
            QJsonObject{{"label", "index"}, {"file", a.PageFiles[1]}, {"axe", true}},
            QJsonObject{{"label", "picture"}, {"file", picturePage()}, {"axe", true}},
            QJsonObject{{"label", "wide picture"}, {"file", widePage()}, {"screens", true}},
            QJsonObject{{"label", "script index"}, {"file", a.PageFiles[2]}},
            QJsonObject{{"label", "built picture"}, {"file", a.PageFiles[2]}, {"click", true}, {"axe", true}},
            QJsonObject{{"label", "wide built picture"},
                        {"file", a.PageFiles[2]},
                        {"click", "wide.jpg"},
                        {"screens", true}},
            QJsonObject{{"label", "beside the wide picture"}, {"file", widePage(1)}, {"ahead", "wide.jpg"}},
        }));
}

// A folder tree in pages for today's browsers, with its ZIPs: the root (its own pictures, the covers and
// the ZIP's link), a page of covers alone, an album below with its breadcrumb, and one of its picture
// pages, judged by the same tools.
TEST_F(ModernPages, TreeAlbumsPassTheNuCheckerAndAxe) {
    ASSERT_TRUE(QFileInfo::exists(BrowserDir + "/node_modules/vnu-jar"))
        << "tests/browser/node_modules is missing vnu-jar: run scripts/install-test-deps.sh";
    const QString root = dir.filePath("album");
    for (const QString picture : {"a.jpg", "2023/Italy/Рим.jpg", "2023/Italy/b.jpg", "2023/Spain/s #1.jpg"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + "/" + picture).absolutePath()));
        SavePicture(root + "/" + picture, 320, 240, QColor::fromHsv(picture.size() * 37 % 360, 160, 200));
    }
    QProcess cli;
    cli.start(QStringLiteral(PICTORA_CLI),
              {"tree", root, "--lang", "en", "--modern-pages", "--download-zip", "--hidpi"});
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QString picture;
    for (const QString& page : QDir(root + "/2023/Italy").entryList({"*.htm"}, QDir::Files))
        if (page != "index.htm" && !page.startsWith("photo")) picture = "2023/Italy/" + page;
    ASSERT_FALSE(picture.isEmpty());
    runChecks("check_modern.js",
              writePages({
                  QJsonObject{{"label", "tree root"}, {"file", "index.htm"}, {"axe", true}},
                  QJsonObject{{"label", "covers alone"}, {"file", "2023/index.htm"}, {"axe", true}},
                  QJsonObject{{"label", "album below"}, {"file", "2023/Italy/index.htm"}, {"axe", true}},
                  QJsonObject{{"label", "its picture"}, {"file", picture}, {"axe", true}},
              }));
}

// Lighthouse 12 on a phone and on a desktop: accessibility, best practices and SEO 100 on the first
// index page and a picture page. (Its performance score is a measure of speed: bench/run-pages.sh.)
TEST_F(ModernPages, ScoreFullMarksInLighthouseAccessibilityBestPracticesAndSeo) {
    ASSERT_TRUE(QFileInfo::exists(BrowserDir + "/node_modules/lighthouse"))
        << "tests/browser/node_modules is missing lighthouse: run scripts/install-test-deps.sh";
    build();
    runChecks("check_lighthouse.js",
              writePages({QJsonObject{{"label", "index"}, {"file", a.PageFiles[1]}},
                          QJsonObject{{"label", "picture"}, {"file", picturePage()}}}));
}

// --- The viewer for keyboards and phones ---

// An album of 3 index pages of 10 pictures each (some with awkward names, some large enough for a web
// copy), stepped through in Chromium with the keys, swipes, Esc, the back button; every index page
// checked for layout shifts; no request may leave the album.
class Viewer : public Browser {
protected:
    void build(bool scriptPages, bool separateWindow, bool mixed) {
        QStringList names;
        for (int i = 1; i <= 25; ++i)
            names << QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        names << "Mom's birthday.jpg"
              << "a#b.jpg"
              << "sp ace.jpg"
              << "50% off.jpg"
              << "пляж.jpg";
        pictures(names);
        std::vector<TPg> pages;
        for (const char* header : {"One", "Two", "Three"}) {
            TPg page = MakePage(5, 2, 600, header);
            page.ScriptPages = scriptPages || (mixed && pages.size() == 1);
            page.SeparateWindow = separateWindow;
            pages.push_back(page);
        }
        StartAlbum(a, albumDir(), 1, pages);
        a.AutoFill = true;
        a.NamesAsComments = true;
        a.Options.Viewer = true;
        a.Options.WebSize = 400; // the wider pictures get a copy, the others show themselves
        a.Options.HiDpi = true;
        generate();
    }
    // The pictures in album order as a visitor meets them, worked out here from the pages' cells;
    // scrolling, when given, picks the checks of pages larger than the window instead of the walk.
    QString writeViewerManifest(qsizetype count = 30, const QJsonObject& scrolling = {}) const {
        QJsonArray pages, list;
        bool separate = false;
        for (int p = 1; p <= a.PageCount; ++p) {
            const TPg& pg = a.Pages[static_cast<std::size_t>(p)];
            separate = separate || pg.SeparateWindow;
            pages.append(a.PageFiles[static_cast<std::size_t>(p)]);
            for (int r = 1; r <= pg.Rows; ++r)
                for (int c = 1; c <= pg.Cols; ++c) {
                    const int k = pg.Cells(r, c);
                    if (k == 0) continue;
                    const QString name = a.ImageNames[static_cast<std::size_t>(k - 1)];
                    list.append(
                        QJsonObject{{"index", p - 1},
                                    {"cell", (r - 1) * pg.Cols + c},
                                    {"name", name},
                                    {"page", pg.ScriptPages ? QString() : ImagePageFile(a, p, k)},
                                    {"shown", HasWebCopy(a, name) ? WebCopyReference(a, name) : name}});
                }
        }
        EXPECT_EQ(list.size(), count);
        const QString path = dir.filePath("viewer.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"root", albumDir()},
                                          {"pages", pages},
                                          {"pictures", list},
                                          {"separateWindow", separate},
                                          {"scrolling", scrolling.isEmpty() ? QJsonValue() : scrolling}})
                    .toJson());
        return path;
    }
};

// Which picture pages the album has: written or built by the index page, in the same window or a new
// one; "mixed" has its second index page build them, the others write them.
struct ViewerCase {
    const char* name;
    bool scriptPages, separateWindow, mixed;
};

class ViewerPages : public Viewer, public ::testing::WithParamInterface<ViewerCase> {};

TEST_P(ViewerPages, KeysSwipesEscAndTheBackButton) {
    build(GetParam().scriptPages, GetParam().separateWindow, GetParam().mixed);
    runChecks("check_viewer.js", writeViewerManifest());
}

INSTANTIATE_TEST_SUITE_P(Albums, ViewerPages,
                         ::testing::Values(ViewerCase{"PicturePagesSameWindow", false, false, false},
                                           ViewerCase{"PicturePagesNewWindow", false, true, false},
                                           ViewerCase{"ScriptBuiltSameWindow", true, false, false},
                                           ViewerCase{"ScriptBuiltNewWindow", true, true, false},
                                           ViewerCase{"MixedSameWindow", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page larger than the window keeps its own scrolling keys and panning, a zoomed page pans sideways,
// and an album's own script that sets document.onkeydown and window.onhashchange keeps its handlers
// beside the viewer's. Two pictures larger than the window, then four that fit; the second index page
// builds its pictures.
TEST_F(Viewer, ScrollingPagesZoomAndTheAlbumsOwnHandlers) {
    QDir().mkpath(albumDir());
    for (int i = 1; i <= 6; ++i)
        SavePicture(QDir(albumDir()).filePath(QStringLiteral("p%1.jpg").arg(i)), i <= 2 ? 1600 : 300,
                    i <= 2 ? 1200 : 200, QColor::fromHsv(i * 50, 160, 200));
    TPg written = MakePage(4, 1, 600, "Written");
    TPg built = MakePage(2, 1, 600, "Built");
    built.ScriptPages = true;
    StartAlbum(a, albumDir(), 1, {written, built});
    a.AutoFill = true;
    a.Options.Viewer = true;
    a.InsertTopBefore = true;
    a.TopInsertText = {"<script>own = {keys: 0};", "document.onkeydown = function () { own.keys += 1; };",
                       "window.onhashchange = function () {",
                       "  sessionStorage.hashes = +(sessionStorage.hashes || 0) + 1;", "};</script>"};
    generate();
    runChecks("check_viewer.js",
              writeViewerManifest(6, QJsonObject{{"wide", 0}, {"small", 2}, {"built", 4}}));
}

// One index page of 2000 pictures on a 1280 x 800 screen: fewer than 100 thumbnails are fetched before
// it is scrolled, and it does not move as they arrive; the same page without the viewer fetches them all.
TEST_F(Browser, IndexPageOfTwoThousandPicturesLoadsTheFirstScreen) {
    QDir().mkpath(albumDir());
    QImage img(160, 120, QImage::Format_RGB32);
    for (int i = 0; i < MaxImages; ++i) {
        img.fill(QColor::fromHsv(i % 360, 120, 200));
        ASSERT_TRUE(img.save(
            QDir(albumDir()).filePath(QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'))), "JPEG"));
    }
    // 20 cells of 150 px a row (thumbnails of 140 x 105), wider than the screen, which shows some 60.
    TPg page = MakePage(20, 100, 3000, "Two thousand");
    for (const bool script : {false, true}) {
        page.ScriptPages = script;
        a = Album();
        StartAlbum(a, albumDir(), 1, {page});
        a.AutoFill = true;
        a.Options.Viewer = true;
        generate();
        const QString path = dir.filePath("lazy.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(
                    QJsonObject{{"root", albumDir()}, {"page", a.PageFiles[1]}, {"pictures", MaxImages}})
                    .toJson());
        f.close();
        runChecks("check_lazy.js", path);
    }
}

} // namespace

// A folder tree made into albums of albums by pictora-cli tree: from the root page a visitor reaches
// every album and every thumbnail, and every page below leads back to the root.
TEST_F(Browser, TreeFromTheRootReachesEveryAlbumAndThumbnail) {
    const QString root = dir.filePath("Фото");
    const QStringList albums = {"", "2/", "10/", "2023/Italy/", "2023/Льеж/", "2023/Sóller #1/"};
    for (int i = 0; i < albums.size(); ++i) {
        ASSERT_TRUE(QDir().mkpath(root + "/" + albums[i]));
        for (int k = 0; k < 3; ++k)
            SavePicture(root + "/" + albums[i] + QStringLiteral("p %1.jpg").arg(k), 120 + 10 * k, 90,
                        QColor::fromHsv((i * 50 + k * 20) % 360, 160, 200));
    }
    QProcess cli;
    cli.start(QStringLiteral(PICTORA_CLI), {"tree", root, "--lang", "en", "--cols", "2", "--rows", "1"});
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    QJsonArray pages{"2023/index.htm"}, thumbnails;
    for (const QString& album : albums) {
        pages.append(album + "index.htm");
        for (const QString& t : QDir(root + "/" + album + "small").entryList({"s_*.jpg"}, QDir::Files))
            thumbnails.append(album + "small/" + t);
    }
    // Three pictures, two to a page: two index pages per album, every thumbnail on one of them.
    ASSERT_EQ(thumbnails.size(), 3 * albums.size());
    const QString path = dir.filePath("tree.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(
                QJsonObject{
                    {"root", root}, {"first", "index.htm"}, {"albums", pages}, {"thumbnails", thumbnails}})
                .toJson());
    f.close();
    runChecks("check_tree.js", path);
}
