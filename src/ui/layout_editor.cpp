#include "layout_editor.h"

#include "information_box.h"
#include "model/error.h"
#include "model/texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

namespace pictora::ui {
namespace {

constexpr int Margin = 8;      // from the window's edges
constexpr int Gap = 40;        // between the picture and the controls right of it, and between buttons
constexpr int RowGap = 20;     // between the label, the comment box, the buttons and the grid
constexpr int EditWidth = 360; // the comment box; the label wraps to it

// Only what the user has just typed or pasted is filtered: a quote already in a stored comment stays.
// The new text ends at the cursor; what follows the cursor is the old text's tail.
QString FilterInserted(const QString& before, const QString& after, qsizetype cursor) {
    qsizetype suffix = after.size() - cursor;
    if (cursor < 0 || suffix < 0 || suffix > before.size() || before.right(suffix) != after.right(suffix)) {
        suffix = 0; // not an insertion at the cursor: compare from both ends
        const qsizetype shorter = std::min(before.size(), after.size());
        while (suffix < shorter && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
    }
    const qsizetype end = after.size() - suffix;
    qsizetype prefix = 0;
    while (prefix < end && prefix < before.size() - suffix && before[prefix] == after[prefix])
        ++prefix;
    QString text = after;
    for (qsizetype i = prefix; i < end; ++i)
        text[i] = LayoutEditor::Edit1KeyPress(text[i]);
    return text;
}

} // namespace

const QImage& ThumbnailImages::image(const QString& path) {
    auto it = images_.find(path);
    if (it == images_.end()) {
        QImage loaded;
        if (!path.isEmpty()) {
            ++filesRead_;
            loaded.load(path);
            const QSize shown = shownSize_ && !loaded.isNull() ? shownSize_(loaded.size()) : loaded.size();
            if (shown != loaded.size() && !shown.isEmpty())
                loaded = loaded.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        it = images_.insert(path, loaded);
    }
    return *it;
}

LayoutGrid::LayoutGrid(const LayoutEditor& editor, ThumbnailImages& thumbnails, QWidget* parent)
    : QWidget(parent), editor_(editor), thumbnails_(thumbnails), table_(editor.table()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(sizeHint());
}

QSize LayoutGrid::sizeHint() const {
    return {table_.tableWidth + table_.cols * LineWidth + 10,
            table_.cellHeight * table_.rows + table_.rows * LineWidth + 10};
}

QRect LayoutGrid::cellRect(int row, int col) const {
    // A line on every side of every cell, the outer frame included.
    return {LineWidth + (col - 1) * (table_.cellWidth + LineWidth),
            LineWidth + (row - 1) * (table_.cellHeight + LineWidth), table_.cellWidth, table_.cellHeight};
}

bool LayoutGrid::cellAt(QPoint p, int& row, int& col) const {
    if (p.x() < 0 || p.y() < 0 || table_.cellWidth <= 0 || table_.cellHeight <= 0) return false;
    col = (p.x() - LineWidth) / (table_.cellWidth + LineWidth) + 1;
    row = (p.y() - LineWidth) / (table_.cellHeight + LineWidth) + 1;
    return row <= table_.rows && col <= table_.cols && cellRect(row, col).contains(p);
}

void LayoutGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Window));
    if (table_.rows <= 0 || table_.cols <= 0 || table_.cellWidth <= 0 || table_.cellHeight <= 0) return;
    const int stepX = table_.cellWidth + LineWidth, stepY = table_.cellHeight + LineWidth;
    // Only the cells the exposed rectangle touches: a scrolled 100 x 100 table repaints a screenful.
    const int c0 = std::max(exposed.left() / stepX + 1, 1),
              c1 = std::min(exposed.right() / stepX + 1, table_.cols);
    const int r0 = std::max(exposed.top() / stepY + 1, 1),
              r1 = std::min(exposed.bottom() / stepY + 1, table_.rows);
    const QColor line(0xC0, 0xC0, 0xC0);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const QRect cell = cellRect(r, c);
            painter.fillRect(cell.adjusted(-LineWidth, -LineWidth, LineWidth, LineWidth), line);
            painter.fillRect(cell, Qt::white);
            const int k = editor_.cellPicture(r, c);
            if (k == 0) continue;
            const QImage& thumb = thumbnails_.image(editor_.thumbnailFile(k));
            if (thumb.isNull()) continue;
            painter.drawImage(
                cell.topLeft(), thumb,
                QRect(0, 0, std::min(thumb.width(), cell.width()), std::min(thumb.height(), cell.height())));
        }
    if (hasFocus() && focusRow_ >= r0 && focusRow_ <= r1 && focusCol_ >= c0 && focusCol_ <= c1) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        painter.drawRect(cellRect(focusRow_, focusCol_).adjusted(1, 1, -1, -1));
    }
}

