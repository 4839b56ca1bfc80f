#include "albumfiles/configfile.h"
#include "model/texts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace pictora;

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(PICTORA_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QString Example(const char* name) {
    return QStringLiteral(PICTORA_EXAMPLES "/") + QString::fromUtf8(name);
}

} // namespace

TEST(CliShow, AlbumAsJsonInModelOrder) {
    const CliRun r = Cli({QStringLiteral("show"), Example("sample.alb")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("FileVersion").toInt(), 4);
    EXPECT_EQ(o.value("ImageDir").toString(), QString::fromUtf8("examples/Отпуск"));
    EXPECT_EQ(o.value("PageCount").toInt(), 2);
    const QJsonArray images = o.value("Images").toArray();
    ASSERT_EQ(images.size(), 4);
    EXPECT_EQ(images[1].toObject().value("name").toString(), QString::fromUtf8("море.jpg"));
    EXPECT_EQ(images[2].toObject().value("comment").toString(), QString::fromUtf8("Sunset, café terrace"));
    const QJsonObject page1 = o.value("Pages").toArray()[0].toObject();
    EXPECT_EQ(page1.value("HeadText").toString(), QString::fromUtf8("Отпуск 2026"));
    EXPECT_EQ(page1.value("HeadFontColor").toInt(), 0x800000);
    EXPECT_EQ(page1.value("PageFile").toString(), QStringLiteral("index.htm"));
    const QJsonArray cells = page1.value("Cells").toArray();
    ASSERT_EQ(cells.size(), 2);              // Rows lists
    EXPECT_EQ(cells[0].toArray().size(), 3); // of Cols numbers
    EXPECT_EQ(cells[0].toArray()[1].toInt(), 2);
    EXPECT_TRUE(o.value("PageSelectForm").toBool());
    EXPECT_EQ(o.value("BottomInsertText").toArray().size(), 1);
    // Keys follow the file's order, not the alphabet.
    const QByteArray text = r.out;
    EXPECT_LT(text.indexOf("\"FileVersion\""), text.indexOf("\"ImageDir\""));
    EXPECT_LT(text.indexOf("\"TableWidth\""), text.indexOf("\"Cols\""));
    EXPECT_LT(text.indexOf("\"PageFile\""), text.indexOf("\"Cells\""));
    EXPECT_LT(text.indexOf("\"BorderColor\""), text.indexOf("\"BorderSize\""));
}

TEST(CliShow, Template) {
    const CliRun r = Cli({QStringLiteral("show"), Example("sample.ptm")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("FileVersion").toInt(), 1);
    EXPECT_EQ(o.value("Page").toObject().value("TableWidth").toInt(), 600);
    EXPECT_FALSE(o.value("Page").toObject().contains("HeadText"));
    EXPECT_TRUE(o.value("AutoFill").toBool());
    EXPECT_TRUE(o.value("NamesAsComments").toBool());
}

TEST(CliShow, RefusedFilePrintsTheMessageAndExitsOne) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.alb"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x09\x00\x00\x00", 4));
    f.close();
    const struct {
        QString file;
        int message;
    } cases[] = {{bad, 105}, {dir.filePath(QStringLiteral("missing.alb")), 106}};
    for (const auto& c : cases) {
        const CliRun r = Cli({QStringLiteral("show"), c.file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        const QString err = QString::fromUtf8(r.err).trimmed();
        EXPECT_TRUE(err == Msg(c.message, 0) || err == Msg(c.message, 1)) << err.toStdString();
    }
}

TEST(CliShow, HelpAndVersion) {
    const CliRun help = Cli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("show"));
    const CliRun showHelp = Cli({QStringLiteral("show"), QStringLiteral("--help")});
    EXPECT_EQ(showHelp.exitCode, 0);
    EXPECT_TRUE(showHelp.out.contains("FILE"));
    const CliRun version = Cli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("pictora-cli 3.2"));
    EXPECT_NE(Cli({QStringLiteral("frobnicate")}).exitCode, 0);
    EXPECT_NE(Cli({QStringLiteral("show")}).exitCode, 0);
}

