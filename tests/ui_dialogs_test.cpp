// The album's dialogs as real windows: each driven by keys and clicks, each closed by its Cancel, Exit
// or Esc, and the whole Start command answered through them.
#include "creation/start_sequence.h"
#include "model/convert.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/scripted_dialogs.h"
#include "ui/album_options_dialog.h"
#include "ui/auto_fill_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/folder_dialog.h"
#include "ui/font_dialog.h"
#include "ui/header_dialog.h"
#include "ui/index_design_dialog.h"
#include "ui/insert_text_dialog.h"
#include "ui/move_pages_dialog.h"
#include "ui/page_count_dialog.h"
#include "ui/picture_design_dialog.h"
#include "ui/table_size_dialog.h"
#include "ui/toolkit_color.h"
#include "ui/ui_dialogs.h"
#include "ui_support/settings_windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <utility>

using namespace pictora;
using namespace pictora::ui;
using pictora::testing::ScriptedDialogs;

namespace {

// Decodes a literal as UTF-8, so text outside ASCII compares correctly with what the windows show.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Looks a control up by its Qt object name, at whatever depth below in, and by its class as well:
// asking for a QLineEdit under the name of a QLabel finds nothing. The name is added to the
// failure, because the line reported is this one and not the test's.
template <class W> W* Child(QWidget* in, const char* name) {
    W* w = in->findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
// Selects the old text first, so the first key typed replaces it; without that, "500" typed after
// "501" would not leave plain "500". The text goes in as key events, one for each character, so
// whatever the control does while the user types happens here too.
void Type(QWidget* in, const char* name, const QString& text) {
    auto* e = Child<QLineEdit>(in, name);
    e->selectAll();
    QTest::keyClicks(e, text);
}
// Sends a press and a release with the mouse instead of calling click(), so the button reacts as
// it does for a user. The control is looked up as a QAbstractButton, which covers push buttons,
// check boxes and radio buttons alike.
void Click(QWidget* in, const char* name) {
    QAbstractButton* b = Child<QAbstractButton>(in, name);
    // A check box or radio button reacts on its mark and text, not across the whole row it spans.
    const bool marked = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
    // A null QPoint tells QTest to click the centre of the widget. For a marked button 20 pixels
    // high the point is (8, 10), near the left edge where the mark is drawn.
    QTest::mouseClick(b, Qt::LeftButton, {}, marked ? QPoint(8, b->height() / 2) : QPoint());
}
QString Text(QWidget* in, const char* name) {
    return Child<QLineEdit>(in, name)->text();
}
// Types a name into a file dialog's name box, as the user would, and confirms it.
void Pick(QFileDialog* dialog, const QString& name) {
    // fileNameEdit is the name Qt gives the box inside its own file dialog, so this needs the
    // toolkit's dialog and not one supplied by the platform.
    Child<QLineEdit>(dialog, "fileNameEdit")->setText(name);
    // QFileDialog declares accept() as protected while QDialog has it public. The call through the
    // base is virtual, so the file dialog's own checks still run: a missing suffix is added and an
    // existing file is asked about.
    static_cast<QDialog*>(dialog)->accept();
}
void Escape(QWidget* w) {
    QTest::keyClick(w, Qt::Key_Escape);
}
// Every text a help or information window shows.
QString AllText(QWidget* w) {
    // Each widget's text ends in a newline, so the end of one and the start of the next cannot run
    // together into a match that no single widget shows.
    QString all;
    for (auto* l : w->findChildren<QLabel*>())
        all += l->text() + QLatin1Char('\n');
    for (auto* t : w->findChildren<QTextEdit*>())
        all += t->toPlainText() + QLatin1Char('\n');
    return all;
}
// Reads the hint the dialog asked for in its window flags, so the answer does not depend on how
// the window manager draws the frame.
bool HasCloseButton(QWidget* w) {
    return w->windowFlags().testFlag(Qt::WindowCloseButtonHint);
}

// Plays the user for modal windows: each step waits for the active modal window to be of its kind
// and then acts on it. A window that no step expects is reported and closed after a few seconds, so
// a failing test ends instead of hanging.
class ModalDriver {
public:
    // A modal dialog blocks the test inside its own event loop, and that loop still delivers timer
    // events. Polling every 5 ms is therefore how the driver gets to act while the test waits for
    // the dialog to return. It must exist, with its first steps added, before the dialog is run.
    ModalDriver() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(5);
        idle_.start();
    }
    // Steps still queued at the end are failures, one for each, so a test that leaves out the
    // check of done() still fails when an expected window did not appear.
    ~ModalDriver() {
        for (const Step& s : steps_)
            ADD_FAILURE() << "this window never opened: " << s.name.toStdString();
    }

    // Queues a step for a window of class W. Steps are taken strictly in the order they were
    // added, and the class alone decides a match; the name serves the failure messages. The same
    // window may be met by several steps in a row, as when a dialog stays open after an error.
    // Actions often refer to the test's locals, so those must outlive the run of the dialog.
    template <class W> ModalDriver& on(const char* name, std::function<void(W*)> act) {
        steps_.push_back({U(name), [](QWidget* w) { return dynamic_cast<W*>(w) != nullptr; },
                          [act](QWidget* w) { act(dynamic_cast<W*>(w)); }});
        return *this;
    }
    // A message box whose text is message m (in English), answered with button.
    ModalDriver& box(int m, QMessageBox::StandardButton button, std::function<void()> first = {}) {
        // Compares the start of the text, so a box may add details after the message. The language
        // is fixed at 1, so this suits albums whose Lang is 1.
        return on<QMessageBox>(qPrintable(QStringLiteral("message %1").arg(m)), [=](QMessageBox* b) {
            EXPECT_TRUE(b->text().startsWith(Msg(m, 1))) << b->text().toStdString();
            // Runs while the box is still open, which lets a test look at the state of the dialog
            // underneath at the moment the question is asked.
            if (first) first();
            b->button(button)->click();
        });
    }
    // A help or information window (any dialog but ours) showing text; closed with Esc.
    ModalDriver& help(const QString& text) {
        // Matches by exclusion: a dialog that is not a DialogView. A QMessageBox or a QFileDialog
        // would fit as well, so it is the text check in the action that tells whether the right
        // window came up.
        steps_.push_back({U("help"),
                          [](QWidget* w) {
                              return dynamic_cast<QDialog*>(w) != nullptr &&
                                     dynamic_cast<DialogView*>(w) == nullptr;
                          },
                          [text](QWidget* w) {
                              EXPECT_TRUE(AllText(w).contains(text)) << AllText(w).toStdString();
                              Escape(w);
                          }});
        return *this;
    }
    // Becomes true when the last step is taken off the queue, which is shortly before its action
    // runs. Tests ask after the dialog has returned, when that action has closed it.
    bool done() const { return steps_.empty(); }

private:
    // One window the driver waits for: matches decides whether the active window is the one, act
    // plays the user in it, and name appears in failure reports.
    struct Step {
        QString name;
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };
    // Looks at the topmost modal window on each timeout. If the front step fits, the step is
    // removed and its action is scheduled; otherwise the window gets time to give way to the
    // expected one. For a refused page count the steps run as form, box, form: the click in the
    // first action opens the box, a later tick answers it, and the form, active again, is then met
    // by the third step.
    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        // Between taking a step and running its action the same window is still active. Without
        // busy_, a second step for the same class, such as the two TForm2 steps of one table,
        // could be taken before the first had done anything.
        if (!w || busy_) return;
        if (!steps_.empty() && steps_.front().matches(w)) {
            // A copy, because pop_front destroys the queued step while its action has yet to run.
            Step s = steps_.front();
            steps_.pop_front();
            busy_ = true;
            // The wait before a window counts as unexpected is measured from the last step taken,
            // not from the moment the window opened.
            idle_.restart();
            // Acted on from its own timer, so that this one keeps answering the windows it opens.
            QTimer::singleShot(0, [this, s, p = QPointer<QWidget>(w)] {
                // Cleared before the action and not after it. A click may open another modal
                // window and return only once that window is closed; with busy_ still set, no tick
                // would answer it and both would wait for each other.
                busy_ = false;
                // The window may have been destroyed between the tick and this call. The QPointer
                // is null then and the action is skipped, although its step is already used up.
                if (p) s.act(p);
            });
            return;
        }
        // Reached with a modal window open that does not fit the front step, or with no steps
        // left. Four seconds leave room for a window that is just closing or a slow one about to
        // open on top.
        if (idle_.elapsed() > 4000) {
            ADD_FAILURE() << "unexpected window " << w->metaObject()->className() << " \""
                          << w->windowTitle().toStdString() << "\" while waiting for "
                          << (steps_.empty() ? std::string("nothing") : steps_.front().name.toStdString());
            // Gives the next window its own four seconds, so a chain of unexpected windows is
            // reported one at a time.
            idle_.restart();
            // done() ends the dialog directly, without the Esc key or a close event, which several
            // of the album's dialogs ignore.
            if (auto* d = qobject_cast<QDialog*>(w)) d->done(QDialog::Rejected);
        }
    }

