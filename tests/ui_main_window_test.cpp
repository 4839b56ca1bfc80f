// The main window with its real widgets: start-up language, every caption and hint in both languages,
// which commands are available in each album state, the Exit and close prompts, View, the upload
// hook, the information and help boxes, and Qt's own texts following the language.
#include "buildsettings.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/scripted_dialogs.h"
#include "ui/information_box.h"
#include "ui/interface_texts.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"
#include "ui_support/url_recorder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace pictora;
using namespace pictora::ui;
using pictora::testing::ScriptedDialogs;
using pictora::testing::UrlRecorder;

namespace {

// The scripted port, with the kind of each question recorded and a close request that really closes
// the window (as the desktop program's port does).
class WindowDialogs : public ScriptedDialogs {
public:
    // Null until Open sets it. With no window here, closeMainWindow does nothing beyond the base
    // class call, as in the StartUpChild test, which builds its form directly.
    QWidget* window = nullptr;
    QStringList asked; // "YN 23", "YNC 24", ...

    // The question is noted before the scripted answer is fetched, so the asked list keeps the
    // order in which questions were put, whatever was answered. Only the message number is kept;
    // the text is passed on unrecorded.
    bool askYesNo(int message, const QString& text) override {
        asked.append(QStringLiteral("YN %1").arg(message));
        return ScriptedDialogs::askYesNo(message, text);
    }
    Answer askYesNoCancel(int message, const QString& text) override {
        asked.append(QStringLiteral("YNC %1").arg(message));
        return ScriptedDialogs::askYesNoCancel(message, text);
    }
    // The base class sees the request first, then the real window is closed. QWidget::close
    // delivers a close event that the window can refuse, so a save prompt can appear within this
    // call and the window can still be visible afterwards.
    void closeMainWindow() override {
        ScriptedDialogs::closeMainWindow();
        if (window) window->close();
    }
};

// Reads a caption from whichever Qt class carries it, with the mnemonic mark removed so it can be
// compared with the plain message text. A null pointer fails every cast and gives the placeholder,
// so a missing control shows up as a mismatch and not as a crash.
QString Caption(const QObject* o) {
    if (auto* a = qobject_cast<const QAction*>(o)) return WithoutMnemonic(a->text());
    if (auto* m = qobject_cast<const QMenu*>(o)) return WithoutMnemonic(m->title());
    if (auto* b = qobject_cast<const QAbstractButton*>(o)) return WithoutMnemonic(b->text());
    return QStringLiteral("<no caption>");
}

// An action is not a widget, so the two need separate casts. As in Caption, null or another type
// gives a placeholder that matches no real hint.
QString Hint(const QObject* o) {
    if (auto* a = qobject_cast<const QAction*>(o)) return a->toolTip();
    if (auto* w = qobject_cast<const QWidget*>(o)) return w->toolTip();
    return QStringLiteral("<no hint>");
}

// Returns the letter after the first single ampersand, in lower case so that F and f count as the
// same key. "&Save && go" gives s, while "Save && go" has only a doubled ampersand, which stands
// for a literal one, and gives a null QChar.
QChar MnemonicOf(const QString& caption) {
    // Stopping one short of the end keeps caption[i + 1] in range; an ampersand in last place
    // marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] != QLatin1Char('&')) return caption[i + 1].toLower();
        // Steps over the second half of a doubled ampersand, which would otherwise be taken for
        // the start of a mnemonic. In "Save && go" the scan goes from index 5 straight to 7.
        ++i;
    }
    return QChar();
}