namespace {

void SaveJpeg(const QString& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 140, 90));
    ASSERT_TRUE(img.save(path, "JPG"));
}

} // namespace

TEST(CliNew, BuildsAnAlbumAndRegeneratesIt) {
    QTemporaryDir dir;
    for (int i = 1; i <= 7; ++i)
        SaveJpeg(dir.filePath(QStringLiteral("img%1.jpg").arg(i)), 120, 90);
    const QString alb = dir.filePath(QStringLiteral("album.alb"));
    const CliRun made = Cli({QStringLiteral("new"), dir.path(), QStringLiteral("--cols"), QStringLiteral("3"),
                             QStringLiteral("--rows"), QStringLiteral("2"), QStringLiteral("--lang"),
                             QStringLiteral("ru"), QStringLiteral("--header"), QStringLiteral("Trip"),
                             QStringLiteral("--first-page"), QStringLiteral("photo.htm"),
                             QStringLiteral("--names-as-comments"), QStringLiteral("--save"), alb});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains("photo.htm"));
    // Seven pictures in tables of six: two pages.
    for (const char* f : {"photo.htm", "photo2.htm", "1_1_img1.htm", "2_1_img7.htm", "small/s_2_1_img7.jpg"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8(f)))) << f;
    QFile first(dir.filePath(QStringLiteral("photo.htm")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray page = first.readAll();
    EXPECT_TRUE(page.contains("\r\nTrip\r\n"));
    EXPECT_TRUE(page.contains("\r\nimg1.jpg\r\n"));                     // file name as comment
    EXPECT_TRUE(page.contains("\xD1\xEB\xE5\xE4\xF3\xFE\xF9\xE0\xFF")); // "Следующая" in Windows-1251

    const CliRun shown = Cli({QStringLiteral("show"), alb});
    ASSERT_EQ(shown.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(shown.out).object();
    EXPECT_EQ(o.value("PageCount").toInt(), 2);
    EXPECT_EQ(o.value("Images").toArray().size(), 7);
    EXPECT_EQ(o.value("Pages").toArray()[1].toObject().value("HeadText").toString(), QStringLiteral("Trip"));

    QFile::remove(dir.filePath(QStringLiteral("photo2.htm")));
    const CliRun again = Cli({QStringLiteral("regen"), alb, QStringLiteral("--save")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("photo2.htm"))));
}

TEST(CliNew, FailuresExitNonZeroWithTheMessage) {
    QTemporaryDir empty;
    const CliRun none =
        Cli({QStringLiteral("new"), empty.path(), QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(none.err).contains(Msg(41, 1))) << none.err.toStdString();

    const CliRun missing = Cli({QStringLiteral("new"), empty.filePath(QStringLiteral("nowhere")),
                                QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(missing.err).contains(Msg(39, 1)));

    SaveJpeg(empty.filePath(QStringLiteral("a.jpg")), 40, 40);
    const CliRun tall =
        Cli({QStringLiteral("new"), empty.path(), QStringLiteral("--width"), QStringLiteral("10000"),
             QStringLiteral("--cols"), QStringLiteral("1"), QStringLiteral("--rows"), QStringLiteral("3"),
             QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(tall.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(tall.err).contains(Msg(52, 1)));

    EXPECT_EQ(
        Cli({QStringLiteral("new"), empty.path(), QStringLiteral("--cols"), QStringLiteral("101")}).exitCode,
        2);
    EXPECT_EQ(Cli({QStringLiteral("regen"), empty.filePath(QStringLiteral("none.alb"))}).exitCode, 1);
}

TEST(CliNew, HelpDocumentsEveryOption) {
    const CliRun help = Cli({QStringLiteral("new"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* o : {"--pages", "--width", "--cols", "--rows", "--thumbs-in-folder", "--no-auto-fill",
                          "--names-as-comments", "--header", "--first-page", "--script-pages",
                          "--same-window", "--no-page-selector", "--template", "--lang", "--save"})
        EXPECT_TRUE(help.out.contains(o)) << o;
    EXPECT_TRUE(Cli({QStringLiteral("regen"), QStringLiteral("--help")}).out.contains("--save"));
}

TEST(CliNew, TemplateGivesTableAndOptions) {
    QTemporaryDir dir;
    for (int i = 1; i <= 7; ++i)
        SaveJpeg(dir.filePath(QStringLiteral("t%1.jpg").arg(i)), 80, 60);
    const QString alb = dir.filePath(QStringLiteral("t.alb"));
    // The sample template: 600 x 3 x 2, auto-fill and file names as comments on, the selector on.
    const CliRun made = Cli({QStringLiteral("new"), dir.path(), QStringLiteral("--template"),
                             Example("sample.ptm"), QStringLiteral("--save"), alb});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out).object();
    EXPECT_EQ(o.value("PageCount").toInt(), 2); // seven pictures in tables of six
    const QJsonObject page1 = o.value("Pages").toArray()[0].toObject();
    EXPECT_EQ(page1.value("Cols").toInt(), 3);
    EXPECT_EQ(page1.value("Rows").toInt(), 2);
    EXPECT_EQ(o.value("Images").toArray()[0].toObject().value("comment").toString(),
              QStringLiteral("t1.jpg"));
    EXPECT_TRUE(o.value("PageSelectForm").toBool());
}

TEST(CliNew, CtrlCStopsAfterThePictureInProgressWithStatus130) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // a.jpg, then b.jpg which cannot be decoded (its message tells the test where the pass is), then
    // enough pictures that the pass is still running when Ctrl+C arrives.
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 120, 90);
    {
        QFile broken(dir.filePath(QStringLiteral("b.jpg")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    const QString big = dir.filePath(QStringLiteral("c0000.jpg"));
    SaveJpeg(big, 1600, 1200);
    constexpr int More = 400;
    for (int i = 1; i < More; ++i)
        ASSERT_TRUE(
            QFile::copy(big, dir.filePath(QStringLiteral("c%1.jpg").arg(i, 4, 10, QLatin1Char('0')))));

    QProcess p;
    p.start(QStringLiteral(PICTORA_CLI),
            {QStringLiteral("new"), dir.path(), QStringLiteral("--lang"), QStringLiteral("en"),
             QStringLiteral("--pages"), QStringLiteral("2"),
             // tables that hold every picture, so that each thumbnail made is kept
             QStringLiteral("--width"), QStringLiteral("10000"), QStringLiteral("--cols"),
             QStringLiteral("100"), QStringLiteral("--rows"), QStringLiteral("100")});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    while (!err.contains("b.jpg: ") && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("b.jpg: " + Msg(106, 1).toUtf8())) << err.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted"));

    // Every thumbnail that was written is whole, the pass stopped before the end of the folder, and
    // the second page was not made.
    const QStringList thumbs = QDir(dir.filePath(QStringLiteral("small"))).entryList(QDir::Files);
    EXPECT_GE(thumbs.size(), 1);        // a.jpg, and those made before the stop
    EXPECT_LT(thumbs.size(), More + 1); // not all of the folder's pictures
    for (const QString& t : thumbs) {
        EXPECT_TRUE(t.startsWith("s_1_1_") && t.endsWith(".jpg")) << t.toStdString();
        EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("small/") + t)).isNull()) << t.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("photo2.htm"))));
    // Nothing else but pictures and whole pages in the folder (no temporary file left behind).
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
        EXPECT_TRUE(f.endsWith(".jpg") || f.endsWith(".htm")) << f.toStdString();
}
