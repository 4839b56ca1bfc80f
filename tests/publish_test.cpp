#include "albumfiles/configfile.h"
#include "model/album.h"
#include "model/error.h"
#include "model/folderrecord.h"
#include "model/texts.h"
#include "publish/album_contents.h"
#include "publish/manifest.h"
#include "publish/private_album.h"
#include "publish/publish_texts.h"
#include "publish/publisher.h"
#include "publish/remote.h"
#include "publish/retry_policy.h"
#include "publish/store_keys.h"
#include "publish/store_parts.h"
#include "support/album_builder.h"
#include "support/container_fixtures.h"
#include "support/exif_fixtures.h"
#include "support/heic_metadata_fixtures.h"
#include "support/hostile_servers.h"
#include "support/picturefixtures.h"
#include "support/slow_prepare.h"
#include "support/test_servers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <iostream>

#include <curl/curl.h>
#include <linux/capability.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <stdexcept>

using namespace pictora;
using namespace pictora::publish;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A picture of noise, big enough (about 1.5 MB) that an upload of it takes many progress steps.
void SaveNoisePicture(const QString& path) {
    QImage img(900, 900, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, rng.generate() | 0xFF000000u);
    ASSERT_TRUE(img.save(path, "jpg", 100));
}

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun Cli(const QStringList& args, const QByteArray& password = {},
           const QMap<QString, QString>& extraEnv = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PICTORA_PASSWORD"));
    for (const char* aws : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE",
                            "AWS_SHARED_CREDENTIALS_FILE", "AWS_REGION", "AWS_DEFAULT_REGION"})
        env.remove(QLatin1String(aws));
    // No ~/.aws/credentials of the machine's.
    env.insert(QStringLiteral("AWS_SHARED_CREDENTIALS_FILE"), QStringLiteral("/nonexistent/credentials"));
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    if (!password.isEmpty()) env.insert(QStringLiteral("PICTORA_PASSWORD"), QString::fromUtf8(password));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PICTORA_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// An album made by pictora-cli new from pictures with the given names (plus an unrelated file and
// the album file), in dir/album.
QString MakeAlbum(const QTemporaryDir& dir, const QStringList& names, const QStringList& extraArgs = {}) {
    const QString folder = dir.path() + QStringLiteral("/album");
    QDir().mkpath(folder);
    int i = 0;
    for (const QString& n : names) {
        if (n == QLatin1String("noise.jpg"))
            SaveNoisePicture(folder + QLatin1Char('/') + n);
        else
            test::SavePicture(folder + QLatin1Char('/') + n, 120 + 10 * i, 90,
                              QColor::fromHsv((40 * i) % 360, 200, 200));
        ++i;
    }
    WriteAll(folder + QStringLiteral("/notes.txt"), "not part of the album");
    const CliRun r =
        Cli(QStringList{QStringLiteral("new"), folder, QStringLiteral("--cols"), QStringLiteral("2"),
                        QStringLiteral("--rows"), QStringLiteral("2"), QStringLiteral("--lang"),
                        QStringLiteral("en"), QStringLiteral("--save"), folder + QStringLiteral("/a.alb")} +
            extraArgs);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return folder;
}

// The album loses a picture (lake.jpg) and is made again.
void LoseLakeAndRemake(const QTemporaryDir& dir, const QString& folder) {
    QFile::remove(folder + QStringLiteral("/lake.jpg"));
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.htm")}))
        QFile::remove(folder + QLatin1Char('/') + f);
    QDir(folder + QStringLiteral("/small")).removeRecursively();
    MakeAlbum(dir, {});
}

// Expects the server folder to hold every file of the album byte for byte.
void ExpectAllOnServer(const AlbumContents& album, const QString& serverFolder) {
    for (const AlbumFile& f : album.files)
        EXPECT_EQ(ReadAll(serverFolder + QLatin1Char('/') + f.name), ReadAll(f.path)) << f.name.toStdString();
}

// The files under a folder, relative names, the manifest and nothing else left out.
QStringList FilesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

QStringList Sorted(QStringList l) {
    l.sort();
    return l;
}

QStringList Names(const AlbumContents& album) {
    QStringList out;
    for (const AlbumFile& f : album.files)
        out << f.name;
    out.sort();
    return out;
}

class Recorder : public PublishObserver {
public:
    void fileStarted(const AlbumFile& file, int, int) override {
        started << file.name;
        if (onStart) onStart(file);
    }
    void progress(qint64 fileSent, qint64 fileSize, qint64 allSent, qint64 allSize) override {
        EXPECT_LE(fileSent, fileSize);
        EXPECT_LE(allSent, allSize);
        EXPECT_GE(allSent, lastAll);
        lastAll = allSent;
        if (onProgress) onProgress(fileSent, fileSize);
    }
    void fileSent(const AlbumFile& file) override { sent << file.name; }
    void retrying(const AlbumFile& file, int, const QString&) override { retried << file.name; }
    bool cancelRequested() override { return cancelAfter >= 0 && sent.size() >= cancelAfter; }

    QStringList started, sent, retried;
    qint64 lastAll = 0;
    int cancelAfter = -1;
    std::function<void(const AlbumFile&)> onStart;
    std::function<void(qint64, qint64)> onProgress;
};

PublishOptions Options(const QString& url) {
    PublishOptions o;
    o.target = *ParseTarget(url);
    o.retryPauseMs = 10;
    o.connection.connectTimeout = 10;
    o.connection.stallTimeout = 10;
    o.lang = 1;
    return o;
}

PublishSummary Publish(const QString& album, const PublishOptions& options, Recorder& recorder) {
    Publisher p(CollectAlbumFiles(album, false, 1), options);
    p.prepare();
    return p.send(recorder);
}

PublishSummary Publish(const QString& album, const PublishOptions& options) {
    Recorder r;
    return Publish(album, options, r);
}

const QStringList kPictures{QStringLiteral("sea.jpg"),  QStringLiteral("meadow.jpeg"),
                            QStringLiteral("dot.bmp"),  QStringLiteral("icon.ico"),
                            QStringLiteral("hill.jpg"), QStringLiteral("lake.jpg")};

// The files a page's addresses name, in the order they stand; addresses that name none are left out.
QStringList LocalNamesInPage(const QString& page) {
    QStringList names;
    for (const QString& a : PageAddresses(page))
        names << LocalNameOfAddress(a, {});
    names.removeAll(QString());
    return names;
}

} // namespace

// --- Which files belong to the album -------------------------------------------------------------

TEST(PublishAlbumFiles, AddressesInPages) {
    const QString page = QString::fromUtf8(
        "<BODY BackGround=\"bg%20one.jpg\" bgcolor=#FFFFFF>\n"
        "<a href=\"1_1_Mom%27s%20day%20%232.htm\" target=_blank><img src = "
        "\"small/s_1_1_Mom%27s%20day%20%232.jpg\" border=0>\n"
        "<a href='javascript:void(0)' onClick='docopen(\"%D0%81%20x.jpg\", \"c\")'>\n"
        "<a onClick='docopen(\"p.HEIC\", \"say \\\"hi\\\"\", \"pictora-web/p.HEIC.jpg\", \"o\")'>\n"
        "<a onClick='docopen(\"q.jpg\", \"\", \"\")'>\n"
        "<a onClick='docopen(\"r.jpg\", \"\", \"../../secret.jpg\")'>\n"
        "new_window.document.writeln(\"<BODY BackGround='back.gif'>\");\n"
        "new_window.document.writeln(\"<img src=\\\"+filename+\\\">\");\n"
        "new_window.document.writeln(\"<img src=\"+filename+\">\");\n"
        "if (myurl ==2) self.location.href=\"photo2.htm\";\n"
        "<a href=\"http://example.org/x.htm\"> <a href=\"caf&#233;.jpg\"> <a "
        "href=\"../up.jpg\"> <a href=#top>\n"
        "<video src=\"clip.mp4\" poster=\"small/s_clip.jpg\"></video>");
    EXPECT_EQ(
        LocalNamesInPage(page),
        (QStringList{QStringLiteral("bg one.jpg"), QStringLiteral("1_1_Mom's day #2.htm"),
                     QStringLiteral("small/s_1_1_Mom's day #2.jpg"), QStringLiteral("back.gif"),
                     QStringLiteral("photo2.htm"), QString::fromUtf8("café.jpg"), QStringLiteral("clip.mp4"),
                     QStringLiteral("small/s_clip.jpg"), QString::fromUtf8("Ё x.jpg"),
                     QStringLiteral("p.HEIC"), QStringLiteral("pictora-web/p.HEIC.jpg"),
                     QStringLiteral("q.jpg"), QStringLiteral("r.jpg")}));
}

// Every candidate of a srcset, as a browser reads the list: a comma inside an address stays part of
// it, trailing commas end one, descriptors are no files; in either quote, on img and source alike.
TEST(PublishAlbumFiles, AddressesInSrcsets) {
    const QString page = QStringLiteral(
        "<img src=\"a.jpg\" srcset=\"pictora-web/a.jpg.800.jpg 800w, pictora-web/a.jpg.1600.jpg 1600w,a.jpg "
        "2400w\" sizes=\"(max-width: 2400px) 100vw, 2400px\">\n"
        "<source type=\"image/webp\" srcset='w,x.webp 1x,y.webp,, z&amp;1.webp   2x'>\n"
        "<img srcset=\"small/s_1x_1_1_a.jpg 1x, small/s_1_1_a.jpg 2x\">");
    EXPECT_EQ(LocalNamesInPage(page),
              (QStringList{"a.jpg", "pictora-web/a.jpg.800.jpg", "pictora-web/a.jpg.1600.jpg", "a.jpg",
                           "w,x.webp", "y.webp", "z&1.webp", "small/s_1x_1_1_a.jpg", "small/s_1_1_a.jpg"}));
}

// What an HTTP store is told each file is: browsers show a picture only under its own type.
TEST(PublishAlbumFiles, ContentTypesFollowTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.htm", "text/html; charset=windows-1251"},
        {"a.JPG", "image/jpeg"},
        {"b.avif", "image/avif"},
        {"c.HEIC", "image/heic"},
        {"pictora-web/c.HEIC.jpg", "image/jpeg"},
        {"d.heif", "image/heif"},
        {"e.webp", "image/webp"},
        {"f.png", "image/png"},
        {"clip.MP4", "video/mp4"},
        {"pictora-web/IMG_1.MOV.mp4", "video/mp4"},
        {"h.m4v", "video/mp4"},
        {"IMG_2.mov", "video/quicktime"},
        {"i.webm", "video/webm"},
        {"j.mkv", "video/x-matroska"},
        {"k.avi", "video/x-msvideo"},
        {"00001.MTS", "video/mp2t"},
        {"l.m2ts", "video/mp2t"},
        {"m.3gp", "video/3gpp"},
        {"n.wmv", "video/x-ms-wmv"},
        {"o.mpg", "video/mpeg"},
        {"folder.d/noext", "application/octet-stream"},
        {"g.xyz", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(ContentTypeOf(QString::fromLatin1(name)), QString::fromLatin1(type)) << name;
    // A page for today's browsers says at its start that it is UTF-8; a mention further on does not count.
    const QByteArray modern =
        "<!DOCTYPE html>\r\n<html lang=\"ru\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n";
    EXPECT_EQ(ContentTypeOf(QStringLiteral("index.htm"), modern), QStringLiteral("text/html; charset=utf-8"));
    EXPECT_EQ(ContentTypeOf(QStringLiteral("1_1_a.HTML"), modern),
              QStringLiteral("text/html; charset=utf-8"));
    EXPECT_EQ(ContentTypeOf(QStringLiteral("a.jpg"), modern), QStringLiteral("image/jpeg"));
    EXPECT_EQ(ContentTypeOf(QStringLiteral("index.htm"), "<HTML>\r\n" + QByteArray(600, ' ') + modern),
              QStringLiteral("text/html; charset=windows-1251"));
}

TEST(PublishAlbumFiles, PagesThumbnailsPicturesAndBackgroundsOnly) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    // A background picture set by hand on page 1, and a page referring to a file that is gone.
    QFile index(folder + QStringLiteral("/index.htm"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QByteArray html = index.readAll();
    index.close();
    html.replace("<BODY", "<BODY BackGround=\"back%20ground.jpg\"");
    html.replace("</BODY>", "<img src=\"gone.jpg\"></BODY>");
    WriteAll(folder + QStringLiteral("/index.htm"), html);
    test::SavePicture(folder + QStringLiteral("/back ground.jpg"), 20, 20);
    test::SavePicture(folder + QStringLiteral("/unused.jpg"), 20, 20);

    const AlbumContents c = CollectAlbumFiles(folder, false, 1);
    const QStringList names = Names(c);
    EXPECT_TRUE(names.contains(QStringLiteral("index.htm")));
    EXPECT_TRUE(names.contains(QStringLiteral("photo2.htm")));
    EXPECT_TRUE(names.contains(QStringLiteral("back ground.jpg")));
    for (const QString& p : kPictures)
        EXPECT_TRUE(names.contains(p)) << p.toStdString();
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^small/s_"))).size(), kPictures.size());
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^\\d+_\\d+_.*\\.htm$"))).size(),
              kPictures.size());
    EXPECT_EQ(names.size(), 3 * kPictures.size() + 3); // + two index pages + the background
    EXPECT_FALSE(names.contains(QStringLiteral("notes.txt")));
    EXPECT_FALSE(names.contains(QStringLiteral("unused.jpg")));
    EXPECT_FALSE(names.contains(QStringLiteral("a.alb")));
    EXPECT_EQ(c.missing, QStringList{QStringLiteral("gone.jpg")});
    // Pictures go before the pages that show them; the first index page last.
    EXPECT_EQ(c.files.back().name, QStringLiteral("index.htm"));
    EXPECT_FALSE(c.files.front().name.endsWith(QLatin1String(".htm")));

    // From the album file: the same files, and the album file itself only when asked.
    EXPECT_EQ(Names(CollectAlbumFiles(folder + QStringLiteral("/a.alb"), false, 1)), names);
    EXPECT_TRUE(Names(CollectAlbumFiles(folder + QStringLiteral("/a.alb"), true, 1))
                    .contains(QStringLiteral("a.alb")));
}

// Script-built picture pages name their pictures in the index page's script, or with the viewer only
// in its list of the album's pictures: either way the pictures go.
TEST(PublishAlbumFiles, ScriptPagesReferToThePicturesDirectly) {
    for (const bool viewer : {false, true}) {
        SCOPED_TRACE(viewer ? "with the viewer" : "without the viewer");
        QTemporaryDir dir;
        QStringList args{QStringLiteral("--script-pages")};
        if (viewer) args << QStringLiteral("--viewer");
        const QString folder = MakeAlbum(dir, kPictures, args);
        const AlbumContents c = CollectAlbumFiles(folder, false, 1);
        const QStringList names = Names(c);
        for (const QString& p : kPictures)
            EXPECT_TRUE(names.contains(p)) << p.toStdString();
        EXPECT_EQ(names.size(), 2 * kPictures.size() + 2 + (viewer ? 2 : 0)); // the viewer's two files
        EXPECT_TRUE(c.missing.isEmpty()) << c.missing.join(QLatin1Char(' ')).toStdString();
    }
}

// Pages for today's browsers are UTF-8: their addresses, Cyrillic names among them, are read as such,
// whether the pages are written or built by their index page's script.
TEST(PublishAlbumFiles, ModernPagesAreReadAsUtf8) {
    const QStringList pictures = {QStringLiteral("пляж.jpg"), QStringLiteral("море у дома.jpg"),
                                  QStringLiteral("plain.jpg")};
    for (const QStringList& form : {QStringList{}, QStringList{QStringLiteral("--script-pages")}}) {
        QTemporaryDir dir;
        const QString folder = MakeAlbum(dir, pictures, form + QStringList{QStringLiteral("--modern-pages")});
        const AlbumContents c = CollectAlbumFiles(folder, false, 1);
        const QStringList names = Names(c);
        for (const QString& p : pictures)
            EXPECT_TRUE(names.contains(p)) << p.toStdString() << form.join(' ').toStdString();
        EXPECT_TRUE(c.missing.isEmpty()) << c.missing.join(QLatin1Char(' ')).toStdString();
    }
}

// A picture page that an index page's script builds offers the same copies as a written one (the page
// keeps their markup in templates, the viewer's list beside the picture): every copy goes, each WebP twin
// too, however the page is reached.
TEST(PublishAlbumFiles, BuiltModernPagesSendEveryCopyTheyOffer) {
    for (const QStringList& form : {QStringList{}, QStringList{QStringLiteral("--viewer")}}) {
        SCOPED_TRACE(form.join(' ').toStdString());
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/album");
        QDir().mkpath(folder);
        test::WriteLargeJpeg(folder + QStringLiteral("/wide.jpg"), 2400, 1200);
        MakeAlbum(dir, {QStringLiteral("sea.jpg")},
                  form + QStringList{QStringLiteral("--modern-pages"), QStringLiteral("--script-pages"),
                                     QStringLiteral("--web-size"), QStringLiteral("2000")});
        const AlbumContents c = CollectAlbumFiles(folder, false, 1);
        const QStringList copies = Names(c).filter(QRegularExpression(QStringLiteral("^pictora-web/wide")));
        QStringList made = QDir(folder + QStringLiteral("/pictora-web")).entryList({QStringLiteral("wide*")});
        for (QString& m : made)
            m.prepend(QStringLiteral("pictora-web/"));
        EXPECT_EQ(Sorted(copies), Sorted(made));
        EXPECT_TRUE(copies.contains(QStringLiteral("pictora-web/wide.jpg.800.jpg")))
            << copies.join(' ').toStdString();
        EXPECT_TRUE(c.missing.isEmpty()) << c.missing.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(PublishAlbumFiles, FolderWithoutAlbumIsRefused) {
    QTemporaryDir dir;
    try {
        CollectAlbumFiles(dir.path(), false, 0);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(Text(Say::NoAlbumPages, 0)));
    }
}

// --- Addresses, listings and the plan ------------------------------------------------------------

TEST(PublishTarget, Addresses) {
    struct Case {
        const char* address;
        bool ok;
        Protocol protocol;
        const char* folder;
        const char* display;
    };
    const Case cases[] = {
        {"ftp://example.org", true, Protocol::Ftp, "", "ftp://example.org/"},
        {"ftps://me:pw%40x@example.org:2121/www/a%20b/", true, Protocol::Ftps, "www|a b",
         "ftps://example.org:2121/www/a b"},
        {"sftp://me@host/~/public_html", true, Protocol::Sftp, "~|public_html", "sftp://host/~/public_html"},
        {"ftp://host//srv/www", true, Protocol::Ftp, "srv|www", "ftp://host//srv/www"},
        {"http://host/x", false, Protocol::Ftp, "", ""},
        {"ftp://host:99999/", false, Protocol::Ftp, "", ""},
        {"ftp://host:65536/", false, Protocol::Ftp, "", ""},
        {"ftp://host:0/", false, Protocol::Ftp, "", ""},
        {"sftp://host:00022/x", true, Protocol::Sftp, "x", "sftp://host:22/x"},
        {"dav://host:65535/", true, Protocol::Dav, "", "dav://host:65535/"},
        {"ftp://host/a/../b", false, Protocol::Ftp, "", ""},
        {"ftp://me:p@ss@word@host/x", true, Protocol::Ftp, "x", "ftp://host/x"},
        {"sftp://host/a/~/b", false, Protocol::Sftp, "", ""},
        {"ftp://host/a%2F..%2Fb", false, Protocol::Ftp, "", ""},
        {"ftp://host/a%5Cb", false, Protocol::Ftp, "", ""},
        {"ftp://host@/x", false, Protocol::Ftp, "", ""},
        {"dav://me:pw@nas.local:8080/remote.php/webdav/", true, Protocol::Dav, "remote.php|webdav",
         "dav://nas.local:8080/remote.php/webdav"},
        {"davs://host/a%20b", true, Protocol::Davs, "a b", "davs://host/a b"},
        {"davs://host/~/x", false, Protocol::Davs, "", ""},
        {"s3://my-bucket/albums/2026", true, Protocol::S3, "albums|2026", "s3://my-bucket/albums/2026"},
        {"s3://my-bucket", true, Protocol::S3, "", "s3://my-bucket/"},
        {"s3://My_Bucket/x", false, Protocol::S3, "", ""},
        {"s3://bucket:443/x", false, Protocol::S3, "", ""},
        {"s3://bucket/a/../b", false, Protocol::S3, "", ""},
        {"file:///srv/www/my%20album", true, Protocol::Local, "srv|www|my album", "file:///srv/www/my album"},
        {"file://localhost/srv", true, Protocol::Local, "srv", "file:///srv"},
        {"/home/me/site/", true, Protocol::Local, "home|me|site", "file:///home/me/site"},
        {"file://otherhost/srv", false, Protocol::Ftp, "", ""},
        {"file:///srv/../etc", false, Protocol::Ftp, "", ""},
        {"/srv/a%2F..%2Fb", true, Protocol::Local, "srv|a%2F..%2Fb", "file:///srv/a%2F..%2Fb"},
        {"relative/path", false, Protocol::Ftp, "", ""},
    };
    for (const Case& c : cases) {
        const auto t = ParseTarget(QString::fromUtf8(c.address));
        ASSERT_EQ(t.has_value(), c.ok) << c.address;
        if (!t) continue;
        EXPECT_EQ(t->protocol, c.protocol) << c.address;
        EXPECT_EQ(t->folder.join(QLatin1Char('|')), QString::fromUtf8(c.folder)) << c.address;
        EXPECT_EQ(t->display(), QString::fromUtf8(c.display)) << c.address;
    }
    const auto t = ParseTarget(QStringLiteral("ftps://me:pw%40x@example.org/"));
    EXPECT_EQ(t->user, QStringLiteral("me"));
    EXPECT_EQ(t->password, QStringLiteral("pw@x"));
    EXPECT_FALSE(t->display().contains(QStringLiteral("pw")));
}

TEST(PublishListing, FtpAndSftpLines) {
    const QByteArray text =
        "drwxr-xr-x    2 0        0            4096 Dec 15 07:54 small\r\n"
        "-rw-r--r--    1 1        1           10286 Dec 15 07:54 Mom's  flower #2.gif\r\n"
        "-rw-r--r--    1 root     root          705 Jan  3  2025 1_1_\xd0\xb7\xd0\xb0.htm\n"
        "lrwxrwxrwx    1 0        0               5 Dec 15 07:54 link -> x\n"
        "-rw-r--r--    1 0        0               5 Dec 15 07:54 ..\n"
        "-rw-r--r--    1 0        0               5 Dec 15 07:54 a\\b.jpg\n"
        "-rw-r--r--    1 0        0               5 Dec 15 07:54 bell\x07.jpg\n"
        "-rw-r--r--    1 0        0 99999999999999999999 Dec 15 07:54 huge.jpg\n"
        "total 12\n";
    const Listing l = ParseListing(text, QStringLiteral("sub"));
    EXPECT_EQ(l.size(), 2);
    EXPECT_EQ(l.value(QStringLiteral("sub/Mom's  flower #2.gif"), -1), 10286);
    EXPECT_EQ(l.value(QString::fromUtf8("sub/1_1_за.htm"), -1), 705);
}

// The other forms servers list folders in: DOS style (as IIS writes it) and MLSD's facts.
TEST(PublishListing, DosAndMlsdLines) {
    struct Case {
        const char* line;
        const char* name; // nullptr: nothing listed
        qint64 size;
    };
    const Case cases[] = {
        {"12-18-26  02:15PM                12345 sea.jpg", "sea.jpg", 12345},
        {"12-18-2026  14:15                  705 1_1_\xd0\xb7\xd0\xb0 #1.htm", "1_1_за #1.htm", 705},
        {"01-02-26  09:01AM       <DIR>          small", nullptr, 0},
        {"12-18-26  02:15PM                    5 ..", nullptr, 0},
        {"12-18-26  02:15PM                    5 a\\b.jpg", nullptr, 0},
        {"type=file;size=2048;modify=20261218141500;UNIX.mode=0644; hill  2.jpg", "hill  2.jpg", 2048},
        {"Type=File;Size=7;Perm=r; odd;name.jpg", "odd;name.jpg", 7},
        {"type=dir;modify=20261218141500; small", nullptr, 0},
        {"type=cdir; .", nullptr, 0},
        {"type=file;size=5; ../../etc/passwd", nullptr, 0},
        {"type=file;size=-5; neg.jpg", nullptr, 0},
        {"type=file; nosize.jpg", nullptr, 0},
    };
    for (const Case& c : cases) {
        const Listing l = ParseListing(QByteArray(c.line) + "\r\n", QStringLiteral("sub"));
        if (!c.name) {
            EXPECT_TRUE(l.isEmpty()) << c.line;
            continue;
        }
        EXPECT_EQ(l.size(), 1) << c.line;
        EXPECT_EQ(l.value(QStringLiteral("sub/") + QString::fromUtf8(c.name), -1), c.size) << c.line;
    }
    EXPECT_TRUE(OffersMlsd("211-Features:\n MDTM\n MLST type*;size*;modify*;\n UTF8\n211 End\n"));
    EXPECT_FALSE(OffersMlsd("211-Features:\n EPRT\n EPSV\n MDTM\n PASV\n SIZE\n UTF8\n211 End\n"));
}

TEST(PublishPlan, SendsWhatTheServerCannotBeShownToHold) {
    const std::vector<AlbumFile> files{{QStringLiteral("a.jpg"), {}, 10},
                                       {QStringLiteral("b.jpg"), {}, 20},
                                       {QStringLiteral("c.jpg"), {}, 30},
                                       {QStringLiteral("d.jpg"), {}, 40}};
    const QByteArray h(64, 'a'), g(64, 'b');
    const std::vector<FileStamp> stamps{{10, h}, {20, h}, {30, h}, {40, h}};
    Manifest m{{QStringLiteral("a.jpg"), {10, h}},    // same: left out
               {QStringLiteral("b.jpg"), {20, g}},    // other contents: sent
               {QStringLiteral("c.jpg"), {30, h}},    // gone from the server: sent
               {QStringLiteral("old.jpg"), {5, h}},   // ours, no longer in the album
               {QStringLiteral("gone.jpg"), {5, h}}}; // ours, already removed by someone
    const Listing l{{QStringLiteral("a.jpg"), 10},     {QStringLiteral("b.jpg"), 20},
                    {QStringLiteral("d.jpg"), 40},     {QStringLiteral("old.jpg"), 5},
                    {QStringLiteral("theirs.jpg"), 1}, {QStringLiteral("x.jpg.pictora-part"), 3}};
    UploadPlan p = PlanUpload(files, stamps, m, l, true);
    EXPECT_EQ(p.unchanged, (std::vector<std::size_t>{0}));
    EXPECT_EQ(p.send, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(p.bytesToSend, 90);
    EXPECT_EQ(p.remove, QStringList{QStringLiteral("old.jpg")}); // never a file we did not send
    EXPECT_EQ(p.leftovers, QStringList{QStringLiteral("x.jpg.pictora-part")});
    EXPECT_TRUE(PlanUpload(files, stamps, m, l, false).remove.isEmpty());
    // A server listing that disagrees with the manifest's size makes the entry stale.
    EXPECT_EQ(PlanUpload(files, stamps, m, Listing{{QStringLiteral("a.jpg"), 11}}, false).send.size(), 4u);
    // Without a manifest everything goes, whatever the listing shows.
    EXPECT_EQ(PlanUpload(files, stamps, std::nullopt, l, true).send.size(), 4u);
}

TEST(PublishManifest, RoundTripAndRefusal) {
    const Manifest m{{QString::fromUtf8("small/s_1_1_за #1.jpg"), {123, QByteArray(64, 'f')}}};
    EXPECT_EQ(ReadManifest(WriteManifest(m)), m);
    EXPECT_FALSE(ReadManifest("not json"));
    EXPECT_FALSE(ReadManifest("{\"format\":\"other\",\"version\":1,\"files\":{}}"));
}

// --- Against real servers ------------------------------------------------------------------------

class PublishFtp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    }
    PublishOptions ftpOptions(const QString& folder, bool tls = false) {
        PublishOptions o = Options(server.url(folder, tls));
        o.target.user = QLatin1String(test::FtpServer::User);
        o.target.password = QLatin1String(test::FtpServer::Password);
        o.connection.caFile = server.certificate();
        return o;
    }
    test::FtpServer server;
    QTemporaryDir dir;
};

TEST_F(PublishFtp, FullThenNothingThenExactlyTheChangedPictures) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "ftps" : "ftp");
        const QString remote = tls ? QStringLiteral("tls") : QStringLiteral("site/plain");
        QTemporaryDir albumDir;
        const QString folder = MakeAlbum(albumDir, kPictures);
        const AlbumContents album = CollectAlbumFiles(folder, false, 1);

        const PublishSummary first = Publish(folder, ftpOptions(remote, tls));
        EXPECT_TRUE(first.complete()) << first.report(1).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(first.sent.size(), static_cast<qsizetype>(album.files.size()));
        ExpectAllOnServer(album, server.root() + QLatin1Char('/') + remote);
        // Nothing else: no album file, no unrelated file, no leftover parts.
        EXPECT_EQ(FilesUnder(server.root() + QLatin1Char('/') + remote),
                  Sorted(Names(album) << QLatin1String(ManifestName)));

        const PublishSummary second = Publish(folder, ftpOptions(remote, tls));
        EXPECT_TRUE(second.complete());
        EXPECT_TRUE(second.sent.isEmpty());
        EXPECT_EQ(second.unchanged.size(), static_cast<qsizetype>(album.files.size()));

        test::SavePicture(folder + QStringLiteral("/sea.jpg"), 130, 90, Qt::red);
        test::SavePicture(folder + QStringLiteral("/dot.bmp"), 140, 90, Qt::green);
        const PublishSummary third = Publish(folder, ftpOptions(remote, tls));
        EXPECT_TRUE(third.complete());
        QStringList sent = third.sent;
        sent.sort();
        EXPECT_EQ(sent, (QStringList{QStringLiteral("dot.bmp"), QStringLiteral("sea.jpg")}));
        ExpectAllOnServer(album, server.root() + QLatin1Char('/') + remote);
    }
}

