// The wait window TForm8 and the thumbnail pass on a worker thread: the bar, the boxes the pass asks
// for (on the GUI thread, in pass order), Cancel part-way, and the whole start chain with the real
// generation windows and the layout editor used by clicks.
#include "creation/layout_editor.h"
#include "creation/start_sequence.h"
#include "creation/thumbnailpass.h"
#include "model/error.h"
#include "model/names.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/scripted_dialogs.h"
#include "ui/generation_windows.h"
#include "ui/layout_editor.h"
#include "ui/wait_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <map>

using namespace pictora;
using namespace pictora::test;
using pictora::testing::ScriptedDialogs;
using pictora::ui::TForm5;
using pictora::ui::TForm8;
using pictora::ui::UiGenerationWindows;

namespace {

// The file keeps its picture extension, so the pass takes it for a picture and fails only on
// reading it. A failed ASSERT here leaves this helper alone; the calling test goes on.
void Broken(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
}

TEST(WaitWindow, TextsScaleAndCancelInBothLanguages) {
    for (const int lang : {0, 1}) {
        TForm8 wait(12, lang);
        int cancels = 0;
        wait.setCancelHandler([&] { ++cancels; });
        wait.show();
        EXPECT_EQ(wait.windowTitle(), Msg(WaitTitle, lang));
        EXPECT_EQ(wait.label1()->text(), Msg(56, lang));
        EXPECT_TRUE(wait.label1()->wordWrap());
        EXPECT_EQ(wait.progressBar1()->minimum(), 0);
        // The scale is one less than the count given: 12 entries run from 0 to 11. WorkerPass
        // relies on the same rule with ScanTotal - 1.
        EXPECT_EQ(wait.progressBar1()->maximum(), 11);
        EXPECT_EQ(wait.cancelButton()->text(), Msg(104, lang));
        EXPECT_FALSE(wait.windowFlags() & Qt::WindowCloseButtonHint);
        // QProgressBar ignores a value outside its range, so a final value of 11 means the window
        // limits 40 before it sets the bar.
        wait.setPosition(40); // beyond the scale: the bar stays full
        EXPECT_EQ(wait.progressBar1()->value(), 11);
        // Esc asks for the stop like the button, once; the window stays until the run closes it
        QTest::keyClick(&wait, Qt::Key_Escape);
        QTest::mouseClick(wait.cancelButton(), Qt::LeftButton);
        // Two requests were made, Esc and then the click, yet the handler must have run once; a
        // count of 2 would mean that a repeated Cancel gets through.
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(wait.cancelRequested());
        EXPECT_FALSE(wait.cancelButton()->isEnabled());
        EXPECT_TRUE(wait.isVisible());
    }
}

// Records each box with the thread that showed it; may press the wait window's Cancel at an error.
class GuiRecordingDialogs : public RecordingDialogs {
public:
    // The text and its thread are recorded before the hook runs, so errors and onGuiThread stay in
    // step, entry for entry, even when the hook presses Cancel. The hook needs all three: a
    // function, the windows object and an open wait window.
    void showError(const QString& text) override {
        RecordingDialogs::showError(text);
        onGuiThread.push_back(QThread::currentThread() == qApp->thread());
        if (waitShown && windows && windows->waitWindow()) waitShown(*windows->waitWindow());
    }
    // Not owned. It is set by the test that wants the hook; while it is null, waitShown is not
    // called.
    UiGenerationWindows* windows = nullptr;
    std::function<void(TForm8&)> waitShown;
    std::vector<bool> onGuiThread;
};

// A test opens the wait window, runs pass(), reads the bar and the album, and only then closes the
// window. The album starts with two pages of 2 x 2 cells, so the five pictures of a test would not
// fit on page 1 alone.
class WorkerPass : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        StartAlbum(a, dir.path(), 1, {MakePage(2, 2, 200, "One"), MakePage(2, 2, 200, "Two")});
        a.CurPage = 1;
        // The current directory belongs to the whole process, so the worker thread sees the change
        // as well.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    // The token ties the wait window's Cancel to MakeThumbnails. The pass must ask through the d
    // it is given, not through the fixture's dialogs, because it runs on the worker while its
    // boxes belong on the GUI thread. Capturing options by reference relies on runThumbnailPass
    // returning only when the pass has ended.
    void pass() {
        ThumbnailPassOptions options;
        options.cancel = windows.cancelToken();
        windows.runThumbnailPass([&](Album& album, Dialogs& d) { MakeThumbnails(album, d, cache, options); },
                                 a, dialogs);
    }
    QStringList thumbnails() const { return QDir(dir.filePath("small")).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    Album a;
    GuiRecordingDialogs dialogs;
    // Declared after a and dialogs because it is built from both; members are destroyed in reverse
    // order, so it also goes before them.
    UiGenerationWindows windows{a, dialogs};
    ThumbnailCache cache;
};

TEST_F(WorkerPass, BarReachesItsEndAndBoxesComeOnTheGuiThreadInPassOrder) {
    SavePicture(dir.filePath("a.jpg"), 64, 48);
    Broken(dir.filePath("b.jpg"));
    // A readable picture that is still refused for its shape, 1000 by 4: it gets a box of its own
    // and no thumbnail.
    SavePicture(dir.filePath("c.bmp"), 1000, 4);
    SavePicture(dir.filePath("d.bmp"), 64, 48);
    Broken(dir.filePath("e.gif"));
    // These filters count the entries . and .. too, so the five pictures give a total of at least
    // 7 and a bar that ends at 6 or more.
    a.ScanTotal = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden).size();
    windows.openWait();
    TForm8* wait = windows.waitWindow();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->progressBar1()->maximum(), a.ScanTotal - 1);
    pass();
    // The bar counts folder entries passed, not thumbnails made, so it reaches its end although
    // three of the five pictures failed.
    EXPECT_EQ(wait->progressBar1()->value(), a.ScanTotal - 1);
    const QString damaged = " (" + Msg(ReasonNotOurs, 1) + ")";
    EXPECT_EQ(dialogs.errors, (QStringList{"b.jpg: " + Msg(106, 1) + damaged, Msg(57, 1) + "c.bmp",
                                           "e.gif: " + Msg(106, 1) + damaged}));
    EXPECT_EQ(dialogs.onGuiThread, (std::vector<bool>{true, true, true}));
    // A broken picture still takes a number, the refused one does not: a is 1, b is 2, c is
    // skipped, d is 3 and e is 4. That is why d's thumbnail below is s_1_3 and no s_1_2 exists.
    EXPECT_EQ(a.ImageCount, 4);
    EXPECT_FALSE(a.Cancelled);
    // The thumbnail of a .bmp is saved as .jpg, hence the replacement in the expected names.
    EXPECT_EQ(thumbnails(), (QStringList{"s_1_1_a.jpg", "s_1_3_d.bmp"}).replaceInStrings(".bmp", ".jpg"));
    windows.closeWait();
    // From here on the pointer taken above must not be used.
    EXPECT_EQ(windows.waitWindow(), nullptr);
}