    QTimer timer_;
    // Time since the last step was taken or the last unexpected window was reported.
    QElapsedTimer idle_;
    std::deque<Step> steps_;
    // True from the moment a step is taken until its action starts.
    bool busy_ = false;
};

// Gives each test a fresh temporary folder and a one-page album. GoogleTest builds a new fixture
// object for every test, so changes to the album do not carry over from one test to the next.
class UiDialogsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Album a;
    // Read when the fixture is built, before a test can change it. The current folder belongs to
    // the whole process, so it has to be put back for the tests that follow.
    QString originalCurrent = QDir::currentPath();

    void SetUp() override { a = NewAlbumOf(1); }
    void TearDown() override { QDir::setCurrent(originalCurrent); }

    // An album of n pages in plain settings, page p headed "Page p".
    static Album NewAlbumOf(int pages) {
        Album album;
        album.Lang = 1;
        album.PageCount = pages;
        // Pages are numbered from 1, so slot 0 exists but stays unused: an album of 3 pages has 4
        // entries, and Pages[3] is its last page. PageFiles is indexed in the same way and must
        // have the same size.
        album.Pages.resize(static_cast<std::size_t>(pages) + 1);
        album.PageFiles.resize(static_cast<std::size_t>(pages) + 1);
        // Each page starts with 6 columns, 4 rows and a table 600 wide. The table size tests rely
        // on these numbers as the values first shown.
        for (int p = 1; p <= pages; ++p)
            album.Pages[static_cast<std::size_t>(p)] =
                test::MakePage(6, 4, 600, QStringLiteral("Page %1").arg(p));
        album.CurPage = 1;
        return album;
    }
};

// ---------------------------------------------------------------- texts

TEST_F(UiDialogsTest, EveryDialogShowsItsTextsInTheInterfaceLanguage) {
    a = NewAlbumOf(2);
    UiDialogs ui(a, nullptr);
    for (const int lang : {0, 1}) {
        // Set after ui is built but before the windows are, so the texts have to follow the
        // album's language at the time a window is made, not the one in force when ui was
        // constructed.
        a.Lang = static_cast<uint8_t>(lang);
        // Each window as it opens: its title, and one caption of its own controls.
        pictora::testing::SettingsWindows all(a, ui);
        // One row for each window: the number of its title message, what follows that message in
        // the title, a control and the number of that control's caption. The row of w2, for
        // example, expects message 48 with "1" after it as the title and message 45 on BitBtn2.
        const struct {
            QWidget* window;
            int title;
            QString titleSuffix;
            const char* control;
            int caption;
        } cases[] = {
            {&all.w3, 33, {}, "RadioButton2", 37},  {&all.w6, 43, {}, "BitBtn3", 45},
            {&all.wa, 101, {}, "CheckBox2", 103},   {&all.w2, 48, U("1"), "BitBtn2", 45},
            {&all.w9, 60, U("1"), "CheckBox2", 61}, {&all.w10, 80, U("1"), "BitBtn3", 87},
            {&all.wb, 87, {}, "BitBtn2", 110},      {&all.w13, 96, U("1"), "CheckBox3", 98},
            {&all.w11, 21, {}, "CheckBox1", 89},    {&all.w15, 11, {}, "BitBtn2", 104},
        };
        // The failure output names the message number, which is enough to find the row in the
        // table above.
        for (const auto& c : cases) {
            EXPECT_EQ(c.window->windowTitle(), Msg(c.title, lang) + c.titleSuffix) << c.title;
            EXPECT_EQ(Child<QAbstractButton>(c.window, c.control)->text(), Msg(c.caption, lang)) << c.caption;
        }
        EXPECT_EQ(Child<QLabel>(&all.w2, "Label2")->text(), Msg(53, lang));
        EXPECT_EQ(Child<QPushButton>(&all.wa, "BitBtn2")->text(), Msg(104, lang)); // Cancel
        EXPECT_EQ(Child<QLabel>(&all.w11, "Label3")->text(), Msg(95, lang));
        EXPECT_EQ(Child<QGroupBox>(&all.w10, "Panel1")->title(), Msg(84, lang));
    }
}

// ---------------------------------------------------------------- picture folder dialog

TEST_F(UiDialogsTest, FolderDialogOkRecordsTheFolderAndCancelOrEscQuits) {
    test::SavePicture(dir.filePath(U("one.jpg")), 40, 30);
    UiDialogs ui(a, nullptr);
    {
        ModalDriver drive;
        // The steps are queued before the dialog runs, because runFolderDialog does not return
        // until the window has been closed.
        drive.on<TForm3>("folder", [&](TForm3* f) {
            EXPECT_FALSE(HasCloseButton(f));
            EXPECT_EQ(f->windowTitle(), Msg(33, 1));
            EXPECT_TRUE(Child<QAbstractButton>(f, "RadioButton1")->isChecked());
            // The separator at the end is typed on purpose: the folder must be stored without it,
            // so "/tmp/x/" becomes "/tmp/x".
            Type(f, "Edit1", dir.path() + QDir::separator());
            Click(f, "RadioButton2");
            Click(f, "BitBtn1");
        });
        FolderDialog logic(a, ui);
        ui.runFolderDialog(logic);
        EXPECT_TRUE(drive.done());
    }
    // With the second radio button chosen, the thumbnails share the pictures' own folder and
    // SmallFolder stays off. The next test leaves the first button chosen and gets a subfolder
    // instead.
    EXPECT_EQ(a.ImageDir, dir.path());
    EXPECT_EQ(a.ThumbDir, dir.path());
    EXPECT_FALSE(a.SmallFolder);
    EXPECT_FALSE(a.Cancelled);

    for (const bool esc : {false, true}) {
        // The first pass sets the flag, so without this reset the Esc pass would succeed whatever
        // Esc did.
        a.Cancelled = false;
        ModalDriver drive;
        drive.on<TForm3>("folder", [&](TForm3* f) { esc ? Escape(f) : Click(f, "BitBtn2"); });
        FolderDialog logic(a, ui);
        ui.runFolderDialog(logic);
        EXPECT_TRUE(a.Cancelled) << esc;
    }
}

// Walks through a refusal and a recovery in one run: a folder that does not exist brings up
// message 39, the same dialog returns with the text kept, and the folder chooser then supplies a
// folder that is accepted.
TEST_F(UiDialogsTest, FolderDialogStaysOpenAfterAnErrorAndTakesTheChoosersFolder) {
    test::SavePicture(dir.filePath(U("one.bmp")), 40, 30);
    const QString missing = dir.filePath(U("missing"));
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive
        .on<TForm3>("folder",
                    [&](TForm3* f) {
                        Type(f, "Edit1", missing);
                        Click(f, "BitBtn1");
                    })
        .box(39, QMessageBox::Ok)
        .on<TForm3>("folder again",
                    [&](TForm3* f) {
                        // The refused path is still in the box, so the user can correct it instead
                        // of typing it again.
                        EXPECT_EQ(Text(f, "Edit1"), missing);
                        Click(f, "Button1");
                    })
        .on<QFileDialog>("folder chooser",
                         [&](QFileDialog* c) {
                             EXPECT_EQ(c->fileMode(), QFileDialog::Directory);
                             c->setDirectory(dir.path());
                             // Accepts the directory just set without selecting an entry inside
                             // it. The cast is needed because accept() is protected in
                             // QFileDialog.
                             static_cast<QDialog*>(c)->accept();
                         })
        .on<TForm3>("folder chosen", [&](TForm3* f) {
            // Compared as QDir values, so a difference in separators or a slash at the end does
            // not matter.
            EXPECT_EQ(QDir(Text(f, "Edit1")), QDir(dir.path()));
            Click(f, "BitBtn1");
        });
    FolderDialog logic(a, ui);
    ui.runFolderDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_FALSE(a.Cancelled);
    // The radio buttons were left as they open, with the first one chosen, so the thumbnails get a
    // folder of their own, and OK has already created it on disk.
    EXPECT_TRUE(a.SmallFolder);
    EXPECT_TRUE(QDir(dir.filePath(U("small"))).exists());
}