TEST_F(PublishFtp, WrongPasswordIsReportedClearly) {
    const QString folder = MakeAlbum(dir, kPictures);
    PublishOptions o = ftpOptions(QStringLiteral("x"));
    o.target.password = QStringLiteral("wrong");
    Publisher p(CollectAlbumFiles(folder, false, 0), (o.lang = 0, o));
    try {
        p.prepare();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(Text(Say::LoginRefused, 0))) << e.text().toStdString();
    }
    EXPECT_TRUE(FilesUnder(server.root()).isEmpty());
}

TEST_F(PublishFtp, ServerStoppedMidUploadThenNextRunCompletes) {
    const QString folder = MakeAlbum(dir, QStringList(kPictures) << QStringLiteral("noise.jpg"));
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    const QString remote = server.root() + QStringLiteral("/a");
    Recorder r;
    bool stopped = false;
    // The server dies while the big picture is halfway there.
    r.onProgress = [&](qint64 sent, qint64 size) {
        if (!stopped && size > 1000000 && sent > 0 && sent < size) {
            server.stop();
            stopped = true;
        }
    };
    r.onStart = [&](const AlbumFile&) {
        if (!stopped && r.started.size() > 1 && r.sent.size() >= 6) {
            server.stop(); // in case no progress step fell inside the big file
            stopped = true;
        }
    };
    const PublishSummary s = Publish(folder, ftpOptions(QStringLiteral("a")), r);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(s.complete());
    EXPECT_TRUE(s.stopReason.startsWith(Text(Say::ConnectionLost, 1)) ||
                s.stopReason.startsWith(Text(Say::CannotConnect, 1)))
        << s.stopReason.toStdString();
    EXPECT_FALSE(s.failed.isEmpty());
    EXPECT_EQ(s.sent.size() + s.failed.size() + s.notSent.size(), static_cast<qsizetype>(album.files.size()));
    // What is claimed as sent is there whole; nothing stands half written under an album name. The
    // server may die after renaming the file in flight into place and before answering for it.
    int unclaimed = 0;
    for (const AlbumFile& f : album.files) {
        const QString there = remote + QLatin1Char('/') + f.name;
        if (!s.sent.contains(f.name) && !QFile::exists(there)) continue;
        EXPECT_EQ(ReadAll(there), ReadAll(f.path)) << f.name.toStdString();
        if (!s.sent.contains(f.name)) ++unclaimed;
    }
    EXPECT_LE(unclaimed, 1);

    ASSERT_TRUE(server.restart()) << server.unavailable().toStdString();
    const PublishSummary next = Publish(folder, ftpOptions(QStringLiteral("a")));
    EXPECT_TRUE(next.complete()) << next.report(1).join(QLatin1Char('\n')).toStdString();
    ExpectAllOnServer(album, remote);
    EXPECT_FALSE(FilesUnder(remote).join(QLatin1Char('|')).contains(QLatin1String(PartSuffix)));
}

TEST_F(PublishFtp, CancelPartWayThenTheRestFollows) {
    const QString folder = MakeAlbum(dir, kPictures);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    // As they are, and through a step (the files are then made ready ahead of the wire: those made
    // but not sent count as not sent).
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "through a step" : "as they are");
        const QString at = stepped ? QStringLiteral("stepped") : QStringLiteral("c");
        PublishOptions o = ftpOptions(at);
        if (stepped) o.steps.push_back([](Outgoing&) {});
        Recorder r;
        r.cancelAfter = 3;
        const PublishSummary s = Publish(folder, o, r);
        const auto all = static_cast<qsizetype>(album.files.size());
        EXPECT_TRUE(s.cancelled);
        EXPECT_FALSE(s.complete());
        // The request is heard between files: the connection may have finished another meanwhile.
        EXPECT_GE(s.sent.size(), 3);
        EXPECT_LT(s.sent.size(), all);
        EXPECT_EQ(s.notSent.size(), all - s.sent.size());
        EXPECT_FALSE(QFile::exists(server.root() + QLatin1Char('/') + at + QStringLiteral("/index.htm")));

        const PublishSummary rest = Publish(folder, o);
        EXPECT_TRUE(rest.complete());
        EXPECT_EQ(rest.sent.size(), all - s.sent.size());
        ExpectAllOnServer(album, server.root() + QLatin1Char('/') + at);
    }
}

// Whatever a file meets on its way becomes that file's failure with its reason, on every connection:
// the other files go, the run says not everything arrived, and the process lives on.
TEST_F(PublishFtp, AnythingAFileMeetsIsReportedAsItsFailure) {
    const QString folder = MakeAlbum(dir, kPictures);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    const QMap<QString, QString> reasons{
        {QStringLiteral("sea.jpg"), Text(Say::Unexpected, 1)},
        {QStringLiteral("hill.jpg"), Text(Say::OutOfMemory, 1)},
        {QStringLiteral("lake.jpg"), Text(Say::Unexpected, 1) + QStringLiteral(": disk on fire")},
        {QStringLiteral("dot.bmp"), QStringLiteral("why it cannot go")},
    };
    PublishOptions o = ftpOptions(QStringLiteral("steps"));
    o.jobs = 3;
    o.steps.push_back([](Outgoing& out) {
        const QString& name = out.file.name;
        if (name == QLatin1String("sea.jpg")) throw 42; // not even a std::exception
        if (name == QLatin1String("hill.jpg")) throw std::bad_alloc();
        if (name == QLatin1String("lake.jpg")) throw std::runtime_error("disk on fire");
        if (name == QLatin1String("dot.bmp")) throw Error(QStringLiteral("why it cannot go"));
    });
    const PublishSummary s = Publish(folder, o);
    EXPECT_FALSE(s.complete());
    QStringList expected;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        expected << it.key() + QStringLiteral(": ") + it.value();
    EXPECT_EQ(Sorted(s.failed), Sorted(expected));
    EXPECT_EQ(s.sent.size(), static_cast<qsizetype>(album.files.size()) - reasons.size());
    EXPECT_TRUE(s.report(1).contains(Text(Say::NotAllArrived, 1)));
    const QString remote = server.root() + QStringLiteral("/steps");
    for (const QString& name : reasons.keys())
        EXPECT_FALSE(QFile::exists(remote + QLatin1Char('/') + name)) << name.toStdString();

    // They were not recorded as there: the next run sends exactly them.
    const PublishSummary again = Publish(folder, ftpOptions(QStringLiteral("steps")));
    EXPECT_TRUE(again.complete()) << again.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Sorted(again.sent), Sorted(reasons.keys()));
    ExpectAllOnServer(album, remote);
}

// A file that changes for the worse between the plan and its sending fails with the reason.
TEST_F(PublishFtp, AFileThatCannotGoSaysWhy) {
    const QString folder = MakeAlbum(dir, kPictures);
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil;
        QString reason;
    };
    const QString path = folder + QStringLiteral("/sea.jpg");
    const std::vector<Case> cases{
        {"gone", [](const QString& p) { QFile::remove(p); },
         Text(Say::FileFailed, 1) + QDir::toNativeSeparators(path) +
             QStringLiteral(": No such file or directory")},
        {"no longer a photo that can be cleaned",
         [](const QString& p) { WriteAll(p, "not a picture at all"); },
         Text(Say::NotCleaned, 1) + QStringLiteral("sea.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SavePicture(path, 120, 90, Qt::red);
        PublishOptions o =
            ftpOptions(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        o.stripLocation = true;
        Publisher p(CollectAlbumFiles(folder, false, 1), o);
        p.prepare();
        c.spoil(path);
        Recorder r;
        const PublishSummary s = p.send(r);
        EXPECT_EQ(s.failed, QStringList{QStringLiteral("sea.jpg: ") + c.reason});
    }
}

// Ctrl+C stops pictora-cli publish while it prepares (here hashing a file a quarter terabyte long)
// and while it sends: at once, with a non-zero status, and nothing on the server under a name of the
// album that did not arrive whole.
TEST_F(PublishFtp, CommandLineStopsOnCtrlC) {
    const QString folder = MakeAlbum(dir, kPictures);
    const QString home = server.root() + QStringLiteral("/slow");
    test::MakeSlowToPrepare(folder, home, QStringLiteral("sea.jpg"));
    const QByteArray manifest = ReadAll(home + QLatin1Char('/') + ManifestName);
    struct Case {
        const char* when;
        QString remote;
    };
    for (const Case& c :
         {Case{"preparing", QStringLiteral("slow")}, Case{"sending", QStringLiteral("fresh")}}) {
        SCOPED_TRACE(c.when);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PICTORA_PASSWORD"), QLatin1String(test::FtpServer::Password));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PICTORA_CLI),
                {QStringLiteral("publish"), folder, server.url(c.remote), QStringLiteral("--user"),
                 QLatin1String(test::FtpServer::User)});
        ASSERT_TRUE(p.waitForStarted());
        // Well into the big file, and far from its end.
        ASSERT_TRUE(test::WaitUntilRead(p.processId(), qint64{64} << 20, 60000))
            << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130);
        const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
        // What was done: the summary of the run.
        EXPECT_TRUE(said.contains(Text(Say::SummarySent, 1).toUtf8())) << said.toStdString();
        EXPECT_TRUE(said.contains(Text(Say::Cancelled, 1).toUtf8())) << said.toStdString();
        EXPECT_TRUE(said.contains(Text(Say::NotAllArrived, 1).toUtf8())) << said.toStdString();
        const QString there = server.root() + QLatin1Char('/') + c.remote;
        if (c.remote == QLatin1String("slow")) {
            EXPECT_EQ(FilesUnder(there), Sorted({QStringLiteral("sea.jpg"), QLatin1String(ManifestName)}));
            EXPECT_EQ(ReadAll(there + QLatin1Char('/') + ManifestName), manifest);
        } else {
            // The big file is not there under its name.
            EXPECT_FALSE(QFile::exists(there + QStringLiteral("/sea.jpg")));
        }
    }
}

TEST_F(PublishFtp, OddNamesArriveExactly) {
    const QStringList odd{QString::fromUtf8("Ёлка 'зима' #1.jpg"), QString::fromUtf8("100% sure.jpg"),
                          QString::fromUtf8("a  b;c&d.jpg"), QString::fromUtf8("mom's day.bmp")};
    const QString folder = MakeAlbum(dir, odd);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    for (const QString& n : odd)
        EXPECT_TRUE(Names(album).contains(n)) << n.toStdString();
    const QString remoteFolder = QString::fromUtf8("Фото 2026/it's #1 100%25");
    const PublishSummary s = Publish(folder, ftpOptions(remoteFolder));
    EXPECT_TRUE(s.complete()) << s.report(1).join(QLatin1Char('\n')).toStdString();
    // The names are stored as their UTF-8 bytes.
    ExpectAllOnServer(album, server.root() + QString::fromUtf8("/Фото 2026/it's #1 100%"));
    EXPECT_TRUE(Publish(folder, ftpOptions(remoteFolder)).sent.isEmpty());
}

TEST_F(PublishFtp, DeleteRemovesOnlyOurOldFilesWhenAsked) {
    const QString folder = MakeAlbum(dir, kPictures);
    WriteAll(server.root() + QStringLiteral("/d/theirs.txt"), "someone else's");
    QFile::setPermissions(server.root() + QStringLiteral("/d"),
                          QFileDevice::Permissions(0x7777)); // the server's user writes there
    ASSERT_TRUE(Publish(folder, ftpOptions(QStringLiteral("d"))).complete());

    LoseLakeAndRemake(dir, folder);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);

    const PublishSummary kept = Publish(folder, ftpOptions(QStringLiteral("d")));
    ASSERT_TRUE(kept.complete()) << kept.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(server.root() + QStringLiteral("/d/lake.jpg"))); // kept without --delete

    PublishOptions o = ftpOptions(QStringLiteral("d"));
    o.deleteOld = true;
    const PublishSummary s = Publish(folder, o);
    EXPECT_TRUE(s.complete());
    EXPECT_TRUE(s.deleted.contains(QStringLiteral("lake.jpg")));
    EXPECT_EQ(FilesUnder(server.root() + QStringLiteral("/d")),
              Sorted(Names(album) << QLatin1String(ManifestName) << QStringLiteral("theirs.txt")));
}

