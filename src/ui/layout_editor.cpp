#include "layout_editor.h"

#include "accessibility.h"
#include "information_box.h"
#include "model/error.h"
#include "model/texts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>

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
            if (shown.width() > 0 && shown.width() < loaded.width())
                loaded.setDevicePixelRatio(qreal(loaded.width()) / shown.width());
            else if (shown != loaded.size() && !shown.isEmpty())
                loaded = loaded.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        it = images_.insert(path, loaded);
    }
    return *it;
}

LayoutCells::LayoutCells(const LayoutEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), editor_(editor), table_(editor.table()) {}

int LayoutCells::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.rows;
}

int LayoutCells::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.cols;
}

QVariant LayoutCells::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::AccessibleTextRole) return {};
    return editor_.cellText(index.row() + 1, index.column() + 1);
}

void LayoutCells::refresh() {
    if (table_.rows > 0 && table_.cols > 0)
        emit dataChanged(index(0, 0), index(table_.rows - 1, table_.cols - 1), {Qt::AccessibleTextRole});
}

namespace {

// Paints a cell: the theme's base colour, the thumbnail of its picture at its top left, and the focus
// cell's frame.
class CellPainter : public QStyledItemDelegate {
public:
    CellPainter(const LayoutEditor& editor, ThumbnailImages& thumbnails, QObject* parent)
        : QStyledItemDelegate(parent), editor_(editor), thumbnails_(thumbnails) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setClipRect(option.rect);
        painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        const int k = editor_.cellPicture(index.row() + 1, index.column() + 1);
        const QImage& thumb = k == 0 ? none_ : thumbnails_.image(editor_.thumbnailFile(k));
        if (!thumb.isNull()) {
            // A 2x thumbnail is drawn at its page size, with all its pixels on a 2x screen.
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(QPointF(option.rect.topLeft()), thumb);
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        }
        painter->restore();
    }

private:
    const LayoutEditor& editor_;
    ThumbnailImages& thumbnails_;
    const QImage none_;
};

} // namespace

LayoutGrid::LayoutGrid(const LayoutEditor& editor, ThumbnailImages& thumbnails, QWidget* parent)
    : QTableView(parent), cells_(editor), table_(editor.table()) {
    setModel(&cells_);
    setItemDelegate(new CellPainter(editor, thumbnails, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid; the arrows move within it.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->hide();
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    // Each section is a cell and the grid line after it.
    horizontalHeader()->setDefaultSectionSize(table_.cellWidth + LineWidth);
    verticalHeader()->setDefaultSectionSize(table_.cellHeight + LineWidth);
    if (table_.rows > 0 && table_.cols > 0) setCurrentIndex(cells_.index(0, 0));
}

void LayoutGrid::refresh() {
    cells_.refresh();
    viewport()->update();
}

QRect LayoutGrid::cellRect(int row, int col) const {
    return visualRect(cells_.index(row - 1, col - 1));
}

QSize LayoutGrid::tableSize() const {
    return {table_.cols * (table_.cellWidth + LineWidth), table_.rows * (table_.cellHeight + LineWidth)};
}

QSize LayoutGrid::sizeHint() const {
    return tableSize();
}

void LayoutGrid::select(const QModelIndex& index) {
    if (index.isValid() && onSelect_) onSelect_(index.row() + 1, index.column() + 1);
}

void LayoutGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        setCurrentIndex(index);
        select(index);
    }
}

void LayoutGrid::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain) break;
        // The focus cell is acted on; the key goes no further (Return must not press OK here).
        select(currentIndex());
        event->accept();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
}