// What relabelling must give: control, caption (C) or hint (H), message number.
struct Expected {
    // The Qt object name, which Control looks up.
    const char* control;
    char property;
    // Passed to Msg together with the language, so one row covers both languages.
    int message;
};
// A control whose caption and hint are both checked has two rows, as BitBtn2 has. The tests walk
// the whole table, so a control added here is also covered by ExpectTextsIn and AllTexts.
const Expected kTexts[] = {
    {"BitBtn2", 'C', 26},
    {"BitBtn2", 'H', 26},
    {"N1", 'C', 4},
    {"N3", 'C', 5},
    {"N4", 'C', 6},
    {"N5", 'C', 29},
    {"N6", 'C', 31},
    {"N7", 'C', 28},
    {"N8", 'C', 8},
    {"N9", 'C', 7},
    {"N10", 'C', 9},
    {"N11", 'C', 10},
    {"N12", 'C', 11},
    {"N13", 'C', 12},
    {"N14", 'C', 13},
    {"N15", 'C', 14},
    {"N16", 'C', 15},
    {"N17", 'C', 16},
    {"N18", 'C', 17},
    {"N19", 'C', 18},
    {"N20", 'C', 0},
    {"N21", 'C', 2},
    {"N22", 'C', 1},
    {"N23", 'C', 21},
    {"N24", 'C', 108},
    {"N25", 'C', 108},
    {"Template1", 'C', 19},
    {"Template2", 'C', 20},
    {"DirSelect1", 'C', 33},
    {"AlbumOptions1", 'C', AlbumOptionsMenu},
    {"TreeAlbums1", 'C', TreeCommand},
    {"BitBtn1", 'C', 5},
    {"BitBtn1", 'H', 22},
    {"BitBtn3", 'C', 6},
    {"BitBtn3", 'H', 6},
    {"BeginButton", 'H', 22},
    {"NewButton", 'H', 15},
    {"OpenButton", 'H', 7},
    {"SaveButton", 'H', 8},
    {"TableSizeButton", 'H', 10},
    {"ReplaceButton", 'H', 11},
    {"InsertButton", 'H', 12},
    {"DeleteButton", 'H', 13},
    {"HeaderButton", 'H', 16},
    {"IconButton", 'H', 17},
    {"PictButton", 'H', 18},
    {"AboutButton", 'H', 29},
    {"ExitButton", 'H', 6},
    {"OtherButton", 'H', 21},
    {"Form1", 'H', 3},
};
// Texts that never change with the language.
const std::pair<const char*, const char*> kFixedCaptions[] = {
    {"N2", "?"}, {"FTP1", "FTP"}, {"Skylifter1", "Skylift"}};

// Every control whose availability the album decides, by the rule that enables it.
const char* const kAlways[] = {"N3",         "N16",         "N9",        "Template2",  "TreeAlbums1",
                               "N4",         "N21",         "N22",       "N7",         "N5",
                               "N6",         "BeginButton", "NewButton", "OpenButton", "AboutButton",
                               "ExitButton", "BitBtn1",     "BitBtn2",   "BitBtn3",    "AlbumOptions1"};
// Off with no album and on after a start or after opening an album file. Opening a template turns
// these off again.
const char* const kWithAlbum[] = {"N8",           "N15",
                                  "Template1",    "DirSelect1",
                                  "N11",          "N13",
                                  "N17",          "N18",
                                  "N19",          "N23",
                                  "FTP1",         "Skylifter1",
                                  "SaveButton",   "TableSizeButton",
                                  "InsertButton", "HeaderButton",
                                  "IconButton",   "PictButton",
                                  "OtherButton",  "FTPButton"};
// These need more than one page. N12 is an exception in one case: after a delete that leaves a
// single page it stays on, which the two-page test checks by itself.
const char* const kWithPages[] = {"N12", "N14", "ReplaceButton", "DeleteButton"};
// On after a completed start only. An album read from a file leaves it off, even though the
// album's other commands become available.
const char* const kWithView[] = {"N25"};

// Each test gets its own folder, album and scripted dialogs. The window keeps working on that same
// album and dialog port after construction, so tests can change album fields directly and the
// window acts on them.
class MainWindow : public ::testing::Test {
public:
    QTemporaryDir dir;
    Album album;
    WindowDialogs d;
    std::unique_ptr<TForm1> w;

    // Points the scripted port at the temporary folder, the same one in which MakePictures writes
    // its files and the tests look for generated pages.
    void SetUp() override { d.folder = dir.path(); }
    // The window goes first, while the album and the dialogs it was built on still exist.
    void TearDown() override { w.reset(); }