TEST_F(PublishFtp, CommandLineExitStatusAndNoPasswordShown) {
    const QString folder = MakeAlbum(dir, kPictures);
    const QString url =
        server.url(QStringLiteral("cli")).replace(QStringLiteral("ftp://"), QStringLiteral("ftp://pictora@"));
    const CliRun dry =
        Cli({QStringLiteral("publish"), folder, url, QStringLiteral("--dry-run")}, test::FtpServer::Password);
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("  + index.htm"));
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/cli/index.htm")));

    const QString passwordFile = dir.path() + QStringLiteral("/pw");
    WriteAll(passwordFile, QByteArray(test::FtpServer::Password) + "\n");
    const CliRun ok =
        Cli({QStringLiteral("publish"), folder, server.url(QStringLiteral("cli")), QStringLiteral("--user"),
             QLatin1String(test::FtpServer::User), QStringLiteral("--password-file"), passwordFile});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(QFile::exists(server.root() + QStringLiteral("/cli/index.htm")));

    const QByteArray secret = "s3cret-Never-Shown";
    for (const QStringList& args :
         {QStringList{QStringLiteral("publish"), folder, server.url(QStringLiteral("cli")),
                      QStringLiteral("--user"), QStringLiteral("pictora")},
          QStringList{QStringLiteral("publish"), folder,
                      QStringLiteral("ftp://pictora:%1@127.0.0.1:%2/cli")
                          .arg(QString::fromLatin1(secret))
                          .arg(server.port())},
          QStringList{QStringLiteral("publish"), folder,
                      QStringLiteral("ftp://pictora:%1@127.0.0.1:1/").arg(QString::fromLatin1(secret))},
          QStringList{QStringLiteral("publish"), folder,
                      QStringLiteral("gopher://pictora:%1@host/").arg(QString::fromLatin1(secret))}}) {
        const CliRun bad = Cli(args, secret);
        EXPECT_NE(bad.exitCode, 0);
        EXPECT_FALSE(bad.out.contains(secret) || bad.err.contains(secret)) << bad.err.toStdString();
        EXPECT_FALSE(bad.err.isEmpty());
    }
    // Nor is it on the server.
    for (const QString& f : FilesUnder(server.root()))
        EXPECT_FALSE(ReadAll(server.root() + QLatin1Char('/') + f).contains(secret));
}

class PublishSftp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    }
    PublishOptions sftpOptions(const QString& folder) {
        PublishOptions o = Options(server.url(folder));
        o.target.user = server.user();
        o.connection.privateKey = server.privateKey();
        o.connection.knownHosts = server.knownHosts();
        return o;
    }
    test::SftpServer server;
    QTemporaryDir dir;
};

TEST_F(PublishSftp, FullThenNothingThenChangedOddNames) {
    const QStringList names{QString::fromUtf8("Ёлка 'зима' #1.jpg"), QString::fromUtf8("100% \"sure\".jpg"),
                            QStringLiteral("sea.jpg"), QStringLiteral("dot.bmp")};
    const QString folder = MakeAlbum(dir, names);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    const QString remote = QStringLiteral("%D0%A4%D0%BE%D1%82%D0%BE/it's%20%231");
    const QString remotePath = server.root() + QString::fromUtf8("/Фото/it's #1");

    const PublishSummary first = Publish(folder, sftpOptions(remote));
    EXPECT_TRUE(first.complete()) << first.report(1).join(QLatin1Char('\n')).toStdString();
    ExpectAllOnServer(album, remotePath);
    EXPECT_TRUE(Publish(folder, sftpOptions(remote)).sent.isEmpty());

    // Replacing files that exist on the server.
    test::SavePicture(folder + QStringLiteral("/sea.jpg"), 130, 90, Qt::red);
    test::SavePicture(folder + QString::fromUtf8("/Ёлка 'зима' #1.jpg"), 140, 90, Qt::green);
    const PublishSummary third = Publish(folder, sftpOptions(remote));
    EXPECT_TRUE(third.complete()) << third.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(third.sent.size(), 2);
    ExpectAllOnServer(album, remotePath);
}

TEST_F(PublishSftp, UnknownKeyAndUnknownHostAreRefused) {
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    PublishOptions wrongKey = sftpOptions(QStringLiteral("x"));
    wrongKey.connection.privateKey = server.otherKey();
    PublishOptions unknownHost = sftpOptions(QStringLiteral("x"));
    unknownHost.connection.knownHosts = dir.path() + QStringLiteral("/none");
    for (const auto& [options, expected] :
         {std::pair{wrongKey, Say::LoginRefused}, {unknownHost, Say::HostKeyRejected}}) {
        Publisher p(CollectAlbumFiles(folder, false, 1), options);
        try {
            p.prepare();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().startsWith(Text(expected, 1))) << e.text().toStdString();
        }
    }
    EXPECT_TRUE(FilesUnder(server.root()).isEmpty());
}

// --- What a hostile server, a received album or a careless folder may try ------------------------

namespace {

// Every file below a folder with its contents (links read through), leaving out one sub-folder.
QMap<QString, QByteArray> Contents(const QString& folder, const QString& leaveOut = {}) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(folder).relativeFilePath(it.next());
        if (!leaveOut.isEmpty() && (rel == leaveOut || rel.startsWith(leaveOut + QLatin1Char('/')))) continue;
        out.insert(rel, ReadAll(it.filePath()));
    }
    return out;
}

// One kind of server for the table of cases: where its files lie and how to reach a folder of it.
struct Side {
    QString root;
    std::function<PublishOptions(const QString& remote)> options;
};

struct Outcome {
    PublishSummary summary;
    QStringList warnings;
    QString error;
};

Outcome PublishAndWarn(const QString& albumOrFile, const PublishOptions& options,
                       Recorder* recorder = nullptr) {
    Outcome o;
    try {
        Publisher p(CollectAlbumFiles(albumOrFile, false, 1), options);
        p.prepare();
        o.warnings = p.warnings();
        Recorder own;
        o.summary = p.send(recorder ? *recorder : own);
    } catch (const Error& e) {
        o.error = e.text();
    }
    return o;
}

QString Report(const Outcome& o) {
    return (o.error + QLatin1Char('\n') + o.warnings.join(QLatin1Char('\n')) + QLatin1Char('\n') +
            o.summary.report(1).join(QLatin1Char('\n')));
}

// A tampered manifest names files outside the album's remote folder and a fresh page by a detour;
// with --delete nothing outside is touched and the fresh page stays.
void ManifestDetours(const Side& side, const QString& work) {
    const QString folder = [&] {
        QTemporaryDir d(work + QStringLiteral("/a-XXXXXX"));
        d.setAutoRemove(false);
        return MakeAlbum(d, {QStringLiteral("sea.jpg"), QStringLiteral("hill.jpg")});
    }();
    const QString remote = QStringLiteral("site");
    WriteAll(side.root + QStringLiteral("/victim/secret.txt"), "secret");
    WriteAll(side.root + QStringLiteral("/victim/half.jpg.pictora-part"), "not ours");
    WriteAll(side.root + QStringLiteral("/other/keep.txt"), "keep");
    ASSERT_TRUE(
        QFile::setPermissions(side.root + QStringLiteral("/victim"), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(
        QFile::setPermissions(side.root + QStringLiteral("/other"), QFileDevice::Permissions(0x7777)));
    const Outcome first = PublishAndWarn(folder, side.options(remote));
    ASSERT_TRUE(first.summary.complete()) << Report(first).toStdString();

    const QString manifestPath = side.root + QLatin1Char('/') + remote + QLatin1Char('/') + ManifestName;
    std::optional<Manifest> m = ReadManifest(ReadAll(manifestPath));
    ASSERT_TRUE(m);
    const FileStamp any{6, QByteArray(64, 'a')};
    for (const char* key :
         {"../victim/secret.txt", "small/../../other/keep.txt", "small/../index.htm", "/victim/secret.txt",
          "small\\..\\..\\other\\keep.txt", "./index.htm", "small//s_x.jpg", "../victim/half.jpg"})
        m->insert(QString::fromUtf8(key), any);
    QByteArray tampered = WriteManifest(*m);
    // A size no file has: must not reach an undefined conversion.
    tampered.replace("\"files\": {", "\"files\": {\n\"huge.jpg\": {\"size\": 1e19, \"sha256\": \"" +
                                         QByteArray(64, 'b') + "\"},");
    WriteAll(manifestPath, tampered);

    const auto serverBefore = Contents(side.root, remote);
    const auto localBefore = Contents(work);
    PublishOptions o = side.options(remote);
    o.deleteOld = true;
    const Outcome second = PublishAndWarn(folder, o);
    EXPECT_TRUE(second.summary.complete()) << Report(second).toStdString();
    EXPECT_TRUE(second.summary.deleted.isEmpty()) << second.summary.deleted.join(' ').toStdString();
    EXPECT_TRUE(second.warnings.contains(Text(Say::ManifestEntriesIgnored, 1) + QStringLiteral("9")))
        << Report(second).toStdString();
    EXPECT_EQ(Contents(side.root, remote), serverBefore);
    EXPECT_EQ(Contents(work), localBefore);
    EXPECT_EQ(ReadAll(side.root + QLatin1Char('/') + remote + QStringLiteral("/index.htm")),
              ReadAll(folder + QStringLiteral("/index.htm")));
}

// Links in the album folder that lead out of it: neither read nor sent, and reported by name.
void LinksLeadingOut(const Side& side, const QString& work) {
    QTemporaryDir d(work + QStringLiteral("/a-XXXXXX"));
    d.setAutoRemove(false);
    const QString folder = MakeAlbum(d, {QStringLiteral("sea.jpg")});
    WriteAll(work + QStringLiteral("/secret.txt"), "SECRET-KEY");
    WriteAll(work + QStringLiteral("/etc/passwd"), "SECRET-PASSWD");
    ASSERT_TRUE(QFile::link(work + QStringLiteral("/secret.txt"), folder + QStringLiteral("/shadow.jpg")));
    ASSERT_TRUE(QFile::link(work + QStringLiteral("/etc"), folder + QStringLiteral("/linked")));
    // Links that stay inside the folder are followed, as is a file under a linked folder inside it.
    WriteAll(folder + QStringLiteral("/inner/pic.jpg"), "INNER-PICTURE");
    ASSERT_TRUE(QFile::link(QStringLiteral("inner"), folder + QStringLiteral("/alias")));
    ASSERT_TRUE(QFile::link(QStringLiteral("inner/pic.jpg"), folder + QStringLiteral("/again.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere.jpg"), folder + QStringLiteral("/broken.jpg")));
    QByteArray index = ReadAll(folder + QStringLiteral("/index.htm"));
    index.replace("</BODY>",
                  "<img src=\"shadow.jpg\"><a href=\"linked/passwd\">x</a><img src=\"alias/pic.jpg\">"
                  "<img src=\"again.jpg\"><img src=\"broken.jpg\"></BODY>");
    WriteAll(folder + QStringLiteral("/index.htm"), index);

    const QString remote = QStringLiteral("links");
    const auto serverBefore = Contents(side.root, remote);
    const Outcome o = PublishAndWarn(folder, side.options(remote));
    EXPECT_TRUE(o.summary.complete()) << Report(o).toStdString();
    EXPECT_TRUE(o.warnings.contains(Text(Say::LinkLeadsOut, 1) + QStringLiteral("shadow.jpg")));
    EXPECT_TRUE(o.warnings.contains(Text(Say::LinkLeadsOut, 1) + QStringLiteral("linked/passwd")));
    const auto sent = Contents(side.root + QLatin1Char('/') + remote);
    EXPECT_TRUE(sent.contains(QStringLiteral("index.htm")));
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        EXPECT_FALSE(it.value().contains("SECRET")) << it.key().toStdString();
    EXPECT_EQ(sent.value(QStringLiteral("alias/pic.jpg")), "INNER-PICTURE");
    EXPECT_EQ(sent.value(QStringLiteral("again.jpg")), "INNER-PICTURE");
    EXPECT_FALSE(sent.contains(QStringLiteral("broken.jpg")));
    EXPECT_EQ(Contents(side.root, remote), serverBefore);
}

// A received album file whose first page is no page and whose pictures lie in another folder: the
// non-page is not sent, and the folder that is sent is named before anything goes.
void ReceivedAlbumFile(const Side& side, const QString& work) {
    QTemporaryDir d(work + QStringLiteral("/a-XXXXXX"));
    d.setAutoRemove(false);
    const QString folder = MakeAlbum(d, {QStringLiteral("sea.jpg")});
    WriteAll(folder + QStringLiteral("/id_rsa"), "PRIVATE-KEY");
    Album a;
    ApplyConfiguration(a, ReadConfiguration(ReadAll(folder + QStringLiteral("/a.alb"))), folder);
    a.PageFiles[1] = QStringLiteral("id_rsa");
    const QString received = work + QStringLiteral("/received/holiday.alb");
    WriteAll(received, WriteConfiguration(a));

    const QString remote = QStringLiteral("received");
    const Outcome o = PublishAndWarn(received, side.options(remote));
    EXPECT_TRUE(o.warnings.contains(Text(Say::NotAPage, 1) + QStringLiteral("id_rsa")))
        << Report(o).toStdString();
    EXPECT_TRUE(o.warnings.contains(Text(Say::FolderToSend, 1) + QDir::toNativeSeparators(folder)))
        << Report(o).toStdString();
    for (const QString& f : FilesUnder(side.root))
        EXPECT_FALSE(ReadAll(side.root + QLatin1Char('/') + f).contains("PRIVATE-KEY")) << f.toStdString();
}

// A folder that can neither be entered nor made ends the run at the first file, without tries again.
void FolderThatCannotBeMade(const Side& side, const QString& work) {
    QTemporaryDir d(work + QStringLiteral("/a-XXXXXX"));
    d.setAutoRemove(false);
    const QString folder = MakeAlbum(d, kPictures);
    WriteAll(side.root + QStringLiteral("/plain-file"), "a file, not a folder");
    PublishOptions options = side.options(QStringLiteral("plain-file/album"));
    options.retryPauseMs = 2000; // a retry would show in the time as well as in the recorder
    Recorder r;
    const Outcome o = PublishAndWarn(folder, options, &r);
    EXPECT_FALSE(o.summary.complete());
    EXPECT_TRUE(r.retried.isEmpty()) << r.retried.join(' ').toStdString();
    EXPECT_EQ(o.summary.failed.size(), 1) << Report(o).toStdString();
    EXPECT_TRUE(o.summary.stopReason.startsWith(Text(Say::RemoteFolderMissing, 1)) ||
                o.summary.stopReason.startsWith(Text(Say::PermissionDenied, 1)))
        << Report(o).toStdString();
    EXPECT_TRUE(o.summary.stopReason.contains(QStringLiteral("plain-file"))) << Report(o).toStdString();
    EXPECT_EQ(ReadAll(side.root + QStringLiteral("/plain-file")), "a file, not a folder");
}

// A manifest far beyond any album's is refused after a bounded read: everything is sent, nothing
// deleted, and the manifest is made anew. One naming thousands of folders counts as damaged.
void HugeAndSprawlingManifests(const Side& side, const QString& work) {
    QTemporaryDir d(work + QStringLiteral("/a-XXXXXX"));
    d.setAutoRemove(false);
    const QString folder = MakeAlbum(d, {QStringLiteral("sea.jpg")});
    const QString remote = QStringLiteral("big");
    const QString remotePath = side.root + QLatin1Char('/') + remote;
    WriteAll(remotePath + QStringLiteral("/theirs.jpg"), "theirs");
    {
        QFile huge(remotePath + QLatin1Char('/') + ManifestName);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64{100} << 20));
    }
    ASSERT_TRUE(QFile::setPermissions(remotePath, QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::setPermissions(remotePath + QLatin1Char('/') + ManifestName,
                                      QFileDevice::Permissions(0x6666)));
    PublishOptions o = side.options(remote);
    o.deleteOld = true;
    const Outcome first = PublishAndWarn(folder, o);
    EXPECT_TRUE(first.summary.complete()) << Report(first).toStdString();
    EXPECT_TRUE(first.warnings.contains(Text(Say::ManifestTooLarge, 1))) << Report(first).toStdString();
    EXPECT_LT(QFileInfo(remotePath + QLatin1Char('/') + ManifestName).size(), 64 * 1024);
    EXPECT_EQ(ReadAll(remotePath + QStringLiteral("/theirs.jpg")), "theirs");

    Manifest sprawling = *ReadManifest(ReadAll(remotePath + QLatin1Char('/') + ManifestName));
    for (int i = 0; i < 3000; ++i)
        sprawling.insert(QStringLiteral("f%1/x.jpg").arg(i), FileStamp{6, QByteArray(64, 'c')});
    WriteAll(remotePath + QLatin1Char('/') + ManifestName, WriteManifest(sprawling));
    const Outcome second = PublishAndWarn(folder, o);
    EXPECT_TRUE(second.summary.complete()) << Report(second).toStdString();
    EXPECT_TRUE(second.warnings.contains(Text(Say::ManifestDamaged, 1))) << Report(second).toStdString();
    EXPECT_TRUE(second.summary.deleted.isEmpty());
    EXPECT_EQ(ReadAll(remotePath + QStringLiteral("/theirs.jpg")), "theirs");
}

using HostileCase = std::pair<const char*, void (*)(const Side&, const QString&)>;
const HostileCase kHostileCases[] = {
    {"manifest detours", ManifestDetours},
    {"links leading out", LinksLeadingOut},
    {"received album file", ReceivedAlbumFile},
    {"folder that cannot be made", FolderThatCannotBeMade},
    {"huge and sprawling manifests", HugeAndSprawlingManifests},
};

void RunHostileCases(const Side& side) {
    for (const auto& [name, run] : kHostileCases) {
        SCOPED_TRACE(name);
        QTemporaryDir work;
        run(side, work.path());
    }
}

} // namespace

TEST_F(PublishFtp, HostileCasesTouchNothingOutsideTheAlbum) {
    RunHostileCases({server.root(), [this](const QString& f) { return ftpOptions(f); }});
}

TEST_F(PublishSftp, HostileCasesTouchNothingOutsideTheAlbum) {
    RunHostileCases({server.root(), [this](const QString& f) { return sftpOptions(f); }});
}

// A folder the server's account may not write to stops the run at the first file, with the server's
// reason and the folder's name, and nothing is tried again.
// OPTS UTF8 ON belongs to a connection: one that libcurl opened anew without a word to us (the old
// one died between two requests) hears it before any name beyond ASCII, as the first one did.
TEST_F(PublishFtp, EveryConnectionHearsUtf8BeforeANameBeyondAscii) {
    const PublishOptions o = ftpOptions(QStringLiteral("utf8"));
    const std::unique_ptr<RemoteFolder> remote = OpenRemote(o.target, o.connection);
    remote->uploadBytes("first", QString::fromUtf8("первый.txt"));
    server.stop();
    ASSERT_TRUE(server.restart());
    remote->uploadBytes("second", QString::fromUtf8("второй.txt"));
    EXPECT_EQ(ReadAll(server.root() + QString::fromUtf8("/utf8/второй.txt")), "second");

    // Each session's commands, in order.
    QMap<QString, QList<QByteArray>> sessions;
    static const QRegularExpression command(
        QStringLiteral("\\[pid (\\d+)\\].*FTP command: Client \"[^\"]*\", \"(.*)\"$"));
    for (const QByteArray& line : ReadAll(server.commandLog()).split('\n'))
        if (const auto m = command.match(QString::fromUtf8(line)); m.hasMatch())
            sessions[m.captured(1)] << m.captured(2).toUtf8();
    int beyondAscii = 0;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        const QList<QByteArray>& commands = it.value();
        // vsftpd writes every byte beyond ASCII of a command as "?".
        const auto named = std::find_if(commands.begin(), commands.end(),
                                        [](const QByteArray& c) { return c.contains('?'); });
        if (named == commands.end()) continue;
        ++beyondAscii;
        EXPECT_TRUE(std::find(commands.begin(), named, QByteArray("OPTS UTF8 ON")) != named)
            << "session " << it.key().toStdString() << " got " << named->toStdString() << " first";
    }
    EXPECT_EQ(beyondAscii, 2); // one connection before the server went, one after
}

TEST_F(PublishFtp, ReadOnlyFolderStopsAtOnce) {
    const QString folder = MakeAlbum(dir, kPictures);
    QDir().mkpath(server.root() + QStringLiteral("/ro/small"));
    ASSERT_TRUE(
        QFile::setPermissions(server.root() + QStringLiteral("/ro"), QFileDevice::Permissions(0x7555)));
    ASSERT_TRUE(
        QFile::setPermissions(server.root() + QStringLiteral("/ro/small"), QFileDevice::Permissions(0x7555)));
    PublishOptions o = ftpOptions(QStringLiteral("ro"));
    o.lang = 0;
    Recorder r;
    const Outcome out = PublishAndWarn(folder, o, &r);
    EXPECT_TRUE(r.retried.isEmpty());
    EXPECT_EQ(r.started.size(), 1);
    EXPECT_TRUE(out.summary.stopReason.startsWith(Text(Say::PermissionDenied, 0)))
        << Report(out).toStdString();
    EXPECT_TRUE(out.summary.stopReason.contains(QStringLiteral("/ro"))) << Report(out).toStdString();
    EXPECT_TRUE(out.summary.stopReason.contains(QStringLiteral("553")))
        << Report(out).toStdString(); // its words
    EXPECT_TRUE(FilesUnder(server.root() + QStringLiteral("/ro")).isEmpty());
}

// Several connections at once send the same files as one.
TEST_F(PublishFtp, SeveralConnectionsSendTheSameAlbum) {
    const QString folder = MakeAlbum(dir, kPictures);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    PublishOptions o = ftpOptions(QStringLiteral("jobs"));
    o.jobs = 3;
    o.useLocalHashes = false;
    Recorder r;
    const PublishSummary s = Publish(folder, o, r);
    ASSERT_TRUE(s.complete()) << s.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Sorted(r.sent), Names(album));
    ExpectAllOnServer(album, server.root() + QStringLiteral("/jobs"));
    EXPECT_TRUE(Publish(folder, o).sent.isEmpty());
    // Two changed pictures: exactly those go.
    test::SavePicture(folder + QStringLiteral("/sea.jpg"), 131, 90, Qt::red);
    test::SavePicture(folder + QStringLiteral("/hill.jpg"), 131, 90, Qt::blue);
    EXPECT_EQ(Publish(folder, o).sent.size(), 2);
    ExpectAllOnServer(CollectAlbumFiles(folder, false, 1), server.root() + QStringLiteral("/jobs"));
}

