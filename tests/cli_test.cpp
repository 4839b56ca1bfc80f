#include "albumfiles/configfile.h"
#include "model/texts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    ASSERT_EQ(cells.size(), 2); // Rows lists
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