// a.jpg succeeds and b.jpg fails; Cancel comes during b's box. b is still counted, which gives
// ImageCount 2 with one thumbnail, and c, d and e are never begun.
TEST_F(WorkerPass, CancelPartWayFinishesThePictureInProgressAndCancels) {
    SavePicture(dir.filePath("a.jpg"), 64, 48);
    Broken(dir.filePath("b.jpg"));
    for (const char* name : {"c.jpg", "d.jpg", "e.jpg"})
        SavePicture(dir.filePath(QString::fromLatin1(name)), 64, 48);
    a.ScanTotal = 8;
    windows.openWait();
    // While the worker waits for b.jpg's error box, the user presses Cancel: the interface is alive.
    dialogs.windows = &windows;
    dialogs.waitShown = [](TForm8& wait) {
        EXPECT_TRUE(wait.isVisible());
        QTest::mouseClick(wait.cancelButton(), Qt::LeftButton);
    };
    pass();
    EXPECT_TRUE(a.Cancelled);
    EXPECT_EQ(a.ImageCount, 2);
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(thumbnails(), QStringList{"s_1_1_a.jpg"});
    EXPECT_LT(windows.waitWindow()->progressBar1()->value(), 7);
    windows.closeWait();
    // The token must be down again after the run, or the next pass with the same windows would
    // stop at once. The outcome stays in a.Cancelled.
    EXPECT_FALSE(windows.cancelToken()->load());
}

TEST_F(WorkerPass, ErrorOfThePassComesOutOnTheGuiThread) {
    windows.openWait();
    // An exception that leaves a thread's function ends the program, so the error has to be caught
    // on the worker and thrown again in the caller. The wait window is still the caller's to
    // close.
    EXPECT_THROW(windows.runThumbnailPass([](Album&, Dialogs&) { throw Error("gone"); }, a, dialogs), Error);
    windows.closeWait();
}

