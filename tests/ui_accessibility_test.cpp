// Every window as a screen reader sees it: QAccessible's tree of each window walked in both languages
// (no interactive node without a name), the layout editor's grid as a table of named cells, and the
// keys a keyboard user needs to get through each dialog.
#include "creation/layout_editor.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/scripted_dialogs.h"
#include "ui/album_options_dialog.h"
#include "ui/auto_fill_dialog.h"
#include "ui/dark_palette.h"
#include "ui/folder_dialog.h"
#include "ui/font_dialog.h"
#include "ui/generation_windows.h"
#include "ui/header_dialog.h"
#include "ui/index_design_dialog.h"
#include "ui/information_box.h"
#include "ui/insert_text_dialog.h"
#include "ui/layout_editor.h"
#include "ui/main_window.h"
#include "ui/move_pages_dialog.h"
#include "ui/page_count_dialog.h"
#include "ui/picture_design_dialog.h"
#include "ui/table_size_dialog.h"
#include "ui/toolkit_color.h"
#include "ui/tree_window.h"
#include "ui/ui_dialogs.h"
#include "ui/wait_window.h"
#include "ui_support/settings_windows.h"
#ifdef PICTORA_TEST_SKYLIFT
#include "skylift_dialog.h"
#endif

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace pictora;
using namespace pictora::ui;
using pictora::testing::ScriptedDialogs;
using pictora::testing::SettingsWindows;

namespace {

// What a user acts on or types into; frames, labels, scroll bars and progress bars are not.
bool Interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Cell:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

QString Describe(QAccessibleInterface* node) {
    QObject* o = node->object();
    return QStringLiteral("%1 (role %2, %3)")
        .arg(o ? o->objectName() : QString(), QString::number(node->role()),
             o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("no object"));
}

// The interactive nodes under node (shown ones only) that have no name; visited counts every
// interactive node seen.
void Unnamed(QAccessibleInterface* node, QStringList& unnamed, int& visited, int depth = 0) {
    if (!node || !node->isValid() || node->state().invisible || depth > 50) return;
    if (Interactive(node->role())) {
        ++visited;
        if (node->text(QAccessible::Name).trimmed().isEmpty()) unnamed << Describe(node);
    }
    for (int i = 0; i < node->childCount(); ++i)
        Unnamed(node->child(i), unnamed, visited, depth + 1);
}

// Shows the window, walks its tree and expects every interactive node named.
void ExpectAllNamed(QWidget* window, const char* what, int lang) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what;
    QStringList unnamed;
    int visited = 0;
    Unnamed(QAccessible::queryAccessibleInterface(window), unnamed, visited);
    EXPECT_GT(visited, 0) << what;
    EXPECT_TRUE(unnamed.isEmpty()) << what << " lang " << lang << ": " << unnamed.join(", ").toStdString();
    // Tab leaves every multi-line text, unless its hint says that Ctrl+Tab does there.
    for (const QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>())
        EXPECT_TRUE(text->tabChangesFocus() || text->toolTip().contains("Ctrl+Tab")) << what;
    window->hide();
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (int k = 1; k <= 3; ++k)
            test::SavePicture(dir.filePath(QStringLiteral("p%1.jpg").arg(k)), 80, 60);
        d.folder = dir.path();
    }
    // An album of two pages of a 3 x 2 table with page 1's thumbnails made, in language lang.
    void MakeAlbum(int lang) {
        a = Album();
        test::StartAlbum(a, dir.path(), lang,
                         {test::MakePage(3, 2, 300, QStringLiteral("One")),
                          test::MakePage(3, 2, 300, QStringLiteral("Two"))});
        a.CurPage = 1;
        a.LoadCurrentSettings(a.Pages[1]);
        test::TestThumbnailPass(a, errors);
    }

    QTemporaryDir dir;
    Album a;
    ScriptedDialogs d;
    test::RecordingDialogs errors;
};