void LayoutGrid::select(int row, int col) {
    focusRow_ = row;
    focusCol_ = col;
    if (onSelect_) onSelect_(row, col);
    update();
}

void LayoutGrid::mousePressEvent(QMouseEvent* event) {
    int row = 0, col = 0;
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), row, col)) {
        setFocus(Qt::MouseFocusReason);
        select(row, col);
    }
}

void LayoutGrid::keyPressEvent(QKeyEvent* event) {
    int row = focusRow_, col = focusCol_;
    switch (event->key()) {
    case Qt::Key_Left:
        --col;
        break;
    case Qt::Key_Right:
        ++col;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Home:
        col = 1;
        break;
    case Qt::Key_End:
        col = table_.cols;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (table_.rows > 0 && table_.cols > 0) select(focusRow_, focusCol_);
        return;
    default:
        return QWidget::keyPressEvent(event);
    }
    const QRect old = cellRect(focusRow_, focusCol_);
    focusRow_ = std::clamp(row, 1, std::max(table_.rows, 1));
    focusCol_ = std::clamp(col, 1, std::max(table_.cols, 1));
    update(old);
    update(cellRect(focusRow_, focusCol_));
    // Keep the focus cell in sight inside the scroll area.
    if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
        const QRect cell = cellRect(focusRow_, focusCol_);
        area->ensureVisible(cell.center().x(), cell.center().y(), cell.width() / 2 + 2,
                            cell.height() / 2 + 2);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
}

TForm5::TForm5(LayoutEditor& editor, Dialogs& errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), editor_(editor),
      errors_(errors) {
    thumbnails_.setShownSize([&editor](QSize file) { return editor.shownSize(file); });
    const int lang = editor.language();
    const EditorTable table = editor.table();

    image1_ = new PictureBox(this);
    image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image1_->setAutoFillBackground(true);
    QPalette white = image1_->palette();
    white.setColor(QPalette::Window, Qt::white);
    image1_->setPalette(white);
    image1_->setToolTip(Msg(68, lang));
    image1_->setClickHandler([this] {
        editor_.Image1Click();
        refresh();
    });

    label1_ = new QLabel(Msg(73, lang), this);
    label1_->setWordWrap(true);
    QPalette navy = label1_->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    label1_->setPalette(navy);

    edit1_ = new QLineEdit(this);
    label1_->setBuddy(edit1_);
    connect(edit1_, &QLineEdit::textEdited, this, [this](const QString& t) { commentEdited(t); });

    bitBtn2_ = new QPushButton(QStringLiteral("OK"), this);
    bitBtn2_->setDefault(true);
    bitBtn2_->setAutoDefault(true);
    connect(bitBtn2_, &QPushButton::clicked, this, [this] { Button1Click(); });
    bitBtn3_ = new QPushButton(Msg(45, lang), this);
    bitBtn3_->setAutoDefault(false);
    connect(bitBtn3_, &QPushButton::clicked, this, [this] { Button2Click(); });
    bitBtn1_ = new QPushButton(this);
    bitBtn1_->setAutoDefault(false);
    connect(bitBtn1_, &QPushButton::clicked, this, [this] {
        editor_.setCommentText(edit1_->text());
        editor_.BitBtn1Click();
        refresh();
    });

    comboBox1_ = new QComboBox(this);
    comboBox1_->addItems(editor.listItems());
    comboBox1_->setMaxVisibleItems(20);
    connect(comboBox1_, &QComboBox::activated, this, [this](int index) {
        editor_.setCommentText(edit1_->text());
        editor_.ComboBox1Change(index);
        refresh();
    });

    gridArea_ = new QScrollArea(this);
    gridArea_->setFrameShape(QFrame::NoFrame);
    gridArea_->setWidgetResizable(false);
    drawGrid1_ = new LayoutGrid(editor, thumbnails_);
    gridArea_->setWidget(drawGrid1_);
    drawGrid1_->setSelectHandler([this](int row, int col) {
        editor_.setCommentText(edit1_->text());
        editor_.DrawGrid1SelectCell(row, col);
        refresh();
    });

    setTabOrder(edit1_, bitBtn2_);
    setTabOrder(bitBtn2_, bitBtn3_);
    setTabOrder(bitBtn3_, bitBtn1_);
    setTabOrder(bitBtn1_, comboBox1_);
    setTabOrder(comboBox1_, drawGrid1_);

    // The picture box keeps one cell's size, so the layout does not move with each picture.
    image1_->setFixedSize(std::max(table.cellWidth, 16), std::max(table.cellHeight, 16));
    refresh();
    placeControls();

    // The window as large as its content, but never beyond the screen: the grid then scrolls.
    const QSize grid = drawGrid1_->sizeHint();
    const int contentRight = std::max(
        {Margin + grid.width() + Margin, edit1_->geometry().right() + 20, bitBtn1_->geometry().right() + 20});
    QSize wanted(contentRight, gridTop_ + grid.height() + 40);
    if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = s->availableSize() * 9 / 10;
        wanted = wanted.boundedTo(room);
    }
    setMinimumSize(std::min(contentRight, bitBtn1_->geometry().right() + 20), gridTop_ + 60);
    resize(wanted);
}