TForm5::TForm5(LayoutEditor& editor, Dialogs& errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), editor_(editor),
      errors_(errors) {
    AcceptWithKeys(this);
    thumbnails_.setShownSize([&editor](QSize file) { return editor.shownSize(file); });
    const int lang = editor.language();
    const EditorTable table = editor.table();

    image1_ = new PictureBox(this);
    image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image1_->setAutoFillBackground(true);
    image1_->setBackgroundRole(QPalette::Base); // the picture on a cell's colour
    image1_->setToolTip(Msg(Message::ChangePictureHint, lang));
    image1_->setClickHandler([this] {
        editor_.Image1Click();
        refresh();
    });
    // The picture box keeps one cell's size, so the layout does not move with each picture.
    image1_->setFixedSize(std::max(table.cellWidth, 16), std::max(table.cellHeight, 16));

    label1_ = new QLabel(Msg(Message::CommentPrompt, lang), this);
    label1_->setWordWrap(true);
    label1_->setFixedWidth(EditWidth);

    edit1_ = new QLineEdit(this);
    edit1_->setFixedWidth(EditWidth);
    label1_->setBuddy(edit1_);
    connect(edit1_, &QLineEdit::textEdited, this, [this](const QString& t) { commentEdited(t); });

    // Qt's own OK, in the interface language through Qt's translations.
    bitBtn2_ = new QPushButton(QCoreApplication::translate("QPlatformTheme", "OK"), this);
    bitBtn2_->setDefault(true);
    bitBtn2_->setAutoDefault(true);
    connect(bitBtn2_, &QPushButton::clicked, this, [this] { Button1Click(); });
    bitBtn3_ = new QPushButton(Msg(Message::HelpButton, lang), this);
    bitBtn3_->setAutoDefault(false);
    connect(bitBtn3_, &QPushButton::clicked, this, [this] { Button2Click(); });
    bitBtn1_ = new QPushButton(this);
    bitBtn1_->setAutoDefault(false);
    connect(bitBtn1_, &QPushButton::clicked, this, [this] {
        editor_.setCommentText(edit1_->text());
        editor_.BitBtn1Click();
        refresh();
    });
    for (QPushButton* b : {bitBtn2_, bitBtn3_, bitBtn1_}) {
        // Wide enough for either mode's text, so the mode button does not change size.
        int width = std::max(b->sizeHint().width(), 90);
        if (b == bitBtn1_)
            for (int m : {Message::ReplaceMode, Message::InsertMode})
                width = std::max(width, b->fontMetrics().horizontalAdvance(Msg(m, lang)) + 24);
        b->setMinimumWidth(width);
    }

    comboBox1_ = new QComboBox(this);
    comboBox1_->addItems(editor.listItems());
    comboBox1_->setMaxVisibleItems(20);
    comboBox1_->setMinimumWidth(std::max(image1_->width(), 220));
    comboBox1_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SetAccessibleName(comboBox1_, editor.listCaption());
    connect(comboBox1_, &QComboBox::activated, this, [this](int index) {
        editor_.setCommentText(edit1_->text());
        editor_.ComboBox1Change(index);
        refresh();
    });

    drawGrid1_ = new LayoutGrid(editor, thumbnails_, this);
    drawGrid1_->setSelectHandler([this](int row, int col) {
        editor_.setCommentText(edit1_->text());
        editor_.DrawGrid1SelectCell(row, col);
        refresh();
    });

    // The picture, right of it the comment and the buttons; the list under both, then the grid.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Gap);
    for (QPushButton* b : {bitBtn2_, bitBtn3_, bitBtn1_})
        buttons->addWidget(b);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(RowGap);
    controls->addWidget(label1_);
    controls->addWidget(edit1_);
    controls->addLayout(buttons);
    controls->addStretch(1);
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(Gap);
    top->setVerticalSpacing(15);
    top->addWidget(image1_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    top->addLayout(controls, 0, 1);
    top->addWidget(comboBox1_, 1, 0, 1, 2, Qt::AlignLeft);
    top->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(RowGap);
    layout->addLayout(top);
    layout->addWidget(drawGrid1_, 1, Qt::AlignLeft | Qt::AlignTop);

    setTabOrder(edit1_, bitBtn2_);
    setTabOrder(bitBtn2_, bitBtn3_);
    setTabOrder(bitBtn3_, bitBtn1_);
    setTabOrder(bitBtn1_, comboBox1_);
    setTabOrder(comboBox1_, drawGrid1_);
    refresh();

    // The window as large as its content, but never beyond the screen: the grid then scrolls.
    QSize wanted = sizeHint();
    if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(s->availableSize() * 9 / 10);
    resize(wanted.expandedTo(minimumSizeHint()));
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
    drawGrid1_->setAccessibleName(editor_.caption());
    drawGrid1_->refresh();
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
