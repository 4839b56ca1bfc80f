// TForm5: the layout editor window, a view over LayoutEditor; its OK writes the index page.
#pragma once

#include "creation/layout_editor.h"
#include "model/dialogs.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTableView>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pictora::ui {

// The thumbnails an editor shows, each file read once and then held in memory; a file that cannot be
// read is remembered as an empty picture.
class ThumbnailImages {
public:
    // Each picture is shown at the size shownSize gives for its own (as it is when none is set): a
    // picture with more pixels than that keeps them all, as its device pixel ratio, so that a screen
    // of that density shows it sharp.
    void setShownSize(std::function<QSize(QSize)> shownSize) { shownSize_ = std::move(shownSize); }
    const QImage& image(const QString& path);
    int filesRead() const { return filesRead_; }

private:
    QHash<QString, QImage> images_;
    int filesRead_ = 0;
    std::function<QSize(QSize)> shownSize_;
};

// The page's cells as a table for the grid: one item per cell, read by a screen reader as the
// editor's text for it (position, picture and comment, or empty).
class LayoutCells : public QAbstractTableModel {
public:
    explicit LayoutCells(const LayoutEditor& editor, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The editor's cells may have changed: every item is read again.
    void refresh();

private:
    const LayoutEditor& editor_;
    EditorTable table_;
};

// DrawGrid1: Rows x Cols cells of CellWidth x CellHeight with 1-pixel lines, painted from the held
// thumbnails (top left in the cell, the theme's base colour around it); an empty cell or a missing
// thumbnail shows the base colour only. A click selects a cell; the arrow keys move the focus cell,
// Space or Enter selects it. It scrolls itself when the table is larger than its room.
class LayoutGrid : public QTableView {
public:
    static constexpr int LineWidth = 1;

    LayoutGrid(const LayoutEditor& editor, ThumbnailImages& thumbnails, QWidget* parent = nullptr);
    void setSelectHandler(std::function<void(int row, int col)> handler) { onSelect_ = std::move(handler); }
    // The cells were changed by the editor.
    void refresh();

    // The cell (row and column from 1) in the viewport's coordinates.
    QRect cellRect(int row, int col) const;
    QSize sizeHint() const override;
    // The whole table, without scroll bars.
    QSize tableSize() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void select(const QModelIndex& index);

    LayoutCells cells_;
    EditorTable table_;
    std::function<void(int, int)> onSelect_;
};

// Image1: the current picture in a white box of one cell's size; a click asks for the next picture.
class PictureBox : public QLabel {
public:
    using QLabel::QLabel;
    void setClickHandler(std::function<void()> handler) { onClick_ = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> onClick_;
};

class TForm5 : public QDialog {
public:
    // errors: where a failed OK is reported (the window then stays open for another try).
    TForm5(LayoutEditor& editor, Dialogs& errors, QWidget* parent = nullptr);

    PictureBox* image1() const { return image1_; }
    QLabel* label1() const { return label1_; }
    QLineEdit* edit1() const { return edit1_; }
    QPushButton* bitBtn1() const { return bitBtn1_; } // mode
    QPushButton* bitBtn2() const { return bitBtn2_; } // OK
    QPushButton* bitBtn3() const { return bitBtn3_; } // Help
    QComboBox* comboBox1() const { return comboBox1_; }
    LayoutGrid* drawGrid1() const { return drawGrid1_; }
    const ThumbnailImages& thumbnails() const { return thumbnails_; }

    // There is no Cancel: Esc and the window manager's close do nothing, OK is the only way out.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Button1Click();
    void Button2Click();
    void commentEdited(const QString& text);
    void refresh();

    LayoutEditor& editor_;
    Dialogs& errors_;
    ThumbnailImages thumbnails_;
    PictureBox* image1_;
    QLabel* label1_;
    QLineEdit* edit1_;
    QPushButton* bitBtn1_;
    QPushButton* bitBtn2_;
    QPushButton* bitBtn3_;
    QComboBox* comboBox1_;
    LayoutGrid* drawGrid1_;
    QString shownComment_; // Edit1's text as last set or filtered, to find what was typed
};

} // namespace pictora::ui
