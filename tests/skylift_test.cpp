/*
 * Drives the upload dialog the way a user does, by filling its fields and clicking its buttons,
 * then compares the plan, the report and the files that arrive with what the publishing code says
 * for the same album. The fixture gives a test its own settings folder and album folder, and an
 * album is made there by running the command line program as a child process. A click only starts
 * a step; the step ends through the event loop, so a test clicks first and then calls WaitForStep
 * before it reads the result. Tests that need an FTP or S3 server are skipped when it cannot be
 * had.
 */
#include "imaging/privacy.h"
#include "publish/private_album.h"
#include "publish/publish_texts.h"
#include "skylift_dialog.h"
#include "skylift_texts.h"
#include "support/album_builder.h"
#include "support/exif_fixtures.h"
#include "support/slow_prepare.h"
#include "support/test_servers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QEventLoop>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace skylift;
using namespace pictora;

namespace {

// QApplication keeps references to argc and argv for its whole life, so they are static like the
// application itself. It is made on the first call and shared by later ones, because a process may
// have only one.
QApplication& App() {
    static int argc = 1;
    static char name[] = "skylift_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Makes four pictures and has pictora-cli build an English album around them. The widths are 100,
// 110, 120 and 130, so the pictures differ in size. The checks are EXPECT and not ASSERT because
// ASSERT returns without a value, which a function returning a QString cannot do; after a failure
// the folder is still returned and the test goes on.
QString MakeAlbum(const QTemporaryDir& dir) {
    const QString folder = dir.path() + QStringLiteral("/album");
    QDir().mkpath(folder);
    int i = 0;
    for (const char* n : {"sea.jpg", "hill.jpg", "lake.jpg", "dot.bmp"})
        test::SavePicture(folder + QLatin1Char('/') + QLatin1String(n), 100 + 10 * i++, 80);
    QProcess p;
    p.start(QStringLiteral(PICTORA_CLI),
            {QStringLiteral("new"), folder, QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    return folder;
}

// Waits for the next stepFinished and tells whether it came. It connects only after the caller's
// click, so it relies on the signal being delivered from the event loop; a signal that came before
// the call is missed and the wait runs its full 60 seconds. The loop is the context object of the
// connection, so the lambda with its references to locals is dropped when the loop goes.
bool WaitForStep(SkyliftDialog& d) {
    QEventLoop loop;
    bool done = false;
    QObject::connect(&d, &SkyliftDialog::stepFinished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // A step that never ends must not hang the test: after 60 seconds the loop quits with done
    // still false.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

// Hidden files are listed too, so a dot file left in a settings or server folder is counted and
// searched like the others. A folder that does not exist gives an empty list.
QStringList FilesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// GoogleTest makes a new fixture object for each test, so both folders start empty and are deleted
// afterwards. Settings remembered by one dialog are therefore seen by later dialogs of the same
// test, but not by another test.
class SkyliftTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets need the application object, so it is made before a test body builds a dialog.
        App();
        // Settings of the dialog go to a folder of this test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        // setPath does not affect QSettings objects that already exist, so both formats are
        // redirected before the first dialog is made.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    }
    QTemporaryDir settings;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SkyliftTest, SpeaksTheLanguageOfItsByte) {
    for (int lang : {0, 1}) {
        SkyliftDialog d(dir.path(), lang);
        EXPECT_EQ(d.windowTitle(), Tr(T::Title, lang));
        EXPECT_EQ(d.sendButton->text(), Tr(T::Send, lang));
        EXPECT_EQ(d.cancelButton->text(), Tr(T::Cancel, lang));
    }
    // A folder without an album is reported in the dialog, nothing else happens.
    SkyliftDialog d(dir.path(), 0);
    // The refusal comes before any connection: right after the click the dialog is idle and the
    // report is filled, without WaitForStep.
    d.serverEdit->setText(QStringLiteral("ftp://127.0.0.1:1"));
    d.sendButton->click();
    EXPECT_FALSE(d.busy());
    EXPECT_TRUE(d.reportView->toPlainText().startsWith(publish::Text(publish::Say::NoAlbumPages, 0)));
}

TEST_F(SkyliftTest, FieldsMakeTheAddress) {
    SkyliftDialog d(dir.path(), 1);
    d.serverEdit->setText(QStringLiteral("sftp://host:2222/"));
    d.folderEdit->setText(QString::fromUtf8("~/www/Фото #1"));
    // The slash ending the server field is not doubled. The folder is percent-encoded as UTF-8, so
    // Ф becomes %D0%A4 and the space %20; the # must become %23, or it would start the fragment of
    // the address. The tilde and the slashes stay as they are.
    EXPECT_EQ(d.targetAddress(), QStringLiteral("sftp://host:2222/~/www/%D0%A4%D0%BE%D1%82%D0%BE%20%231"));
}

TEST_F(SkyliftTest, EachKindShowsItsFieldsAndMakesItsAddress) {
    SkyliftDialog d(dir.path(), 1);
    // isVisible is true only when the window itself is shown, so without this the visibility
    // checks below would see false for every field.
    d.show();
    // Kinds are found by their data and not by position or label, so the test holds for another
    // order or language of the list.
    d.kindBox->setCurrentIndex(d.kindBox->findData(QStringLiteral("davs")));
    d.serverEdit->setText(QStringLiteral("cloud.example.org"));
    d.folderEdit->setText(QStringLiteral("remote.php/dav/files/me"));
    EXPECT_EQ(d.targetAddress(), QStringLiteral("davs://cloud.example.org/remote.php/dav/files/me"));
    EXPECT_FALSE(d.endpointEdit->isVisible());

    d.kindBox->setCurrentIndex(d.kindBox->findData(QStringLiteral("s3")));
    d.serverEdit->setText(QStringLiteral("my-photos"));
    d.folderEdit->setText(QStringLiteral("albums/sea"));
    EXPECT_EQ(d.targetAddress(), QStringLiteral("s3://my-photos/albums/sea"));
    EXPECT_TRUE(d.endpointEdit->isVisible());
    EXPECT_TRUE(d.regionEdit->isVisible());
    EXPECT_TRUE(d.pathStyleBox->isVisible());
    EXPECT_EQ(d.passwordEdit->echoMode(), QLineEdit::Password); // the secret key is kept like a password

    // A whole address typed in picks its kind.
    d.serverEdit->setText(QStringLiteral("sftp://host"));
    // The scheme typed into the server field wins over the s3 chosen before it, and the S3 fields
    // are hidden again by the text change alone.
    EXPECT_EQ(d.kindBox->currentData().toString(), QStringLiteral("sftp"));
    EXPECT_FALSE(d.endpointEdit->isVisible());
}

TEST_F(SkyliftTest, SendsToAnS3Store) {
    test::S3Server server;
    if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    const QString album = MakeAlbum(dir);
    SkyliftDialog d(album, 0);
    d.kindBox->setCurrentIndex(d.kindBox->findData(QStringLiteral("s3")));
    d.serverEdit->setText(QLatin1String(test::S3Server::Bucket));
    d.folderEdit->setText(QStringLiteral("dialog"));
    d.endpointEdit->setText(server.endpoint());
    // With path style the bucket goes into the path of the request and not into the host name, so
    // the local endpoint needs no host name for each bucket.
    d.pathStyleBox->setChecked(true);
    d.userEdit->setText(QLatin1String(test::S3Server::KeyId));
    d.passwordEdit->setText(QLatin1String(test::S3Server::Secret));
    d.sendButton->click();
    ASSERT_TRUE(WaitForStep(d));
    EXPECT_TRUE(d.reportView->toPlainText().contains(publish::Text(publish::Say::AllArrived, 0)))
        << d.reportView->toPlainText().toStdString();
    // Looks at the server's own storage and not at the dialog's word: the object dialog/index.htm
    // lies in the bucket's folder under its key with this suffix.
    EXPECT_TRUE(QFile::exists(server.root() + QLatin1Char('/') + QLatin1String(test::S3Server::Bucket) +
                              QStringLiteral("/dialog/index.htm._S3rver_object")));
}

TEST_F(SkyliftTest, ChecksSendsAndReportsWithoutStoringThePassword) {
    test::FtpServer server;
    if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    const QString album = MakeAlbum(dir);
    SkyliftDialog d(album, 1);
    publish::Connection c;
    // The server's own certificate is given as the CA file, so the ftps connection can be
    // verified. The command line run below gets the same file through --cacert.
    c.caFile = server.certificate();
    d.setConnection(c);
    d.serverEdit->setText(QStringLiteral("ftps://127.0.0.1:%1").arg(server.port()));
    d.folderEdit->setText(QStringLiteral("my album"));
    d.userEdit->setText(QLatin1String(test::FtpServer::User));
    d.passwordEdit->setText(QLatin1String(test::FtpServer::Password));
    d.rememberBox->setChecked(true);
    d.show();

    d.checkButton->click();
    ASSERT_TRUE(WaitForStep(d));
    // The expected numbers come from the same collecting function the publishing side offers, so
    // the test need not know how many pages and thumbnails an album of four pictures has.
    const publish::AlbumContents contents = publish::CollectAlbumFiles(album, false, 1);
    qint64 bytes = 0;
    for (const publish::AlbumFile& f : contents.files)
        bytes += f.size;
    // On an empty server all files are to be sent and none is unchanged, hence the 0 at the end.
    EXPECT_EQ(d.planLabel->text(),
              publish::Text(publish::Say::WillSend, 1) +
                  QStringLiteral("%1 (%2)\n").arg(contents.files.size()).arg(publish::Bytes(bytes, 1)) +
                  publish::Text(publish::Say::SummaryUnchanged, 1) + QStringLiteral("0"));
    EXPECT_TRUE(FilesUnder(server.root()).isEmpty()); // a check sends nothing
    // pictora-cli tells the same plan in the same words.
    QProcess cli;
    // The child gets the whole current environment plus the password, which so stays out of its
    // command line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PICTORA_PASSWORD"), QLatin1String(test::FtpServer::Password));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(PICTORA_CLI),
              {QStringLiteral("publish"), album, d.targetAddress(), QStringLiteral("--user"),
               QLatin1String(test::FtpServer::User), QStringLiteral("--cacert"), server.certificate(),
               QStringLiteral("--dry-run")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    // The added newline closes the last line of the plan: the unchanged count must be exactly 0
    // and not merely begin with it.
    EXPECT_TRUE(cli.readAllStandardOutput().startsWith(d.planLabel->text().toUtf8() + '\n'));

    d.sendButton->click();
    // Checked before the event loop runs again: the click itself marks the dialog busy and
    // disables the button, so a second click cannot start another upload.
    EXPECT_TRUE(d.busy());
    EXPECT_FALSE(d.sendButton->isEnabled());
    ASSERT_TRUE(WaitForStep(d));
    EXPECT_TRUE(d.reportView->toPlainText().contains(publish::Text(publish::Say::AllArrived, 1)))
        << d.reportView->toPlainText().toStdString();
    EXPECT_EQ(d.cancelButton->text(), Tr(T::Close, 1));
    EXPECT_EQ(FilesUnder(server.root() + QStringLiteral("/my album")).size(),
              static_cast<qsizetype>(contents.files.size()) + 1); // with the manifest

    // The second time nothing goes.
    d.checkButton->click();
    ASSERT_TRUE(WaitForStep(d));
    // The space after the 0 ends the count in the "%1 (%2)" pattern; the size in brackets is left
    // open.
    EXPECT_TRUE(
        d.planLabel->text().startsWith(publish::Text(publish::Say::WillSend, 1) + QStringLiteral("0 ")))
        << d.planLabel->text().toStdString();

    // Remembered settings, but the password in no file (without a desktop store it is not kept at all).
    QApplication::processEvents();
    // Finding the folder name in the same file shows that the dialog's settings really are what is
    // searched, so the missing password means something.
    for (const QString& f : FilesUnder(settings.path())) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(test::FtpServer::Password)) << f.toStdString();
        EXPECT_TRUE(bytes.contains("my album")) << f.toStdString();
    }
    // A second dialog reads the settings afresh, which shows that the login name was stored and
    // not just held by the first dialog.
    SkyliftDialog again(album, 1);
    EXPECT_EQ(again.userEdit->text(), QLatin1String(test::FtpServer::User));
}

// A private album: the password typed twice, the same both times and not empty, or nothing goes; the
// plan says the album will be private, and what arrives opens with that password alone.
TEST_F(SkyliftTest, PrivateAlbumWithItsPasswordTypedTwice) {
    // The user's data folder is redirected before MakeAlbum runs, since the child process inherits
    // the environment as it is at its start.
    QTemporaryDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString album = MakeAlbum(dir);
    const QString site = dir.path() + QStringLiteral("/site");
    SkyliftDialog d(album, 1);
    d.show();
    EXPECT_FALSE(d.albumPasswordEdit->isVisible());
    d.kindBox->setCurrentIndex(d.kindBox->findData(QStringLiteral("file")));
    d.serverEdit->setText(site);
    // The site path is absolute and begins with a slash, so the address has three slashes after
    // "file:".
    EXPECT_EQ(d.targetAddress(), QStringLiteral("file://") + site);
    d.privateBox->setChecked(true);
    EXPECT_TRUE(d.albumPasswordEdit->isVisible());
    EXPECT_TRUE(d.albumPasswordAgainEdit->isVisible());
    EXPECT_EQ(d.albumPasswordAgainEdit->echoMode(), QLineEdit::Password);
    struct Case {
        const char* first;
        const char* again;
        QString said;
    };
    // The first pair differs by two swapped letters. The second pair is equal, so it passes the
    // comparison and has to be caught by the check for an empty password.
    const Case refused[] = {
        {"family", "famliy", Tr(T::PasswordsDiffer, 1)},
        {"", "", publish::Text(publish::Say::AlbumPasswordEmpty, 1)},
    };
    for (const Case& c : refused) {
        d.albumPasswordEdit->setText(QLatin1String(c.first));
        d.albumPasswordAgainEdit->setText(QLatin1String(c.again));
        d.sendButton->click();
        // Refusal happens inside the click: no step is started, the report holds just the reason,
        // and the target folder has not even been created.
        EXPECT_FALSE(d.busy());
        EXPECT_EQ(d.reportView->toPlainText(), c.said);
        EXPECT_FALSE(QFileInfo::exists(site));
    }
    d.albumPasswordEdit->setText(QStringLiteral("family"));
    d.albumPasswordAgainEdit->setText(QStringLiteral("family"));
    d.checkButton->click();
    ASSERT_TRUE(WaitForStep(d));
    EXPECT_TRUE(d.planLabel->text().startsWith(publish::Text(publish::Say::PrivateAlbumPlan, 1)))
        << d.planLabel->text().toStdString();
    d.sendButton->click();
    ASSERT_TRUE(WaitForStep(d));
    EXPECT_TRUE(d.reportView->toPlainText().contains(publish::Text(publish::Say::AllArrived, 1)))
        << d.reportView->toPlainText().toStdString();
    // Reads the key file that arrived at the target and opens it with the typed password, so the
    // uploaded copy is what is tested.
    QFile keyFile(site + QLatin1Char('/') + QLatin1String(publish::KeyFileName));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    EXPECT_TRUE(publish::OpenKeyFile(key, QStringLiteral("family")).has_value());
    // The album's password is in no file of ours.
    QApplication::processEvents();
    // Covers the sent files as well as the settings, the key file among them: it opens with the
    // password but must not contain it.
    for (const QString& f : FilesUnder(settings.path()) + FilesUnder(site)) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("family")) << f.toStdString();
    }
    // A variable that was not set before comes back empty, which the XDG rules treat like unset.
    qputenv("XDG_DATA_HOME", oldData);
}

TEST_F(SkyliftTest, CancelWhileBusyKeepsTheDialogUntilTheReport) {
    test::FtpServer server;
    if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    const QString album = MakeAlbum(dir);
    SkyliftDialog d(album, 0);
    d.serverEdit->setText(QStringLiteral("ftp://127.0.0.1:%1").arg(server.port()));
    d.userEdit->setText(QLatin1String(test::FtpServer::User));
    d.passwordEdit->setText(QLatin1String(test::FtpServer::Password));
    d.show();
    d.sendButton->click();
    // Clicked before the event loop runs again, so the dialog is still busy whatever the speed of
    // the server. In this state the button asks the upload to stop; once the report is there, the
    // same button closes the window.
    d.cancelButton->click();
    EXPECT_TRUE(d.isVisible()); // not closed under a running upload
    ASSERT_TRUE(WaitForStep(d));
    EXPECT_TRUE(d.reportView->toPlainText().contains(publish::Text(publish::Say::Cancelled, 0)))
        << d.reportView->toPlainText().toStdString();
    EXPECT_TRUE(d.reportView->toPlainText().contains(publish::Text(publish::Say::NotAllArrived, 0)));
    d.cancelButton->click();
    EXPECT_FALSE(d.isVisible());
}

TEST_F(SkyliftTest, LibraryExportsU1AndReturnsWhenTheDialogCloses) {
    App();
    QLibrary library(QStringLiteral(SKYLIFT_LIBRARY));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    using EntryPoint = void (*)(const unsigned char*, const char*);
    // The entry point is looked up by its plain name, as a program loading the library would. The
    // other name looked up below is the mangled form of pictora::Msg(int, int), a function of the
    // engine.
    const auto u1 = reinterpret_cast<EntryPoint>(library.resolve("U1"));
    ASSERT_NE(u1, nullptr);
    // Only U1 is exported: the engine inside stays private.
    EXPECT_EQ(library.resolve("_ZN7pictora3MsgEii"), nullptr);

    QString title;
    // The timer must be set before the call, because u1 returns only when its dialog closes. It
    // fires in the event loop the dialog runs, notes the title and closes the window, which lets
    // the call return.
    QTimer::singleShot(200, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isModal()) {
                title = w->windowTitle();
                w->close();
            }
    });
    const unsigned char lang = 0;
    const QByteArray folder = dir.path().toUtf8();
    u1(&lang, folder.constData());
    EXPECT_EQ(title, Tr(T::Title, 0));
    // Unloaded only after u1 has returned and the dialog is gone, since their code lies in the
    // library.
    library.unload();
}