    // May be called more than once in a test. Each call replaces the window with a new one on the
    // same album, which the exit tests need because the previous window has been closed.
    void Open() {
        w = std::make_unique<TForm1>(album, d);
        // Without this link an Exit command would only be recorded by the port and the window
        // would stay open.
        d.window = w.get();
        w->show();
    }
    QObject* Control(const char* name) const {
        const QString n = QString::fromLatin1(name);
        // findChild searches descendants only, so the form's own name, used for the Form1 row, has
        // to be compared separately.
        if (w->objectName() == n) return w.get();
        return w->findChild<QObject*>(n);
    }
    QAction* Item(const char* name) const { return w->findChild<QAction*>(QString::fromLatin1(name)); }
    // Runs a menu command as a user could: it must exist and be enabled. A disabled action ignores
    // trigger(), so without the second check a test could go on as if the command had run. The
    // call returns only after the command, including its dialogs, has finished.
    void Trigger(const char* name) {
        QAction* a = Item(name);
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    // The name must belong to an existing control, because the last cast is used without a check
    // for null.
    bool Available(const char* name) const {
        QObject* o = Control(name);
        // A menu is also a QWidget, so it has to be caught before the widget case. Its entry in
        // the menu bar is represented by menuAction, and that is the state asked for here.
        if (auto* m = qobject_cast<QMenu*>(o)) return m->menuAction()->isEnabled();
        if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
        return qobject_cast<QWidget*>(o)->isEnabled();
    }
    // Every album-dependent control against the rules: always, with an album, with more than one
    // page, after a completed start.
    void ExpectAvailable(bool withAlbum, bool pages, bool view) const {
        // EXPECT lets the loops run on, so one call reports each control that is out of step, by
        // name.
        for (const char* n : kAlways)
            EXPECT_TRUE(Available(n)) << n;
        for (const char* n : kWithAlbum)
            EXPECT_EQ(Available(n), withAlbum) << n;
        for (const char* n : kWithPages)
            EXPECT_EQ(Available(n), pages) << n;
        for (const char* n : kWithView)
            EXPECT_EQ(Available(n), view) << n;
    }
    // A snapshot for comparing the window before and after relabelling. The key is the control
    // name plus the property letter, so BitBtn2 gives "BitBtn2C" and "BitBtn2H"; fixed captions
    // use the bare name.
    std::map<QString, QString> AllTexts() const {
        std::map<QString, QString> texts;
        for (const Expected& e : kTexts) {
            QObject* o = Control(e.control);
            texts[QString::fromLatin1(e.control) + QLatin1Char(e.property)] =
                e.property == 'C' ? Caption(o) : Hint(o);
        }
        for (const auto& [name, text] : kFixedCaptions)
            texts[QString::fromLatin1(name)] = Caption(Control(name));
        return texts;
    }
    void ExpectTextsIn(int lang) const {
        for (const Expected& e : kTexts) {
            QObject* o = Control(e.control);
            // Stops at a missing control and names it, before the placeholder text could give a
            // confusing mismatch.
            ASSERT_TRUE(o) << e.control;
            EXPECT_EQ(e.property == 'C' ? Caption(o) : Hint(o), Msg(e.message, lang))
                << e.control << ' ' << e.property << " lang " << lang;
        }
        for (const auto& [name, text] : kFixedCaptions)
            EXPECT_EQ(Caption(Control(name)), QString::fromLatin1(text)) << name;
        EXPECT_EQ(Hint(Control("FTPButton")), QStringLiteral("Skylift"));
        // The title ends in two spaces because the album's file name is appended there, as in
        // "Pictora v.3.2.  summer.alb".
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictora v.3.2.  "))
            << "relabelling leaves the caption alone";
    }
    // Writes p1.jpg, p2.jpg and so on, each 64 by 48 with its own red value: 40, 80, 120 and 160
    // for four pictures. A colour component may not exceed 255, so n can be at most 6 (240).
    void MakePictures(int n) {
        for (int i = 1; i <= n; ++i)
            test::SavePicture(dir.filePath(QStringLiteral("p%1.jpg").arg(i)), 64, 48,
                              QColor(i * 40, 90, 160));
    }
    // Start on a new album of `pages` pages, every dialog confirmed with its starting values.
    void StartAlbum(int pages) {
        MakePictures(4);
        // The page count is captured by value because the handler stays in d after this function
        // returns. It enters the number as text, as a user would, and confirms.
        d.onPageCount = [pages](PageCountDialog& p) {
            p.edit1 = QString::number(pages);
            p.Ok();
        };
        Trigger("N3");
        // A failed start is reported with its error messages here, where the cause is visible,
        // before the state of the album is checked.
        ASSERT_TRUE(d.errors.isEmpty()) << d.errors.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(album.Generated);
    }
};

} // namespace

// --- Start-up in the system's language --------------------------------------------------------

// Run as a child with the system language set in its environment (Qt reads it once per process).
TEST(StartUpChild, ChoosesTheLanguageTheEnvironmentNames) {
    const QByteArray expected = qgetenv("PICTORA_EXPECT_LANG");
    // In an ordinary run the variable is unset and the test skips itself, since the language of
    // the running process is already settled.
    if (expected.isEmpty()) GTEST_SKIP() << "runs as a child of StartUp.InTheSystemLanguage";
    const int lang = expected.toInt();
    Album album;
    WindowDialogs d;
    // The window is neither shown nor sent a command, so the language checked below must have been
    // chosen while it was constructed.
    TForm1 w(album, d);
    EXPECT_EQ(album.Lang, lang);
    EXPECT_EQ(WithoutMnemonic(w.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->text()),
              QString::fromUtf8(lang == 0 ? "Старт" : "Begin"));
    EXPECT_EQ(WithoutMnemonic(w.findChild<QMenu*>(QStringLiteral("N1"))->title()),
              QString::fromUtf8(lang == 0 ? "Файл" : "File"));
    EXPECT_EQ(w.toolTip(), Msg(3, lang));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pictora v.3.2.  "));
    EXPECT_TRUE(d.asked.isEmpty());
    EXPECT_TRUE(d.errors.isEmpty());
}