// A password with "@" in the address works, draws a warning, and no part of it is ever shown.
TEST(PublishAddress, PasswordWithAtSignWorksAndIsNeverShown) {
    const QByteArray password = "s3cr@t:pa55-TAIL";
    test::FtpServer server(password);
    if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    const QString url =
        server.url(QStringLiteral("at"))
            .replace(QStringLiteral("ftp://"),
                     QStringLiteral("ftp://pictora:") + QString::fromUtf8(password) + QLatin1Char('@'));
    const CliRun ok = Cli({QStringLiteral("publish"), folder, url});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.err.contains(Text(Say::PasswordInAddress, 1).toUtf8())) << ok.err.toStdString();
    EXPECT_TRUE(QFile::exists(server.root() + QStringLiteral("/at/index.htm")));
    const QString wrong = QString(url).replace(QStringLiteral("pa55"), QStringLiteral("pa66"));
    const QString unparsable = QString(url).replace(QStringLiteral("ftp://"), QStringLiteral("ftpx://"));
    for (const QString& address : {url, wrong, unparsable}) {
        const CliRun r = Cli({QStringLiteral("publish"), folder, address});
        for (const char* piece : {"s3cr", "pa55", "pa66", "TAIL"}) {
            EXPECT_FALSE(r.out.contains(piece)) << piece << " in " << r.out.toStdString();
            EXPECT_FALSE(r.err.contains(piece)) << piece << " in " << r.err.toStdString();
        }
    }
    const auto t = ParseTarget(url);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->user, QStringLiteral("pictora"));
    EXPECT_EQ(t->password, QString::fromUtf8(password));
    EXPECT_EQ(t->host, QStringLiteral("127.0.0.1"));
}

// "~" in an SFTP address is the login's home folder, for sending, renaming and deleting alike.
TEST_F(PublishSftp, HomeFolderPaths) {
    const passwd* pw = getpwuid(geteuid());
    ASSERT_TRUE(pw);
    const QString name = QStringLiteral("pictora-home-test-%1").arg(QCoreApplication::applicationPid());
    const QString home = QString::fromLocal8Bit(pw->pw_dir) + QLatin1Char('/') + name;
    struct Cleanup {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup{home};
    const QString folder = MakeAlbum(dir, kPictures);
    PublishOptions o = sftpOptions(QString());
    o.target = *ParseTarget(QStringLiteral("sftp://127.0.0.1:%1/~/%2").arg(server.port()).arg(name));
    o.target.user = server.user();
    const PublishSummary first = Publish(folder, o);
    ASSERT_TRUE(first.complete()) << first.report(1).join(QLatin1Char('\n')).toStdString();
    ExpectAllOnServer(CollectAlbumFiles(folder, false, 1), home);
    // Replaced and deleted there too.
    test::SavePicture(folder + QStringLiteral("/sea.jpg"), 131, 90, Qt::red);
    LoseLakeAndRemake(dir, folder);
    o.deleteOld = true;
    const PublishSummary second = Publish(folder, o);
    EXPECT_TRUE(second.complete()) << second.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(second.deleted.contains(QStringLiteral("lake.jpg")));
    ExpectAllOnServer(CollectAlbumFiles(folder, false, 1), home);
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/lake.jpg")));
}

// The failures a server can report, and what the upload does about each.
TEST(PublishFailures, ClassifiedByWhatToDoNext) {
    struct Case {
        int curl;
        long reply;
        Failure expected;
    };
    const Case cases[] = {
        {CURLE_UPLOAD_FAILED, 553, Failure::Denied},
        {CURLE_UPLOAD_FAILED, 552, Failure::Full},
        {CURLE_UPLOAD_FAILED, 452, Failure::Full},
        {CURLE_UPLOAD_FAILED, 451, Failure::Lost},
        {CURLE_QUOTE_ERROR, 450, Failure::Lost},
        {CURLE_REMOTE_ACCESS_DENIED, 550, Failure::NoFolder},
        {CURLE_REMOTE_ACCESS_DENIED, 0, Failure::Denied},
        {CURLE_REMOTE_DISK_FULL, 0, Failure::Full},
        {CURLE_LOGIN_DENIED, 530, Failure::Login},
        {CURLE_OPERATION_TIMEDOUT, 0, Failure::Lost},
        {CURLE_SEND_ERROR, 0, Failure::Lost},
        {CURLE_COULDNT_CONNECT, 0, Failure::Connect},
        {CURLE_QUOTE_ERROR, 550, Failure::Denied},
        {CURLE_UPLOAD_FAILED, 501, Failure::Refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyFailure(c.curl, c.reply), c.expected) << c.curl << " " << c.reply;
        if (c.expected == Failure::Local) continue;
        EXPECT_EQ(StopsUpload(c.expected), !IsTransient(c.expected) && c.expected != Failure::Local)
            << c.curl << " " << c.reply;
    }
}

// Only "not found" means there is no manifest (or folder): a refusal to read it is a refusal.
TEST(PublishFailures, MissingOnlyWhenNotFound) {
    struct Case {
        Protocol protocol;
        int curl;
        const char* reply;
        bool missing;
    };
    const Case cases[] = {
        {Protocol::Ftp, CURLE_REMOTE_FILE_NOT_FOUND, "550 Failed to open file.", true},
        {Protocol::Ftp, CURLE_REMOTE_ACCESS_DENIED, "550 Failed to change directory.", true},
        {Protocol::Ftp, CURLE_REMOTE_FILE_NOT_FOUND, "550 The system cannot find the file specified.", true},
        {Protocol::Ftps, CURLE_REMOTE_FILE_NOT_FOUND, "550 Permission denied.", false},
        {Protocol::Ftp, CURLE_REMOTE_ACCESS_DENIED, "550 Access is denied.", false},
        {Protocol::Ftp, CURLE_REMOTE_FILE_NOT_FOUND, "550 Operation not permitted", false},
        {Protocol::Ftp, CURLE_LOGIN_DENIED, "530 Login incorrect.", false},
        {Protocol::Ftp, CURLE_OPERATION_TIMEDOUT, "", false},
        {Protocol::Sftp, CURLE_REMOTE_FILE_NOT_FOUND, "", true},
        {Protocol::Sftp, CURLE_REMOTE_ACCESS_DENIED, "", false},
        {Protocol::Sftp, CURLE_SSH, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeansMissing(c.protocol, c.curl, c.reply), c.missing) << c.curl << " " << c.reply;
    // What is worth another try, and what ends the upload.
    EXPECT_TRUE(IsTransient(Failure::Slow));
    EXPECT_FALSE(StopsUpload(Failure::Slow));
    for (Failure f : {Failure::TooDeep, Failure::Endless}) {
        EXPECT_FALSE(IsTransient(f));
        EXPECT_TRUE(StopsUpload(f));
    }
}

// One policy for every connection: a try the server said "later" to pauses them all, at least as
// long as its Retry-After asked (within a bound); a lasting refusal is never tried again.
TEST(PublishRetry, SharedBackOffAndRetryAfter) {
    RetryPolicy policy(3, 10);
    const TransferError lost(Failure::Lost, 0, {});
    EXPECT_EQ(policy.pauseAfter(1, lost), std::chrono::milliseconds(10));
    EXPECT_EQ(policy.pauseAfter(2, lost), std::chrono::milliseconds(20));
    EXPECT_EQ(policy.pauseAfter(40, lost), std::chrono::milliseconds(RetryPolicy::MaxWait));
    // A Retry-After is followed, but one of a day is not followed for a day.
    EXPECT_EQ(policy.pauseAfter(1, TransferError(Failure::Lost, 0, {}, {}, 2)), std::chrono::seconds(2));
    EXPECT_EQ(policy.pauseAfter(1, TransferError(Failure::Lost, 0, {}, {}, 86400)),
              std::chrono::milliseconds(RetryPolicy::MaxWait));
    EXPECT_FALSE(policy.retries(1, TransferError(Failure::Denied, 0, {})));
    EXPECT_FALSE(policy.retries(1, TransferError(Failure::Login, 0, {})));
    EXPECT_FALSE(policy.retries(3, lost)); // the last try
    EXPECT_TRUE(policy.waitTurn({}));      // nothing to wait for

    // "503, Retry-After: 1" on one connection: another waits it out too, or stops at once when asked.
    ASSERT_TRUE(policy.retries(1, TransferError(Failure::Lost, 0, QStringLiteral("HTTP 503"), {}, 1)));
    EXPECT_FALSE(policy.waitTurn([] { return true; }));
    const auto before = std::chrono::steady_clock::now();
    bool waited = false;
    std::thread other([&] { waited = policy.waitTurn({}); });
    other.join();
    EXPECT_TRUE(waited);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    EXPECT_TRUE(policy.retries(2, TransferError(Failure::Slow, 0, {})));
}

// --- What the photos give away -------------------------------------------------------------------

namespace {

// exiftool's reading of one file: "group:tag" -> value.
QJsonObject Exiftool(const QString& path) {
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    EXPECT_FALSE(exiftool.isEmpty()) << "exiftool is missing: install libimage-exiftool-perl";
    QProcess p;
    p.start(exiftool,
            {QStringLiteral("-j"), QStringLiteral("-ee"), QStringLiteral("-a"), QStringLiteral("-G1"), path});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array().at(0).toObject();
}

QStringList PrivateTags(const QJsonObject& tags) {
    QStringList out;
    for (const QString& key : tags.keys())
        if (key.contains(QLatin1String("GPS")) || key.contains(QLatin1String("SerialNumber")) ||
            key.contains(QLatin1String("Latitude")) || key.contains(QLatin1String("Longtitude")) ||
            key.contains(QLatin1String("MakerNote")))
            out << key;
    return out;
}

// pictora-cli publish of the folder to a folder of the FTP server, as its user.
CliRun PublishFolder(const test::FtpServer& server, const QString& folder, const QString& remote,
                     const QStringList& extra) {
    return Cli(QStringList{QStringLiteral("publish"), folder, server.url(remote), QStringLiteral("--user"),
                           QLatin1String(test::FtpServer::User)} +
                   extra,
               test::FtpServer::Password);
}

test::ExifField Ascii(ExifIfd ifd, ExifTag tag, const char* text) {
    return {ifd, tag, EXIF_FORMAT_ASCII, test::AsciiValue(text)};
}

} // namespace

// The plan names the photos that carry a position or a serial number; with --strip-location (or the
// album file's option) they go without, the files at home untouched and the manifest recording what
// was sent.
TEST_F(PublishFtp, PhotosGoWithoutTheirPositionWhenAsked) {
    const QString folder = dir.path() + QStringLiteral("/album");
    QDir().mkpath(folder);
    const QByteArray photo =
        test::JpegWithExif({Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "Canon"),
                            Ascii(EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), "N"),
                            {EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), EXIF_FORMAT_RATIONAL,
                             test::RationalValue({{41, 1}, {2450, 100}, {0, 1}})},
                            Ascii(EXIF_IFD_EXIF, EXIF_TAG_BODY_SERIAL_NUMBER, "BODY0123456789")});
    WriteAll(folder + QStringLiteral("/gps.jpg"), photo);
    test::SavePicture(folder + QStringLiteral("/plain.jpg"), 120, 90, Qt::blue);
    auto makeAlbum = [&](const QStringList& extra) {
        const CliRun r =
            Cli(QStringList{QStringLiteral("new"), folder, QStringLiteral("--lang"), QStringLiteral("en"),
                            QStringLiteral("--save"), folder + QStringLiteral("/a.alb")} +
                extra);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    };
    makeAlbum({});
    auto publish = [&](const QString& album, const QString& remote, const QStringList& extra) {
        return Cli(QStringList{QStringLiteral("publish"), album, server.url(remote), QStringLiteral("--user"),
                               QLatin1String(test::FtpServer::User)} +
                       extra,
                   test::FtpServer::Password);
    };

    const CliRun dry = publish(folder, QStringLiteral("dry"), {QStringLiteral("--dry-run")});
    EXPECT_TRUE(dry.out.contains("  ! gps.jpg (GPS position, serial number)\n")) << dry.out.toStdString();
    EXPECT_FALSE(dry.out.contains("plain.jpg (")) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains(Text(Say::PrivacyKept, 1).toUtf8()));

    // Without the option the photo goes as it is.
    ASSERT_EQ(publish(folder, QStringLiteral("asis"), {}).exitCode, 0);
    EXPECT_EQ(ReadAll(server.root() + QStringLiteral("/asis/gps.jpg")), photo);

    const CliRun clean = publish(folder, QStringLiteral("clean"), {QStringLiteral("--strip-location")});
    ASSERT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains(Text(Say::PrivacyStripped, 1).toUtf8()));
    const QString sent = server.root() + QStringLiteral("/clean/gps.jpg");
    const QJsonObject tags = Exiftool(sent);
    EXPECT_TRUE(PrivateTags(tags).isEmpty()) << PrivateTags(tags).join(' ').toStdString();
    EXPECT_FALSE(tags.contains(QStringLiteral("IFD0:Make"))); // only what is known to be safe goes
    EXPECT_FALSE(PrivateTags(Exiftool(folder + QStringLiteral("/gps.jpg"))).isEmpty());
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/gps.jpg")), photo); // the file at home is untouched
    const std::optional<Manifest> m =
        ReadManifest(ReadAll(server.root() + QStringLiteral("/clean/") + ManifestName));
    ASSERT_TRUE(m);
    const FileStamp recorded = m->value(QStringLiteral("gps.jpg"));
    EXPECT_EQ(recorded.size, QFileInfo(sent).size());
    EXPECT_EQ(recorded.sha256, HashFile(sent));
    EXPECT_TRUE(publish(folder, QStringLiteral("clean"), {QStringLiteral("--strip-location")})
                    .out.contains(Text(Say::SummarySent, 1).toUtf8() + "0 "));
    // Asked again without the option, the photo as it is replaces the cleaned one.
    ASSERT_EQ(publish(folder, QStringLiteral("clean"), {}).exitCode, 0);
    EXPECT_EQ(ReadAll(sent), photo);

    // The album file can ask for it.
    makeAlbum({QStringLiteral("--strip-location")});
    ASSERT_EQ(publish(folder + QStringLiteral("/a.alb"), QStringLiteral("fromalbum"), {}).exitCode, 0);
    EXPECT_TRUE(PrivateTags(Exiftool(server.root() + QStringLiteral("/fromalbum/gps.jpg"))).isEmpty());
    // So can the folder alone: the album's option travels with it.
    const CliRun fromFolder = publish(folder, QStringLiteral("fromfolder"), {});
    ASSERT_EQ(fromFolder.exitCode, 0) << fromFolder.err.toStdString();
    EXPECT_TRUE(fromFolder.out.contains(Text(Say::PrivacyStripped, 1).toUtf8()))
        << fromFolder.out.toStdString();
    const QJsonObject folderTags = Exiftool(server.root() + QStringLiteral("/fromfolder/gps.jpg"));
    EXPECT_TRUE(PrivateTags(folderTags).isEmpty()) << PrivateTags(folderTags).join(' ').toStdString();
    // The record stays in the folder: it is not part of the album on the server.
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/fromfolder/.pictora-folder")));
    // Made again without the option, the folder no longer asks for it.
    makeAlbum({});
    ASSERT_EQ(publish(folder, QStringLiteral("plainagain"), {}).exitCode, 0);
    EXPECT_EQ(ReadAll(server.root() + QStringLiteral("/plainagain/gps.jpg")), photo);
}

// HEIC originals, which picture pages offer for download, go without their position too: cleaned in
// place, the same size and picture as at home. One whose metadata cannot be edited in place is named
// and not sent.
TEST_F(PublishFtp, HeicPhotosGoWithoutTheirPositionWhenAsked) {
    const QString folder = dir.path() + QStringLiteral("/heic");
    const QByteArray exif = test::HeifExifItem(
        test::ExifBlock({Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "Apple"),
                         Ascii(EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), "N"),
                         {EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), EXIF_FORMAT_RATIONAL,
                          test::RationalValue({{41, 1}, {2450, 100}, {0, 1}})},
                         Ascii(EXIF_IFD_EXIF, EXIF_TAG_BODY_SERIAL_NUMBER, "BODY0123456789")}));
    const QByteArray photo = test::HeifWithMetadata({exif, {}});
    // The same photo with a copy of its EXIF item in a box of its own: which copy is the item is unknown.
    QByteArray decoy = photo + QByteArray("\0\0", 2);
    decoy += char((exif.size() + 8) >> 8);
    decoy += char((exif.size() + 8) & 0xFF);
    decoy += "free" + exif;
    WriteAll(folder + QStringLiteral("/trip.heic"), photo);
    WriteAll(folder + QStringLiteral("/decoy.heic"), decoy);
    WriteAll(folder + QStringLiteral("/index.htm"),
             "<html><body><a href=\"trip.heic\">trip</a> <a href=\"decoy.heic\">decoy</a></body></html>");
    const auto publish = [&](const QString& remote, const QStringList& extra) {
        return PublishFolder(server, folder, remote, extra);
    };

    const CliRun dry = publish(QStringLiteral("dry"), {QStringLiteral("--dry-run")});
    EXPECT_TRUE(dry.out.contains("  ! trip.heic (GPS position, serial number)\n")) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains("  ! decoy.heic (GPS position, serial number)\n")) << dry.out.toStdString();

    const CliRun clean = publish(QStringLiteral("clean"), {QStringLiteral("--strip-location")});
    EXPECT_TRUE(clean.out.contains(Text(Say::PrivacyStripped, 1).toUtf8())) << clean.out.toStdString();
    EXPECT_TRUE(clean.out.contains(Text(Say::NotCleaned, 1).toUtf8() + "decoy.heic"))
        << clean.out.toStdString() << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains(Text(Say::NotAllArrived, 1).toUtf8())) << clean.out.toStdString();
    EXPECT_NE(clean.exitCode, 0);
    const QString sent = server.root() + QStringLiteral("/clean/trip.heic");
    const QByteArray cleaned = ReadAll(sent);
    EXPECT_EQ(cleaned.size(), photo.size());
    EXPECT_FALSE(cleaned.contains("BODY0123456789"));
    const QImage picture = test::DecodeHeifPrimary(photo);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(test::DecodeHeifPrimary(cleaned), picture);
    const QJsonObject tags = Exiftool(sent);
    EXPECT_TRUE(PrivateTags(tags).isEmpty()) << PrivateTags(tags).join(' ').toStdString();
    EXPECT_FALSE(tags.contains(QStringLiteral("IFD0:Make")));
    EXPECT_FALSE(PrivateTags(Exiftool(folder + QStringLiteral("/trip.heic"))).isEmpty());
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/trip.heic")), photo); // the file at home is untouched
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/clean/decoy.heic")));

    // Without the option both go as they are.
    ASSERT_EQ(publish(QStringLiteral("asis"), {}).exitCode, 0);
    EXPECT_EQ(ReadAll(server.root() + QStringLiteral("/asis/trip.heic")), photo);
    EXPECT_EQ(ReadAll(server.root() + QStringLiteral("/asis/decoy.heic")), decoy);
}

