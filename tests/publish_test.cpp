#include "model/error.h"
#include "publish/album_contents.h"
#include "publish/manifest.h"
#include "publish/publish_texts.h"
#include "publish/publisher.h"
#include "publish/remote.h"
#include "support/album_builder.h"
#include "support/test_servers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

CliRun Cli(const QStringList& args, const QByteArray& password = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PICTORA_PASSWORD"));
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
    bool cancelRequested() override { return cancelAfter >= 0 && sent.size() >= cancelAfter; }

    QStringList started, sent;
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

} // namespace

// --- Which files belong to the album -------------------------------------------------------------

TEST(PublishAlbumFiles, AddressesInPages) {
    const QString page =
        QString::fromUtf8("<BODY BackGround=\"bg%20one.jpg\" bgcolor=#FFFFFF>\n"
                          "<a href=\"1_1_Mom%27s%20day%20%232.htm\" target=_blank><img src = "
                          "\"small/s_1_1_Mom%27s%20day%20%232.jpg\" border=0>\n"
                          "<a href='javascript:void(0)' onClick='docopen(\"%D0%81%20x.jpg\", \"c\")'>\n"
                          "new_window.document.writeln(\"<BODY BackGround='back.gif'>\");\n"
                          "new_window.document.writeln(\"<img src=\\\"+filename+\\\">\");\n"
                          "new_window.document.writeln(\"<img src=\"+filename+\">\");\n"
                          "if (myurl ==2) self.location.href=\"photo2.htm\";\n"
                          "<a href=\"http://example.org/x.htm\"> <a href=\"caf&#233;.jpg\"> <a "
                          "href=\"../up.jpg\"> <a href=#top>");
    QStringList names;
    for (const QString& a : PageAddresses(page))
        names << LocalNameOfAddress(a, {});
    names.removeAll(QString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("bg one.jpg"), QStringLiteral("1_1_Mom's day #2.htm"),
                                  QStringLiteral("small/s_1_1_Mom's day #2.jpg"), QStringLiteral("back.gif"),
                                  QStringLiteral("photo2.htm"), QString::fromUtf8("café.jpg"),
                                  QString::fromUtf8("Ё x.jpg")}));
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

TEST(PublishAlbumFiles, ScriptPagesReferToThePicturesDirectly) {
    QTemporaryDir dir;
    const QString folder = MakeAlbum(dir, kPictures, {QStringLiteral("--script-pages")});
    const AlbumContents c = CollectAlbumFiles(folder, false, 1);
    const QStringList names = Names(c);
    for (const QString& p : kPictures)
        EXPECT_TRUE(names.contains(p)) << p.toStdString();
    EXPECT_EQ(names.size(), 2 * kPictures.size() + 2);
    EXPECT_TRUE(c.missing.isEmpty()) << c.missing.join(QLatin1Char(' ')).toStdString();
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
        {"ftp://host/a/../b", false, Protocol::Ftp, "", ""},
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
        "total 12\n";
    const Listing l = ParseListing(text, QStringLiteral("sub"));
    EXPECT_EQ(l.size(), 2);
    EXPECT_EQ(l.value(QStringLiteral("sub/Mom's  flower #2.gif"), -1), 10286);
    EXPECT_EQ(l.value(QString::fromUtf8("sub/1_1_за.htm"), -1), 705);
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
    // What is claimed as sent is there whole; nothing else stands under an album name.
    for (const AlbumFile& f : album.files) {
        const QString there = remote + QLatin1Char('/') + f.name;
        if (s.sent.contains(f.name))
            EXPECT_EQ(ReadAll(there), ReadAll(f.path)) << f.name.toStdString();
        else
            EXPECT_FALSE(QFile::exists(there)) << f.name.toStdString();
    }

    ASSERT_TRUE(server.restart()) << server.unavailable().toStdString();
    const PublishSummary next = Publish(folder, ftpOptions(QStringLiteral("a")));
    EXPECT_TRUE(next.complete()) << next.report(1).join(QLatin1Char('\n')).toStdString();
    ExpectAllOnServer(album, remote);
    EXPECT_FALSE(FilesUnder(remote).join(QLatin1Char('|')).contains(QLatin1String(PartSuffix)));
}

TEST_F(PublishFtp, CancelPartWayThenTheRestFollows) {
    const QString folder = MakeAlbum(dir, kPictures);
    const AlbumContents album = CollectAlbumFiles(folder, false, 1);
    Recorder r;
    r.cancelAfter = 3;
    const PublishSummary s = Publish(folder, ftpOptions(QStringLiteral("c")), r);
    EXPECT_TRUE(s.cancelled);
    EXPECT_FALSE(s.complete());
    EXPECT_EQ(s.sent.size(), 3);
    EXPECT_EQ(s.notSent.size(), static_cast<qsizetype>(album.files.size()) - 3);
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/c/index.htm")));

    const PublishSummary rest = Publish(folder, ftpOptions(QStringLiteral("c")));
    EXPECT_TRUE(rest.complete());
    EXPECT_EQ(rest.sent.size(), static_cast<qsizetype>(album.files.size()) - 3);
    ExpectAllOnServer(album, server.root() + QStringLiteral("/c"));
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

    // The album loses a picture and is made again.
    QFile::remove(folder + QStringLiteral("/lake.jpg"));
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.htm")}))
        QFile::remove(folder + QLatin1Char('/') + f);
    QDir(folder + QStringLiteral("/small")).removeRecursively();
    MakeAlbum(dir, {});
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