TEST(StartUp, InTheSystemLanguage) {
    struct Case {
        const char* language; // LANGUAGE, or nullptr for unset
        const char* lang;     // LANG
        // The value album.Lang must have: 0 for Russian, 1 for English, which is also the result
        // when no Russian is named.
        int expected;
    };
    // Russian need not come first: "de_DE:ru_RU" still gives 0, while "en_GB:uk_UA" and plain
    // German give 1. Rows with a null language test LANG alone.
    const Case cases[] = {
        {"ru_RU", "C.UTF-8", 0},     {nullptr, "ru_RU.UTF-8", 0}, {"de_DE:ru_RU", "C.UTF-8", 0},
        {nullptr, "en_US.UTF-8", 1}, {nullptr, "de_DE.UTF-8", 1}, {"en_GB:uk_UA", "C.UTF-8", 1},
        {nullptr, "C", 1},
    };
    for (const Case& c : cases) {
        // Starts from the full environment so the child keeps what it needs to run; only the
        // locale variables are replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_MESSAGES take precedence over LANG, so values left from the machine
        // running the tests would decide the result instead of the case.
        for (const char* v : {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(v));
        if (c.language) env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        env.insert(QStringLiteral("PICTORA_EXPECT_LANG"), QString::number(c.expected));
        QProcess child;
        child.setProcessEnvironment(env);
        // Runs this same test program again, with the filter limiting it to the one child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StartUpChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << (c.language ? c.language : "-") << ' ' << c.lang << '\n'
                                       << out.toStdString();
        // The exit code alone is not enough: a skipped test, or a filter that matches nothing,
        // also ends with 0. This line requires that one test really ran and passed.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}

// --- Captions and hints -------------------------------------------------------------------------

TEST_F(MainWindow, EveryCaptionAndHintInBothLanguagesAndBackAfterTogglingTwice) {
    Open();
    for (int first : {0, 1}) {
        // Sets the starting language by command, so the result does not depend on the language of
        // the machine.
        Trigger(first == 0 ? "N21" : "N22");
        ASSERT_EQ(album.Lang, first);
        ExpectTextsIn(first);
        const auto before = AllTexts();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        EXPECT_EQ(album.Lang, 1 - first);
        ExpectTextsIn(1 - first);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        EXPECT_EQ(album.Lang, first);
        // Two toggles must restore the texts exactly, including those of the fixed captions.
        EXPECT_EQ(AllTexts(), before);
        // Choosing the active language again relabels with the same texts.
        Trigger(first == 0 ? "N21" : "N22");
        EXPECT_EQ(AllTexts(), before);
    }
}

// The table test compares the controls with Msg, so it would not notice a wrong message text. Here
// the actual words are written out for a few controls.
TEST_F(MainWindow, LanguageButtonOffersTheOtherLanguage) {
    Open();
    Trigger("N21");
    EXPECT_EQ(Caption(Control("BitBtn2")), QStringLiteral("English version"));
    EXPECT_EQ(Caption(Control("BitBtn1")), QString::fromUtf8("Старт"));
    Trigger("N22");
    EXPECT_EQ(Caption(Control("BitBtn2")), QString::fromUtf8("Русская версия"));
    EXPECT_EQ(Caption(Control("N16")), QStringLiteral("New configuration"));
    EXPECT_EQ(Hint(Control("BeginButton")), QStringLiteral("Create album HTML pages"));
}

TEST_F(MainWindow, MnemonicsAreUniqueInEachGroupInBothLanguages) {
    Open();
    for (const char* language : {"N21", "N22"}) {
        Trigger(language);
        // One group for each menu's items, plus one for the menu titles together with the three
        // push buttons, since Alt and a letter reaches both of those from the window.
        std::vector<QStringList> groups;
        QStringList top;
        for (QMenu* m : w->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
            top.append(m->title());
            QStringList items;
            for (QAction* a : m->actions())
                if (!a->isSeparator()) items.append(a->text());
            groups.push_back(items);
        }
        for (const char* b : {"BitBtn1", "BitBtn2", "BitBtn3"})
            top.append(w->findChild<QPushButton*>(QString::fromLatin1(b))->text());
        groups.push_back(top);
        for (const QStringList& g : groups) {
            QSet<QChar> seen;
            for (const QString& caption : g) {
                const QChar m = MnemonicOf(caption);
                // A caption may go without a mnemonic, such as "?", which has no letter to mark.
                // Such captions cannot clash.
                if (m.isNull()) continue;
                EXPECT_FALSE(seen.contains(m))
                    << caption.toStdString() << " in " << g.join(QLatin1Char('|')).toStdString();
                seen.insert(m);
            }
        }
        // Alt + the Start button's letter starts.
        EXPECT_FALSE(MnemonicOf(w->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->text()).isNull());
    }
}

// Letters are taken in list order. File takes F and Options takes O, so FTP falls back to T; Fog
// finds both F and O taken and ends with g. "?" has no letter, and the ampersand in "Save & go" is
// doubled so that it stays visible.
TEST(Mnemonics, WordStartsFirstThenAnyLetterAmpersandsKept) {
    EXPECT_EQ(WithMnemonics({QStringLiteral("File"), QStringLiteral("Options"), QStringLiteral("FTP"),
                             QStringLiteral("?"), QStringLiteral("Save & go"), QStringLiteral("Fog")}),
              (QStringList{QStringLiteral("&File"), QStringLiteral("&Options"), QStringLiteral("F&TP"),
                           QStringLiteral("?"), QStringLiteral("&Save && go"), QStringLiteral("Fo&g")}));
    // Taken letters are compared without regard to case in Cyrillic too: the capital letter of the
    // first word blocks the small one of the second, which moves on to its next letter.
    EXPECT_EQ(WithMnemonics({QString::fromUtf8("Файл"), QString::fromUtf8("файлы")}),
              (QStringList{QString::fromUtf8("&Файл"), QString::fromUtf8("ф&айлы")}));
    EXPECT_EQ(WithoutMnemonic(QStringLiteral("&Save && go")), QStringLiteral("Save & go"));
}

// --- Which commands are available --------------------------------------------------------------

TEST_F(MainWindow, NoAlbumAtStartUp) {
    Open();
    ExpectAvailable(false, false, false);
    EXPECT_TRUE(d.asked.isEmpty());
    // Only a close box in the title bar; Enter means Start.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->isDefault());
    EXPECT_EQ(w->focusWidget(), w->findChild<QPushButton*>(QStringLiteral("BitBtn1")));
}

TEST_F(MainWindow, AfterStartWithOnePage) {
    Open();
    StartAlbum(1);
    ExpectAvailable(true, false, true);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictora v.3.2.  "));
}

TEST_F(MainWindow, AfterStartWithTwoPagesThenDeleteAndAddPage) {
    Open();
    StartAlbum(2);
    ExpectAvailable(true, true, true);
    // Approves the question that deleting a page puts to the user.
    d.yesNo = {true};
    Trigger("N14");
    EXPECT_EQ(album.PageCount, 1);
    EXPECT_FALSE(Available("N14"));
    EXPECT_FALSE(Available("DeleteButton"));
    // Move pages keeps its state with one page; adding a page enables both again.
    EXPECT_TRUE(Available("N12"));
    d.yesNo = {true};
    Trigger("N13");
    EXPECT_EQ(album.PageCount, 2);
    ExpectAvailable(true, true, true);
}

TEST_F(MainWindow, AfterSaveNewAndOpen) {
    Open();
    StartAlbum(2);
    const QString file = dir.filePath(QStringLiteral("summer.alb"));
    d.saveFiles = {file};
    Trigger("N8");
    ASSERT_TRUE(QFile::exists(file));
    // Saving adds the bare file name to the title, without its folder.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictora v.3.2.  summer.alb"));

    Trigger("N16");
    // Only the last question is compared, so questions put by the earlier commands do not matter.
    // The plain yes/no form is expected here; closing the window uses the form with Cancel.
    EXPECT_EQ(d.asked.last(), QStringLiteral("YN 24"));
    ExpectAvailable(false, false, false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictora v.3.2.  "));

    d.openFiles = {file};
    Trigger("N9");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictora v.3.2.  summer.alb"));
    // The opened album has two pages, so the page commands are on, but View stays off until a
    // start has been completed.
    ExpectAvailable(true, true, false);
}

TEST_F(MainWindow, EachOptionsCommandOpensItsDialogsFromMenuAndToolButton) {
    Open();
    StartAlbum(2);
    struct Case {
        const char* item;
        const char* button; // nullptr: menu only
        // The names the port must record, in order, for one use of the command.
        QStringList dialogs;
    };
    const auto L = [](std::initializer_list<const char*> names) {
        QStringList l;
        for (const char* n : names)
            l.append(QString::fromLatin1(n));
        return l;
    };
    // The table size is asked for each page, so the two-page album gives two entries. The menu
    // item and the tool button must lead to the same list.
    const Case cases[] = {
        {"DirSelect1", nullptr, L({"Folder"})},
        {"N11", "TableSizeButton", L({"TableSize 1", "TableSize 2"})},
        {"N12", "ReplaceButton", L({"MovePages"})},
        // Page 2 shares page 1's settings, as chosen during Start.
        {"N17", "HeaderButton", L({"Header"})},
        {"N18", "IconButton", L({"IndexDesign"})},
        {"N19", "PictButton", L({"PictureDesign"})},
        {"N23", "OtherButton", L({"InsertText"})},
    };
    for (const Case& c : cases) {
        // Drops what Start or the previous command showed, so that the comparison covers this
        // command alone.
        d.dialogsShown.clear();
        Trigger(c.item);
        EXPECT_EQ(d.dialogsShown, c.dialogs) << c.item;
        if (!c.button) continue;
        d.dialogsShown.clear();
        QTest::mouseClick(w->findChild<QToolButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        EXPECT_EQ(d.dialogsShown, c.dialogs) << c.button;
    }
    EXPECT_TRUE(d.errors.isEmpty());
    EXPECT_TRUE(w->isVisible());
}

// The album options open as their own window over the album; OK stores them and marks the album changed.
TEST_F(MainWindow, AlbumOptionsCommandOpensItsDialog) {
    Open();
    StartAlbum(1);
    // Start may leave the flag set; clearing it means that a true value below must come from the
    // dialog.
    album.Modified = false;
    bool shown = false;
    // The command blocks until its dialog closes, so the check is queued beforehand. The dialog's
    // own event loop then runs it while the dialog is open.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), Msg(AlbumOptionsTitle, album.Lang));
        auto* phones = dialog->findChild<QAbstractButton*>(QStringLiteral("CheckBox3"));
        ASSERT_TRUE(phones);
        phones->click();
        dialog->findChild<QAbstractButton*>(QStringLiteral("BitBtn1"))->click();
    });
    Trigger("AlbumOptions1");
    EXPECT_TRUE(shown);
    // Compares the whole option set: the ticked option is on and the others have kept their
    // defaults.
    EXPECT_EQ(album.Options, AlbumOptions{.FitPhones = true});
    EXPECT_TRUE(album.Modified);
    EXPECT_TRUE(d.errors.isEmpty());
}

TEST_F(MainWindow, OpenTemplateLeavesTheAlbumCommandsOffUntilTheNextStart) {
    Open();
    StartAlbum(1);
    const QString file = dir.filePath(QStringLiteral("look.ptm"));
    d.saveFiles = {file};
    Trigger("Template1");
    ASSERT_TRUE(QFile::exists(file));
    d.openFiles = {file};
    Trigger("Template2");
    // The album had been started, yet loading a template takes the commands back to the state
    // without an album. The page count, checked below, is kept.
    ExpectAvailable(false, false, false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictora v.3.2.  "));
    EXPECT_EQ(album.PageCount, 1);
}

TEST_F(MainWindow, FailingCommandShowsItsErrorAndTheWindowStaysUsable) {
    Open();
    const QString junk = dir.filePath(QStringLiteral("junk.alb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an album file at all");
    // Closing writes the buffered bytes to disk before the open command reads the file.
    f.close();
    d.openFiles = {junk};
    Trigger("N9");
    ASSERT_EQ(d.errors.size(), 1);
    EXPECT_FALSE(d.errors[0].isEmpty());
    EXPECT_TRUE(w->isVisible());
    ExpectAvailable(false, false, false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictora v.3.2.  "));
}

// --- Exit and the close prompt ----------------------------------------------------------------

TEST_F(MainWindow, ExitWithNothingChangedClosesAtOnceFromEveryExitControl) {
    // The menu item, the push button and the tool button, each run against a window of its own
    // because a successful exit closes it.
    const std::function<void(MainWindow&)> exits[] = {
        [](MainWindow& t) { t.Trigger("N4"); },
        [](MainWindow& t) {
            QTest::mouseClick(t.w->findChild<QPushButton*>(QStringLiteral("BitBtn3")), Qt::LeftButton);
        },
        [](MainWindow& t) {
            QTest::mouseClick(t.w->findChild<QToolButton*>(QStringLiteral("ExitButton")), Qt::LeftButton);
        },
    };
    for (const auto& exit : exits) {
        Open();
        exit(*this);
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(d.asked.isEmpty());
    }
}

TEST_F(MainWindow, ExitWhenModifiedAsks23Then24AndCancelKeepsTheProgram) {
    Open();
    album.Modified = true;
    // No to regenerating (23), then Cancel at the save prompt (24).
    d.yesNo = {false};
    d.yesNoCancel = {Answer::Cancel};
    Trigger("N4");
    EXPECT_EQ(d.asked, (QStringList{QStringLiteral("YN 23"), QStringLiteral("YNC 24")}));
    EXPECT_TRUE(w->isVisible());
    // Generated is expected to be set here although this test runs no Start.
    EXPECT_TRUE(album.Generated);
    // Now the close box asks 24 alone; No closes without saving.
    d.asked.clear();
    d.yesNoCancel = {Answer::No};
    w->close();
    EXPECT_EQ(d.asked, QStringList{QStringLiteral("YNC 24")});
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindow, CloseBoxWhenModifiedAsks24OnlyAndYesSaves) {
    Open();
    StartAlbum(1);
    album.Modified = true;
    d.asked.clear();
    const QString file = dir.filePath(QStringLiteral("kept.alb"));
    d.yesNoCancel = {Answer::Yes};
    d.saveFiles = {file};
    w->close();
    // Only the first question is fixed, because saving may put others. The next line rules out 23
    // among them.
    EXPECT_EQ(d.asked.first(), QStringLiteral("YNC 24"));
    EXPECT_FALSE(d.asked.contains(QStringLiteral("YN 23")));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindow, ExitAfterAChangeRegeneratesOnYesThenAsksToSave) {
    Open();
    StartAlbum(1);
    album.Modified = true;
    d.asked.clear();
    d.dialogsShown.clear();
    // The page from the first start is removed, so finding it again at the end proves that the
    // album was regenerated.
    QFile::remove(dir.filePath(QStringLiteral("index.htm")));
    d.yesNo = {true};
    d.yesNoCancel = {Answer::No};
    Trigger("N4");
    EXPECT_EQ(d.asked, (QStringList{QStringLiteral("YN 23"), QStringLiteral("YNC 24")}));
    // Regenerating goes straight to the layout editor; the folder and page count dialogs of a full
    // start do not appear again.
    EXPECT_EQ(d.dialogsShown, QStringList{QStringLiteral("LayoutEditor 1")});
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("index.htm"))));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindow, NewConfigurationWhenModifiedAsks24WithYesNoAndClearsEvenWhenTheSaveIsCancelled) {
    Open();
    StartAlbum(2);
    album.Modified = true;
    d.asked.clear();
    d.yesNo = {true}; // save: yes; the save's own question (23) no; then its dialog is cancelled
    Trigger("N16");
    EXPECT_EQ(d.asked, (QStringList{QStringLiteral("YN 24"), QStringLiteral("YN 23")}));
    // The pages are gone although nothing was saved: once confirmed, the new configuration goes
    // ahead even after a cancelled save dialog.
    EXPECT_TRUE(album.Pages.empty());
    EXPECT_FALSE(album.Modified);
    ExpectAvailable(false, false, false);
}

TEST_F(MainWindow, EnterStartsUnlessAnotherButtonHasTheFocus) {
    Open();
    // Cancels Start at its first dialog, so the recorded "Folder" entry shows that Start was
    // invoked without an album being made.
    d.onFolder = [](FolderDialog& f) { f.Cancel(); };
    QTest::keyClick(w->findChild<QPushButton*>(QStringLiteral("BitBtn3")), Qt::Key_Return);
    EXPECT_FALSE(d.dialogsShown.contains(QStringLiteral("Folder")));
    EXPECT_FALSE(w->isVisible()) << "Enter on the Exit button exits";

    Open();
    d.dialogsShown.clear();
    // No button has received this key. The central widget does not use it, so it passes up to the
    // window, where Enter means Start.
    QTest::keyClick(w->centralWidget(), Qt::Key_Return);
    EXPECT_EQ(d.dialogsShown, QStringList{QStringLiteral("Folder")});
}

// --- View and the upload hook --------------------------------------------------------------------

TEST_F(MainWindow, ViewOpensTheFirstIndexPageAndIsOffAfterOpen) {
    UrlRecorder recorder;
    // The handler receives file URLs instead of the desktop's viewer. It is registered for the
    // whole process and refers to a local recorder, so it is removed at the end of the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    Open();
    StartAlbum(1);
    Trigger("N25");
    ASSERT_EQ(recorder.urls.size(), 1);
    // Comparing QFileInfo objects compares the files, so a different spelling of the same path
    // does not matter. Pages count from 1, hence PageFiles[1] for the first.
    EXPECT_EQ(QFileInfo(recorder.urls[0].toLocalFile()),
              QFileInfo(QDir(dir.path()).filePath(album.PageFiles[1])));
    EXPECT_TRUE(QFile::exists(recorder.urls[0].toLocalFile()));

    const QString file = dir.filePath(QStringLiteral("a.alb"));
    d.saveFiles = {file};
    Trigger("N8");
    d.openFiles = {file};
    Trigger("N9");
    EXPECT_FALSE(Available("N25"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(MainWindow, UploadCallsTheLibraryOrShowsMessage112) {
    Open();
    StartAlbum(1);
    const QString log = dir.filePath(QStringLiteral("upload.log"));
    // Tells the probe library where to log its call, so it must be set before the click and is
    // cleared right after it.
    qputenv("PICTORA_SKYLIFT_PROBE_LOG", QFile::encodeName(log));
    w->setUploadLibrary(QString::fromUtf8(SKYLIFT_PROBE));
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("FTPButton")), Qt::LeftButton);
    qunsetenv("PICTORA_SKYLIFT_PROBE_LOG");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exact log, for example "lang=1", then "folder=" with the image folder, each on its own
    // line. It shows that both values reached the library unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("lang=") + QByteArray::number(album.Lang) +
                               "\nfolder=" + album.ImageDir.toUtf8() + "\n");

    // A path in a folder that does not exist, so loading must fail. The command is run twice
    // because the message has to appear on each attempt, not just the first.
    w->setUploadLibrary(dir.filePath(QStringLiteral("missing/libSkylift.so")));
    Trigger("Skylifter1");
    Trigger("Skylifter1");
    EXPECT_EQ(d.errors, (QStringList{Msg(112, album.Lang), Msg(112, album.Lang)}));
}

// --- Information and help boxes --------------------------------------------------------------

namespace {

// Runs `open`, which shows a modal box; `inspect` sees the box and closes it.
void WithModalBox(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        seen = true;
        inspect(box);
    });
    open();
    // Fails when open came back without the check having found a box.
    EXPECT_TRUE(seen);
}

} // namespace

TEST_F(MainWindow, AboutLicenceAndAuthorShowTheirTextsInTheCurrentLanguage) {
    Open();
    // Menu item and the message its box must show.
    const std::pair<const char*, int> boxes[] = {{"N5", 30}, {"N6", 32}, {"N7", 27}};
    for (const char* language : {"N21", "N22"}) {
        Trigger(language);
        for (const auto& [item, message] : boxes) {
            WithModalBox([&] { Trigger(item); },
                         [&](QWidget* box) {
                             auto* info = qobject_cast<TForm12*>(box);
                             ASSERT_TRUE(info);
                             EXPECT_EQ(info->text(), Msg(message, album.Lang)) << item;
                             EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                                       QStringLiteral("Program URL:"));
                             EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(),
                                       QStringLiteral("Pictora ") + QLatin1String(pictora::build::Version));
                             EXPECT_TRUE(box->windowTitle().isEmpty());
                             // With no close button in the title bar, the box is left through its
                             // own button, or with Escape as tried further down.
                             EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
                             QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("BitBtn1")),
                                               Qt::LeftButton);
                         });
        }
    }
    // The About tool button opens the same box.
    WithModalBox(
        [&] { QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("AboutButton")), Qt::LeftButton); },
        [&](QWidget* box) {
            EXPECT_EQ(qobject_cast<TForm12*>(box)->text(), Msg(30, album.Lang));
            QTest::keyClick(box, Qt::Key_Escape);
        });
}