// Pictures of every kind a page links go with only what is safe to show, checked as they arrived; one
// that cannot be cleaned stays at home, is named, and the run does not end as a success.
TEST_F(PublishFtp, EveryKindOfPictureGoesCleanedAndAnUncleanableOneIsHeldBack) {
    const QString folder = dir.path() + QStringLiteral("/kinds");
    QDir().mkpath(folder);
    const QByteArray exif =
        test::ExifBlock({{EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, test::ShortValue(6)},
                         Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "Canon"),
                         Ascii(EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), "N"),
                         {EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), EXIF_FORMAT_RATIONAL,
                          test::RationalValue({{41, 1}, {2450, 100}, {0, 1}})},
                         Ascii(EXIF_IFD_EXIF, EXIF_TAG_BODY_SERIAL_NUMBER, "BODY0123456789")});
    const QByteArray drone = test::XmpPacket(
        " xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" drone-dji:GpsLatitude=\"41.408123\"",
        "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour at dawn</rdf:li></rdf:Alt>"
        "</dc:description>\n");
    const QImage picture = test::Filled(24, 16, Qt::darkCyan);
    const std::vector<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("harbour.png"),
         test::PngWithChunks(picture, {{"eXIf", exif.mid(6)}, {"iTXt", test::PngXmpText(drone)}})},
        {QStringLiteral("pier.webp"), test::WebPWithMetadata(picture, exif, drone)},
        {QStringLiteral("gulls.gif"), test::GifWithMetadata(test::WriteGif({picture}), "41.408N", drone)},
        {QStringLiteral("drone.jpg"), test::WithXmp(test::WriteJpeg(picture), drone)},
    };
    // A chunk a decoder must understand and nothing here knows: what it holds cannot be vetted.
    const QByteArray uncleanable = test::PngWithChunks(picture, {{"eXIf", exif.mid(6)}, {"ZZZZ", "secret"}});
    QByteArray html = "<html><body>";
    for (const auto& [name, bytes] : files) {
        WriteAll(folder + QLatin1Char('/') + name, bytes);
        html += "<img src=\"" + name.toUtf8() + "\">";
    }
    WriteAll(folder + QStringLiteral("/odd.png"), uncleanable);
    WriteAll(folder + QStringLiteral("/index.htm"), html + "<img src=\"odd.png\"></body></html>");
    const auto publish = [&](const QString& remote, const QStringList& extra) {
        return PublishFolder(server, folder, remote, extra);
    };

    const CliRun dry = publish(QStringLiteral("dry"), {QStringLiteral("--dry-run")});
    for (const char* line :
         {"  ! harbour.png (GPS position, serial number)\n", "  ! pier.webp (GPS position, serial number)\n",
          "  ! gulls.gif (GPS position)\n", "  ! drone.jpg (GPS position)\n",
          "  ! odd.png (GPS position, serial number)\n"})
        EXPECT_TRUE(dry.out.contains(line)) << line << dry.out.toStdString();

    const CliRun clean = publish(QStringLiteral("clean"), {QStringLiteral("--strip-location")});
    EXPECT_NE(clean.exitCode, 0);
    EXPECT_TRUE(clean.out.contains(Text(Say::NotCleaned, 1).toUtf8() + "odd.png")) << clean.out.toStdString();
    EXPECT_TRUE(clean.out.contains(Text(Say::NotAllArrived, 1).toUtf8())) << clean.out.toStdString();
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/clean/odd.png")));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString sent = server.root() + QStringLiteral("/clean/") + name;
        ASSERT_TRUE(QFile::exists(sent));
        EXPECT_FALSE(PrivateTags(Exiftool(folder + QLatin1Char('/') + name)).isEmpty()); // it was there
        const QJsonObject tags = Exiftool(sent);
        EXPECT_TRUE(PrivateTags(tags).isEmpty()) << PrivateTags(tags).join(' ').toStdString();
        EXPECT_FALSE(tags.contains(QStringLiteral("IFD0:Make")));
        EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Description")).toString(),
                  QStringLiteral("Harbour at dawn"));
        const QImage arrived = QImage::fromData(ReadAll(sent));
        if (!name.endsWith(QLatin1String(".webp"))) { // Qt reads WebP only with a plug-in
            EXPECT_EQ(arrived, QImage::fromData(bytes));
        }
        EXPECT_EQ(ReadAll(folder + QLatin1Char('/') + name), bytes); // the file at home is untouched
    }
    EXPECT_EQ(Exiftool(server.root() + QStringLiteral("/clean/harbour.png"))
                  .value(QStringLiteral("IFD0:Orientation"))
                  .toString(),
              QStringLiteral("Rotate 90 CW"));

    // Asked without the option, every file goes as it is and the run is whole.
    const CliRun asIs = publish(QStringLiteral("asis"), {});
    EXPECT_EQ(asIs.exitCode, 0) << asIs.out.toStdString();
    EXPECT_EQ(ReadAll(server.root() + QStringLiteral("/asis/odd.png")), uncleanable);
    // Asked again with the option, what the server holds of it from before does not count as up to date
    // (only the page does).
    const CliRun again = publish(QStringLiteral("asis"), {QStringLiteral("--strip-location")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains(Text(Say::NotCleaned, 1).toUtf8() + "odd.png")) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains(Text(Say::SummaryUnchanged, 1).toUtf8() + "1\n"))
        << again.out.toStdString();
}

// --- WebDAV (Apache's mod_dav) and S3 (s3rver) ---------------------------------------------------

namespace {

// What a browser gets for an address: its Content-Type and Cache-Control headers.
struct Served {
    long status = 0;
    QString contentType;
    QString cacheControl;
};

size_t KeepHeader(char* data, size_t size, size_t count, void* user) {
    const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size * count)).trimmed();
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon > 0 && line.left(colon).compare(QLatin1String("cache-control"), Qt::CaseInsensitive) == 0)
        static_cast<Served*>(user)->cacheControl = line.mid(colon + 1).trimmed();
    return size * count;
}

Served Fetch(const QString& url, const QString& user = {}, const QString& password = {}) {
    Served s;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char*, size_t a, size_t b, void*) { return a * b; });
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &s);
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (curl_easy_perform(c) == CURLE_OK) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &s.status);
        char* type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
        if (type) s.contentType = QString::fromUtf8(type);
    }
    curl_easy_cleanup(c);
    return s;
}

// One HTTP kind of server for the shared cases.
struct HttpSide {
    std::function<PublishOptions(const QString& remote)> options;             // remote: in address form
    std::function<QMap<QString, QByteArray>(const QString& remote)> contents; // remote: decoded
    std::function<QString(const QString& name)> browserUrl; // a file of the album folder "site"
    QString user, password;
    // What the test server leaves when it is killed in the middle of a request: Apache writes into a
    // temporary file of its own beside the target, which stays; s3rver writes the object in place,
    // so the object stands half written (a real store shows an object only once it is whole).
    QString killedLeavesPrefix;
    bool killedLeavesHalfObject = false;
};

QMap<QString, QByteArray> Expected(const AlbumContents& album) {
    QMap<QString, QByteArray> out;
    for (const AlbumFile& f : album.files)
        out.insert(f.name, ReadAll(f.path));
    return out;
}

QMap<QString, QByteArray> WithoutManifest(QMap<QString, QByteArray> m) {
    m.remove(QLatin1String(ManifestName));
    return m;
}

void FullThenNothingThenChanged(const HttpSide& side) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    const PublishSummary first = Publish(folder, side.options(QStringLiteral("site")));
    EXPECT_TRUE(first.complete()) << first.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first.sent.size(), static_cast<qsizetype>(album.files.size()));
    // Byte for byte, nothing else (no album file, no leftover part) but the manifest.
    const auto there = side.contents(QStringLiteral("site"));
    EXPECT_TRUE(there.contains(QLatin1String(ManifestName)));
    EXPECT_EQ(WithoutManifest(there), Expected(album));

    const PublishSummary second = Publish(folder, side.options(QStringLiteral("site")));
    EXPECT_TRUE(second.complete());
    EXPECT_TRUE(second.sent.isEmpty()) << second.sent.join(' ').toStdString();
    EXPECT_EQ(second.unchanged.size(), static_cast<qsizetype>(album.files.size()));

    test::SavePicture(folder + QStringLiteral("/sea.jpg"), 130, 90, Qt::red);
    test::SavePicture(folder + QStringLiteral("/dot.bmp"), 140, 90, Qt::green);
    const PublishSummary third = Publish(folder, side.options(QStringLiteral("site")));
    EXPECT_TRUE(third.complete());
    EXPECT_EQ(Sorted(third.sent), (QStringList{QStringLiteral("dot.bmp"), QStringLiteral("sea.jpg")}));
    EXPECT_EQ(WithoutManifest(side.contents(QStringLiteral("site"))), Expected(album));

    // What a browser is told of a page, a thumbnail and a picture.
    const QString thumb = [&] {
        for (const AlbumFile& f : album.files)
            if (f.name.startsWith(QLatin1String("small/"))) return f.name;
        return QString();
    }();
    ASSERT_FALSE(thumb.isEmpty());
    const Served page = Fetch(side.browserUrl(QStringLiteral("index.htm")), side.user, side.password);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.contentType.startsWith(QLatin1String("text/html"))) << page.contentType.toStdString();
    const Served small = Fetch(side.browserUrl(thumb), side.user, side.password);
    EXPECT_EQ(small.contentType, QStringLiteral("image/jpeg"));
    const Served picture = Fetch(side.browserUrl(QStringLiteral("dot.bmp")), side.user, side.password);
    EXPECT_TRUE(picture.contentType == QLatin1String("image/bmp") ||
                picture.contentType == QLatin1String("image/x-ms-bmp"))
        << picture.contentType.toStdString();
}

void WrongCredentials(const HttpSide& side) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    PublishOptions o = side.options(QStringLiteral("x"));
    o.target.user = QStringLiteral("nobody");
    o.target.password = QStringLiteral("wrong");
    o.lang = 0;
    Publisher p(CollectAlbumFiles(folder, false, 0), o);
    try {
        p.prepare();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(Text(Say::LoginRefused, 0))) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(QStringLiteral("wrong")));
    }
    EXPECT_TRUE(side.contents(QStringLiteral("x")).isEmpty());
}

void OddNames(const HttpSide& side) {
    QTemporaryDir dir;
    const QStringList odd{QString::fromUtf8("Ёлка 'зима' #1.jpg"), QString::fromUtf8("100% sure.jpg"),
                          QString::fromUtf8("a  b+c?d.jpg"), QString::fromUtf8("mom's day.bmp")};
    const QString folder = MakeAlbum(dir, odd);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    const QString remote = QStringLiteral("%D0%A4%D0%BE%D1%82%D0%BE%202026/it's%20%231%20100%25%2B%3F");
    const QString decoded = QString::fromUtf8("Фото 2026/it's #1 100%+?");
    const PublishSummary s = Publish(folder, side.options(remote));
    EXPECT_TRUE(s.complete()) << s.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(WithoutManifest(side.contents(decoded)), Expected(album));
    EXPECT_TRUE(Publish(folder, side.options(remote)).sent.isEmpty());
}

void DeleteOnlyOurOld(const HttpSide& side,
                      const std::function<void(const QString&, const QByteArray&)>& put) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    ASSERT_TRUE(Publish(folder, side.options(QStringLiteral("d"))).complete());
    put(QStringLiteral("d/theirs.txt"), "someone else's");
    LoseLakeAndRemake(dir, folder);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);

    const PublishSummary kept = Publish(folder, side.options(QStringLiteral("d")));
    ASSERT_TRUE(kept.complete()) << kept.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(side.contents(QStringLiteral("d")).contains(QStringLiteral("lake.jpg")));

    PublishOptions o = side.options(QStringLiteral("d"));
    o.deleteOld = true;
    const PublishSummary s = Publish(folder, o);
    EXPECT_TRUE(s.complete()) << s.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(s.deleted.contains(QStringLiteral("lake.jpg")));
    QMap<QString, QByteArray> expected = Expected(album);
    expected.insert(QStringLiteral("theirs.txt"), "someone else's");
    EXPECT_EQ(WithoutManifest(side.contents(QStringLiteral("d"))), expected);
}

// Four connections at once make the same folders at the same moment: every file still arrives.
void SeveralConnections(const HttpSide& side) {
    QTemporaryDir dir;
    const QString folder =
        MakeAlbum(dir, QStringList(kPictures) << QStringLiteral("more.jpg") << QStringLiteral("most.jpg"));
    PublishOptions o = side.options(QStringLiteral("jobs/deep"));
    o.jobs = 4;
    const PublishSummary s = Publish(folder, o);
    EXPECT_TRUE(s.complete()) << s.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(WithoutManifest(side.contents(QStringLiteral("jobs/deep"))),
              Expected(CollectAlbumFiles(folder, false, 1)));
}

// The server dies after a few files; what is claimed as sent is there whole, nothing stands half
// written under an album name, and the next run completes the album. The observer hears of a file
// after its connection has moved on, so the server may die after storing the file in flight and
// before answering for it: that one file may stand there unclaimed, whole where the server stores
// whole objects only.
void StoppedMidUploadThenCompleted(test::LocalServer& server, const HttpSide& side) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, QStringList(kPictures) << QStringLiteral("noise.jpg"));
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    Recorder r;
    bool stopped = false;
    r.onStart = [&](const AlbumFile&) {
        if (!stopped && r.sent.size() >= 4) {
            server.stop();
            stopped = true;
        }
    };
    const PublishSummary s = Publish(folder, side.options(QStringLiteral("a")), r);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(s.complete());
    EXPECT_TRUE(s.stopReason.startsWith(Text(Say::ConnectionLost, 1)) ||
                s.stopReason.startsWith(Text(Say::CannotConnect, 1)))
        << s.stopReason.toStdString();
    // Album names, parts and the manifest only, besides what the killed server left of its own.
    const auto contents = [&] {
        QMap<QString, QByteArray> out = WithoutManifest(side.contents(QStringLiteral("a")));
        if (!side.killedLeavesPrefix.isEmpty())
            out.removeIf([&](const auto& e) {
                return e.key().section(QLatin1Char('/'), -1).startsWith(side.killedLeavesPrefix);
            });
        return out;
    };
    const auto there = contents();
    const auto expected = Expected(album);
    int unclaimed = 0;
    for (auto it = there.begin(); it != there.end(); ++it) {
        if (it.key().endsWith(QLatin1String(PartSuffix))) continue; // the next run clears it away
        ASSERT_TRUE(expected.contains(it.key())) << it.key().toStdString();
        if (s.sent.contains(it.key())) {
            EXPECT_EQ(it.value(), expected.value(it.key())) << it.key().toStdString();
        } else {
            ++unclaimed;
            if (!side.killedLeavesHalfObject) {
                EXPECT_EQ(it.value(), expected.value(it.key())) << it.key().toStdString();
            }
        }
    }
    for (const QString& name : s.sent)
        EXPECT_TRUE(there.contains(name)) << name.toStdString();
    EXPECT_LE(unclaimed, 1); // one connection: only the file in flight can have lost its answer
    ASSERT_TRUE(server.restart()) << server.unavailable().toStdString();
    const PublishSummary next = Publish(folder, side.options(QStringLiteral("a")));
    EXPECT_TRUE(next.complete()) << next.report(1).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(contents(), expected);
}

} // namespace

class PublishDav : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    }
    static PublishOptions davOptions(const test::DavServer& s, const QString& folder) {
        PublishOptions o = Options(s.url(folder));
        o.target.user = QLatin1String(test::DavServer::User);
        o.target.password = QLatin1String(test::DavServer::Password);
        return o;
    }
    static HttpSide side(const test::DavServer& s) {
        return {[&s](const QString& f) { return davOptions(s, f); },
                [&s](const QString& f) { return Contents(s.root() + QLatin1Char('/') + f); },
                [&s](const QString& name) {
                    return QStringLiteral("http://127.0.0.1:%1/site/%2").arg(s.port()).arg(name);
                },
                QLatin1String(test::DavServer::User),
                QLatin1String(test::DavServer::Password),
                QStringLiteral(".davfs.tmp")};
    }
    test::DavServer server;
};

TEST_F(PublishDav, FullThenNothingThenExactlyTheChangedPictures) {
    FullThenNothingThenChanged(side(server));
}

TEST_F(PublishDav, DigestLoginWorksToo) {
    test::DavServer digest(true);
    ASSERT_TRUE(digest.unavailable().isEmpty()) << digest.unavailable().toStdString();
    FullThenNothingThenChanged(side(digest));
    WrongCredentials(side(digest));
}

TEST_F(PublishDav, WrongCredentialsAreReportedClearly) {
    WrongCredentials(side(server));
}

TEST_F(PublishDav, OddNamesArriveExactly) {
    OddNames(side(server));
}

TEST_F(PublishDav, DeleteRemovesOnlyOurOldFilesWhenAsked) {
    DeleteOnlyOurOld(side(server), [this](const QString& name, const QByteArray& bytes) {
        WriteAll(server.root() + QLatin1Char('/') + name, bytes);
    });
}

TEST_F(PublishDav, HostileCasesTouchNothingOutsideTheAlbum) {
    RunHostileCases({server.root(), [this](const QString& f) { return davOptions(server, f); }});
}

TEST_F(PublishDav, SeveralConnectionsSendTheSameAlbum) {
    SeveralConnections(side(server));
}

TEST_F(PublishDav, ServerStoppedMidUploadThenNextRunCompletes) {
    StoppedMidUploadThenCompleted(server, side(server));
}

TEST(PublishListing, DavReplies) {
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
<D:response><D:href>/site/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat></D:response>
<D:response><D:href>/site/small/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat></D:response>
<D:response><D:href>/site/%D0%B7%D0%B0%20%231.htm</D:href><D:propstat><D:prop><D:resourcetype/><D:getcontentlength>705</D:getcontentlength></D:prop></D:propstat></D:response>
<D:response><D:href>http://127.0.0.1:8080/site/a%2Bb.jpg</D:href><D:propstat><D:prop><D:getcontentlength>5</D:getcontentlength></D:prop></D:propstat></D:response>
<D:response><D:href>/site/..%2F..%2Fetc%2Fpasswd</D:href><D:propstat><D:prop><D:getcontentlength>5</D:getcontentlength></D:prop></D:propstat></D:response>
<D:response><D:href>/other/x.jpg</D:href><D:propstat><D:prop><D:getcontentlength>5</D:getcontentlength></D:prop></D:propstat></D:response>
<D:response><D:href>/site/a%5Cb.jpg</D:href><D:propstat><D:prop><D:getcontentlength>5</D:getcontentlength></D:prop></D:propstat></D:response>
<D:response><D:href>/site/huge.jpg</D:href><D:propstat><D:prop><D:getcontentlength>99999999999999999999</D:getcontentlength></D:prop></D:propstat></D:response>
<D:response><D:href>/site/neg.jpg</D:href><D:propstat><D:prop><D:getcontentlength>-5</D:getcontentlength></D:prop></D:propstat></D:response>
</D:multistatus>)";
    const Listing l = ParseDavListing(xml, QStringLiteral("/site/"), QStringLiteral("sub"));
    EXPECT_EQ(l.size(), 2) << QStringList(l.keys()).join(' ').toStdString();
    // Nested deeper than any real reply: given up, however well formed; as deep as a real one: read.
    const auto nested = [](int depth) {
        return "<D:multistatus xmlns:D=\"DAV:\">" + QByteArray("<D:x>").repeated(depth) +
               QByteArray("</D:x>").repeated(depth) + "</D:multistatus>";
    };
    EXPECT_NO_THROW(ParseDavListing(nested(20), QStringLiteral("/site/"), {}));
    try {
        ParseDavListing(nested(100), QStringLiteral("/site/"), {});
        ADD_FAILURE() << "no error";
    } catch (const TransferError& e) {
        EXPECT_EQ(e.failure(), Failure::TooDeep);
    }
    try {
        ParseDavListing("<D:multistatus xmlns:D=\"DAV:\"><D:response>", QStringLiteral("/site/"), {});
        ADD_FAILURE() << "no error";
    } catch (const TransferError& e) {
        EXPECT_EQ(e.failure(), Failure::Refused);
    }
    EXPECT_EQ(l.value(QString::fromUtf8("sub/за #1.htm"), -1), 705);
    EXPECT_EQ(l.value(QStringLiteral("sub/a+b.jpg"), -1), 5);
}

TEST(PublishFailures, HttpStatuses) {
    const std::pair<long, Failure> cases[] = {
        {401, Failure::Login},   {403, Failure::Denied},  {404, Failure::NotFound}, {507, Failure::Full},
        {500, Failure::Lost},    {503, Failure::Lost},    {408, Failure::Lost},     {429, Failure::Lost},
        {400, Failure::Refused}, {409, Failure::Refused}, {413, Failure::Refused},
    };
    for (const auto& [status, failure] : cases)
        EXPECT_EQ(ClassifyHttpStatus(status), failure) << status;
}

// --- S3 (s3rver) ---------------------------------------------------------------------------------

namespace {

// The objects below a prefix as s3rver keeps them (each object's bytes in KEY._S3rver_object).
QMap<QString, QByteArray> BucketContents(const test::S3Server& s, const QString& prefix = {}) {
    const QString top = s.root() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket);
    const QString under = prefix.isEmpty() ? top : top + QLatin1Char('/') + prefix;
    QMap<QString, QByteArray> out;
    const QLatin1String suffix("._S3rver_object");
    QDirIterator it(under, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(suffix)) continue;
        const QString rel = QDir(under).relativeFilePath(path);
        out.insert(rel.left(rel.size() - suffix.size()), ReadAll(path));
    }
    return out;
}

} // namespace

class PublishS3 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    }
    PublishOptions s3Options(const QString& prefix) const {
        PublishOptions o =
            Options(QStringLiteral("s3://%1/%2").arg(QLatin1String(test::S3Server::Bucket), prefix));
        o.target.user = QLatin1String(test::S3Server::KeyId);
        o.target.password = QLatin1String(test::S3Server::Secret);
        o.connection.endpoint = server.endpoint();
        o.connection.pathStyle = true;
        return o;
    }
    HttpSide side() const {
        return {[this](const QString& f) { return s3Options(f); },
                [this](const QString& f) { return BucketContents(server, f); },
                [this](const QString& name) {
                    return server.endpoint() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                           QStringLiteral("/site/") + name;
                },
                {},
                {},
                {},
                true};
    }
    // The bucket itself, for putting objects anywhere in it.
    std::unique_ptr<RemoteFolder> bucket() const {
        const PublishOptions o = s3Options({});
        return OpenRemote(o.target, o.connection);
    }
    test::S3Server server;
};

TEST_F(PublishS3, FullThenNothingThenExactlyTheChangedPictures) {
    FullThenNothingThenChanged(side());
    // Pages are read for a short while, everything else for long; the pages say their code page.
    const QString site = server.endpoint() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                         QStringLiteral("/site/");
    const Served page = Fetch(site + QStringLiteral("index.htm"));
    EXPECT_EQ(page.contentType, QStringLiteral("text/html; charset=windows-1251"));
    EXPECT_EQ(page.cacheControl, QStringLiteral("max-age=300"));
    const Served picture = Fetch(site + QStringLiteral("sea.jpg"));
    EXPECT_EQ(picture.contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(picture.cacheControl, QStringLiteral("max-age=86400"));
}

TEST_F(PublishS3, CacheControlAsAsked) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    PublishOptions o = s3Options(QStringLiteral("cc"));
    o.connection.cacheControl = QStringLiteral("public, max-age=60");
    ASSERT_TRUE(Publish(folder, o).complete());
    const Served page = Fetch(server.endpoint() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                              QStringLiteral("/cc/index.htm"));
    EXPECT_EQ(page.cacheControl, QStringLiteral("public, max-age=60"));
}