// The start chain's settings dialogs answered by script, the generation windows the real ones: the
// wait window, the pass on its worker and each page's TForm5, used by clicks.
class ChainDialogs : public ScriptedDialogs {
public:
    // The object hands itself over before clicks and onError are constructed, so no box may be
    // shown through it while windows is being built.
    explicit ChainDialogs(Album& album) : windows(album, *this) {}
    void openWait() override { windows.openWait(); }
    void closeWait() override { windows.closeWait(); }
    void runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& d) override {
        windows.runThumbnailPass(pass, album, d);
    }
    const std::atomic<bool>* cancelToken() const override { return windows.cancelToken(); }
    void runLayoutEditor(LayoutEditor& e) override {
        // Written in the same form as the scripted run's entry, because the test compares the two
        // dialogsShown lists.
        dialogsShown.append(QStringLiteral("LayoutEditor ") + QString::number(e.page()));
        // Queued before the editor opens, since runLayoutEditor blocks until it closes; the timer
        // fires inside the editor's own event loop, when the form is the active modal widget.
        QTimer::singleShot(0, [this, page = e.page()] {
            auto* form = dynamic_cast<TForm5*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            // The count comes first because operator[] would add an empty function for a page
            // without a script, and calling that throws.
            if (clicks.count(page)) clicks[page](*form);
            // whatever the script did, the run goes on
            if (form->isVisible()) QTest::mouseClick(form->bitBtn2(), Qt::LeftButton);
        });
        windows.runLayoutEditor(e);
        EXPECT_TRUE(e.closed());
    }
    void showError(const QString& text) override {
        ScriptedDialogs::showError(text);
        if (onError) onError();
    }

    UiGenerationWindows windows;
    std::map<int, std::function<void(TForm5&)>> clicks;
    std::function<void()> onError;
};

// cellRect is in viewport coordinates, so the click must go to the viewport and not to the grid
// itself.
void Click(TForm5& form, int row, int col) {
    QTest::mouseClick(form.drawGrid1()->viewport(), Qt::LeftButton, {},
                      form.drawGrid1()->cellRect(row, col).center());
}

class StartChain : public ::testing::Test {
protected:
    // Seven pictures; three pages of 2 x 2 cells, auto-fill on, file names as comments.
    void folder(const QTemporaryDir& d) {
        ASSERT_TRUE(d.isValid());
        for (int k = 1; k <= 7; ++k)
            SavePicture(d.filePath(QStringLiteral("pic%1.jpg").arg(k)), 90 + k, 60,
                        QColor(30 * k, 200 - 20 * k, 90));
    }
    // Both runs take their settings from here, so a difference between their albums can only come
    // from how the editor was used.
    template <class D> void answer(D& d, const QString& path) {
        d.folder = path;
        d.onPageCount = [](PageCountDialog& dialog) {
            dialog.edit1 = QStringLiteral("3");
            ASSERT_TRUE(dialog.Ok());
        };
        d.onAutoFill = [](AutoFillDialog& dialog) {
            dialog.checkBox1.checked = true;
            dialog.checkBox2.checked = true;
            dialog.Ok();
        };
        // The dialog has two steps and reads edit1 in both: the first Ok takes 300, the second
        // takes 2 and 2 and closes it.
        d.onTableSize = [](TableSizeDialog& dialog) {
            dialog.edit1 = QStringLiteral("300");
            dialog.Ok();
            dialog.edit1 = QStringLiteral("2");
            dialog.edit2 = QStringLiteral("2");
            dialog.Ok();
            ASSERT_TRUE(dialog.closed());
        };
    }
    // Pages are compared byte for byte, thumbnails by name only, as their value is left empty. The
    // two runs use different folders, so a page that contained its folder's path would make them
    // differ.
    static std::map<QString, QByteArray> files(const QTemporaryDir& d) {
        std::map<QString, QByteArray> all;
        for (const QString& f : QDir(d.path()).entryList({"*.htm"}, QDir::Files))
            all[f] = ReadBytes(d.filePath(f));
        for (const QString& f : QDir(d.filePath("small")).entryList(QDir::Files))
            all["small/" + f] = QByteArray();
        return all;
    }
    static QByteArray ReadBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir byClicks, byLogic;
};