// ---------------------------------------------------------------- page count and auto-fill

TEST_F(UiDialogsTest, PageCountRefusesTooManyAndShowsItsHelp) {
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    // Tries both sides of the limit: 501 is refused with message 47 and 500 is accepted. The help
    // window comes first and must leave the dialog open and usable.
    drive
        .on<TForm6>("page count",
                    [&](TForm6* f) {
                        EXPECT_FALSE(HasCloseButton(f));
                        EXPECT_EQ(Text(f, "Edit1"), U("1"));
                        EXPECT_EQ(Child<QAbstractButton>(f, "BitBtn2")->text(), Msg(44, 1));
                        Click(f, "BitBtn3");
                    })
        .help(Msg(46, 1))
        .on<TForm6>("page count",
                    [&](TForm6* f) {
                        Type(f, "Edit1", U("501"));
                        Click(f, "BitBtn1");
                    })
        .box(47, QMessageBox::Ok)
        .on<TForm6>("page count again", [&](TForm6* f) {
            // The refused number stays in the box; the dialog does not replace it with one that
            // fits.
            EXPECT_EQ(Text(f, "Edit1"), U("501"));
            Type(f, "Edit1", U("500"));
            // Confirms with the Return key where the earlier attempt clicked the button, so both
            // ways of giving OK are covered.
            QTest::keyClick(Child<QLineEdit>(f, "Edit1"), Qt::Key_Return);
        });
    PageCountDialog logic(a, ui);
    ui.runPageCountDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_EQ(a.PageCount, 500);
    EXPECT_FALSE(a.Cancelled);
}

// Both ways out of the page count must mark the album as cancelled. The flag is reset before each
// pass, so Esc cannot succeed on what the button left behind.
TEST_F(UiDialogsTest, PageCountExitAndEscQuit) {
    UiDialogs ui(a, nullptr);
    for (const bool esc : {false, true}) {
        a.Cancelled = false;
        ModalDriver drive;
        drive.on<TForm6>("page count", [&](TForm6* f) { esc ? Escape(f) : Click(f, "BitBtn2"); });
        PageCountDialog logic(a, ui);
        ui.runPageCountDialog(logic);
        EXPECT_TRUE(a.Cancelled) << esc;
    }
}

// Two boxes are ticked and must arrive in two different places, one in the album itself and one in
// its options. NamesAsComments must stay off, which would show a box wired to the wrong field.
TEST_F(UiDialogsTest, AutoFillOkCancelAndEsc) {
    UiDialogs ui(a, nullptr);
    {
        ModalDriver drive;
        drive.on<TAddAuto>("auto-fill", [&](TAddAuto* f) {
            EXPECT_EQ(Child<QAbstractButton>(f, "CheckBox1")->text(), Msg(102, 1));
            EXPECT_FALSE(Child<QAbstractButton>(f, "CheckBox1")->isChecked());
            EXPECT_EQ(Child<QAbstractButton>(f, "CheckBox3")->text(), Msg(CaptionsFromPhoto, 1));
            EXPECT_FALSE(Child<QAbstractButton>(f, "CheckBox3")->isChecked());
            Click(f, "CheckBox1");
            Click(f, "CheckBox3");
            Click(f, "BitBtn1");
        });
        AutoFillDialog logic(a);
        ui.runAutoFillDialog(logic);
    }
    EXPECT_TRUE(a.AutoFill);
    EXPECT_FALSE(a.NamesAsComments);
    EXPECT_TRUE(a.Options.CameraCaptions);
    EXPECT_FALSE(a.Cancelled);
    // AutoFill is still on from the block above, so these passes look at the cancel flag and not
    // at the other settings.
    for (const bool esc : {false, true}) {
        a.Cancelled = false;
        ModalDriver drive;
        drive.on<TAddAuto>("auto-fill", [&](TAddAuto* f) { esc ? Escape(f) : Click(f, "BitBtn2"); });
        AutoFillDialog logic(a);
        ui.runAutoFillDialog(logic);
        EXPECT_TRUE(a.Cancelled) << esc;
    }
}

// ---------------------------------------------------------------- album options