TEST_F(Accessibility, EveryInteractiveControlOfEveryWindowHasANameInBothLanguages) {
    for (const int lang : {0, 1}) {
        MakeAlbum(lang);
        UiDialogs ui(a, nullptr);
        SettingsWindows all(a, ui);
        LayoutEditor editor(a);
        TForm5 w5(editor, errors);
        TForm8 w8(10, lang);
        TForm12 w12;
        w12.setText(Msg(30, lang));
        TForm14 w14;
        w14.setLines(LayoutEditor::HelpLines(lang));
        PixelFontDialog font(FontChoice{QStringLiteral("Arial"), 12, 0}, nullptr);
        TreeDialog treeLogic(lang);
        treeLogic.edit1 = dir.path();
        treeLogic.ShowPlan();
        TTreeForm tree(treeLogic, dir.path(), nullptr);
        const std::pair<QWidget*, const char*> windows[] = {
            {&all.w3, "folder"},
            {&all.w6, "page count"},
            {&all.wa, "auto-fill"},
            {&all.w2, "table size"},
            {&all.w9, "header"},
            {&all.w10, "index page design"},
            {&all.wb, "border"},
            {&all.w13, "picture design"},
            {&all.w11, "inserted texts"},
            {&all.w15, "move pages"},
            {&all.wo, "album options"},
            {&w5, "layout editor"},
            {&w8, "wait"},
            {&w12, "information"},
            {&w14, "help"},
            {&font, "font"},
            {&tree, "folder tree"},
        };
        for (const auto& [window, what] : windows)
            ExpectAllNamed(window, what, lang);
    }
}

TEST_F(Accessibility, MainWindowNamesFollowTheLanguageItIsRelabelledIn) {
    TForm1 w(a, d);
    EXPECT_TRUE(w.findChildren<QPlainTextEdit*>().isEmpty()); // else they need the Tab check too
    for (int round = 0; round < 2; ++round) {
        ExpectAllNamed(&w, "main window", a.Lang);
        // Icon-only tool buttons are named by their hints, in the language shown.
        auto* tool = w.findChild<QWidget*>(QStringLiteral("BeginButton"));
        ASSERT_TRUE(tool);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(tool)->text(QAccessible::Name), Msg(22, a.Lang));
        w.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click(); // the other language
    }
}

// Shows a window, makes it the active one and puts the focus on control (the window's own first
// focus when none is given).
void Activate(QWidget* window, QWidget* control = nullptr) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    if (control) control->setFocus(Qt::TabFocusReason);
}
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

// ---------------------------------------------------------------- the layout editor's grid

std::vector<QString> focusEvents; // names of the cells reported as focused, in order
void RecordFocus(QAccessibleEvent* event) {
    if (event->type() != QAccessible::Focus) return;
    if (QAccessibleInterface* node = event->accessibleInterface())
        focusEvents.push_back(node->text(QAccessible::Name));
}

TEST_F(Accessibility, LayoutEditorsGridIsATableOfNamedCellsWhoseFocusIsReportedAsItMoves) {
    for (const int lang : {0, 1}) {
        MakeAlbum(lang);
        a.Comments[1] = QStringLiteral("Hill");
        LayoutEditor editor(a);
        TForm5 w(editor, errors);
        Activate(&w, w.drawGrid1());
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(w.drawGrid1());
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->role(), QAccessible::Table);
        EXPECT_EQ(grid->text(QAccessible::Name), editor.caption());
        QAccessibleTableInterface* table = grid->tableInterface();
        ASSERT_TRUE(table);
        EXPECT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->columnCount(), 3);
        auto cellName = [&](int row, int col) {
            QAccessibleInterface* cell = table->cellAt(row - 1, col - 1);
            return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
        };
        EXPECT_EQ(cellName(2, 3), Msg(CellPosition, lang).arg(2).arg(3) + ": " + Msg(EmptyCell, lang));

        focusEvents.clear();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(RecordFocus);
        QAccessible::setActive(true);
        // Right, Down, then Space: the second picture placed into cell (2, 2) is read with its comment.
        Press(Qt::Key_Right);
        Press(Qt::Key_Down);
        QTest::mouseClick(w.image1(), Qt::LeftButton); // on to picture 2
        w.drawGrid1()->setFocus();
        Press(Qt::Key_Space);
        EXPECT_EQ(a.EditCells(2, 2), 2);
        EXPECT_EQ(cellName(2, 2), Msg(CellPosition, lang).arg(2).arg(2) + ": p2.jpg, Hill");
        QAccessibleInterface* focus = grid->focusChild();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->text(QAccessible::Name), cellName(2, 2));
        if (QAccessible::isActive()) {
            ASSERT_GE(focusEvents.size(), 2u);
            EXPECT_EQ(focusEvents[0], Msg(CellPosition, lang).arg(1).arg(2) + ": " + Msg(EmptyCell, lang));
            EXPECT_EQ(focusEvents[1], Msg(CellPosition, lang).arg(2).arg(2) + ": " + Msg(EmptyCell, lang));
        }
        QAccessible::installUpdateHandler(previous);
        QAccessible::setActive(false);
        // Enter acts on the focus cell as Space does, and Tab leaves the grid.
        Press(Qt::Key_Left);
        Press(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(a.EditCells(2, 1), 2);
        EXPECT_TRUE(w.isVisible());
        Press(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), w.drawGrid1());
    }
}