TEST_F(PublishS3, WrongCredentialsAreReportedClearly) {
    WrongCredentials(side());
}

TEST_F(PublishS3, OddNamesArriveExactly) {
    OddNames(side());
}

TEST_F(PublishS3, DeleteRemovesOnlyOurOldFilesWhenAsked) {
    DeleteOnlyOurOld(side(), [this](const QString& name, const QByteArray& bytes) {
        bucket()->uploadBytes(bytes, QStringLiteral("d/") + name.mid(2));
    });
}

TEST_F(PublishS3, SeveralConnectionsSendTheSameAlbum) {
    SeveralConnections(side());
}

TEST_F(PublishS3, ServerStoppedMidUploadThenNextRunCompletes) {
    StoppedMidUploadThenCompleted(server, side());
}

TEST_F(PublishS3, MissingBucketStopsAtOnce) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    PublishOptions o = s3Options(QStringLiteral("x"));
    o.target.host = QStringLiteral("no-such-bucket");
    try {
        Publish(folder, o);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(Text(Say::RemoteFolderMissing, 1))) << e.text().toStdString();
    }
}

// A tampered manifest cannot make --delete remove an object outside the prefix, nor the fresh page.
TEST_F(PublishS3, TamperedManifestTouchesNothingOutsideThePrefix) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg"), QStringLiteral("hill.jpg")});
    const std::unique_ptr<RemoteFolder> all = bucket();
    all->uploadBytes("secret", QStringLiteral("victim/secret.txt"));
    all->uploadBytes("not ours", QStringLiteral("victim/half.jpg.pictora-part"));
    all->uploadBytes("keep", QStringLiteral("other/keep.txt"));
    all->uploadBytes("beside", QStringLiteral("site-other/index.htm"));
    ASSERT_TRUE(Publish(folder, s3Options(QStringLiteral("site"))).complete());

    const QString manifestKey = QStringLiteral("site/") + QLatin1String(ManifestName);
    std::optional<Manifest> m = ReadManifest(*all->download(manifestKey, MaxManifestBytes));
    ASSERT_TRUE(m);
    const FileStamp any{6, QByteArray(64, 'a')};
    for (const char* key :
         {"../victim/secret.txt", "small/../../other/keep.txt", "small/../index.htm", "/victim/secret.txt",
          "../site-other/index.htm", "./index.htm", "small//s_x.jpg", "../victim/half.jpg"})
        m->insert(QString::fromUtf8(key), any);
    all->uploadBytes(WriteManifest(*m), manifestKey);

    QMap<QString, QByteArray> outside = BucketContents(server);
    for (const QString& k : outside.keys())
        if (k.startsWith(QLatin1String("site/"))) outside.remove(k);
    PublishOptions o = s3Options(QStringLiteral("site"));
    o.deleteOld = true;
    Publisher p(CollectAlbumFiles(folder, false, 1), o);
    p.prepare();
    EXPECT_TRUE(p.warnings().contains(Text(Say::ManifestEntriesIgnored, 1) + QStringLiteral("8")))
        << p.warnings().join('\n').toStdString();
    Recorder r;
    const PublishSummary s = p.send(r);
    EXPECT_TRUE(s.complete()) << s.report(1).join('\n').toStdString();
    EXPECT_TRUE(s.deleted.isEmpty()) << s.deleted.join(' ').toStdString();
    QMap<QString, QByteArray> after = BucketContents(server);
    for (const QString& k : after.keys())
        if (k.startsWith(QLatin1String("site/"))) after.remove(k);
    EXPECT_EQ(after, outside);
    EXPECT_EQ(BucketContents(server, QStringLiteral("site")).value(QStringLiteral("index.htm")),
              ReadAll(folder + QStringLiteral("/index.htm")));
}

TEST(PublishStoreKeys, SharedCredentialsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials"));
    WriteAll(path,
             "# keys\n[default]\naws_access_key_id = AKIDEFAULT\naws_secret_access_key=s3cr3t/+x\n\n"
             "[work]\n AWS_ACCESS_KEY_ID = AKIWORK \naws_secret_access_key = w0rk\naws_session_token = tok\n"
             "[half]\naws_access_key_id = AKIHALF\n");
    const auto d = ReadStoreKeys(path, QStringLiteral("default"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->keyId, QStringLiteral("AKIDEFAULT"));
    EXPECT_EQ(d->secret, QStringLiteral("s3cr3t/+x"));
    EXPECT_TRUE(d->sessionToken.isEmpty());
    const auto w = ReadStoreKeys(path, QStringLiteral("work"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->keyId, QStringLiteral("AKIWORK"));
    EXPECT_EQ(w->sessionToken, QStringLiteral("tok"));
    EXPECT_FALSE(ReadStoreKeys(path, QStringLiteral("half")));
    EXPECT_FALSE(ReadStoreKeys(path, QStringLiteral("none")));
    EXPECT_FALSE(ReadStoreKeys(dir.filePath(QStringLiteral("missing")), QStringLiteral("default")));
}

TEST_F(PublishS3, CommandLineWithKeysFromFileOrEnvironment) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const QString address = QStringLiteral("s3://%1/cli").arg(QLatin1String(test::S3Server::Bucket));
    const QStringList common{
        QStringLiteral("publish"),     folder, address, QStringLiteral("--endpoint"), server.endpoint(),
        QStringLiteral("--path-style")};
    // The secret is one no output may show.
    const QString credentials = dir.filePath(QStringLiteral("credentials"));
    WriteAll(credentials, "[album]\naws_access_key_id = S3RVER\naws_secret_access_key = NEVER-SHOWN-77\n");
    const CliRun fromFile = Cli(common + QStringList{QStringLiteral("--credentials-file"), credentials}, {},
                                {{QStringLiteral("AWS_PROFILE"), QStringLiteral("album")}});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString() << fromFile.out.toStdString();
    EXPECT_FALSE((fromFile.out + fromFile.err).contains("NEVER-SHOWN"));
    EXPECT_EQ(WithoutManifest(BucketContents(server, QStringLiteral("cli"))),
              Expected(CollectAlbumFiles(folder, false, 1)));

    const CliRun fromEnv = Cli(common + QStringList{QStringLiteral("--dry-run")}, {},
                               {{QStringLiteral("AWS_ACCESS_KEY_ID"), QStringLiteral("S3RVER")},
                                {QStringLiteral("AWS_SECRET_ACCESS_KEY"), QStringLiteral("NEVER-SHOWN-78")}});
    EXPECT_EQ(fromEnv.exitCode, 0) << fromEnv.err.toStdString();
    EXPECT_TRUE(fromEnv.out.contains(Text(Say::WillSend, 1).toUtf8() + "0 ")) << fromEnv.out.toStdString();

    const CliRun wrongProfile = Cli(common + QStringList{QStringLiteral("--credentials-file"), credentials});
    EXPECT_EQ(wrongProfile.exitCode, 2);
    EXPECT_TRUE(wrongProfile.err.contains(Text(Say::CredentialsUnreadable, 1).toUtf8()))
        << wrongProfile.err.toStdString();
    EXPECT_FALSE(wrongProfile.err.contains("NEVER-SHOWN"));
    const CliRun none = Cli(common);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(Text(Say::NoStoreKeys, 1).toUtf8())) << none.err.toStdString();
}

// --- S3 multipart uploads ---------------------------------------------------------------------

// Which files go in parts, and how: whole MiB parts of 16 MiB until 10,000 of them no longer reach,
// then larger; nothing over the stores' 5 TiB. Sizes up to the largest, made of arithmetic only.
TEST(PublishStoreParts, PartLayoutBySize) {
    constexpr qint64 MiB = qint64{1} << 20;
    struct Case {
        qint64 size;
        qint64 partMiB; // 0: no parts
        int count;
        qint64 last;
    };
    const Case cases[] = {
        {1, 0, 0, 0},
        {64 * MiB, 0, 0, 0},
        {64 * MiB + 1, 16, 5, 1},
        {70 * MiB, 16, 5, 6 * MiB},
        {(qint64{5} << 30) + 1, 16, 321, 1}, // over one PUT's 5 GiB
        {10000 * 16 * MiB, 16, 10000, 16 * MiB},
        {10000 * 16 * MiB + 1, 17, 9412, 13631489},
        {qint64{5} << 40, 525, 9987, 241172480},
        {(qint64{5} << 40) + 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<PartLayout> l = PartsOf(c.size);
        ASSERT_EQ(l.has_value(), c.partMiB != 0) << c.size;
        if (!l) continue;
        EXPECT_EQ(l->partSize, c.partMiB * MiB) << c.size;
        EXPECT_EQ(l->count, c.count) << c.size;
        EXPECT_EQ(l->sizeOf(l->count - 1, c.size), c.last) << c.size;
        // What every store asks: parts of at least 5 MiB but the last, at most 10,000, covering the file.
        EXPECT_GE(l->partSize, MinPartSize);
        EXPECT_LE(l->count, MaxParts);
        EXPECT_EQ(l->startOf(l->count - 1) + l->sizeOf(l->count - 1, c.size), c.size);
    }
}

namespace {

// Bytes no two parts share, so a part sent twice or in the wrong place shows.
QByteArray Scrambled(qint64 size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray Sha256Hex(const QByteArray& bytes) {
    Sha256 h;
    h.add(bytes.constData(), bytes.size());
    return h.hex();
}

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
    static_cast<QByteArray*>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

} // namespace

class PublishS3Parts : public PublishS3 {
protected:
    static constexpr qint64 Size = qint64{70} << 20; // five parts

    // The store's uploads begun and neither completed nor aborted, as ListMultipartUploads tells
    // them; and what s3rver keeps of their parts.
    QStringList unfinishedUploads() const {
        QByteArray body;
        CURL* c = curl_easy_init();
        const QString url = server.endpoint() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                            QStringLiteral("?uploads=");
        curl_easy_setopt(c, CURLOPT_URL, url.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, KeepBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        EXPECT_EQ(curl_easy_perform(c), CURLE_OK);
        curl_easy_cleanup(c);
        EXPECT_TRUE(body.contains("<ListMultipartUploadsResult")) << body.toStdString();
        QStringList keys;
        static const QRegularExpression key(QStringLiteral("<Key>([^<]*)</Key>"));
        for (auto it = key.globalMatch(QString::fromUtf8(body)); it.hasNext();)
            keys << it.next().captured(1);
        const QDir parts(server.root() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                         QStringLiteral("/._S3rver_uploads"));
        for (const QString& id : parts.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            keys << QStringLiteral("parts of ") + id;
        return keys;
    }
    std::unique_ptr<RemoteFolder> store(int partJobs) const {
        PublishOptions o = s3Options(QStringLiteral("big"));
        o.connection.partJobs = partJobs;
        o.connection.retry = std::make_shared<RetryPolicy>(3, 10);
        return OpenRemote(o.target, o.connection);
    }
};

// A file over 64 MiB goes in parts over several connections and arrives whole, in order, with its
// content type; what it is hashed by on the way is the whole file in order, and its progress
// runs up to its size and never past it.
TEST_F(PublishS3Parts, LargeFileArrivesWholeFromPartsSentSideBySide) {
    const QByteArray bytes = Scrambled(Size, 7);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    Sha256 hash;
    // Told one at a time, as the publisher's progress expects, though parts go side by side.
    std::atomic<int> inside{0};
    std::atomic<bool> together{false};
    qint64 most = 0;
    const Progress progress = [&](qint64 sent) {
        if (inside.fetch_add(1) > 0) together = true;
        EXPECT_LE(sent, Size);
        most = std::max(most, sent);
        inside.fetch_sub(1);
        return true;
    };
    store(3)->upload(source, QStringLiteral("clip.mp4"), progress,
                     [&](const char* data, qint64 n) { hash.add(data, n); });
    EXPECT_FALSE(together);
    EXPECT_EQ(most, Size);
    EXPECT_EQ(hash.hex(), Sha256Hex(bytes));
    const QMap<QString, QByteArray> there = BucketContents(server, QStringLiteral("big"));
    ASSERT_TRUE(there.contains(QStringLiteral("clip.mp4")));
    EXPECT_TRUE(there.value(QStringLiteral("clip.mp4")) == bytes);
    EXPECT_EQ(unfinishedUploads(), QStringList());
    const Served clip = Fetch(server.endpoint() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                              QStringLiteral("/big/clip.mp4"));
    EXPECT_EQ(clip.contentType, QStringLiteral("video/mp4"));
}

// A part the store refuses, or an upload cancelled in the middle, ends with the upload aborted: no
// object, no parts left on the store. A part refused once for a passing reason is sent again.
TEST_F(PublishS3Parts, FailureInTheMiddleLeavesNoPartsBehind) {
    const QByteArray bytes = Scrambled(Size, 11);
    struct Case {
        const char* name;
        qint64 cancelAt; // bytes after which the progress asks to stop; -1 never
        std::optional<Failure> failure;
    };
    const Case cases[] = {
        {"refuse-part-3.mov", -1, Failure::Denied},
        {"cancelled.mov", 20 << 20, Failure::Cancelled},
        {"flaky-part-2.mov", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        const Progress progress = [&](qint64 sent) { return c.cancelAt < 0 || sent < c.cancelAt; };
        try {
            store(2)->upload(source, QString::fromLatin1(c.name), progress);
            EXPECT_FALSE(c.failure) << "no error";
        } catch (const TransferError& e) {
            ASSERT_TRUE(c.failure) << e.detail().toStdString();
            EXPECT_EQ(e.failure(), *c.failure) << e.detail().toStdString();
            EXPECT_EQ(e.name(), QString::fromLatin1(c.name));
        }
        const QMap<QString, QByteArray> there = BucketContents(server, QStringLiteral("big"));
        EXPECT_EQ(there.contains(QString::fromLatin1(c.name)), !c.failure);
        if (!c.failure) {
            EXPECT_TRUE(there.value(QString::fromLatin1(c.name)) == bytes);
        }
        EXPECT_EQ(unfinishedUploads(), QStringList());
    }
}

// In an album upload with several connections the large file goes in parts among the pictures,
// the manifest records its hash and size, and the next run finds it unchanged.
TEST_F(PublishS3Parts, AlbumWithLargeClipIsSentAndRecorded) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg"), QStringLiteral("hill.jpg")});
    const QByteArray clip = Scrambled(Size, 13);
    WriteAll(folder + QStringLiteral("/clip.mp4"), clip);
    QFile index(folder + QStringLiteral("/index.htm"));
    ASSERT_TRUE(index.open(QIODevice::Append));
    index.write("<video src=\"clip.mp4\" poster=\"small/s_sea.jpg\"></video>\r\n");
    index.close();
    PublishOptions o = s3Options(QStringLiteral("album"));
    o.jobs = 3;
    const PublishSummary first = Publish(folder, o);
    EXPECT_TRUE(first.complete()) << first.report(1).join('\n').toStdString();
    EXPECT_TRUE(first.sent.contains(QStringLiteral("clip.mp4")));
    const QMap<QString, QByteArray> there = BucketContents(server, QStringLiteral("album"));
    EXPECT_TRUE(there.value(QStringLiteral("clip.mp4")) == clip);
    const std::optional<Manifest> m = ReadManifest(there.value(QLatin1String(ManifestName)));
    ASSERT_TRUE(m && m->contains(QStringLiteral("clip.mp4")));
    EXPECT_EQ(m->value(QStringLiteral("clip.mp4")).size, Size);
    EXPECT_EQ(m->value(QStringLiteral("clip.mp4")).sha256, Sha256Hex(clip));
    EXPECT_EQ(unfinishedUploads(), QStringList());

    const PublishSummary second = Publish(folder, o);
    EXPECT_TRUE(second.complete());
    EXPECT_TRUE(second.sent.isEmpty()) << second.sent.join(' ').toStdString();
    EXPECT_TRUE(second.unchanged.contains(QStringLiteral("clip.mp4")));
}

// Parts an earlier run left behind (the program killed in the middle of a large file) are given up
// by the next run, for the album's own names only.
TEST_F(PublishS3Parts, NextRunAbortsWhatABrokenRunLeft) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    // Unfinished uploads as s3rver keeps them: the key, and the parts that arrived.
    const auto leave = [&](const QString& id, const QString& key) {
        const QString at = server.root() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                           QStringLiteral("/._S3rver_uploads/") + id;
        QDir().mkpath(at);
        WriteAll(at + QStringLiteral("/key"), key.toUtf8());
        WriteAll(at + QStringLiteral("/metadata"), "{}");
        WriteAll(at + QStringLiteral("/1"), Scrambled(1 << 20, 3));
    };
    leave(QStringLiteral("0001"), QStringLiteral("left/sea.jpg"));
    leave(QStringLiteral("0002"), QStringLiteral("left/someone-elses.mp4"));
    leave(QStringLiteral("0003"), QStringLiteral("other/sea.jpg"));
    ASSERT_EQ(unfinishedUploads().size(), 6);
    const PublishSummary s = Publish(folder, s3Options(QStringLiteral("left")));
    EXPECT_TRUE(s.complete()) << s.report(1).join('\n').toStdString();
    EXPECT_EQ(unfinishedUploads(),
              (QStringList{QStringLiteral("left/someone-elses.mp4"), QStringLiteral("other/sea.jpg"),
                           QStringLiteral("parts of 0002"), QStringLiteral("parts of 0003")}));
}

TEST_F(PublishDav, CommandLine) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const CliRun r = Cli({QStringLiteral("publish"), folder, server.url(QStringLiteral("cli")),
                          QStringLiteral("--user"), QLatin1String(test::DavServer::User)},
                         test::DavServer::Password);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ExpectAllOnServer(CollectAlbumFiles(folder, false, 1), server.root() + QStringLiteral("/cli"));
    EXPECT_FALSE((r.out + r.err).contains(test::DavServer::Password));
}

// --- A folder on this machine -------------------------------------------------------------------

namespace {

// Root may write anywhere: for the cases about permissions this thread (and the connections it starts)
// gives up the power to pass over them while the object lives.
class WithoutOverridingPermissions {
public:
    WithoutOverridingPermissions() {
        if (geteuid() != 0) return;
        capget(&header_, saved_);
        __user_cap_data_struct lowered[2];
        std::copy(std::begin(saved_), std::end(saved_), lowered);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        active_ = capset(&header_, lowered) == 0;
    }
    ~WithoutOverridingPermissions() {
        if (active_) capset(&header_, saved_);
    }

private:
    static int capget(__user_cap_header_struct* h, __user_cap_data_struct* d) {
        return static_cast<int>(syscall(SYS_capget, h, d));
    }
    static int capset(__user_cap_header_struct* h, __user_cap_data_struct* d) {
        return static_cast<int>(syscall(SYS_capset, h, d));
    }
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

PublishOptions LocalOptions(const QString& folder) {
    return Options(QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")));
}

} // namespace

// The same rules as every server: the manifest, only what changed, --delete for our old files only,
// and a run that stops at once with the reason where the folder cannot be written.
TEST(PublishLocal, SameRulesAsEveryServer) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const QString site = dir.path() + QStringLiteral("/site/my album");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool deleteOld;
        QString target;
        std::optional<Say> stopReason; // what the run stops on; none for a complete run
    };
    const std::vector<Case> cases = {
        {"first run", [] {}, false, site, {}},
        {"unchanged", [] {}, false, site, {}},
        {"changed picture",
         [&] { test::SavePicture(folder + QStringLiteral("/sea.jpg"), 130, 90, Qt::red); },
         false,
         site,
         {}},
        {"lost picture kept without --delete",
         [&] {
             WriteAll(site + QStringLiteral("/theirs.txt"), "someone else's");
             LoseLakeAndRemake(dir, folder);
         },
         false,
         site,
         {}},
        {"--delete", [] {}, true, site, {}},
        {"a target that is a file", [&] { WriteAll(dir.path() + QStringLiteral("/plain-file"), "a file"); },
         false, dir.path() + QStringLiteral("/plain-file"), Say::RemoteFolderMissing},
        {"no permission",
         [&] {
             QDir().mkpath(dir.path() + QStringLiteral("/ro"));
             QFile::setPermissions(dir.path() + QStringLiteral("/ro"), QFileDevice::Permissions(0x5555));
         },
         false, dir.path() + QStringLiteral("/ro"), Say::PermissionDenied},
    };
    QMap<QString, QByteArray> published; // what the site holds of the album
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const AlbumContents album = CollectAlbumFiles(folder, false, 1);
        QStringList changed;
        for (const AlbumFile& f : album.files)
            if (published.value(f.name) != ReadAll(f.path)) changed << f.name;
        QStringList gone;
        for (const QString& name : published.keys())
            if (!Names(album).contains(name)) gone << name;
        PublishOptions o = LocalOptions(c.target);
        o.deleteOld = c.deleteOld;
        WithoutOverridingPermissions ordinary;
        const Outcome out = PublishAndWarn(folder, o);
        ASSERT_TRUE(out.error.isEmpty()) << Report(out).toStdString();
        if (c.stopReason) {
            EXPECT_FALSE(out.summary.complete());
            EXPECT_TRUE(out.summary.sent.isEmpty());
            EXPECT_TRUE(out.summary.stopReason.startsWith(Text(*c.stopReason, 1)))
                << Report(out).toStdString();
            EXPECT_TRUE(out.summary.stopReason.contains(o.target.display())) << Report(out).toStdString();
            EXPECT_EQ(ReadAll(dir.path() + QStringLiteral("/plain-file")), "a file");
            EXPECT_TRUE(FilesUnder(dir.path() + QStringLiteral("/ro")).isEmpty());
            continue;
        }
        EXPECT_TRUE(out.summary.complete()) << Report(out).toStdString();
        EXPECT_EQ(Sorted(out.summary.sent), Sorted(changed));
        EXPECT_EQ(Sorted(out.summary.deleted), c.deleteOld ? Sorted(gone) : QStringList());
        ExpectAllOnServer(album, site);
        for (const AlbumFile& f : album.files)
            published.insert(f.name, ReadAll(f.path));
        if (c.deleteOld)
            for (const QString& name : gone)
                published.remove(name);
        // Nothing but the album as sent, the manifest and someone else's file: no parts, no album file.
        QStringList expected = published.keys() << QLatin1String(ManifestName);
        if (QFile::exists(site + QStringLiteral("/theirs.txt"))) expected << QStringLiteral("theirs.txt");
        EXPECT_EQ(FilesUnder(site), Sorted(expected));
    }
}

// Nothing under the target leads a write, a read or a removal out of it: a link standing for a file
// is replaced, never written through; a link standing for a folder is refused; a manifest that is a
// link is no manifest. New files and folders take the user's umask.
TEST(PublishLocal, NeverFollowsALinkOutAndKeepsTheUmask) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const QString site = dir.path() + QStringLiteral("/site");
    const QString outside = dir.path() + QStringLiteral("/outside");
    WriteAll(outside + QStringLiteral("/victim.jpg"), "VICTIM");
    WriteAll(outside + QStringLiteral("/manifest.json"), "{}");
    QDir().mkpath(site);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.jpg"), site + QStringLiteral("/sea.jpg")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/manifest.json"),
                            site + QLatin1Char('/') + QLatin1String(ManifestName)));
    const mode_t oldMask = ::umask(027);
    const Outcome first = PublishAndWarn(folder, LocalOptions(site));
    ::umask(oldMask);
    EXPECT_TRUE(first.summary.complete()) << Report(first).toStdString();
    EXPECT_EQ(ReadAll(outside + QStringLiteral("/victim.jpg")), "VICTIM");
    EXPECT_EQ(ReadAll(outside + QStringLiteral("/manifest.json")), "{}");
    EXPECT_FALSE(QFileInfo(site + QStringLiteral("/sea.jpg")).isSymLink());
    ExpectAllOnServer(CollectAlbumFiles(folder, false, 1), site);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(site + QStringLiteral("/sea.jpg")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(QFile::encodeName(site + QStringLiteral("/small")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);

    // The thumbnails' folder swapped for a link to another folder: refused, nothing written there.
    QDir(site + QStringLiteral("/small")).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, site + QStringLiteral("/small")));
    test::SavePicture(folder + QStringLiteral("/hill.jpg"), 133, 90, Qt::blue);
    LoseLakeAndRemake(dir, folder);
    PublishOptions o = LocalOptions(site);
    o.deleteOld = true;
    const Outcome second = PublishAndWarn(folder, o);
    EXPECT_TRUE(second.error.startsWith(Text(Say::RemoteFolderMissing, 1))) << Report(second).toStdString();
    EXPECT_TRUE(second.error.contains(QStringLiteral("site/small"))) << Report(second).toStdString();
    EXPECT_EQ(Sorted(QDir(outside).entryList(QDir::Files)),
              (QStringList{QStringLiteral("manifest.json"), QStringLiteral("victim.jpg")}));
}

