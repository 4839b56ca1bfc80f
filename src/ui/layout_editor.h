// TForm5: the layout editor window, a view over LayoutEditor; its OK writes the index page.
#pragma once

#include "creation/layout_editor.h"
#include "model/dialogs.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace pictora::ui {

// The thumbnails an editor shows, each file read once and then held in memory; a file that cannot be
// read is remembered as an empty picture.
class ThumbnailImages {
public:
    // Each picture is brought to the size shownSize gives for its own (as it is when none is set).
    void setShownSize(std::function<QSize(QSize)> shownSize) { shownSize_ = std::move(shownSize); }
    const QImage& image(const QString& path);
    int filesRead() const { return filesRead_; }

private:
    QHash<QString, QImage> images_;
    int filesRead_ = 0;
    std::function<QSize(QSize)> shownSize_;
};

// DrawGrid1: Rows x Cols cells of CellWidth x CellHeight with 1-pixel lines, painted from the held
// thumbnails (top left in the cell, white around it); an empty cell or a missing thumbnail is white.
// A click selects a cell; the arrow keys move the focus cell, Space or Enter selects it.
class LayoutGrid : public QWidget {
public:
    static constexpr int LineWidth = 1;

    LayoutGrid(const LayoutEditor& editor, ThumbnailImages& thumbnails, QWidget* parent = nullptr);
    void setSelectHandler(std::function<void(int row, int col)> handler) { onSelect_ = std::move(handler); }

    // The cell (row and column from 1) in widget coordinates.
    QRect cellRect(int row, int col) const;
    // The cell under a point, or false.
    bool cellAt(QPoint point, int& row, int& col) const;
    QSize sizeHint() const override;
    QPoint focusCell() const { return {focusCol_, focusRow_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void select(int row, int col);

    const LayoutEditor& editor_;
    ThumbnailImages& thumbnails_;
    EditorTable table_;
    std::function<void(int, int)> onSelect_;
    int focusRow_ = 1;
    int focusCol_ = 1;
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
    QScrollArea* gridArea() const { return gridArea_; }
    const ThumbnailImages& thumbnails() const { return thumbnails_; }

    // There is no Cancel: Esc and the window manager's close do nothing, OK is the only way out.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Button1Click();
    void Button2Click();
    void commentEdited(const QString& text);
    void refresh();
    void placeControls();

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
    QScrollArea* gridArea_;
    QString shownComment_; // Edit1's text as last set or filtered, to find what was typed
    int gridTop_ = 0;
};

} // namespace pictora::ui