void TForm5::placeControls() {
    const QSize picture = image1_->size();
    image1_->move(Margin, Margin);
    const int left = Margin + picture.width() + Gap;
    label1_->setGeometry(left, Margin, EditWidth, label1_->heightForWidth(EditWidth));
    edit1_->setGeometry(left, label1_->geometry().bottom() + 1 + RowGap, EditWidth,
                        edit1_->sizeHint().height());
    const int buttonsTop = edit1_->geometry().bottom() + 1 + RowGap;
    int x = left;
    for (QPushButton* b : {bitBtn2_, bitBtn3_, bitBtn1_}) {
        // Wide enough for either mode's text, so the mode button does not change size.
        int width = std::max(b->sizeHint().width(), 90);
        if (b == bitBtn1_)
            width = std::max({width, b->fontMetrics().horizontalAdvance(Msg(63, editor_.language())) + 24,
                              b->fontMetrics().horizontalAdvance(Msg(64, editor_.language())) + 24});
        b->setGeometry(x, buttonsTop, width, b->sizeHint().height());
        x += width + Gap;
    }
    const int comboTop = Margin + editor_.table().cellHeight + 15;
    comboBox1_->setGeometry(Margin, comboTop, std::max(picture.width(), 220),
                            comboBox1_->sizeHint().height());
    gridTop_ = std::max(comboBox1_->geometry().bottom(), bitBtn2_->geometry().bottom()) + 1 + RowGap;
}

void TForm5::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize grid = drawGrid1_->sizeHint();
    const int room = std::max(height() - gridTop_ - 40, 40);
    const int roomWidth = std::max(width() - 2 * Margin, 40);
    // Scroll bars only where the grid does not fit; they take their own room from the area.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int w = std::min(grid.width(), roomWidth), h = std::min(grid.height(), room);
    if (w < grid.width()) h = std::min(grid.height() + bar, room);
    if (h < grid.height()) w = std::min(grid.width() + bar, roomWidth);
    gridArea_->setGeometry(Margin, gridTop_, w, h);
}

void TForm5::commentEdited(const QString& text) {
    const QString filtered = FilterInserted(shownComment_, text, edit1_->cursorPosition());
    if (filtered != text) {
        // The text keeps its length, so the cursor stays where it was.
        const int cursor = edit1_->cursorPosition();
        edit1_->setText(filtered);
        edit1_->setCursorPosition(cursor);
    }
    shownComment_ = filtered;
    editor_.setCommentText(filtered);
}

void TForm5::refresh() {
    setWindowTitle(editor_.caption());
    setToolTip(editor_.hint());
    bitBtn1_->setText(editor_.modeButtonText());
    const QImage& shown = thumbnails_.image(editor_.shownThumbnail());
    image1_->setPixmap(shown.isNull() ? QPixmap() : QPixmap::fromImage(shown));
    if (edit1_->text() != editor_.commentText()) edit1_->setText(editor_.commentText());
    shownComment_ = edit1_->text();
    comboBox1_->setCurrentIndex(editor_.listIndex());
    drawGrid1_->update();
}

void TForm5::Button1Click() {
    editor_.setCommentText(edit1_->text());
    try {
        editor_.Button1Click();
    } catch (const Error& e) {
        // The layout is kept; the user may free the file and press OK again.
        errors_.showError(e.text());
        refresh();
        return;
    }
    accept();
}

void TForm5::Button2Click() {
    ShowHelpBox(this, LayoutEditor::HelpLines(editor_.language()));
}

void TForm5::closeEvent(QCloseEvent* event) {
    if (editor_.closed()) return QDialog::closeEvent(event);
    event->ignore();
}

} // namespace pictora::ui