// An upload that stops part-way (cancelled, or its source fails) leaves neither a half file under the
// final name nor its part, and the file that stood there before stays whole.
TEST(PublishLocal, AnInterruptedFileLeavesNoHalfFile) {
    QTemporaryDir dir;
    const QString site = dir.path() + QStringLiteral("/site");
    const QByteArray old = "the file as it was";
    WriteAll(site + QStringLiteral("/a/x.jpg"), old);
    const std::unique_ptr<RemoteFolder> remote = OpenRemote(*ParseTarget(site), {});
    QByteArray big(3 << 20, 'z');
    struct Case {
        const char* name;
        Progress progress;
    };
    const Case cases[] = {
        {"cancelled after the first block", [](qint64) { return false; }},
        {"source failing part-way",
         [&](qint64) -> bool { throw TransferError(Failure::Local, 0, "read failed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer source(&big);
        source.open(QIODevice::ReadOnly);
        EXPECT_THROW(remote->upload(source, QStringLiteral("a/x.jpg"), c.progress), TransferError);
        EXPECT_EQ(ReadAll(site + QStringLiteral("/a/x.jpg")), old);
        EXPECT_EQ(FilesUnder(site), QStringList{QStringLiteral("a/x.jpg")});
    }
    EXPECT_FALSE(remote->download(QStringLiteral("a/missing.jpg"), 100).has_value());
    EXPECT_FALSE(remote->list(QStringLiteral("none")).has_value());
    EXPECT_THROW(remote->upload(*std::make_unique<QBuffer>(), QStringLiteral("../x.jpg"), {}), TransferError);
}

TEST(PublishLocal, CommandLineWithAPlainPath) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const QString site = dir.path() + QStringLiteral("/out");
    const CliRun r = Cli({QStringLiteral("publish"), folder, site});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ExpectAllOnServer(CollectAlbumFiles(folder, false, 1), site);
    const CliRun again = Cli({QStringLiteral("publish"), folder, QStringLiteral("file://") + site});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(Text(Say::SummarySent, 1).toUtf8() + "0 ")) << again.out.toStdString();
}

// Without the originals no page leads to one, in either form of the pages, written or built by the
// index page's script, with or without the viewer: the published album holds no original of a kind that
// gets a copy, every address of every page it holds (and of the viewer's list) is a file it holds, and a
// large photo goes up no larger than the copies' size. The same album with its originals sends them, so
// the check can tell.
TEST(PublishLocal, WithoutOriginalsNoneIsSentAndEveryAddressResolves) {
    struct Case {
        const char* name;
        QStringList args;
        int longSide; // the largest copy's long side
    };
    const QString webSize = QStringLiteral("--web-size");
    const QString script = QStringLiteral("--script-pages"), viewer = QStringLiteral("--viewer");
    const QString modern = QStringLiteral("--modern-pages");
    const std::vector<Case> cases = {
        {"classic", {}, AlbumOptions::DefaultWebSize},
        {"classic, web size 900", {webSize, QStringLiteral("900")}, 900},
        {"classic, script pages", {script}, AlbumOptions::DefaultWebSize},
        {"classic, script pages and viewer", {script, viewer}, AlbumOptions::DefaultWebSize},
        {"classic, viewer", {viewer}, AlbumOptions::DefaultWebSize},
        {"modern", {modern, QStringLiteral("--hidpi")}, AlbumOptions::DefaultWebSize},
        {"modern, web size 1200", {modern, webSize, QStringLiteral("1200")}, 1200},
        {"modern, script pages", {modern, script}, AlbumOptions::DefaultWebSize},
        {"modern, script pages and viewer", {modern, script, viewer}, AlbumOptions::DefaultWebSize},
        {"modern, viewer, newer formats, ZIP",
         {modern, viewer, QStringLiteral("--newer-formats"), QStringLiteral("--download-zip")},
         AlbumOptions::DefaultWebSize},
    };
    const QStringList pictures = QStringList(kPictures) << QStringLiteral("wide.png");
    for (const bool originals : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (originals ? ", with the originals" : ""));
            QTemporaryDir dir;
            const QString folder = dir.path() + QStringLiteral("/album");
            QDir().mkpath(folder);
            test::WriteLargeJpeg(folder + QStringLiteral("/big.jpg"), 2400, 1500);
            MakeAlbum(dir, pictures,
                      c.args + (originals ? QStringList{} : QStringList{QStringLiteral("--no-originals")}));
            const QString site = dir.path() + QStringLiteral("/site");
            const Outcome out = PublishAndWarn(folder, LocalOptions(site));
            ASSERT_TRUE(out.error.isEmpty()) << Report(out).toStdString();
            ASSERT_TRUE(out.summary.complete()) << Report(out).toStdString();

            // The published album, read as the publisher reads one: nothing any page names is missing.
            const AlbumContents published = CollectAlbumFiles(site, false, 1);
            EXPECT_TRUE(published.missing.isEmpty())
                << published.missing.join(QLatin1Char(' ')).toStdString();
            const QStringList sent = Names(published);
            EXPECT_TRUE(sent.contains(QStringLiteral("index.htm")));
            const bool png = c.args.contains(QStringLiteral("--newer-formats"));
            for (const QString& p : pictures + QStringList{QStringLiteral("big.jpg")}) {
                // An icon gets no copy: it is shown as it is.
                const bool expected = (originals || p == QLatin1String("icon.ico")) &&
                                      (png || !p.endsWith(QLatin1String(".png")));
                EXPECT_EQ(sent.contains(p), expected) << p.toStdString();
                EXPECT_EQ(QFileInfo::exists(site + QLatin1Char('/') + p), expected) << p.toStdString();
            }
            // The ZIP of the originals is no way round.
            EXPECT_EQ(QFileInfo::exists(site + QStringLiteral("/album.zip")),
                      originals && c.args.contains(QStringLiteral("--download-zip")));
            if (originals) continue;
            // The largest file the big photo goes up as is its copy of the album's size.
            int longest = 0;
            for (const QString& name :
                 sent.filter(QRegularExpression(QStringLiteral("^pictora-web/big\\.jpg"))))
                longest = std::max(longest, [&] {
                    const QSize size = QImageReader(site + QLatin1Char('/') + name).size();
                    return std::max(size.width(), size.height());
                }());
            EXPECT_EQ(longest, c.longSide);
            // No "full size" link leads from a copy to itself: a picture page has none, and an index page
            // that builds its picture pages hands its script no copy beside the picture.
            static const QRegularExpression docopen(
                QStringLiteral("docopen\\(\"[^\"]*\", \"(?:[^\"\\\\]|\\\\.)*\", \"([^\"]*)\""));
            int calls = 0;
            for (const QString& page : sent.filter(QRegularExpression(QStringLiteral("\\.htm$")))) {
                const QString text = QString::fromUtf8(ReadAll(site + QLatin1Char('/') + page));
                const bool picturePage =
                    QRegularExpression(QStringLiteral("^\\d+_\\d+_")).match(page).hasMatch();
                EXPECT_FALSE(picturePage && text.contains(Msg(FullSizeLink, 1))) << page.toStdString();
                for (auto it = docopen.globalMatch(text); it.hasNext(); ++calls)
                    EXPECT_EQ(it.next().captured(1), QString()) << page.toStdString();
            }
            EXPECT_EQ(calls > 0, c.args.contains(script) && !c.args.contains(viewer));
        }
}

// A folder tree made into albums goes up as one album: every album folder under its relative path, one
// manifest at the top, then only what a change of the tree rewrote, and --delete takes a deleted
// folder's album off the site.
TEST(PublishTree, EveryAlbumOfTheTreeUnderItsPathWithOneManifest) {
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Photos");
    const QString site = dir.path() + QStringLiteral("/site");
    int n = 0;
    for (const char* picture :
         {"a.jpg", "2023/Italy/c.jpg", "2023/Italy/d.jpg", "2023/Spain/s.jpg", "Kids/k.jpg"}) {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + QLatin1String(picture)).absolutePath());
        test::SavePicture(root + QLatin1Char('/') + QLatin1String(picture), 100 + 10 * n, 80,
                          QColor::fromHsv((50 * n) % 360, 200, 200));
        ++n;
    }
    const QStringList tree{QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en"),
                           QStringLiteral("--download-zip")};
    const QStringList publish{QStringLiteral("publish"), root, site};
    ASSERT_EQ(Cli(tree).exitCode, 0);

    QMap<QString, QByteArray> published;
    // Publishes and checks the site holds the tree's albums exactly, and that what went is what changed.
    auto run = [&](const QStringList& more) {
        const AlbumContents album = CollectAlbumFiles(root, false, 1);
        QStringList changed, gone;
        for (const AlbumFile& f : album.files)
            if (published.value(f.name) != ReadAll(f.path)) changed << f.name;
        for (const QString& name : published.keys())
            if (!Names(album).contains(name)) gone << name;
        const CliRun r = Cli(publish + more);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(
            r.out.contains(Text(Say::SummarySent, 1).toUtf8() + QByteArray::number(changed.size()) + " "))
            << r.out.toStdString() << changed.join(QLatin1Char(' ')).toStdString();
        published.clear();
        for (const AlbumFile& f : album.files)
            published.insert(f.name, ReadAll(f.path));
        QStringList expected = published.keys() << QLatin1String(ManifestName);
        if (!more.contains(QStringLiteral("--delete")))
            for (const QString& name : gone)
                expected << name;
        EXPECT_EQ(FilesUnder(site), Sorted(expected));
        ExpectAllOnServer(album, site);
        return changed;
    };

    // An album below that asks for photos without their position has the whole tree's sent so.
    EXPECT_FALSE(CollectAlbumFiles(root, false, 1).stripLocation);
    FolderRecord spain = FolderRecord::Read(root + QStringLiteral("/2023/Spain"));
    spain.setOption(QLatin1String(StripLocationOption), true);
    ASSERT_EQ(spain.write(root + QStringLiteral("/2023/Spain")), 0);
    EXPECT_TRUE(CollectAlbumFiles(root, false, 1).stripLocation);
    spain.setOption(QLatin1String(StripLocationOption), false);
    ASSERT_EQ(spain.write(root + QStringLiteral("/2023/Spain")), 0);

    const QStringList first = run({});
    for (const char* name : {"index.htm", "a.jpg", "Photos.zip", "2023/index.htm", "2023/Italy/index.htm",
                             "2023/Italy/c.jpg", "2023/Italy/Italy.zip", "2023/Spain/s.jpg", "Kids/index.htm",
                             "Kids/small/s_1_1_k.jpg", "Kids/Kids.zip"})
        EXPECT_TRUE(first.contains(QLatin1String(name))) << name;
    for (const QString& name : first)
        EXPECT_FALSE(name.endsWith(QLatin1String(".alb")) || name.contains(QLatin1String(".pictora")))
            << name.toStdString();
    EXPECT_TRUE(run({}).isEmpty());

    // One picture changed: its album's files go, the other albums' stay.
    test::SavePicture(root + QStringLiteral("/2023/Italy/c.jpg"), 140, 80, Qt::red);
    ASSERT_EQ(Cli(tree).exitCode, 0);
    const QStringList changed = run({});
    EXPECT_TRUE(changed.contains(QStringLiteral("2023/Italy/c.jpg")));
    for (const QString& name : changed)
        EXPECT_TRUE(name.startsWith(QLatin1String("2023/Italy/")) || name.endsWith(QLatin1String(".htm")))
            << name.toStdString();

    // A folder deleted: kept on the site without --delete, taken off with it.
    ASSERT_TRUE(QDir(root + QStringLiteral("/Kids")).removeRecursively());
    ASSERT_EQ(Cli(tree).exitCode, 0);
    run({});
    EXPECT_TRUE(QFileInfo::exists(site + QStringLiteral("/Kids/index.htm")));
    run({QStringLiteral("--delete")});
    EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("/Kids/index.htm")));
}

TEST(PublishLocal, HostileCasesTouchNothingOutsideTheAlbum) {
    QTemporaryDir root;
    RunHostileCases(
        {root.path(), [&](const QString& f) { return LocalOptions(root.path() + QLatin1Char('/') + f); }});
}

// --- Private albums ------------------------------------------------------------------------------

namespace {

// The album keys this machine remembers go to a folder of the test's own.
class PrivateAlbumTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", oldData_); }
    static PublishOptions PrivateOptions(const QString& site, const QString& password) {
        PublishOptions o = LocalOptions(site);
        o.privateAlbum = true;
        o.albumPassword = password;
        return o;
    }
    void forgetKeys() { QDir(data_.path()).removeRecursively(); }
    QTemporaryDir data_;
    QByteArray oldData_;
};

// Every published file but the unlock page, the script and the key file, opened with the key; the
// file names by clear name.
QMap<QString, QByteArray> Opened(const QString& site, const AlbumKey& key) {
    QMap<QString, QByteArray> out;
    const std::optional<QByteArray> list =
        key.openFile(ReadAll(site + QLatin1Char('/') + key.listName()), key.listName());
    if (!list) return out;
    const QJsonObject files =
        QJsonDocument::fromJson(*list).object().value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString opaque =
            it.value().toObject().value(QStringLiteral("n")).toString() + QStringLiteral(".js");
        out.insert(it.key(),
                   key.openFile(ReadAll(site + QLatin1Char('/') + opaque), opaque).value_or("<damaged>"));
    }
    return out;
}

} // namespace