TEST_F(StartChain, EditorUsedByClicksGivesTheAlbumTheLogicGives) {
    folder(byClicks);
    folder(byLogic);

    // The same work twice: once by clicks in the real windows, once through the editor's logic.
    Album clicked;
    clicked.Lang = 1;
    ChainDialogs gui(clicked);
    answer(gui, byClicks.path());
    gui.clicks[1] = [](TForm5& f) {
        QTest::mouseClick(f.bitBtn1(), Qt::LeftButton); // Replace
        Click(f, 1, 1);
        Click(f, 2, 2);
        QTest::mouseClick(f.bitBtn1(), Qt::LeftButton); // Insert
        // Selected first so that the typing replaces the comment filled in from the file name.
        f.edit1()->selectAll();
        // The quotes must end up as asterisks: this text is stored as Bob*s *boat*, which the
        // logic's run below sets directly.
        QTest::keyClicks(f.edit1(), "Bob's \"boat\"");
        QTest::mouseClick(f.image1(), Qt::LeftButton);
        Click(f, 2, 1);
        QTest::mouseClick(f.bitBtn2(), Qt::LeftButton);
    };
    gui.clicks[3] = [](TForm5& f) {
        f.comboBox1()->setFocus();
        // End goes to the last entry, which the logic's run names as index 6: the seventh picture,
        // counted from 0.
        QTest::keyClick(f.comboBox1(), Qt::Key_End);
        Click(f, 1, 2);
        QTest::mouseClick(f.bitBtn2(), Qt::LeftButton);
    };
    Button1Click(clicked, gui);

    Album logical;
    logical.Lang = 1;
    ScriptedDialogs script;
    answer(script, byLogic.path());
    script.onLayoutEditor = [](LayoutEditor& e) {
        if (e.page() == 1) {
            e.BitBtn1Click();
            e.DrawGrid1SelectCell(1, 1);
            e.DrawGrid1SelectCell(2, 2);
            e.BitBtn1Click();
            e.setCommentText("Bob*s *boat*");
            e.Image1Click();
            e.DrawGrid1SelectCell(2, 1);
        } else if (e.page() == 3) {
            e.ComboBox1Change(6);
            e.DrawGrid1SelectCell(1, 2);
        }
    };
    Button1Click(logical, script);

    EXPECT_EQ(gui.closeRequests, 0);
    EXPECT_TRUE(clicked.Generated);
    EXPECT_EQ(gui.dialogsShown, script.dialogsShown);
    EXPECT_EQ(gui.errors, script.errors);
    EXPECT_EQ(clicked.Comments, logical.Comments);
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(clicked.Pages[static_cast<std::size_t>(p)].Cells,
                  logical.Pages[static_cast<std::size_t>(p)].Cells)
            << p;
    const auto made = files(byClicks), expected = files(byLogic);
    // Equal sizes, with every expected name found below, mean that neither run made a file the
    // other lacks.
    EXPECT_EQ(made.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(made.count(name)) << name.toStdString();
        EXPECT_EQ(made.at(name), bytes) << name.toStdString();
    }
    EXPECT_TRUE(made.count("index.htm"));
    EXPECT_TRUE(made.count("photo3.htm"));
    // the logic's own expectations: the swap and the typed comment on page 1
    EXPECT_EQ(clicked.Pages[1].Cells(2, 2), 1);
    // Auto-fill put pictures 1 to 4 on page 1, with 1 in cell (1, 1) and 4 in (2, 2); Replace
    // swapped the two.
    EXPECT_EQ(clicked.Pages[1].Cells(1, 1), 4);
    EXPECT_TRUE(made.at("index.htm").contains("Bob*s *boat*"));
}

// The broken pic2.jpg brings the box at which Cancel is pressed. Page 1 is still finished, with
// its editor and index.htm; page 2 is not begun, and the program is asked to close once.
TEST_F(StartChain, CancelInTheWaitWindowEndsTheRunAfterThatPage) {
    folder(byClicks);
    Broken(byClicks.filePath("pic2.jpg"));
    Album album;
    album.Lang = 0;
    ChainDialogs gui(album);
    answer(gui, byClicks.path());
    gui.onError = [&] {
        if (TForm8* wait = gui.windows.waitWindow()) QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);
    };
    Button1Click(album, gui);
    EXPECT_TRUE(album.Cancelled);
    EXPECT_EQ(gui.closeRequests, 1);
    EXPECT_EQ(album.ImageCount, 2);
    EXPECT_EQ(gui.dialogsShown.filter("LayoutEditor"), QStringList{"LayoutEditor 1"});
    EXPECT_TRUE(QFile::exists(byClicks.filePath("index.htm")));
    EXPECT_FALSE(QFile::exists(byClicks.filePath("photo2.htm")));
    EXPECT_EQ(QDir(byClicks.filePath("small")).entryList(QDir::Files), QStringList{"s_1_1_pic1.jpg"});
}

} // namespace