// The plan names a photo that carries a GPS position; with the box ticked it goes without, and the
// choice is remembered.
TEST_F(SkyliftTest, PhotosWithAPositionAreNamedAndSentWithoutIt) {
    test::FtpServer server;
    if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    const QString album = dir.path() + QStringLiteral("/album");
    QDir().mkpath(album);
    // The latitude is three fractions for degrees, minutes and seconds: 41/1, 2450/100 = 24.5 and
    // 0/1, so 41° 24.5' north.
    const QByteArray photo =
        test::JpegWithExif({{EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), EXIF_FORMAT_ASCII,
                             test::AsciiValue("N")},
                            {EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), EXIF_FORMAT_RATIONAL,
                             test::RationalValue({{41, 1}, {2450, 100}, {0, 1}})}});
    {
        QFile f(album + QStringLiteral("/gps.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(photo);
    }
    QProcess p;
    p.start(QStringLiteral(PICTORA_CLI),
            {QStringLiteral("new"), album, QStringLiteral("--lang"), QStringLiteral("en")});
    ASSERT_TRUE(p.waitForFinished(60000));

    SkyliftDialog d(album, 1);
    d.serverEdit->setText(QStringLiteral("ftp://127.0.0.1:%1").arg(server.port()));
    d.folderEdit->setText(QStringLiteral("clean"));
    d.userEdit->setText(QLatin1String(test::FtpServer::User));
    d.passwordEdit->setText(QLatin1String(test::FtpServer::Password));
    d.show();
    d.checkButton->click();
    ASSERT_TRUE(WaitForStep(d));
    EXPECT_TRUE(
        d.planLabel->text().contains(publish::Text(publish::Say::PrivacyFound, 1) + QStringLiteral("1")))
        << d.planLabel->text().toStdString();
    EXPECT_TRUE(d.reportView->toPlainText().contains(QStringLiteral("gps.jpg (GPS position)")))
        << d.reportView->toPlainText().toStdString();

    d.stripBox->setChecked(true);
    d.sendButton->click();
    ASSERT_TRUE(WaitForStep(d));
    QFile sent(server.root() + QStringLiteral("/clean/gps.jpg"));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    const QByteArray bytes = sent.readAll();
    // The photo must have changed on its way and carry no privacy marks; the original in the album
    // is what it is compared with.
    EXPECT_NE(bytes, photo);
    EXPECT_FALSE(PrivacyMarksOf(bytes).any());
    // The album was made without --strip-location, so the tick in this new dialog can come only
    // from the remembered settings.
    EXPECT_TRUE(SkyliftDialog(album, 1).stripBox->isChecked());
}

// An album that asks for photos without their position (its option, recorded in its folder) starts
// the dialog with the box ticked and says so; an album that does not leaves the box as remembered.
TEST_F(SkyliftTest, AlbumThatAsksForStrippingStartsWithTheBoxTicked) {
    // Both rounds share the fixture's settings, and the asking album comes first. The second
    // dialog must open unticked, which shows that a tick set by an album is not remembered as the
    // user's own choice.
    for (const bool asks : {true, false}) {
        SCOPED_TRACE(asks);
        QTemporaryDir albumDir;
        const QString album = albumDir.path() + QStringLiteral("/album");
        QDir().mkpath(album);
        test::SavePicture(album + QStringLiteral("/sea.jpg"), 100, 80);
        QStringList args{QStringLiteral("new"), album, QStringLiteral("--lang"), QStringLiteral("en")};
        if (asks) args << QStringLiteral("--strip-location");
        QProcess p;
        p.start(QStringLiteral(PICTORA_CLI), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
        SkyliftDialog d(album, 1);
        d.show();
        EXPECT_EQ(d.stripBox->isChecked(), asks);
        EXPECT_EQ(d.albumStripsLabel->isVisible(), asks);
        if (asks) {
            EXPECT_EQ(d.albumStripsLabel->text(), Tr(T::AlbumStrips, 1));
        }
    }
}

// Cancel while the plan is made (here: hashing a file a quarter terabyte long) ends the check at once;
// nothing is sent and the dialog is ready again.
TEST_F(SkyliftTest, CancelWhilePreparingStopsAtOnce) {
    test::FtpServer server;
    if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
    const QString album = MakeAlbum(dir);
    test::MakeSlowToPrepare(album, server.root() + QStringLiteral("/slow"), QStringLiteral("sea.jpg"));
    // Taken after the slow file is set up, so anything that step put under the server counts as
    // already there.
    const QStringList before = FilesUnder(server.root());
    SkyliftDialog d(album, 1);
    d.serverEdit->setText(QStringLiteral("ftp://127.0.0.1:%1/slow").arg(server.port()));
    d.userEdit->setText(QLatin1String(test::FtpServer::User));
    d.passwordEdit->setText(QLatin1String(test::FtpServer::Password));
    d.show();
    for (QPushButton* start : {d.checkButton, d.sendButton}) {
        SCOPED_TRACE(start->text().toStdString());
        bool finished = false;
        // Connected before the click, unlike in WaitForStep, so that a step ending during the wait
        // for reading is noticed. The later check asks this flag first: WaitForStep would wait in
        // vain for a signal that had already come.
        const QMetaObject::Connection seen =
            QObject::connect(&d, &SkyliftDialog::stepFinished, [&] { finished = true; });
        start->click();
        ASSERT_TRUE(d.busy());
        // 64 << 20 is 67108864 bytes, or 64 MiB. Hashing runs in this process, so its own id is
        // given; the cancel then falls in the middle of the reading and not before it.
        ASSERT_TRUE(test::WaitUntilRead(QCoreApplication::applicationPid(), qint64{64} << 20, 60000));
        ASSERT_FALSE(finished);
        d.cancelButton->click();
        EXPECT_TRUE(d.isVisible());
        // Hashing the whole file would take minutes.
        EXPECT_TRUE(finished || WaitForStep(d));
        // The lambda refers to finished, which ends with this round, while the dialog lives on
        // into the next.
        QObject::disconnect(seen);
        EXPECT_FALSE(d.busy());
        const QString report = d.reportView->toPlainText();
        // A cancelled check reports the cancel and nothing else; a cancelled send also says that
        // not everything arrived.
        if (start == d.checkButton) {
            EXPECT_EQ(report, publish::Text(publish::Say::Cancelled, 1));
        } else { // the upload's own report
            EXPECT_TRUE(report.contains(publish::Text(publish::Say::Cancelled, 1))) << report.toStdString();
            EXPECT_TRUE(report.contains(publish::Text(publish::Say::NotAllArrived, 1)))
                << report.toStdString();
        }
        EXPECT_TRUE(d.planLabel->text().isEmpty());
        EXPECT_TRUE(d.checkButton->isEnabled());
        EXPECT_EQ(FilesUnder(server.root()), before);
    }
}

// The address is remembered without its login: a password typed into it never reaches the settings,
// and settings an earlier version wrote with one are cleaned when the dialog next opens.
TEST_F(SkyliftTest, TheRememberedAddressHoldsNoPassword) {
    const QByteArray secret = "pa55-in-the-address";
    // Joins the bytes of all settings files, so one search covers them whatever their names.
    auto settingsFiles = [&] {
        QByteArray all;
        for (const QString& f : FilesUnder(settings.path())) {
            QFile file(f);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            all += file.readAll();
        }
        return all;
    };
    struct Case {
        const char* what;
        QString written;  // the server field as an earlier version kept it
        QString user;     // the user field it kept
        QString server;   // the field when the dialog opens again
        QString expected; // the user field then
    };
    const QString withPassword = QStringLiteral("bob:") + QLatin1String(secret);
    // In the first case bob:pa55-in-the-address@ is cut out of the address, the port and path
    // stay, and bob moves to the empty user field. In the last case the user field already holds
    // alice, so bob is dropped with the password.
    for (const Case& c : {
             Case{"whole address",
                  QStringLiteral("sftp://%1@example.org:2222/www").arg(withPassword),
                  {},
                  QStringLiteral("sftp://example.org:2222/www"),
                  QStringLiteral("bob")},
             Case{"host only",
                  QStringLiteral("%1@example.org").arg(withPassword),
                  {},
                  QStringLiteral("example.org"),
                  QStringLiteral("bob")},
             Case{"own user field kept", QStringLiteral("ftp://%1@example.org").arg(withPassword),
                  QStringLiteral("alice"), QStringLiteral("ftp://example.org"), QStringLiteral("alice")},
         }) {
        SCOPED_TRACE(c.what);
        {
            // The inner block matters: the QSettings destructor writes pending changes to disk, so
            // the files are complete before they are searched and before the dialog opens.
            // Clearing first removes what the previous case left.
            QSettings s(QStringLiteral("Pictora"), QStringLiteral("Skylift"));
            s.clear();
            s.setValue(QStringLiteral("server"), c.written);
            s.setValue(QStringLiteral("user"), c.user);
        }
        // Shows that the search does find the password while it is there; the same search must
        // fail after the dialog has opened, with the dialog still alive.
        ASSERT_TRUE(settingsFiles().contains(secret));
        SkyliftDialog d(dir.path(), 1);
        EXPECT_EQ(d.serverEdit->text(), c.server);
        EXPECT_EQ(d.userEdit->text(), c.expected);
        EXPECT_FALSE(settingsFiles().contains(secret));
    }

    // Typed into the dialog, the password goes with this upload only.
    const QString album = MakeAlbum(dir);
    SkyliftDialog d(album, 1);
    d.serverEdit->setText(QStringLiteral("ftp://%1@127.0.0.1:1/x").arg(withPassword));
    // The last case left alice in the settings, and a filled user field wins over the login in the
    // address. It is emptied so that bob is taken from there.
    d.userEdit->clear();
    d.checkButton->click();
    ASSERT_TRUE(WaitForStep(d)); // nobody listens there
    EXPECT_FALSE(settingsFiles().contains(secret));
    // The check could not connect, yet the address was remembered, without its login and with bob
    // as the user.
    SkyliftDialog again(album, 1);
    EXPECT_EQ(again.serverEdit->text(), QStringLiteral("ftp://127.0.0.1:1/x"));
    EXPECT_EQ(again.userEdit->text(), QStringLiteral("bob"));
}