TEST(PrivateCrypto, SealedFilesOpenOnlyWholeUnderTheirOwnName) {
    const AlbumKey key = AlbumKey::Fresh();
    const AlbumKey other = AlbumKey::Fresh();
    const QString name = key.opaqueName(QStringLiteral("sea.jpg"));
    EXPECT_EQ(name, key.opaqueName(QStringLiteral("sea.jpg")));
    EXPECT_NE(name, other.opaqueName(QStringLiteral("sea.jpg")));
    EXPECT_NE(name, key.opaqueName(QStringLiteral("Sea.jpg")));
    // Every remainder the text's last group can have, sizes about the 24-byte steps of the fast encoder,
    // and sizes about the pieces it is sealed in.
    for (const qsizetype size :
         {0, 1, 2, 3, 4, 5, 11, 12, 13, 26, 27, 28, 29, 30, 49150, 49151, 49152, 49153, 100000}) {
        QByteArray clear(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            clear[i] = static_cast<char>(i * 131 + i / 7);
        const QByteArray sealed = key.sealedFile(clear, name);
        EXPECT_EQ(sealed.size(), SealedFileSize(clear.size()));
        // Plain base64 that any browser reads: the text is what the standard encoding of its bytes is.
        const QByteArray text = sealed.mid(sealed.indexOf("\",\"") + 3).chopped(4);
        EXPECT_EQ(QByteArray::fromBase64(text).toBase64(), text) << size;
        EXPECT_NE(sealed, key.sealedFile(clear, name)); // a fresh nonce every time
        EXPECT_EQ(key.openFile(sealed, name), clear);
        struct Case {
            const char* what;
            QByteArray bytes;
            QString name;
            const AlbumKey* key;
        };
        QByteArray flipped = sealed;
        flipped[sealed.size() / 2 + 3] = flipped[sealed.size() / 2 + 3] == 'A' ? 'B' : 'A';
        const QString otherName = key.opaqueName(QStringLiteral("hill.jpg"));
        const Case refused[] = {
            {"a byte changed", flipped, name, &key},
            {"cut short", sealed.left(sealed.size() - 8) + "\");\n", name, &key},
            {"passed off as another file",
             QByteArray(sealed).replace(name.left(32).toLatin1(), otherName.left(32).toLatin1()), otherName,
             &key},
            {"another album's key", sealed, name, &other},
        };
        for (const Case& c : refused)
            EXPECT_FALSE(c.key->openFile(c.bytes, c.name).has_value()) << c.what;
    }
    EXPECT_EQ(key.recordedHash("ab"), key.recordedHash("ab"));
    EXPECT_NE(key.recordedHash("ab"), other.recordedHash("ab"));
}

TEST(PrivateCrypto, PasswordKeyIsPbkdf2HmacSha256) {
    // What OpenSSL's own derivation gives, for short and long passwords (a password longer than a
    // hash block is hashed first), any salt and the round counts where mistakes show.
    struct Case {
        QString password;
        QByteArray salt;
        int iterations;
    };
    const Case cases[] = {
        {QStringLiteral("passwd"), "salt", 1},
        {QStringLiteral("Password"), "NaCl", 2},
        {QString(), "", 3},
        {QStringLiteral("пароль семьи"), QByteArray(16, '\x9c'), 4096},
        {QString(64, QLatin1Char('p')), "s", 10},
        {QString(65, QLatin1Char('p')), "a much longer salt than anyone uses, to cross a hash block", 10},
        {QString(200, QChar(0x0436)), QByteArray(16, '\0'), 1000},
    };
    for (const Case& c : cases) {
        const QByteArray pw = c.password.toUtf8();
        QByteArray expected(32, Qt::Uninitialized);
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(pw.constData(), static_cast<int>(pw.size()),
                                    reinterpret_cast<const unsigned char*>(c.salt.constData()),
                                    static_cast<int>(c.salt.size()), c.iterations, EVP_sha256(), 32,
                                    reinterpret_cast<unsigned char*>(expected.data())),
                  1);
        EXPECT_EQ(PasswordKey(c.password, c.salt, c.iterations).toHex(), expected.toHex())
            << c.password.size() << " " << c.iterations;
    }
    // RFC 7914's vector, first 32 bytes.
    EXPECT_EQ(PasswordKey(QStringLiteral("passwd"), "salt", 1).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

TEST(PrivateCrypto, KeyFileOpensOnlyWithItsPassword) {
    const AlbumKey key = AlbumKey::Fresh();
    const QByteArray file = WriteKeyFile(key, QStringLiteral("correct horse"));
    EXPECT_TRUE(file.contains("\"iterations\":600000"));
    EXPECT_EQ(QByteArray::fromBase64(QJsonDocument::fromJson(file.mid(11, file.size() - 14))
                                         .object()
                                         .value(QStringLiteral("salt"))
                                         .toString()
                                         .toLatin1())
                  .size(),
              SaltBytes);
    EXPECT_EQ(OpenKeyFile(file, QStringLiteral("correct horse"))->raw(), key.raw());
    EXPECT_FALSE(OpenKeyFile(file, QStringLiteral("correct horsE")).has_value());
    EXPECT_EQ(KeyFileCheck(file), key.check());
    // A file that asks for a cheaper derivation than ours is refused before any guess is tried.
    QByteArray cheap = WriteKeyFile(key, QStringLiteral("pw"), 1000);
    EXPECT_FALSE(OpenKeyFile(cheap, QStringLiteral("pw")).has_value());
    EXPECT_FALSE(OpenKeyFile("pictoraKey({});", QStringLiteral("pw")).has_value());
    EXPECT_NE(WriteKeyFile(key, QStringLiteral("pw")), WriteKeyFile(key, QStringLiteral("pw"))); // fresh salt
}

// What lies on the target gives nothing of the album away: no page text, comment, header, file name
// or picture bytes in any published file; the album folder on disk stays as it was; the right key
// opens every file to exactly the album's.
TEST_F(PrivateAlbumTest, NothingInTheClear) {
    QTemporaryDir dir;
    const QString folder =
        MakeAlbum(dir, kPictures,
                  {QStringLiteral("--header"), QStringLiteral("Grandmother Birthday Party"),
                   QStringLiteral("--names-as-comments")});
    const auto before = Contents(folder);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    const QString site = dir.path() + QStringLiteral("/site");
    const Outcome out = PublishAndWarn(folder, PrivateOptions(site, QStringLiteral("family only")));
    ASSERT_TRUE(out.summary.complete()) << Report(out).toStdString();
    EXPECT_EQ(Contents(folder), before);

    // The files carry their ciphertext as base64 text, in which a short word such as "icon" turns up
    // by chance in one run in a few dozen: the pictures are looked for by their whole names, whose "."
    // base64 never writes, and the album's own words are long enough never to occur by chance.
    QList<QByteArray> secrets{"Grandmother", "Birthday", "meadow.jpeg", "sea.jpg", "hill.jpg",
                              "lake.jpg",    "small/s_", "icon.ico",    "dot.bmp", "family only"};
    for (const AlbumFile& f : album.files) {
        const QByteArray bytes = ReadAll(f.path);
        for (qsizetype at : {bytes.size() / 3, bytes.size() - 40}) // somewhere in the picture data
            secrets << bytes.mid(at, 24);
    }
    const QStringList published = FilesUnder(site);
    for (const QString& name : published) {
        for (const QString& clear : Names(album))
            if (name != album.files.back().name) {
                EXPECT_FALSE(name.contains(QFileInfo(clear).completeBaseName())) << name.toStdString();
            }
        const QByteArray bytes = ReadAll(site + QLatin1Char('/') + name);
        for (const QByteArray& secret : secrets) {
            EXPECT_FALSE(bytes.contains(secret))
                << name.toStdString() << " holds " << secret.toHex().toStdString();
            EXPECT_FALSE(bytes.toBase64().contains(secret.toBase64().left(16)))
                << name.toStdString() << " holds " << secret.toStdString();
        }
    }
    // Only opaque names beside the unlock page, the script, the key file and the manifest.
    for (const QString& name : published)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.js$")).match(name).hasMatch() ||
                    QStringList({album.files.back().name, QLatin1String(PrivateScriptName),
                                 QLatin1String(KeyFileName), QLatin1String(ManifestName)})
                        .contains(name))
            << name.toStdString();
    const std::optional<AlbumKey> key =
        OpenKeyFile(ReadAll(site + QLatin1Char('/') + KeyFileName), QStringLiteral("family only"));
    ASSERT_TRUE(key);
    QMap<QString, QByteArray> expected;
    for (const AlbumFile& f : album.files)
        expected.insert(f.name, ReadAll(f.path));
    EXPECT_EQ(Opened(site, *key), expected);
}

// The manifest lets an unchanged album send nothing; a changed picture sends that one file; a new
// password sends only the key file (and the manifest), after which the old one opens nothing.
TEST_F(PrivateAlbumTest, OnlyWhatChangedAndANewPasswordSendsTheKeyFileAlone) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const QString site = dir.path() + QStringLiteral("/site");
    const auto album = CollectAlbumFiles(folder, false, 1);
    const PublishSummary first = Publish(folder, PrivateOptions(site, QStringLiteral("one")));
    ASSERT_TRUE(first.complete()) << first.report(1).join('\n').toStdString();
    EXPECT_EQ(first.sent.size(),
              static_cast<qsizetype>(album.files.size()) + 4); // list, script, key file, unlock page

    const PublishSummary again = Publish(folder, PrivateOptions(site, QStringLiteral("one")));
    EXPECT_TRUE(again.complete());
    EXPECT_TRUE(again.sent.isEmpty()) << again.sent.join(' ').toStdString();

    test::SavePicture(folder + QStringLiteral("/sea.jpg"), 130, 90, Qt::red);
    const AlbumKey key = *OpenKeyFile(ReadAll(site + QLatin1Char('/') + KeyFileName), QStringLiteral("one"));
    const PublishSummary changed = Publish(folder, PrivateOptions(site, QStringLiteral("one")));
    // The picture and the list, which holds its size.
    EXPECT_EQ(Sorted(changed.sent), Sorted({QStringLiteral("sea.jpg"), QLatin1String(ListShownName)}));

    const auto beforeChange = Contents(site);
    const PublishSummary rewrapped = Publish(folder, PrivateOptions(site, QStringLiteral("two")));
    EXPECT_TRUE(rewrapped.complete());
    EXPECT_EQ(rewrapped.sent, QStringList{QLatin1String(KeyFileName)});
    const auto afterChange = Contents(site);
    for (auto it = afterChange.cbegin(); it != afterChange.cend(); ++it)
        if (it.key() != QLatin1String(KeyFileName) && it.key() != QLatin1String(ManifestName)) {
            EXPECT_EQ(it.value(), beforeChange.value(it.key())) << it.key().toStdString();
        }
    const QByteArray keyFile = ReadAll(site + QLatin1Char('/') + KeyFileName);
    EXPECT_FALSE(OpenKeyFile(keyFile, QStringLiteral("one")).has_value());
    EXPECT_EQ(OpenKeyFile(keyFile, QStringLiteral("two"))->raw(), key.raw());

    // On a machine that does not know the album's key, a password that does not open it changes nothing.
    forgetKeys();
    const Outcome stranger = PublishAndWarn(folder, PrivateOptions(site, QStringLiteral("three")));
    EXPECT_TRUE(stranger.error.startsWith(Text(Say::AlbumPasswordWrong, 1)))
        << Report(stranger).toStdString();
    EXPECT_EQ(Contents(site), afterChange);
    EXPECT_TRUE(Publish(folder, PrivateOptions(site, QStringLiteral("two"))).sent.isEmpty());
}

// The same album published in the clear before: its clear files are named in a warning, and --delete
// takes them away, leaving only what the private album needs; a later private run warns no more.
TEST_F(PrivateAlbumTest, ClearFilesOfAnEarlierUploadAreToldAndDeleteRemovesThem) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures);
    const QString site = dir.path() + QStringLiteral("/site");
    const auto album = CollectAlbumFiles(folder, false, 1);
    ASSERT_TRUE(Publish(folder, LocalOptions(site)).complete());
    const Outcome kept = PublishAndWarn(folder, PrivateOptions(site, QStringLiteral("pw")));
    ASSERT_TRUE(kept.summary.complete()) << Report(kept).toStdString();
    // Every clear file but the first page, which the unlock page replaced.
    EXPECT_TRUE(
        kept.warnings.contains(Text(Say::PublicFilesLeft, 1) + QString::number(album.files.size() - 1)))
        << Report(kept).toStdString();
    PublishOptions o = PrivateOptions(site, QStringLiteral("pw"));
    o.deleteOld = true;
    const Outcome cleaned = PublishAndWarn(folder, o);
    EXPECT_EQ(cleaned.summary.deleted.size(), static_cast<qsizetype>(album.files.size()) - 1);
    for (const QString& name : FilesUnder(site))
        EXPECT_TRUE(IsOpaqueName(name) ||
                    QStringList({album.files.back().name, QLatin1String(PrivateScriptName),
                                 QLatin1String(KeyFileName), QLatin1String(ManifestName)})
                        .contains(name))
            << name.toStdString();
    test::SavePicture(folder + QStringLiteral("/sea.jpg"), 131, 90, Qt::red);
    EXPECT_TRUE(PublishAndWarn(folder, PrivateOptions(site, QStringLiteral("pw"))).warnings.isEmpty());
}

TEST_F(PrivateAlbumTest, CommandLineTakesThePasswordOnlyFromAFileOrTheEnvironment) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    const QString site = dir.path() + QStringLiteral("/site");
    WriteAll(dir.path() + QStringLiteral("/pw"), "from a file\n");
    WriteAll(dir.path() + QStringLiteral("/empty"), "\n");
    const QMap<QString, QString> data{{QStringLiteral("XDG_DATA_HOME"), data_.path()}};
    struct Case {
        const char* what;
        QStringList args;
        QMap<QString, QString> env;
        int exitCode;
        std::optional<Say> error;
    };
    const QStringList base{QStringLiteral("publish"), folder, site, QStringLiteral("--private")};
    const Case cases[] = {
        {"no password", base, data, 2, Say::AlbumPasswordMissing},
        {"empty file",
         base + QStringList{QStringLiteral("--album-password-file"), dir.path() + QStringLiteral("/empty")},
         data, 2, Say::AlbumPasswordEmpty},
        {"unreadable file",
         base + QStringList{QStringLiteral("--album-password-file"), dir.path() + QStringLiteral("/none")},
         data, 2, Say::PasswordFileUnreadable},
        {"from a file",
         base + QStringList{QStringLiteral("--album-password-file"), dir.path() + QStringLiteral("/pw")},
         data,
         0,
         {}},
        {"from the environment",
         base,
         QMap<QString, QString>{{QStringLiteral("XDG_DATA_HOME"), data_.path()},
                                {QStringLiteral("PICTORA_ALBUM_PASSWORD"), QStringLiteral("from a file")}},
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = Cli(c.args, {}, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.error) {
            EXPECT_TRUE(QString::fromUtf8(r.err).contains(Text(*c.error, 1))) << r.err.toStdString();
        }
        if (c.exitCode == 0) {
            EXPECT_TRUE(r.out.contains(Text(Say::PrivateAlbumPlan, 1).toUtf8())) << r.out.toStdString();
        }
        EXPECT_FALSE((r.out + r.err).contains("from a file"));
    }
    EXPECT_TRUE(OpenKeyFile(ReadAll(site + QLatin1Char('/') + KeyFileName), QStringLiteral("from a file")));
}

// In Chromium, from the disk and from a server: the right password shows the album, a wrong one
// nothing, a damaged thumbnail is a placeholder and named, picture pages, the pictures an index page
// builds and the viewer's keys need no second unlock, "remember on this device" spares another tab
// the password, and a plain http:// address says why nothing opens (tests/browser/check_private.js).
TEST_F(PrivateAlbumTest, OpensInChromium) {
    if (qEnvironmentVariableIsSet("PICTORA_NO_BROWSER")) GTEST_SKIP() << "PICTORA_NO_BROWSER is set";
    const QString browserDir = QDir::cleanPath(QStringLiteral(PICTORA_TEST_DATA "/../browser"));
    const QString chromium = qEnvironmentVariable("PICTORA_CHROMIUM", QStringLiteral("/usr/bin/chromium"));
    ASSERT_TRUE(QFileInfo::exists(chromium)) << "chromium is missing: run scripts/install-test-deps.sh";
    ASSERT_TRUE(QFileInfo::exists(browserDir + QStringLiteral("/node_modules/playwright-core")))
        << "tests/browser/node_modules is missing: run scripts/install-test-deps.sh";
    struct Case {
        const char* what;
        QStringList args;
        bool damage; // the first page's first thumbnail arrives damaged
    };
    const Case cases[] = {
        {"picture pages and the viewer", {QStringLiteral("--viewer")}, true},
        {"pictures the index page builds, with the viewer",
         {QStringLiteral("--script-pages"), QStringLiteral("--viewer")},
         false},
        {"pictures the index page builds", {QStringLiteral("--script-pages")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = MakeAlbum(
            dir, kPictures, QStringList{QStringLiteral("--header"), QStringLiteral("Grandmother")} + c.args);
        const QString site = dir.path() + QStringLiteral("/site with space");
        ASSERT_TRUE(Publish(folder, PrivateOptions(site, QStringLiteral("пароль 1"))).complete());
        QString thumbnail;
        if (c.damage) {
            thumbnail = QRegularExpression(QStringLiteral("src = \"(small/[^\"]+)\""))
                            .match(QString::fromLatin1(ReadAll(folder + QStringLiteral("/index.htm"))))
                            .captured(1);
            ASSERT_FALSE(thumbnail.isEmpty());
            const AlbumKey key =
                *OpenKeyFile(ReadAll(site + QLatin1Char('/') + KeyFileName), QStringLiteral("пароль 1"));
            const QString damaged = site + QLatin1Char('/') + key.opaqueName(thumbnail);
            QByteArray bytes = ReadAll(damaged);
            bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'Q' ? 'R' : 'Q';
            WriteAll(damaged, bytes);
        }
        const QString manifest = dir.path() + QStringLiteral("/check.json");
        WriteAll(
            manifest,
            QJsonDocument(QJsonObject{{QStringLiteral("root"), site},
                                      {QStringLiteral("page"), QStringLiteral("index.htm")},
                                      {QStringLiteral("password"), QStringLiteral("пароль 1")},
                                      {QStringLiteral("header"), QStringLiteral("Grandmother")},
                                      {QStringLiteral("thumbnails"), 4},
                                      {QStringLiteral("damaged"), thumbnail},
                                      {QStringLiteral("viewer"), c.args.contains(QStringLiteral("--viewer"))},
                                      {QStringLiteral("scriptPages"),
                                       c.args.contains(QStringLiteral("--script-pages"))}})
                .toJson());
        QProcess node;
        node.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PICTORA_CHROMIUM"), chromium);
        node.setProcessEnvironment(env);
        node.start(QStringLiteral("node"), {browserDir + QStringLiteral("/check_private.js"), manifest});
        ASSERT_TRUE(node.waitForStarted()) << "node is missing";
        // Each step has its own bound; this one only ends a browser that hangs.
        const bool finished = node.waitForFinished(300000);
        const QString out = QString::fromUtf8(node.readAll());
        if (!finished) node.kill();
        if (qEnvironmentVariableIsSet("PICTORA_BROWSER_VERBOSE")) std::cout << out.toStdString();
        EXPECT_TRUE(finished) << out.toStdString();
        EXPECT_EQ(node.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("all checks passed"))) << out.toStdString();
    }
}

// Over a real server too: what arrives is what the local folder receives, and a second run sends nothing.
TEST_F(PublishFtp, PrivateAlbumGoesEncrypted) {
    QTemporaryDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString folder =
        MakeAlbum(dir, kPictures, {QStringLiteral("--header"), QStringLiteral("Grandmother")});
    PublishOptions o = ftpOptions(QStringLiteral("private"));
    o.privateAlbum = true;
    o.albumPassword = QStringLiteral("family");
    const PublishSummary first = Publish(folder, o);
    EXPECT_TRUE(first.complete()) << first.report(1).join('\n').toStdString();
    const QString remote = server.root() + QStringLiteral("/private");
    for (const QString& name : FilesUnder(remote))
        EXPECT_FALSE(ReadAll(remote + QLatin1Char('/') + name).contains("Grandmother")) << name.toStdString();
    const AlbumKey key =
        *OpenKeyFile(ReadAll(remote + QLatin1Char('/') + KeyFileName), QStringLiteral("family"));
    QMap<QString, QByteArray> expected;
    for (const AlbumFile& f : CollectAlbumFiles(folder, false, 1).files)
        expected.insert(f.name, ReadAll(f.path));
    EXPECT_EQ(Opened(remote, key), expected);
    EXPECT_TRUE(Publish(folder, o).sent.isEmpty());
    qputenv("XDG_DATA_HOME", oldData);
}

// --- Hostile servers -----------------------------------------------------------------------------

namespace {

using Hostile = test::HostileServer::Kind;
const char* const kHostileNames[] = {"trickle",         "steady",   "endless tokens",
                                     "repeated tokens", "deep XML", "trickled uploads"};

PublishOptions HostileOptions(const test::HostileServer& server) {
    PublishOptions o = Options(QStringLiteral("s3://pictora-test/site"));
    o.target.user = QStringLiteral("KEY");
    o.target.password = QStringLiteral("SECRET");
    o.connection.endpoint = server.endpoint();
    o.connection.pathStyle = true;
    return o;
}

struct BoundCase {
    Hostile kind;
    Say say;
};

// Reads the server's state as prepare() does; the error it ends with. Should the bounds not hold,
// the server is stopped after a minute, so the test fails rather than hangs.
QString PrepareAgainst(test::HostileServer& server, const PublishOptions& options, const QString& folder) {
    auto run = std::async(std::launch::async, [&]() -> QString {
        try {
            Publisher p(CollectAlbumFiles(folder, false, 1), options);
            p.prepare();
        } catch (const Error& e) {
            return e.text();
        }
        return QStringLiteral("<no error>");
    });
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting on the server after a minute";
        server.stop();
    }
    return run.get();
}

} // namespace

// A server that trickles, one that sends steadily for ever, listings whose pages never end (new
// tokens or the same one again) and a listing nested without end: each ends the run within its
// bounds, with its own reason, after no more requests than the bounds allow.
TEST(PublishHostile, EachServerEndsTheRunWithItsReason) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    const BoundCase cases[] = {
        {Hostile::Trickle, Say::ServerTooSlow},        {Hostile::Steady, Say::ServerTooSlow},
        {Hostile::EndlessTokens, Say::ListingEndless}, {Hostile::RepeatedTokens, Say::ListingEndless},
        {Hostile::DeepXml, Say::ReplyTooDeep},
    };
    for (const BoundCase& c : cases) {
        test::HostileServer server(c.kind);
        ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
        PublishOptions o = HostileOptions(server);
        o.connection.stallTimeout = 2;
        o.connection.readTimeout = 4;
        const QString error = PrepareAgainst(server, o, folder);
        EXPECT_TRUE(error.startsWith(Text(c.say, 1)))
            << static_cast<int>(c.kind) << ": " << error.toStdString();
        // The manifest, then the pages of one listing.
        if (c.kind == Hostile::RepeatedTokens) {
            EXPECT_EQ(server.requests(), 3);
        } else if (c.kind == Hostile::EndlessTokens) {
            EXPECT_EQ(server.requests(), 1 + RemoteFolder::MaxListingPages);
        }
    }
}

// A server that takes each file but answers two bytes a second: every try of it ends within its
// bounds, and the upload stops there with the reason, the file reported as not sent.
TEST(PublishHostile, TrickledUploadsEndWithTheReason) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    test::HostileServer server(Hostile::TrickleUploads);
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    PublishOptions o = HostileOptions(server);
    o.connection.stallTimeout = 2;
    Recorder recorder;
    auto run = std::async(std::launch::async, [&] { return Publish(folder, o, recorder); });
    if (run.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
        ADD_FAILURE() << "still sending after 90 s";
        server.stop();
    }
    const PublishSummary s = run.get();
    EXPECT_FALSE(s.complete());
    EXPECT_TRUE(s.sent.isEmpty());
    ASSERT_FALSE(s.failed.isEmpty());
    EXPECT_TRUE(s.failed.first().contains(Text(Say::ServerTooSlow, 1))) << s.failed.first().toStdString();
    EXPECT_TRUE(s.stopReason.startsWith(Text(Say::ServerTooSlow, 1))) << s.stopReason.toStdString();
    EXPECT_EQ(recorder.retried.size(), o.attempts - 1) << s.report(1).join(QLatin1Char('\n')).toStdString();
}

// The same through pictora-cli with its own bounds: a clear message, a failed run, soon. The peak
// memory is printed where /usr/bin/time can tell it.
TEST(PublishHostile, CommandLineStopsWithAMessage) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, {QStringLiteral("sea.jpg")});
    const BoundCase cases[] = {
        {Hostile::Trickle, Say::ServerTooSlow},
        {Hostile::EndlessTokens, Say::ListingEndless},
        {Hostile::DeepXml, Say::ReplyTooDeep},
    };
    const bool timed = QFile::exists(QStringLiteral("/usr/bin/time"));
    for (const BoundCase& c : cases) {
        QElapsedTimer clock;
        clock.start();
        test::HostileServer server(c.kind);
        ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
        QStringList args{QStringLiteral("publish"),
                         folder,
                         QStringLiteral("s3://pictora-test/site"),
                         QStringLiteral("--endpoint"),
                         server.endpoint(),
                         QStringLiteral("--path-style")};
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), QStringLiteral("KEY"));
        env.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), QStringLiteral("SECRET"));
        p.setProcessEnvironment(env);
        if (timed)
            p.start(QStringLiteral("/usr/bin/time"),
                    QStringList{QStringLiteral("-v"), QStringLiteral(PICTORA_CLI)} + args);
        else
            p.start(QStringLiteral(PICTORA_CLI), args);
        if (!p.waitForFinished(150000)) {
            ADD_FAILURE() << "pictora-cli still runs after 150 s against " << static_cast<int>(c.kind);
            p.kill();
            p.waitForFinished();
            continue;
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(err.contains(Text(c.say, 0)) || err.contains(Text(c.say, 1))) << err.toStdString();
        static const QRegularExpression peak(
            QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
        if (const auto m = peak.match(err); m.hasMatch())
            std::cout << "hostile server: " << kHostileNames[static_cast<int>(c.kind)] << ": "
                      << clock.elapsed() / 1000.0 << " s, peak " << m.captured(1).toLongLong() / 1024
                      << " MiB\n";
    }
}
