// The layout editor window TForm5 with real widgets: clicks on cells, the picture and the list, typed
// comments, captions, OK and a failed OK, painting from held thumbnails, scrolling of large tables.
#include "creation/layout_editor.h"
#include "imaging/thumbnail.h"
#include "model/names.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "ui/layout_editor.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace pictora;
using namespace pictora::test;
using pictora::ui::LayoutGrid;
using pictora::ui::TForm5;

namespace {

// Colours of the pictures p1.jpg, p2.jpg ...: each thumbnail is recognisable in the painted grid.
const QColor Colours[] = {QColor(200, 30, 30), QColor(30, 160, 30), QColor(30, 30, 200), QColor(200, 160, 0)};

// An English album of `count` pictures with page 1's thumbnails made, a cols x rows table of 100-pixel
// cells, and the window open on it.
class EditorWindow : public ::testing::Test {
protected:
    void open(int count, int cols = 3, int rows = 2, bool autoFill = false) {
        ASSERT_TRUE(dir.isValid());
        for (int k = 1; k <= count; ++k)
            SavePicture(dir.filePath(QStringLiteral("p%1.jpg").arg(k)), 80, 60, Colours[(k - 1) % 4]);
        StartAlbum(a, dir.path(), 1, {MakePage(cols, rows, cols * 100, "Page")});
        a.AutoFill = autoFill;
        a.CurPage = 1;
        a.LoadCurrentSettings(a.Pages[1]);
        TestThumbnailPass(a, errors);
        ASSERT_EQ(a.ImageCount, count);
        show();
    }
    void show() {
        editor = std::make_unique<LayoutEditor>(a);
        form = std::make_unique<TForm5>(*editor, errors);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void clickCell(int row, int col) {
        QTest::mouseClick(form->drawGrid1()->viewport(), Qt::LeftButton, {},
                          form->drawGrid1()->cellRect(row, col).center());
    }
    // The colour painted a few pixels into a cell (the thumbnail's top left part).
    QColor paintedAt(int row, int col) {
        const QImage grid = form->drawGrid1()->grab().toImage();
        return grid.pixelColor(form->drawGrid1()->cellRect(row, col).topLeft() + QPoint(20, 30));
    }
    QString comment(int k) const { return a.Comments[static_cast<std::size_t>(k - 1)]; }

    QTemporaryDir dir;
    Album a;
    RecordingDialogs errors;
    std::unique_ptr<LayoutEditor> editor;
    std::unique_ptr<TForm5> form;
};

bool Near(QColor x, QColor y) {
    return std::abs(x.red() - y.red()) < 40 && std::abs(x.green() - y.green()) < 40 &&
           std::abs(x.blue() - y.blue()) < 40;
}

TEST_F(EditorWindow, ControlsCaptionAndHintInInsertMode) {
    open(3);
    EXPECT_EQ(form->windowTitle(), Msg(62, 1) + "1." + Msg(66, 1));
    EXPECT_EQ(form->toolTip(), Msg(69, 1));
    EXPECT_EQ(form->label1()->text(), Msg(73, 1));
    EXPECT_EQ(form->bitBtn1()->text(), Msg(63, 1));
    EXPECT_EQ(form->bitBtn2()->text(), "OK");
    EXPECT_TRUE(form->bitBtn2()->isDefault());
    EXPECT_EQ(form->bitBtn3()->text(), Msg(45, 1));
    EXPECT_EQ(form->image1()->toolTip(), Msg(68, 1));
    EXPECT_EQ(form->comboBox1()->count(), 3);
    EXPECT_EQ(form->comboBox1()->itemText(2), "p3.jpg");
    EXPECT_EQ(form->comboBox1()->currentIndex(), 0);
    // no close button on the title bar
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    // the layout rules: controls 40 right of the picture, the list below it, the grid below both
    const QRect picture = form->image1()->geometry();
    EXPECT_GE(form->edit1()->x(), picture.right() + 40);
    EXPECT_EQ(form->label1()->x(), form->edit1()->x());
    EXPECT_GE(form->bitBtn3()->x(), form->bitBtn2()->geometry().right() + 40);
    EXPECT_GE(form->bitBtn1()->x(), form->bitBtn3()->geometry().right() + 40);
    EXPECT_GE(form->comboBox1()->y(), picture.y() + 100 + 15);
    EXPECT_GE(form->drawGrid1()->y(), form->comboBox1()->geometry().bottom() + 20);
    // cells of 100 with a line after each, the whole table in sight
    EXPECT_EQ(form->drawGrid1()->tableSize(), QSize(3 * 101, 2 * 101));
    EXPECT_EQ(form->drawGrid1()->size(), form->drawGrid1()->tableSize());
    EXPECT_EQ(form->drawGrid1()->cellRect(2, 3), QRect(202, 101, 100, 100));
    EXPECT_TRUE(form->rect().contains(form->drawGrid1()->geometry()));
}

TEST_F(EditorWindow, InsertModeClicksPlaceTheCurrentPictureAndThePictureClickMovesOn) {
    open(3);
    clickCell(1, 2);
    EXPECT_EQ(a.EditCells(1, 2), 1);
    QTest::mouseClick(form->image1(), Qt::LeftButton);
    EXPECT_EQ(editor->currentImage(), 2);
    EXPECT_EQ(form->comboBox1()->currentIndex(), 1);
    clickCell(2, 3);
    clickCell(1, 2); // the same cell again: the later picture stays
    EXPECT_EQ(a.EditCells(2, 3), 2);
    EXPECT_EQ(a.EditCells(1, 2), 2);
    // the grid shows the placed thumbnails and white elsewhere
    EXPECT_TRUE(Near(paintedAt(1, 2), Colours[1])) << paintedAt(1, 2).name().toStdString();
    EXPECT_TRUE(Near(paintedAt(2, 3), Colours[1]));
    EXPECT_EQ(paintedAt(1, 1), QColor(Qt::white));
    // the picture box shows the current thumbnail
    const QImage shown = form->image1()->grab().toImage();
    EXPECT_TRUE(Near(shown.pixelColor(20, 30), Colours[1]));
}

TEST_F(EditorWindow, ReplaceModeSwapsTwoCellsAndSwitchesCaptionAndHint) {
    open(3, 3, 2, true); // auto-fill: 1 2 3 / 0 0 0
    ASSERT_EQ(a.EditCells(1, 3), 3);
    QTest::mouseClick(form->bitBtn1(), Qt::LeftButton);
    EXPECT_EQ(form->windowTitle(), Msg(62, 1) + "1." + Msg(70, 1));
    EXPECT_EQ(form->toolTip(), Msg(72, 1));
    EXPECT_EQ(form->bitBtn1()->text(), Msg(64, 1));
    clickCell(1, 1);
    clickCell(2, 2); // with an empty cell: the picture moves
    EXPECT_EQ(a.EditCells(1, 1), 0);
    EXPECT_EQ(a.EditCells(2, 2), 1);
    clickCell(1, 3);
    clickCell(2, 2); // two filled cells trade places
    EXPECT_EQ(a.EditCells(1, 3), 1);
    EXPECT_EQ(a.EditCells(2, 2), 3);
    EXPECT_TRUE(Near(paintedAt(2, 2), Colours[2]));
    EXPECT_EQ(paintedAt(1, 1), QColor(Qt::white));
    // the picture click does nothing in this mode; back to Insert mode
    const int current = editor->currentImage();
    QTest::mouseClick(form->image1(), Qt::LeftButton);
    EXPECT_EQ(editor->currentImage(), current);
    QTest::mouseClick(form->bitBtn1(), Qt::LeftButton);
    EXPECT_EQ(form->windowTitle(), Msg(62, 1) + "1." + Msg(66, 1));
    EXPECT_EQ(form->toolTip(), Msg(69, 1));
    EXPECT_EQ(form->bitBtn1()->text(), Msg(63, 1));
}

TEST_F(EditorWindow, ChoosingFromTheListStoresTheTypedCommentAndShowsTheChoice) {
    open(4);
    QTest::keyClicks(form->edit1(), "first");
    form->comboBox1()->setFocus();
    QTest::keyClick(form->comboBox1(), Qt::Key_Down);
    QTest::keyClick(form->comboBox1(), Qt::Key_Down);
    EXPECT_EQ(editor->currentImage(), 3);
    EXPECT_EQ(comment(1), "first");
    EXPECT_EQ(form->edit1()->text(), "");
    EXPECT_EQ(a.LastPlacedImage, 2);
    clickCell(2, 1);
    EXPECT_EQ(a.EditCells(2, 1), 3);
    EXPECT_TRUE(Near(paintedAt(2, 1), Colours[2]));
}

TEST_F(EditorWindow, TypedAndPastedQuotesBecomeAsterisksButStoredOnesStay) {
    open(2);
    a.Comments[1] = "an 'old' one";
    QTest::keyClicks(form->edit1(), "say \"hi\" it's");
    EXPECT_EQ(form->edit1()->text(), "say *hi* it*s");
    // a paste at the cursor is filtered where it lands
    QGuiApplication::clipboard()->setText("'x\"");
    form->edit1()->setCursorPosition(3);
    QTest::keyClick(form->edit1(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->edit1()->text(), "say*x* *hi* it*s");
    EXPECT_EQ(form->edit1()->cursorPosition(), 6);
    QTest::mouseClick(form->image1(), Qt::LeftButton);
    EXPECT_EQ(comment(1), "say*x* *hi* it*s");
    // picture 2's stored comment is shown as it is; only the typed character is filtered
    EXPECT_EQ(form->edit1()->text(), "an 'old' one");
    form->edit1()->setCursorPosition(3);
    QTest::keyClick(form->edit1(), '\'');
    EXPECT_EQ(form->edit1()->text(), "an *'old' one");
}

TEST_F(EditorWindow, KeyboardMovesTheFocusCellAndSpacePlaces) {
    open(2);
    form->drawGrid1()->setFocus();
    QTest::keyClick(form->drawGrid1(), Qt::Key_Right);
    QTest::keyClick(form->drawGrid1(), Qt::Key_Down);
    EXPECT_EQ(a.EditCells(2, 2), 0); // moving alone places nothing
    QTest::keyClick(form->drawGrid1(), Qt::Key_Space);
    EXPECT_EQ(a.EditCells(2, 2), 1);
}

TEST_F(EditorWindow, OkWritesTheIndexPageAndCloses) {
    open(2);
    clickCell(1, 1);
    QTest::keyClicks(form->edit1(), "Sea");
    QTest::mouseClick(form->bitBtn2(), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(editor->closed());
    EXPECT_EQ(comment(1), "Sea");
    const QStringList page = ReadPageLines(dir.filePath("index.htm"));
    EXPECT_TRUE(page.contains("Sea"));
    EXPECT_GE(page.join('\n').indexOf("small/s_1_1_p1.jpg"), 0);
}

TEST_F(EditorWindow, FailedOkIsShownAndTheWindowStaysForAnotherTry) {
    open(2);
    clickCell(1, 1);
    ASSERT_TRUE(QDir(dir.path()).mkdir("index.htm"));
    QTest::mouseClick(form->bitBtn2(), Qt::LeftButton);
    ASSERT_EQ(errors.errors.size(), 1);
    EXPECT_TRUE(errors.errors[0].contains("index.htm"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(editor->closed());
    clickCell(2, 3); // still usable
    ASSERT_TRUE(QDir(dir.path()).rmdir("index.htm"));
    QTest::mouseClick(form->bitBtn2(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(a.Pages[1].Cells(2, 3), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("index.htm")));
}

TEST_F(EditorWindow, EscapeAndCloseLeaveTheWindowOpen) {
    open(1);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(editor->closed());
}

TEST_F(EditorWindow, MissingThumbnailPaintsAnEmptyCellAndEachFileIsReadOnce) {
    open(3, 3, 2, true);
    form.reset();
    ASSERT_TRUE(QFile::remove(ThumbFileName(a, 1, 2)));
    a.LastPlacedImage = 0;
    show();
    EXPECT_TRUE(Near(paintedAt(1, 1), Colours[0]));
    EXPECT_EQ(paintedAt(1, 2), QColor(Qt::white));
    EXPECT_TRUE(Near(paintedAt(1, 3), Colours[2]));
    for (int i = 0; i < 5; ++i)
        form->drawGrid1()->grab();
    QTest::mouseClick(form->image1(), Qt::LeftButton); // picture 2 has no thumbnail: on to 3
    EXPECT_EQ(editor->currentImage(), 3);
    EXPECT_EQ(form->thumbnails().filesRead(), 3);
}

// A thumbnail made for 2x screens keeps all its pixels: drawn at the page's size on a 1x screen, and
// pixel for pixel on a 2x one, where stripes one pixel wide stay stripes.
TEST_F(EditorWindow, TwoTimesThumbnailsAreDrawnWithAllTheirPixelsOnATwoTimesScreen) {
    open(1);
    form.reset();
    a.Options.HiDpi = true;
    const int box = ThumbnailBox(a.Pages[1]);
    QImage stripes(2 * box, box, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(stripes.save(ThumbFileName(a, 1, 1), "JPG", 100));
    show();
    clickCell(1, 1);
    pictora::ui::ThumbnailImages images; // as the window holds them
    images.setShownSize([this](QSize file) { return editor->shownSize(file); });
    const QImage& held = images.image(ThumbFileName(a, 1, 1));
    EXPECT_EQ(held.size(), stripes.size());
    EXPECT_EQ(held.devicePixelRatio(), 2.0);
    EXPECT_EQ(held.deviceIndependentSize().toSize(), QSize(box, box / 2));

    LayoutGrid* grid = form->drawGrid1();
    QImage twice(grid->size() * 2, QImage::Format_RGB32);
    twice.setDevicePixelRatio(2);
    grid->render(&twice);
    const QPoint at = grid->cellRect(1, 1).topLeft() * 2 + QPoint(20, 20);
    const int left = qGray(twice.pixel(at)), right = qGray(twice.pixel(at + QPoint(1, 0)));
    EXPECT_GT(std::abs(left - right), 150) << left << " " << right;
    // on a 1x screen the picture covers the page's size of the cell and no more
    const QImage once = grid->grab().toImage();
    const QPoint inside = grid->cellRect(1, 1).topLeft() + QPoint(box - 3, box / 2 - 3);
    EXPECT_LT(qGray(once.pixel(inside)), 220);
    EXPECT_EQ(once.pixelColor(grid->cellRect(1, 1).topLeft() + QPoint(box + 3, box / 2 + 3)),
              QColor(Qt::white));
}

TEST_F(EditorWindow, TableLargerThanTheScreenScrollsAndOkStaysInSight) {
    ASSERT_TRUE(dir.isValid());
    SavePicture(dir.filePath("p1.jpg"), 80, 60, Colours[0]);
    StartAlbum(a, dir.path(), 1, {MakePage(100, 100, 10000, "Big")});
    a.CurPage = 1;
    a.LoadCurrentSettings(a.Pages[1]);
    TestThumbnailPass(a, errors);
    show();
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_LE(form->width(), screen.width());
    EXPECT_LE(form->height(), screen.height());
    EXPECT_TRUE(form->rect().contains(form->bitBtn2()->geometry()));
    EXPECT_TRUE(form->drawGrid1()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form->drawGrid1()->verticalScrollBar()->isVisible());
    EXPECT_EQ(form->drawGrid1()->tableSize(), QSize(100 * 101, 100 * 101));
    EXPECT_TRUE(form->rect().contains(form->drawGrid1()->geometry()));
    // the far corner is reached by the keyboard, which scrolls it into view
    form->drawGrid1()->setFocus();
    for (int i = 0; i < 99; ++i) {
        QTest::keyClick(form->drawGrid1(), Qt::Key_Down);
        QTest::keyClick(form->drawGrid1(), Qt::Key_Right);
    }
    QTest::keyClick(form->drawGrid1(), Qt::Key_Return);
    EXPECT_EQ(a.EditCells(100, 100), 1);
    EXPECT_GT(form->drawGrid1()->verticalScrollBar()->value(), 0);
    EXPECT_GT(form->drawGrid1()->horizontalScrollBar()->value(), 0);
}

} // namespace