// ---------------------------------------------------------------- colours

TEST_F(Accessibility, UnderADarkPaletteEveryTextAndTheEditorsCellsTakeTheThemesColours) {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    const QPalette dark = QApplication::palette();
    MakeAlbum(1);
    UiDialogs ui(a, nullptr);
    SettingsWindows all(a, ui);
    LayoutEditor editor(a);
    TForm5 w5(editor, errors);
    TForm8 w8(10, 1);
    TForm12 w12;
    w12.setText(Msg(30, 1));
    TForm14 w14;
    w14.setLines(LayoutEditor::HelpLines(1));
    for (QWidget* window :
         std::initializer_list<QWidget*>{&all.w3, &all.w6, &all.wa, &all.w2, &all.w9, &all.w10, &all.wb,
                                         &all.w13, &all.w11, &all.w15, &all.wo, &w5, &w8, &w12, &w14}) {
        window->show();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // The header line is written in the page's own font colour, as the page will show it.
            if (window == &all.w9 && w->objectName() == "Edit1") continue;
            const std::string what = window->windowTitle().toStdString() + " " +
                                     w->metaObject()->className() + " " + w->objectName().toStdString();
            EXPECT_FALSE(w->styleSheet().contains("color")) << what;
            const QPalette::ColorRole role = w->foregroundRole();
            EXPECT_EQ(w->palette().color(QPalette::Active, role), dark.color(QPalette::Active, role)) << what;
        }
        window->hide();
    }
    // The header is shown in the page's colours, readable whatever the theme: a new page is white.
    const QPalette header = all.w9.findChild<QLineEdit*>("Edit1")->palette();
    EXPECT_EQ(header.color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(header.color(QPalette::Active, QPalette::Text), ToQColor(all.header.font.color));
    // The editor's empty cells are the theme's base.
    w5.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w5));
    const QImage grid = w5.drawGrid1()->grab().toImage();
    const QRect cell = w5.drawGrid1()->cellRect(2, 3);
    EXPECT_EQ(grid.pixelColor(cell.center()), dark.color(QPalette::Active, QPalette::Base));
    QApplication::setPalette(before);
}

// ---------------------------------------------------------------- the keyboard alone

TEST_F(Accessibility, ReturnAcceptsEachDialogFromASingleLineControlAndCtrlReturnFromAnywhere) {
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        MakeAlbum(1);
        SettingsWindows all(a, d);
        all.folder.edit1 = dir.path();
        all.w3.refresh();
        all.move.setComboText(1, QStringLiteral("2"));
        all.w15.refresh();
        const struct {
            QDialog* window;
            const char* focus; // a control to start from, or the window's own first focus
            int presses;       // the table size dialog asks twice
        } cases[] = {
            {&all.w15, "ComboBox2", 1}, // first: the page count dialog below changes the number of pages
            {&all.w3, "Edit1", 1},      {&all.w3, "RadioButton2", 1}, {&all.w6, "Edit1", 1},
            {&all.wa, "CheckBox2", 1},  {&all.w2, "Edit1", 2},        {&all.w9, "Edit1", 1},
            {&all.w9, "CheckBox1", 1},  {&all.w10, "CheckBox2", 1},   {&all.w10, "Edit1", 1},
            {&all.wb, "Edit1", 1},      {&all.w13, "CheckBox3", 1},   {&all.w11, "Edit1", 1},
            {&all.w11, "ComboBox1", 1}, {&all.wo, "CheckBox3", 1},
        };
        for (const auto& c : cases) {
            const std::string what = c.window->windowTitle().toStdString() + " from " + c.focus;
            Activate(c.window, c.window->findChild<QWidget*>(QLatin1String(c.focus)));
            for (int i = 0; i < c.presses; ++i)
                Press(Qt::Key_Return, modifiers);
            EXPECT_TRUE(c.window->isHidden()) << what << " " << d.errors.join("|").toStdString();
            c.window->hide();
        }
        EXPECT_TRUE(all.folder.closed());
        EXPECT_FALSE(a.Cancelled);
        EXPECT_TRUE(all.count.closed());
        EXPECT_TRUE(all.table.closed());
    }
}