TEST(InformationBox, TheAddressLinkOpensTheMakersPage) {
    UrlRecorder recorder;
    // Both schemes are caught, so the test holds whichever one the address uses and no browser is
    // started.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    TForm12 box;
    box.setText(QStringLiteral("text"));
    box.show();
    auto* link = box.findChild<QLabel*>(QStringLiteral("StaticText1"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->text().contains(SiteAddress()));
    EXPECT_EQ(SiteAddress(), MakerSiteAddress() + QStringLiteral("vuvudaz.htm"));
    // The click lands 4 pixels from the left edge, at half height. The centre of a wide label
    // could lie beyond the end of the link text, where a click opens nothing.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Comparing the whole list also proves that one click opens the page exactly once.
    EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(SiteAddress())});
}

TEST(HelpBox, ShowsItsLinesUnderTheTitleHelp) {
    // An empty line and leading spaces are included because both must come back from the box as
    // given.
    const QStringList lines = {QString::fromUtf8("Первая строка"), QString(), QStringLiteral("  third line")};
    WithModalBox([&] { ShowHelpBox(nullptr, lines); },
                 [&](QWidget* box) {
                     auto* help = qobject_cast<TForm14*>(box);
                     ASSERT_TRUE(help);
                     EXPECT_EQ(help->windowTitle(), QStringLiteral("Help"));
                     EXPECT_EQ(help->lines(), lines);
                     QTest::keyClick(box, Qt::Key_Return);
                 });
}

// --- Qt's own texts follow the language ---------------------------------------------------------

TEST_F(MainWindow, QtsOwnTextsFollowTheLanguage) {
    Open();
    QtTranslations translations;
    // The window only announces the new language. Loading Qt's texts is done by the connected
    // object, and this test makes that connection itself.
    QObject::connect(w.get(), &TForm1::languageChanged, [&](int lang) { translations.follow(lang); });
    QSignalSpy changes(w.get(), &TForm1::languageChanged);
    const QString yes = QStringLiteral("&Yes");
    Trigger("N21");
    // translate returns its source text when no translation is found, so a different result proves
    // that the Russian texts are loaded.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes)
        << "Qt's Russian translations are installed";
    Trigger("N22");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
    // One signal for each of the three switches above: Russian, English, and Russian again through
    // the button.
    EXPECT_EQ(changes.size(), 3);
    // Translators belong to the whole application, so the test switches back to English and does
    // not leave Russian texts for tests that run later.
    translations.follow(1);
}