TEST_F(UiDialogsTest, AlbumOptionsShowTheirTextsInBothLanguages) {
    UiDialogs ui(a, nullptr);
    for (const int lang : {0, 1}) {
        a.Lang = static_cast<uint8_t>(lang);
        AlbumOptionsDialog logic(a, ui);
        // The window is built but not shown, so its texts must be in place once the constructor
        // has finished.
        TAlbumOptions w(logic, nullptr);
        EXPECT_EQ(w.windowTitle(), Msg(AlbumOptionsTitle, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox1")->text(), Msg(WebSizedCopies, lang));
        EXPECT_EQ(Child<QLabel>(&w, "Label1")->text(), Msg(WebSizePixels, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox2")->text(), Msg(HiDpiThumbnails, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox3")->text(), Msg(PagesFitPhones, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox4")->text(), Msg(CaptionsFromPhoto, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox5")->text(), Msg(ViewerOption, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox6")->text(), Msg(NewerFormatsBox, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox7")->text(), Msg(ModernPagesBox, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox8")->text(), Msg(DownloadZipBox, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox10")->text(), Msg(NoOriginalsBox, lang));
        EXPECT_EQ(Child<QAbstractButton>(&w, "CheckBox9")->text(), Msg(VideosBox, lang));
        // Spelled out here instead of taken from Msg, so this check also pins the wording itself
        // in both languages.
        EXPECT_EQ(Child<QAbstractButton>(&w, "BitBtn2")->text(), lang == 0 ? "Отменить" : "Cancel");
    }
}

// The line of files left out shows under the newer formats' box while it is off, and goes when it is
// ticked; OK stores the option.
TEST_F(UiDialogsTest, AlbumOptionsNewerFormatsLineFollowsTheBox) {
    // Hides the fixture's folder of the same name, so the count below depends on these three files
    // alone.
    QTemporaryDir dir;
    // Opening a missing file for writing creates it, and the temporary QFile closes it again. The
    // files stay empty, which is enough because they are counted by name and not by content.
    for (const char* name : {"a.jpg", "b.heic", "c.avif"})
        ASSERT_TRUE(QFile(QDir(dir.path()).filePath(name)).open(QIODevice::WriteOnly));
    a.ImageDir = dir.path();
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive.on<TAlbumOptions>("album options", [&](TAlbumOptions* f) {
        auto* line = Child<QLabel>(f, "Label2");
        EXPECT_FALSE(Child<QAbstractButton>(f, "CheckBox6")->isChecked());
        // isVisibleTo asks whether the line would show if the dialog did, so the answer reflects
        // the line's own state and not whether the window is already on the screen.
        EXPECT_TRUE(line->isVisibleTo(f));
        // Two of the three files are counted, b.heic and c.avif; a.jpg is taken with or without
        // the option.
        EXPECT_EQ(line->text(), Msg(FormatsLeftOut, a.Lang).arg(2));
        Click(f, "CheckBox6");
        EXPECT_FALSE(line->isVisibleTo(f));
        Click(f, "BitBtn1");
    });
    AlbumOptionsDialog logic(a, ui);
    // run() blocks until the window is closed, and the temporary window is destroyed at the end of
    // this statement. The logic object outlives it.
    TAlbumOptions(logic, nullptr).run();
    EXPECT_TRUE(drive.done());
    EXPECT_TRUE(a.Options.NewerFormats);
}

// The same for video clips: their count under the videos' box while it is off.
TEST_F(UiDialogsTest, AlbumOptionsVideosLineFollowsTheBox) {
    QTemporaryDir dir;
    // The capital letters in b.MOV check that the extension is matched without regard to case.
    // d.heic must not be counted here: it belongs to the other box, so the number expected is 2.
    for (const char* name : {"a.jpg", "b.MOV", "c.mp4", "d.heic"})
        ASSERT_TRUE(QFile(QDir(dir.path()).filePath(name)).open(QIODevice::WriteOnly));
    a.ImageDir = dir.path();
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive.on<TAlbumOptions>("album options", [&](TAlbumOptions* f) {
        auto* line = Child<QLabel>(f, "Label3");
        EXPECT_TRUE(line->isVisibleTo(f));
        EXPECT_EQ(line->text(), Msg(VideosLeftOut, a.Lang).arg(2));
        Click(f, "CheckBox9");
        EXPECT_FALSE(line->isVisibleTo(f));
        Click(f, "BitBtn1");
    });
    AlbumOptionsDialog logic(a, ui);
    TAlbumOptions(logic, nullptr).run();
    EXPECT_TRUE(drive.done());
    EXPECT_TRUE(a.Options.Videos);
    // Ticking the videos' box must not switch on the newer formats as well.
    EXPECT_FALSE(a.Options.NewerFormats);
}

// Goes through OK with several changes, then each remaining box on its own, then the two ways of
// cancelling. The parts build on each other: the size 2400 and FitPhones set in the first part are
// expected in all that follow.
TEST_F(UiDialogsTest, AlbumOptionsOkReachesTheAlbumCancelAndEscChangeNothing) {
    UiDialogs ui(a, nullptr);
    // Starts switched on, so the test can also see a box that is ticked when the dialog opens and
    // is turned off by a click.
    a.Options.CameraCaptions = true;
    {
        ModalDriver drive;
        drive.on<TAlbumOptions>("album options", [&](TAlbumOptions* f) {
            // Copies off: the usual size stands ready, but cannot be typed until the box is ticked.
            EXPECT_FALSE(Child<QAbstractButton>(f, "CheckBox1")->isChecked());
            EXPECT_EQ(Text(f, "Edit1"), U("1600"));
            EXPECT_FALSE(Child<QLineEdit>(f, "Edit1")->isEnabled());
            EXPECT_TRUE(Child<QAbstractButton>(f, "CheckBox4")->isChecked());
            Click(f, "CheckBox1");
            EXPECT_TRUE(Child<QLineEdit>(f, "Edit1")->isEnabled());
            Type(f, "Edit1", U("2400"));
            Click(f, "CheckBox3");
            Click(f, "CheckBox4");
            Click(f, "BitBtn1");
        });
        AlbumOptionsDialog logic(a, ui);
        TAlbumOptions(logic, nullptr).run();
        EXPECT_TRUE(drive.done());
    }
    // Compares the whole structure, so an option changed by mistake shows up as well.
    // CameraCaptions is absent from the expected value because its box was unticked, which puts it
    // back to the default of off.
    EXPECT_EQ(a.Options, (AlbumOptions{.WebSize = 2400, .FitPhones = true}));
    EXPECT_TRUE(a.Modified);

    // The boxes of the viewer, of pages for today's browsers, of the download-all ZIP, of the originals
    // left out and of videos, each ticked and unticked.
    const std::pair<const char*, bool AlbumOptions::*> boxes[] = {{"CheckBox5", &AlbumOptions::Viewer},
                                                                  {"CheckBox7", &AlbumOptions::ModernPages},
                                                                  {"CheckBox8", &AlbumOptions::DownloadZip},
                                                                  {"CheckBox10", &AlbumOptions::NoOriginals},
                                                                  {"CheckBox9", &AlbumOptions::Videos}};
    // For each box the first pass finds it unticked and ticks it, and the second finds it ticked
    // and unticks it. The second pass leaves the options as they were, so the next box starts from
    // the same state.
    for (const auto& [box, option] : boxes)
        for (const bool on : {true, false}) {
            ModalDriver drive;
            drive.on<TAlbumOptions>("album options", [&](TAlbumOptions* f) {
                // A new window is built on each pass, so this also proves that the dialog reads
                // back what the previous OK stored.
                EXPECT_EQ(Child<QAbstractButton>(f, box)->isChecked(), !on) << box;
                Click(f, box);
                Click(f, "BitBtn1");
            });
            AlbumOptionsDialog logic(a, ui);
            TAlbumOptions(logic, nullptr).run();
            EXPECT_TRUE(drive.done());
            AlbumOptions expected{.WebSize = 2400, .FitPhones = true};
            // The pointer to member selects the one field that may differ; the other options must
            // equal the base value.
            expected.*option = on;
            EXPECT_EQ(a.Options, expected) << box;
        }

    // The earlier OKs have set this flag, so it is cleared to show that cancelling does not set it
    // again.
    a.Modified = false;
    for (const bool esc : {false, true}) {
        ModalDriver drive;
        drive.on<TAlbumOptions>("album options", [&](TAlbumOptions* f) {
            EXPECT_EQ(Text(f, "Edit1"), U("2400"));
            // Changes two boxes before leaving, so that cancelling has something to throw away.
            Click(f, "CheckBox1");
            Click(f, "CheckBox2");
            esc ? Escape(f) : Click(f, "BitBtn2");
        });
        AlbumOptionsDialog logic(a, ui);
        TAlbumOptions(logic, nullptr).run();
        EXPECT_TRUE(drive.done());
        EXPECT_EQ(a.Options, (AlbumOptions{.WebSize = 2400, .FitPhones = true})) << esc;
        EXPECT_FALSE(a.Modified) << esc;
    }
}

// Two different mistakes, each with its own message: 150 lies below the range of 200 to 10000, and
// "x" is not a number at all. After each the dialog must come back with the text kept, and the
// final Cancel must leave the options at their defaults.
TEST_F(UiDialogsTest, AlbumOptionsStayOpenOnABadSize) {
    UiDialogs ui(a, nullptr);
    const QString range = Msg(WebSizeOutOfRange, 1).arg(200).arg(10000);
    ModalDriver drive;
    drive
        .on<TAlbumOptions>("album options",
                           [&](TAlbumOptions* f) {
                               Click(f, "CheckBox1");
                               Type(f, "Edit1", U("150"));
                               Click(f, "BitBtn1");
                           })
        .on<QMessageBox>("range",
                         [&](QMessageBox* b) {
                             // Checked for equality and not just by its beginning, so both limits
                             // filled into the message are covered.
                             EXPECT_EQ(b->text(), range);
                             b->button(QMessageBox::Ok)->click();
                         })
        .on<TAlbumOptions>("album options again",
                           [&](TAlbumOptions* f) {
                               EXPECT_EQ(Text(f, "Edit1"), U("150")); // kept for correcting
                               Type(f, "Edit1", U("x"));
                               Click(f, "BitBtn1");
                           })
        .on<QMessageBox>("not a number",
                         [&](QMessageBox* b) {
                             EXPECT_EQ(b->text(), Msg(NotAnInteger, 1).arg(U("x")));
                             b->button(QMessageBox::Ok)->click();
                         })
        .on<TAlbumOptions>("album options, Cancel", [&](TAlbumOptions* f) { Click(f, "BitBtn2"); });
    AlbumOptionsDialog logic(a, ui);
    TAlbumOptions(logic, nullptr).run();
    EXPECT_TRUE(drive.done());
    EXPECT_EQ(a.Options, AlbumOptions{});
    EXPECT_FALSE(a.Modified);
}

// ---------------------------------------------------------------- table size

TEST_F(UiDialogsTest, TableSizeTwoStagesAndTheQuestionShowsTheCurrentValues) {
    UiDialogs ui(a, nullptr);
    // Remembered by the first step for the box steps further down, which receive the message box
    // and not the form. It stays valid because one window serves both stages and closes after the
    // last step.
    TForm2* form = nullptr;
    ModalDriver drive;
    drive
        .on<TForm2>("width stage",
                    [&](TForm2* f) {
                        form = f;
                        EXPECT_FALSE(HasCloseButton(f));
                        EXPECT_EQ(f->windowTitle(), Msg(48, 1) + U("1"));
                        EXPECT_EQ(Child<QLabel>(f, "Label1")->text(), Msg(49, 1));
                        EXPECT_TRUE(Child<QLineEdit>(f, "Edit2")->isHidden());
                        EXPECT_EQ(Text(f, "Edit1"), U("600"));
                        // A width of 0 is out of range. The dialog puts 10000 in its place before
                        // it asks, and answering No goes on with that value.
                        Type(f, "Edit1", U("0"));
                        Click(f, "BitBtn3");
                    })
        // The question stands over the dialog as it now is: the wrong width already replaced.
        .box(51, QMessageBox::No, [&] { EXPECT_EQ(Text(form, "Edit1"), U("10000")); })
        .on<TForm2>("width stage again",
                    [&](TForm2* f) {
                        Escape(f); // no way out but OK or the question
                        EXPECT_TRUE(f->isVisible());
                        // close() sends a close event, a different path from the Esc key, so both
                        // are tried; the dialog must ignore each of them.
                        f->close();
                        EXPECT_TRUE(f->isVisible());
                        Click(f, "BitBtn2");
                    })
        .help(Msg(55, 1))
        .on<TForm2>("width accepted",
                    [&](TForm2* f) {
                        // The first OK does not close the window but turns it into the second
                        // stage. Edit1, which held the width, now holds the columns, and Edit2
                        // appears with the rows. That is why the same step can go on checking
                        // straight after the click.
                        Click(f, "BitBtn3");
                        EXPECT_EQ(Child<QLabel>(f, "Label1")->text(), Msg(50, 1));
                        EXPECT_FALSE(Child<QLineEdit>(f, "Edit2")->isHidden());
                        EXPECT_EQ(Text(f, "Edit1"), U("6"));
                        EXPECT_EQ(Text(f, "Edit2"), U("4"));
                        // One more than 100 rows. Unlike the width, the refused count is left in
                        // the box while the question is asked, and the user has to replace it.
                        Type(f, "Edit2", U("101"));
                        Click(f, "BitBtn3");
                    })
        .box(51, QMessageBox::No, [&] { EXPECT_EQ(Text(form, "Edit2"), U("101")); })
        .on<TForm2>("counts", [&](TForm2* f) {
            Type(f, "Edit2", U("3"));
            Click(f, "BitBtn3");
        });
    TableSizeDialog logic(a, ui);
    ui.runTableSizeDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_TRUE(logic.closed());
    const TPg& page = a.Pages[1];
    EXPECT_EQ(page.TableWidth, 10000);
    EXPECT_EQ(page.Cols, 6);
    EXPECT_EQ(page.Rows, 3);
    // The cell width is the whole part of the table width divided by the columns: 10000 / 6 =
    // 1666.67, kept as 1666.
    EXPECT_EQ(page.CellWidth, 1666);
    EXPECT_FALSE(a.Cancelled);
}

// The same question answered with Yes ends the dialog, so no further form step follows. 10001 is
// the first width beyond the limit, and the page must keep its old 600.
TEST_F(UiDialogsTest, TableSizeYesToTheQuestionQuits) {
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive
        .on<TForm2>("width",
                    [&](TForm2* f) {
                        Type(f, "Edit1", U("10001"));
                        Click(f, "BitBtn3");
                    })
        .box(51, QMessageBox::Yes);
    TableSizeDialog logic(a, ui);
    ui.runTableSizeDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_TRUE(a.Cancelled);
    // The refused width must not have reached the page, even though the dialog had already reacted
    // to it.
    EXPECT_EQ(a.Pages[1].TableWidth, 600);
}

// ---------------------------------------------------------------- header

TEST_F(UiDialogsTest, HeaderQuotesBecomeAsterisksWhereverTheyArriveAndTheCursorStays) {
    a = NewAlbumOf(2);
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive.on<TForm9>("header", [&](TForm9* f) {
        EXPECT_FALSE(HasCloseButton(f));
        EXPECT_EQ(f->windowTitle(), Msg(60, 1) + U("1"));
        auto* edit = Child<QLineEdit>(f, "Edit1");
        // Quotes are replaced one for one as they are typed, so the length of the text and the
        // positions in it do not change.
        Type(f, "Edit1", U("My \"big\" day"));
        EXPECT_EQ(edit->text(), U("My *big* day"));
        // Typed in the middle: the asterisk stands there and the cursor follows it.
        edit->setCursorPosition(2);
        QTest::keyClicks(edit, U("'"));
        EXPECT_EQ(edit->text(), U("My* *big* day"));
        // The cursor stood at 2, after "My", and one character was typed, so it must be at 3.
        // Replacing the whole text without restoring the cursor would send it to the end.
        EXPECT_EQ(edit->cursorPosition(), 3);
        // Pasted at the cursor.
        QApplication::clipboard()->setText(U("\"o'k\""));
        // The clipboard holds five characters, three of them quotes. Pasted at position 0 they
        // become "*o*k*", and the cursor ends at 5.
        edit->setCursorPosition(0);
        edit->paste();
        EXPECT_EQ(edit->text(), U("*o*k*My* *big* day"));
        EXPECT_EQ(edit->cursorPosition(), 5);
        Escape(f); // no Cancel: Esc leaves the dialog open
        EXPECT_TRUE(f->isVisible());
        Click(f, "CheckBox1");
        Click(f, "BitBtn2");
    });
    HeaderDialog logic(a, ui, ui.screenDpi());
    ui.runHeaderDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_EQ(a.CurHeadText, U("*o*k*My* *big* day"));
    EXPECT_FALSE(a.HeadForAll);
    EXPECT_TRUE(a.PageSelectForm);
}

// Follows one font choice from the header dialog into the font window, on to the colour window and
// back. The font is given as a height in pixels, and the new height has to show in the header's
// own text box as well as reach the album.
TEST_F(UiDialogsTest, FontDialogWorksInPixelsAndCarriesTheColour) {
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive.on<TForm9>("header", [&](TForm9* f) { Click(f, "BitBtn1"); })
        .on<PixelFontDialog>("font",
                             [&](PixelFontDialog* f) {
                                 // The header's default font, as the logic gives it.
                                 EXPECT_EQ(f->choice(), DefaultHeaderFont(ui.screenDpi()));
                                 auto* size = Child<QSpinBox>(f, "PixelHeight");
                                 // Selecting the old number makes the typed 16 replace it instead
                                 // of being added to its digits.
                                 size->selectAll();
                                 QTest::keyClicks(size, U("16"));
                                 Click(f, "Color");
                             })
        .on<QColorDialog>("colour",
                          [&](QColorDialog* c) {
                              c->setCurrentColor(QColor(0x12, 0x34, 0x56));
                              static_cast<QDialog*>(c)->accept();
                          })
        .on<PixelFontDialog>("font chosen",
                             [&](PixelFontDialog* f) {
                                 EXPECT_EQ(f->choice().pixelHeight, 16);
                                 // The font choice packs its colour with blue in the high byte and
                                 // red in the low one: red 0x12, green 0x34 and blue 0x56 give
                                 // 0x563412.
                                 EXPECT_EQ(f->choice().color, 0x563412);
                                 static_cast<QDialog*>(f)->accept();
                             })
        .on<TForm9>("header", [&](TForm9* f) {
            EXPECT_EQ(Child<QLineEdit>(f, "Edit1")->font().pixelSize(), 16);
            Click(f, "BitBtn2");
        });
    HeaderDialog logic(a, ui, ui.screenDpi());
    ui.runHeaderDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_EQ(a.CurHeadFontSize, 16);
    // The album keeps red in the high byte, so the same colour that was 0x563412 in the font
    // choice is 0x123456 here. The conversion happens between the dialog and the album; mixing up
    // the two forms would swap red and blue.
    EXPECT_EQ(a.CurHeadFontColor, 0x123456);
    EXPECT_EQ(a.CurHeadFontName, U("MS Sans Serif"));
}

// First the round trip: a choice put into the dialog must come out unchanged, with heights as
// small as 1 and as large as 250. Then both ways of cancelling, which must give an empty result
// and not the preset.
TEST_F(UiDialogsTest, FontDialogGivesBackWhatItWasGivenAndCancelGivesNothing) {
    const FontChoice presets[] = {
        {U("MS Sans Serif"), 32, 0x000080}, // a face this system lacks keeps its name
        {U("DejaVu Sans"), 1, 0xFFFFFF},
        {U("Arial"), 250, 0x563412},
    };
    for (const FontChoice& preset : presets) {
        PixelFontDialog dialog(preset, nullptr);
        EXPECT_EQ(dialog.choice(), preset) << preset.face.toStdString();
    }
    UiDialogs ui(a, nullptr);
    for (const bool esc : {false, true}) {
        ModalDriver drive;
        drive.on<PixelFontDialog>("font", [&](PixelFontDialog* f) {
            // The Cancel button is reached through its button box, which knows it by its standard
            // role instead of by an object name.
            esc ? Escape(f) : f->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        EXPECT_FALSE(ui.chooseFont(presets[0]).has_value());
    }
    ModalDriver drive;
    drive.on<QColorDialog>("colour", [&](QColorDialog* c) {
        c->setCurrentColor(QColor(1, 2, 3));
        static_cast<QDialog*>(c)->accept();
    });
    // Blue 3, green 2 and red 1, from the high byte down, make 0x030201. Three different values
    // are used so that a wrong byte order cannot go unnoticed.
    EXPECT_EQ(ui.chooseColor(), std::optional<int32_t>(0x030201));
}

// ---------------------------------------------------------------- index page design and border

TEST_F(UiDialogsTest, IndexDesignBorderAndFirstPageName) {
    a = NewAlbumOf(2);
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    // The border window is opened twice. The first time it is left with Esc and the typed 9 must
    // be forgotten; the second time 7 and a colour are confirmed. The index design itself has no
    // cancel, so Esc there must leave it open.
    drive
        .on<TForm10>("index design",
                     [&](TForm10* f) {
                         EXPECT_FALSE(HasCloseButton(f));
                         EXPECT_TRUE(Child<QGroupBox>(f, "Panel1")->isEnabled());
                         Escape(f);
                         EXPECT_TRUE(f->isVisible());
                         Click(f, "BitBtn3");
                     })
        .on<TBorderForm>("border",
                         [&](TBorderForm* b) {
                             EXPECT_TRUE(HasCloseButton(b));
                             EXPECT_EQ(Text(b, "Edit1"), U("4"));
                             Type(b, "Edit1", U("9"));
                             Escape(b); // closing keeps the width
                         })
        .on<TForm10>("index design", [&](TForm10* f) { Click(f, "BitBtn3"); })
        .on<TBorderForm>("border",
                         [&](TBorderForm* b) {
                             // Still the width from before the Esc, so the window starts again
                             // from the stored value.
                             EXPECT_EQ(Text(b, "Edit1"), U("4"));
                             Type(b, "Edit1", U("7"));
                             Click(b, "BitBtn2");
                         })
        .on<QColorDialog>("border colour",
                          [&](QColorDialog* c) {
                              c->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
                              static_cast<QDialog*>(c)->accept();
                          })
        .on<TBorderForm>("border",
                         [&](TBorderForm* b) {
                             // The typed width must survive the trip through the colour window,
                             // although it has not been confirmed yet.
                             EXPECT_EQ(Text(b, "Edit1"), U("7"));
                             Click(b, "BitBtn1");
                         })
        .on<TForm10>("index design", [&](TForm10* f) {
            // Clicked three times in all: off, on again, and off for good. The border button must
            // follow each change, and the last click decides what the album stores.
            Click(f, "CheckBox2");
            EXPECT_FALSE(Child<QAbstractButton>(f, "BitBtn3")->isEnabled());
            Click(f, "CheckBox2");
            EXPECT_TRUE(Child<QAbstractButton>(f, "BitBtn3")->isEnabled());
            Click(f, "CheckBox2");
            Click(f, "RadioButton2");
            Click(f, "BitBtn2");
        });
    IndexDesignDialog logic(a, ui);
    ui.runIndexDesignDialog(logic);
    EXPECT_TRUE(drive.done());
    // The width and colour are kept although the border itself has been switched off.
    EXPECT_EQ(a.CurBorderSize, 7);
    EXPECT_EQ(a.CurBorderColor, 0xAABBCC);
    EXPECT_FALSE(a.CurTableBorder);
    EXPECT_EQ(a.PageFiles[1], U("index.html"));
    EXPECT_TRUE(a.IndexLookForAll);
}

// A background picture from another folder has the same name as one already in the album's folder.
// The two are painted in different colours so their bytes differ, which lets the end of the test
// tell which of them is in the album's folder.
TEST_F(UiDialogsTest, BackgroundPictureQuestionStandsOverTheChosenPath) {
    a = NewAlbumOf(1);
    a.ImageDir = dir.path();
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(U("back.jpg"));
    test::SavePicture(chosen, 20, 20, Qt::red);
    test::SavePicture(dir.filePath(U("back.jpg")), 20, 20, Qt::blue);
    // The bytes of the album's own picture before the dialog runs, for comparison afterwards. The
    // lambda is called on the spot so that the file is closed again before the dialog touches the
    // folder.
    const QByteArray before = [&] {
        QFile f(dir.filePath(U("back.jpg")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    UiDialogs ui(a, nullptr);
    // Filled in by the first step, because the check made while message 88 is open needs the form
    // and not the message box.
    TForm13* form = nullptr;
    ModalDriver drive;
    drive
        .on<TForm13>("picture design",
                     [&](TForm13* f) {
                         form = f;
                         EXPECT_FALSE(HasCloseButton(f));
                         EXPECT_TRUE(Child<QCheckBox>(f, "CheckBox1")->isHidden()); // one page
                         Escape(f); // no Cancel: neither Esc nor closing leaves the dialog
                         f->close();
                         EXPECT_TRUE(f->isVisible());
                         Click(f, "Button5");
                     })
        .on<QFileDialog>("picture file",
                         [&](QFileDialog* c) {
                             EXPECT_EQ(c->nameFilters().size(), 3);
                             EXPECT_TRUE(c->testOption(QFileDialog::HideNameFilterDetails));
                             EXPECT_EQ(c->fileMode(), QFileDialog::ExistingFile);
                             Pick(c, chosen);
                         })
        .box(88, QMessageBox::No, [&] { EXPECT_EQ(Text(form, "Edit2"), QDir::toNativeSeparators(chosen)); })
        .on<TForm13>("picture design", [&](TForm13* f) {
            Click(f, "CheckBox3");
            Click(f, "BitBtn1");
        });
    PictureDesignDialog logic(a, ui);
    ui.runPictureDesignDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_TRUE(a.CurImageBackImageSet);
    // The album stores the bare file name and not the path that was chosen, since the picture is
    // expected in the album's folder.
    EXPECT_EQ(a.CurImageBackImage, U("back.jpg"));
    EXPECT_TRUE(a.CurScriptPages);
    EXPECT_TRUE(a.CurSeparateWindow);
    QFile kept(dir.filePath(U("back.jpg")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before); // No keeps the picture already there
}

// ---------------------------------------------------------------- inserted texts and move pages

TEST_F(UiDialogsTest, InsertedTextsAndTheLinkKindList) {
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive.on<TForm11>("inserted texts", [&](TForm11* f) {
        EXPECT_FALSE(HasCloseButton(f));
        auto* kind = Child<QComboBox>(f, "ComboBox1");
        EXPECT_TRUE(kind->isEditable());
        // The text shown at first is not a selected item, which is why typing a key below empties
        // the box instead of restoring it.
        EXPECT_EQ(kind->currentText(), U("mailto: "));
        // Typing in the box gives back the selected item: none yet, so nothing.
        QTest::keyClicks(kind->lineEdit(), U("x"));
        EXPECT_EQ(kind->currentText(), QString());
        kind->setCurrentIndex(1);
        EXPECT_EQ(kind->currentText(), U("http://"));
        QTest::keyClicks(kind->lineEdit(), U("x"));
        EXPECT_EQ(kind->currentText(), U("http://"));
        QTest::keyClicks(Child<QPlainTextEdit>(f, "Memo1"), U("<b>top</b>"));
        // The Return key starts a second paragraph, and each paragraph becomes one entry of
        // TopInsertText.
        QTest::keyClick(Child<QPlainTextEdit>(f, "Memo1"), Qt::Key_Return);
        QTest::keyClicks(Child<QPlainTextEdit>(f, "Memo1"), U("two"));
        Click(f, "CheckBox2");
        Click(f, "CheckBox4");
        Type(f, "Edit1", U("Firma"));
        Type(f, "Edit2", U("example.org"));
        Escape(f);
        EXPECT_TRUE(f->isVisible());
        Click(f, "BitBtn1");
    });
    InsertTextDialog logic(a);
    ui.runInsertTextDialog(logic);
    EXPECT_TRUE(drive.done());
    EXPECT_EQ(a.TopInsertText, (QStringList{U("<b>top</b>"), U("two")}));
    EXPECT_TRUE(a.InsertTopBefore);
    EXPECT_FALSE(a.InsertTopAfter);
    // The expected line is built with the year that ui reports, so the test does not depend on
    // when it is run.
    EXPECT_EQ(a.CopyrightHtml, CopyrightLine(ui.currentYear(), U("http://"), U("example.org"), U("Firma")));
}

// The heading beside each page number serves as a preview and has to follow every key. A number
// without a page empties it, and OK then brings a message while the dialog stays open for a
// correction.
TEST_F(UiDialogsTest, MovePagesPreviewOkAndEveryWayOfCancelling) {
    a = NewAlbumOf(3);
    UiDialogs ui(a, nullptr);
    {
        ModalDriver drive;
        drive
            .on<TForm15>("move pages",
                         [&](TForm15* f) {
                             EXPECT_TRUE(HasCloseButton(f));
                             EXPECT_EQ(Text(f, "Edit1"), U("Page 1"));
                             auto* second = Child<QComboBox>(f, "ComboBox2");
                             second->lineEdit()->selectAll();
                             QTest::keyClicks(second->lineEdit(), U("3"));
                             EXPECT_EQ(Text(f, "Edit2"), U("Page 3"));
                             QTest::keyClicks(second->lineEdit(), U("0")); // 30: no such page
                             EXPECT_EQ(Text(f, "Edit2"), QString());
                             Click(f, "BitBtn1");
                         })
            .on<QMessageBox>("no such page", [&](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); })
            .on<TForm15>("move pages", [&](TForm15* f) {
                auto* second = Child<QComboBox>(f, "ComboBox2");
                // Takes the 0 off again, so 30 becomes 3 and the heading of page 3 must come back.
                QTest::keyClick(second->lineEdit(), Qt::Key_Backspace);
                EXPECT_EQ(Text(f, "Edit2"), U("Page 3"));
                Click(f, "BitBtn1");
            });
        MovePagesDialog logic(a, ui);
        ui.runMovePagesDialog(logic);
        EXPECT_TRUE(drive.done());
        EXPECT_EQ(a.MovePageA, 1);
        EXPECT_EQ(a.MovePageB, 3);
    }
    for (int way = 0; way < 3; ++way) {
        // Both start at 2, so the zeros expected below must have been written by the cancelling
        // itself and cannot be left over.
        a.MovePageA = a.MovePageB = 2;
        ModalDriver drive;
        drive.on<TForm15>("move pages", [&](TForm15* f) {
            // The three ways out: the button, the Esc key and the window's close button. A dialog
            // that shows a close button must treat it as a cancel.
            if (way == 0) Click(f, "BitBtn2");
            if (way == 1) Escape(f);
            if (way == 2) f->close();
        });
        MovePagesDialog logic(a, ui);
        ui.runMovePagesDialog(logic);
        EXPECT_EQ(a.MovePageA, 0) << way;
        EXPECT_EQ(a.MovePageB, 0) << way;
    }
}

// ---------------------------------------------------------------- file dialogs and message boxes

TEST_F(UiDialogsTest, FileDialogsFiltersExtensionsAndStartFolder) {
    // What one kind of file is expected to give: the filter labels in their order and the
    // extension added to a name typed without one. Pictures have no default extension.
    struct Case {
        FileKind kind;
        QStringList labels;
        QString extension;
    };
    const Case cases[] = {
        {FileKind::Configuration, {U("Pictora configuration files")}, U("alb")},
        {FileKind::Template, {U("Pictora template files")}, U("ptm")},
        {FileKind::Picture,
         {U("All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.gif)"), U("JPEG Image File (*.jpg)"),
          U("Gif(*.gif)")},
         QString()},
    };
    for (const Case& c : cases) {
        QStringList labels;
        for (const FileFilter& f : FileFilters(c.kind))
            labels << f.label;
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(DefaultExtension(c.kind), c.extension);
    }
    // The label names just *.jpg while the filter also accepts *.jpeg, so labels and patterns have
    // to be checked apart from each other.
    EXPECT_EQ(FileFilters(FileKind::Picture)[1].patterns, (QStringList{U("*.jpg"), U("*.jpeg")}));

    // The album file dialogs open where the program started, whatever folder is current later.
    QDir::setCurrent(dir.path());
    UiDialogs ui(a, nullptr);
    QTemporaryDir later;
    // Moves the current folder after ui has been built. The dialogs below must still open in the
    // folder that was current when ui was constructed.
    QDir::setCurrent(later.path());
    QFile existing(dir.filePath(U("old.alb")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    {
        ModalDriver drive;
        drive.on<QFileDialog>("save", [&](QFileDialog* f) {
            EXPECT_EQ(QDir(f->directory()), QDir(dir.path()));
            EXPECT_EQ(f->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(f->defaultSuffix(), U("alb"));
            // Typed without an extension; the dialog's default suffix turns it into new.alb.
            Pick(f, U("new"));
        });
        const auto chosen = ui.chooseSaveFile(FileKind::Configuration);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(QDir::fromNativeSeparators(*chosen), dir.filePath(U("new.alb")));
    }
    {
        // An existing file is replaced only after the toolkit's question.
        ModalDriver drive;
        drive.on<QFileDialog>("save", [&](QFileDialog* f) { Pick(f, U("old.alb")); })
            .on<QMessageBox>("replace?", [&](QMessageBox* b) { b->button(QMessageBox::No)->click(); })
            .on<QFileDialog>("save again", [&](QFileDialog* f) { f->reject(); });
        EXPECT_FALSE(ui.chooseSaveFile(FileKind::Configuration).has_value());
        EXPECT_TRUE(drive.done());
    }
    {
        ModalDriver drive;
        drive.on<QFileDialog>("open", [&](QFileDialog* f) {
            EXPECT_EQ(QDir(f->directory()), QDir(dir.path()));
            EXPECT_EQ(f->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(f->defaultSuffix(), U("ptm"));
            f->reject();
        });
        EXPECT_FALSE(ui.chooseOpenFile(FileKind::Template).has_value());
    }
}

// One driver serves a whole series of calls here. Steps may be added between them, since each call
// blocks until its box is answered and leaves the queue empty.
TEST_F(UiDialogsTest, QuestionsAndNoticesUseTheStandardButtons) {
    UiDialogs ui(a, nullptr);
    ModalDriver drive;
    drive.on<QMessageBox>("yes/no", [](QMessageBox* b) {
        EXPECT_EQ(b->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        b->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(ui.askYesNo(23, Msg(23, 1)));
    // Whether to replace a file of the user's: Enter keeps it, each button gives its answer.
    const QString foreign = Msg(ForeignPage, 1).arg(U("/home/me/index.html"));
    for (const auto& [button, yes] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        drive.on<QMessageBox>("foreign page", [&, button = button](QMessageBox* b) {
            EXPECT_EQ(b->text(), foreign);
            // The default button is the one Enter presses, so a careless Enter must not replace
            // the file.
            EXPECT_EQ(b->defaultButton(), b->button(QMessageBox::No));
            b->button(button)->click();
        });
        EXPECT_EQ(ui.askYesNo(ForeignPage, foreign), yes);
    }
    const std::pair<QMessageBox::StandardButton, Answer> answers[] = {{QMessageBox::Yes, Answer::Yes},
                                                                      {QMessageBox::No, Answer::No},
                                                                      {QMessageBox::Cancel, Answer::Cancel}};
    for (const auto& [button, answer] : answers) {
        drive.on<QMessageBox>("yes/no/cancel", [button](QMessageBox* b) {
            EXPECT_EQ(b->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            b->button(button)->click();
        });
        EXPECT_EQ(ui.askYesNoCancel(24, Msg(24, 1)), answer);
    }
    // Esc in a box with three buttons must count as Cancel and not as No, because the two lead to
    // different answers.
    drive.on<QMessageBox>("yes/no/cancel, Esc", [](QMessageBox* b) { Escape(b); });
    EXPECT_EQ(ui.askYesNoCancel(24, Msg(24, 1)), Answer::Cancel);
    drive.on<QMessageBox>("error", [](QMessageBox* b) {
        EXPECT_EQ(b->icon(), QMessageBox::Critical);
        EXPECT_EQ(b->text(), Msg(106, 1));
        b->button(QMessageBox::Ok)->click();
    });
    ui.showError(Msg(106, 1));
    drive.on<QMessageBox>("message", [](QMessageBox* b) {
        EXPECT_EQ(b->icon(), QMessageBox::Information);
        b->button(QMessageBox::Ok)->click();
    });
    ui.showMessage(Msg(112, 1));
    EXPECT_TRUE(drive.done());
}

// ---------------------------------------------------------------- the whole Start command

// Every file under a folder, by its path inside it.
std::map<QString, QByteArray> FilesUnder(const QString& root) {
    // Keyed by the path relative to the root, so the contents of two different folders can be
    // compared name by name. Subfolders are included, which brings in the thumbnails.
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files[QDir(root).relativeFilePath(path)] = f.readAll();
    }
    return files;
}

// Runs the same command twice over equal sets of pictures, once through the windows and once by
// setting the fields of the dialogs' logic directly. Both must write the same files with the same
// bytes, so a window that alters or loses an answer on its way shows up as a difference in the
// output.
TEST_F(UiDialogsTest, StartCommandThroughTheRealDialogsWritesWhatTheFlowWrites) {
    QTemporaryDir scriptedDir;
    // Both folders get ten equal pictures, p01.jpg to p10.jpg, with the number padded to two
    // digits. Each has its own shade, so pictures put in the wrong order give different
    // thumbnails.
    for (const QString& folder : {dir.path(), scriptedDir.path()})
        for (int i = 1; i <= 10; ++i)
            test::SavePicture(
                QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), 64, 48,
                QColor(i * 20, 90, 160));

    // Through the windows: two pages, auto-fill, a 400 x 4 x 2 table, a header typed with quotes.
    Album ui_album;
    ui_album.Lang = 1;
    UiDialogs ui(ui_album, nullptr);
    ModalDriver drive;
    // The steps spell out the order in which the command asks. After the first table come header,
    // index design, picture design and inserted texts; for page 2 just the table is asked for
    // again. A dialog that came up once more would not fit the queue and would be reported.
    drive
        .on<TForm3>("folder",
                    [&](TForm3* f) {
                        Type(f, "Edit1", dir.path());
                        Click(f, "BitBtn1");
                    })
        .on<TForm6>("page count",
                    [&](TForm6* f) {
                        Type(f, "Edit1", U("2"));
                        Click(f, "BitBtn1");
                    })
        .on<TAddAuto>("auto-fill",
                      [&](TAddAuto* f) {
                          Click(f, "CheckBox1");
                          Click(f, "BitBtn1");
                      })
        .on<TForm2>("table 1 width",
                    [&](TForm2* f) {
                        Type(f, "Edit1", U("400"));
                        Click(f, "BitBtn3");
                    })
        .on<TForm2>("table 1 counts",
                    [&](TForm2* f) {
                        Type(f, "Edit1", U("4"));
                        Type(f, "Edit2", U("2"));
                        Click(f, "BitBtn3");
                    })
        .on<TForm9>("header",
                    [&](TForm9* f) {
                        Type(f, "Edit1", U("Our \"trip\""));
                        Click(f, "BitBtn2");
                    })
        .on<TForm10>("index design",
                     [&](TForm10* f) {
                         Click(f, "RadioButton3");
                         Click(f, "BitBtn2");
                     })
        .on<TForm13>("picture design", [&](TForm13* f) { Click(f, "BitBtn1"); })
        .on<TForm11>("inserted texts",
                     [&](TForm11* f) {
                         QTest::keyClicks(Child<QPlainTextEdit>(f, "Memo1"), U("<b>top</b>"));
                         Click(f, "CheckBox2");
                         Click(f, "BitBtn1");
                     })
        .on<TForm2>("table 2 width", [&](TForm2* f) { Click(f, "BitBtn3"); })
        .on<TForm2>("table 2 counts", [&](TForm2* f) { Click(f, "BitBtn3"); });
    // Returns when the whole command has finished, so all the windows above are answered inside
    // this call.
    Button1Click(ui_album, ui);
    EXPECT_TRUE(drive.done());
    EXPECT_FALSE(ui_album.Cancelled);
    EXPECT_TRUE(ui_album.Generated);

    // The same answers given to the flow directly.
    Album scripted;
    scripted.Lang = 1;
    ScriptedDialogs d;
    d.folder = scriptedDir.path();
    // The header's default font is worked out from the screen's resolution, so both runs need the
    // same value to write the same pages.
    d.dpi = ui.screenDpi();
    d.onPageCount = [](PageCountDialog& p) {
        p.edit1 = U("2");
        p.Ok();
    };
    d.onAutoFill = [](AutoFillDialog& f) {
        f.checkBox1.checked = true;
        f.Ok();
    };
    d.onTableSize = [](TableSizeDialog& t) {
        // The title ends in the page number, which tells the table of page 1 from that of page 2
        // in a handler called for both.
        if (t.caption().endsWith(U("1"))) {
            t.edit1 = U("400");
            t.Ok();
            // Set after the first Ok, because that call moves the dialog on to the counts and
            // edit1 then means the columns.
            t.edit1 = U("4");
            t.edit2 = U("2");
            t.Ok();
        } else {
            // Accepts the width and then the counts as offered, just as the window steps for table
            // 2 do.
            t.Ok();
            t.Ok();
        }
    };
    d.onHeader = [](HeaderDialog& h) {
        // Given with asterisks from the start: the quotes typed in the other run are replaced by
        // the window, and this run has no window.
        h.edit1 = U("Our *trip*");
        h.Ok();
    };
    d.onIndexDesign = [](IndexDesignDialog& i) {
        // Counted from 0, so 2 matches the third radio button clicked in the other run.
        i.firstPageName = 2;
        i.Ok();
    };
    d.onInsertText = [&](InsertTextDialog& t) {
        t.memo1 = {U("<b>top</b>")};
        t.checkBox2.checked = true;
        t.Ok(d.year);
    };
    Button1Click(scripted, d);
    ASSERT_TRUE(scripted.Generated);

    const auto viaWindows = FilesUnder(dir.path());
    const auto viaFlow = FilesUnder(scriptedDir.path());
    QStringList names;
    for (const auto& [name, bytes] : viaWindows)
        names << name;
    EXPECT_TRUE(names.contains(U("photo.htm")));
    EXPECT_TRUE(names.contains(U("photo2.htm")));
    // A table of 4 x 2 holds 8 pictures, so p01 to p08 fill page 1 and p09 is the first picture on
    // page 2.
    EXPECT_TRUE(names.contains(U("small/s_2_1_p09.jpg")));
    // With equal numbers of files, finding every file of the one run in the other proves that the
    // two sets of names are the same, so the loop need not be repeated the other way round.
    ASSERT_EQ(viaWindows.size(), viaFlow.size());
    for (const auto& [name, bytes] : viaFlow) {
        const auto it = viaWindows.find(name);
        ASSERT_NE(it, viaWindows.end()) << name.toStdString();
        // Pages are compared as text so that a failure prints them readably. Latin-1 gives each
        // byte a character of its own, so the comparison is as exact as one of bytes. For other
        // files, such as pictures, printing the contents would be of no use.
        if (name.endsWith(U(".htm")))
            EXPECT_EQ(QString::fromLatin1(it->second), QString::fromLatin1(bytes)) << name.toStdString();
        else
            EXPECT_TRUE(it->second == bytes) << name.toStdString();
    }
}

} // namespace