TEST_F(Accessibility, MultiLineTextsTakeReturnAsANewLineTabMovesOnAndCtrlReturnAccepts) {
    MakeAlbum(1);
    InsertTextDialog texts(a);
    TForm11 w(texts, 1, 2026, nullptr);
    auto* memo1 = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* memo2 = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo2"));
    Activate(&w);
    // The dialog opens in the upper text, as the user meets it in the start chain.
    EXPECT_EQ(QApplication::focusWidget(), memo1);
    QTest::keyClicks(memo1, "<b>");
    Press(Qt::Key_Return);
    QTest::keyClicks(memo1, "x");
    EXPECT_EQ(memo1->toPlainText(), "<b>\nx");
    EXPECT_TRUE(w.isVisible());
    // Tab leaves it for the next control, and never writes a tab into the page's code.
    Press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), memo1);
    EXPECT_FALSE(memo1->toPlainText().contains('\t'));
    memo2->setFocus();
    Press(Qt::Key_Backtab);
    EXPECT_NE(QApplication::focusWidget(), memo2);
    memo2->setFocus();
    Press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(texts.memo1, (QStringList{"<b>", "x"}));
}

TEST_F(Accessibility, LayoutEditorAcceptsWithCtrlReturnFromItsGridAndReturnFromTheComment) {
    for (const bool fromGrid : {true, false}) {
        MakeAlbum(1);
        LayoutEditor editor(a);
        TForm5 w(editor, errors);
        Activate(&w, fromGrid ? static_cast<QWidget*>(w.drawGrid1()) : w.edit1());
        if (fromGrid) {
            // Return on the grid acts on the focus cell and leaves the window open.
            Press(Qt::Key_Return);
            EXPECT_EQ(a.EditCells(1, 1), editor.currentImage());
            EXPECT_TRUE(w.isVisible());
            Press(Qt::Key_Return, Qt::ControlModifier);
        } else {
            Press(Qt::Key_Return);
        }
        EXPECT_TRUE(editor.closed()) << fromGrid;
        EXPECT_TRUE(w.isHidden());
    }
}

// The whole start chain from the main window with keys only: Return wherever it accepts, Ctrl+Return
// where the focus is in a multi-line text, the folder typed where it is asked for.
TEST_F(Accessibility, StartChainByKeysAlone) {
    a.Lang = 1;
    UiDialogs ui(a, nullptr);
    UiGenerationWindows windows(a, ui);
    ui.setGenerationWindows(&windows);
    TForm1 main(a, ui);
    ui.setParentWindow(&main);
    Activate(&main);
    QStringList seen;
    int ctrlReturns = 0;
    QTimer driver;
    int ticks = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // A chain that no longer moves would hang the suite: end it loudly instead.
        if (++ticks > 3000) {
            ADD_FAILURE() << "the chain stopped at " << seen.join(" ").toStdString();
            std::abort();
        }
        QWidget* w = QApplication::activeModalWidget();
        QWidget* focus = QApplication::focusWidget();
        if (!w || !focus || focus->window() != w || dynamic_cast<TForm8*>(w)) return;
        // The windows of this program have no meta-object of their own: they are told apart by type.
        const QString kind = dynamic_cast<TForm11*>(w)  ? QStringLiteral("inserted texts")
                             : dynamic_cast<TForm5*>(w) ? QStringLiteral("layout editor")
                                                        : w->windowTitle();
        if (seen.isEmpty() || seen.last() != kind) seen << kind;
        if (dynamic_cast<TForm3*>(w)) {
            auto* edit = qobject_cast<QLineEdit*>(focus);
            ASSERT_TRUE(edit) << "the folder dialog opens in its folder line";
            edit->selectAll();
            QTest::keyClicks(edit, dir.path());
        }
        auto* memo = qobject_cast<QPlainTextEdit*>(focus);
        const bool multiLine = memo && !memo->isReadOnly();
        ctrlReturns += multiLine;
        QTest::keyClick(focus, Qt::Key_Return, multiLine ? Qt::ControlModifier : Qt::NoModifier);
    });
    driver.start(40);
    QTest::keyClick(&main, Qt::Key_Return); // Start
    driver.stop();
    EXPECT_TRUE(a.Generated) << seen.join(" ").toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("index.htm")));
    EXPECT_TRUE(seen.contains("inserted texts"));
    EXPECT_TRUE(seen.contains("layout editor"));
    EXPECT_GE(ctrlReturns, 1);
}

#ifdef PICTORA_TEST_SKYLIFT
TEST_F(Accessibility, UploadDialogIsNamedInBothLanguages) {
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    for (const int lang : {0, 1}) {
        skylift::SkyliftDialog upload(dir.path(), lang);
        ExpectAllNamed(&upload, "upload", lang);
    }
}
#endif

} // namespace
