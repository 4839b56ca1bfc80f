// View's target and the upload hook: which library is loaded, what "U1" receives, what is shown when
// the library or its entry point is missing.
#include "model/texts.h"
#include "shell/main_window_logic.h"
#include "shell/view_and_upload.h"
#include "support/album_builder.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pictora;
using pictora::testing::ScriptedDialogs;

namespace {

// These tests run the upload command and two folder helpers against a plain album and scripted
// dialogs. The fixture names a log file in its temporary folder and passes the path through an
// environment variable; the probe library writes there what it was called with. A test then
// compares three things: the returned outcome, the log and the errors the dialogs collected. The
// variable must be set before the command runs, and it is removed after each test so the next one
// starts without it.
class UploadHook : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Album a;
    ScriptedDialogs d;
    QString log;

    void SetUp() override {
        log = dir.filePath(QStringLiteral("calls.log"));
        qputenv("PICTORA_SKYLIFT_PROBE_LOG", QFile::encodeName(log));
        // Cyrillic letters, spaces, quotes and a # make a wrong encoding or any escaping show up
        // in the log. The folder itself is not created.
        a.ImageDir = QDir(dir.path()).filePath(QString::fromUtf8("Фото альбом 'лето' #1"));
    }
    void TearDown() override { qunsetenv("PICTORA_SKYLIFT_PROBE_LOG"); }

    // A log that can't be opened reads as empty, so an empty result also stands for "the library
    // was never called".
    QByteArray Calls() const {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(UploadHook, HandsTheLanguageByteAndTheFolderAsUtf8AndLeavesTheAlbumAlone) {
    for (uint8_t lang : {0, 1}) {
        a.Lang = lang;
        const Album before = a;
        EXPECT_EQ(Skylifter1Click(a, d, QString::fromUtf8(SKYLIFT_PROBE)), UploadOutcome::Called);
        // The probe writes into both arguments; the album keeps its own values.
        EXPECT_TRUE(a == before);
    }
    // The log gathers both calls, so this checks their order and number as well as their contents.
    EXPECT_EQ(Calls(),
              "lang=0\nfolder=" + a.ImageDir.toUtf8() + "\nlang=1\nfolder=" + a.ImageDir.toUtf8() + "\n");
    EXPECT_TRUE(d.errors.isEmpty());
}

TEST_F(UploadHook, MissingLibraryShowsMessage112EveryTime) {
    // Language 1 comes twice: a message shown only once per language would leave two errors
    // instead of three.
    for (uint8_t lang : {0, 1, 1}) {
        a.Lang = lang;
        EXPECT_EQ(Skylifter1Click(a, d, dir.filePath(QStringLiteral("libSkylift.so"))),
                  UploadOutcome::NoLibrary);
    }
    EXPECT_EQ(d.errors, (QStringList{Msg(112, 0), Msg(112, 1), Msg(112, 1)}));
    EXPECT_TRUE(Msg(112, 1).startsWith(QStringLiteral("Can't find Skylift.dll library. Download it from ")));
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(UploadHook, LibraryWithoutU1IsLoadedAndLeftSilently) {
    EXPECT_EQ(Skylifter1Click(a, d, QString::fromUtf8(SKYLIFT_NO_ENTRY)), UploadOutcome::NoEntryPoint);
    EXPECT_TRUE(d.errors.isEmpty());
    EXPECT_TRUE(d.questions.isEmpty());
}

TEST_F(UploadHook, TheDefaultNameIsFoundThroughTheLibrarySearch) {
    // Not installed on a test machine: the platform's search for "Skylift" finds nothing.
    EXPECT_EQ(QString::fromLatin1(UploadLibraryName), QStringLiteral("Skylift"));
    EXPECT_EQ(Skylifter1Click(a, d), UploadOutcome::NoLibrary);
    EXPECT_EQ(d.errors, QStringList{Msg(112, a.Lang)});
}

TEST(View, OpensTheFirstIndexPageOfThePictureFolder) {
    Album a;
    a.ImageDir = QStringLiteral("/albums/summer");
    for (const char* name : {"index.htm", "index.html", "photo.htm"}) {
        // The first index page is entry 1, not entry 0.
        a.PageFiles[1] = QString::fromLatin1(name);
        EXPECT_EQ(FirstIndexPage(a), QStringLiteral("/albums/summer/") + QString::fromLatin1(name));
    }
}

TEST(FolderCommand, RunsThePictureFolderDialogAlone) {
    QTemporaryDir dir;
    Album a;
    ScriptedDialogs d;
    d.folder = dir.path();
    test::SavePicture(dir.filePath(QStringLiteral("p1.jpg")), 40, 30);
    const auto pages = a.Pages;
    DirSelect1Click(a, d);
    EXPECT_EQ(d.dialogsShown, QStringList{QStringLiteral("Folder")});
    // Comparing as QDir rather than as text lets a trailing slash differ.
    EXPECT_EQ(QDir(a.ImageDir), QDir(dir.path()));
    // The folder holds a picture, yet choosing it leaves the pages as they were.
    EXPECT_EQ(a.Pages, pages);
    EXPECT_EQ(d.closeRequests, 0);
}
