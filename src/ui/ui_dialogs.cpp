/*
 * Answers the album flows with real windows: questions and notices become message boxes, choices
 * open choosers, and each settings dialog gets a form that lives only for its run. Questions,
 * notices and file choices first refresh the open dialog, so it shows current values behind them.
 * Windows for the generation run are passed on to generation_ when one is set, and each of those
 * calls has its own fallback when none is.
 */
#include "ui_dialogs.h"

#include "auto_fill_dialog.h"
#include "creation/layout_editor.h"
#include "file_dialogs.h"
#include "folder_dialog.h"
#include "font_dialog.h"
#include "header_dialog.h"
#include "index_design_dialog.h"
#include "insert_text_dialog.h"
#include "model/texts.h"
#include "move_pages_dialog.h"
#include "page_count_dialog.h"
#include "picture_design_dialog.h"
#include "table_size_dialog.h"
#include "toolkit_color.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace pictora::ui {

UiDialogs::UiDialogs(Album& album, QWidget* parent)
    : album_(album), startFolder_(QDir::currentPath()), parent_(parent), confirm_(*this) {}

UiDialogs::~UiDialogs() = default;

void UiDialogs::showOpenDialog() {
    if (DialogView* open = DialogView::topmost()) open->refresh();
}

namespace {
// A message box over the topmost window (the open dialog, else the main window), centred on it; the
// buttons are the toolkit's standard ones, so they follow the translation of the interface language.
QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton initial) {
    QWidget* over = QApplication::activeModalWidget();
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, over ? over : parent);
    box.setDefaultButton(initial);
    box.exec();
    return static_cast<QMessageBox::StandardButton>(box.standardButton(box.clickedButton()));
}
} // namespace

bool UiDialogs::askYesNo(int message, const QString& text) {
    showOpenDialog();
    // Replacing a file of the user's must be chosen, never the answer of a stray Enter.
    const QMessageBox::StandardButton initial = message == ForeignPage ? QMessageBox::No : QMessageBox::Yes;
    // Esc gives No here, because QMessageBox takes the only button with the No role as its escape
    // button. False therefore covers both a No and a dismissed box.
    return Ask(parent_, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, initial) ==
           QMessageBox::Yes;
}

Answer UiDialogs::askYesNoCancel(int, const QString& text) {
    showOpenDialog();
    switch (Ask(parent_, QMessageBox::Question, text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default: // Cancel, Esc and the close button
        return Answer::Cancel;
    }
}

void UiDialogs::showError(const QString& text) {
    showOpenDialog();
    Ask(parent_, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void UiDialogs::showMessage(const QString& text) {
    showOpenDialog();
    Ask(parent_, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

namespace {
QWidget* Over(QWidget* parent) {
    QWidget* over = QApplication::activeModalWidget();
    return over ? over : parent;
}
} // namespace

std::optional<QString> UiDialogs::chooseSaveFile(FileKind kind) {
    showOpenDialog();
    // Pictures start in the album's ImageDir, read at each call so that it follows the album. The
    // other kinds start in startFolder_, which is set once in the constructor.
    return ChooseFile(Over(parent_), kind, true, kind == FileKind::Picture ? album_.ImageDir : startFolder_);
}

std::optional<QString> UiDialogs::chooseOpenFile(FileKind kind) {
    showOpenDialog();
    return ChooseFile(Over(parent_), kind, false, kind == FileKind::Picture ? album_.ImageDir : startFolder_);
}

std::optional<FontChoice> UiDialogs::chooseFont(const FontChoice& preset) {
    return PixelFontDialog::ask(preset, Over(parent_));
}

std::optional<int32_t> UiDialogs::chooseColor() {
    // The chooser opens on white, as the caller passes no preset. A cancelled choice comes back as
    // nullopt, which differs from black, whose value is 0.
    const auto c = AskColor(Qt::white, Over(parent_));
    if (!c) return std::nullopt;
    // Red goes in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
    return FromQColor(*c);
}

// The wait window's bar belongs to the generation windows, which take the pass's progress themselves.
void UiDialogs::progress(int, int) {}

void UiDialogs::runFolderDialog(FolderDialog& d) {
    // The form is a temporary, destroyed at the end of this statement, so the window is gone
    // before closed() is asked.
    TForm3(d, parent_).run();
    // The window closes only through its logic; should it ever close otherwise, that is a Cancel.
    if (!d.closed()) d.Cancel();
}

void UiDialogs::runPageCountDialog(PageCountDialog& d) {
    TForm6(d, parent_).run();
    // Leaving by Exit has already told the logic. This covers a window that ended with the logic
    // still open, so the caller gets a finished dialog either way.
    if (!d.closed()) d.Exit();
}

void UiDialogs::runAutoFillDialog(AutoFillDialog& d) {
    TAddAuto(d, parent_).run();
}

void UiDialogs::runTableSizeDialog(TableSizeDialog& d) {
    TForm2(d, album_.Lang, parent_).run();
}

void UiDialogs::runHeaderDialog(HeaderDialog& d) {
    TForm9(d, parent_).run();
}

void UiDialogs::runIndexDesignDialog(IndexDesignDialog& d) {
    TForm10(d, album_, *this, parent_).run();
}

void UiDialogs::runPictureDesignDialog(PictureDesignDialog& d) {
    TForm13(d, album_.Lang, parent_).run();
}

void UiDialogs::runInsertTextDialog(InsertTextDialog& d) {
    TForm11(d, album_.Lang, currentYear(), parent_).run();
}

void UiDialogs::runMovePagesDialog(MovePagesDialog& d) {
    TForm15(d, parent_).run();
}

void UiDialogs::closeMainWindow() {
    // parent_ is a QPointer and turns null when the window is destroyed, so the test covers a
    // deleted window as well as one that was never given.
    if (parent_) parent_->close();
}

int UiDialogs::screenDpi() const {
    const QScreen* s = parent_ ? parent_->screen() : QGuiApplication::primaryScreen();
    // The DPI is rounded to the nearest whole number, so 119.6 gives 120. With no screen at all
    // the answer is 96.
    return s ? qRound(s->logicalDotsPerInch()) : 96;
}

void UiDialogs::openWait() {
    // generation_ is a plain pointer that this class never deletes, so whoever sets it must keep
    // it alive or reset it to null. Without it, opening and closing the wait window do nothing.
    if (generation_) generation_->openWait();
}
void UiDialogs::closeWait() {
    if (generation_) generation_->closeWait();
}
void UiDialogs::runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& dialogs) {
    if (generation_) return generation_->runThumbnailPass(pass, album, dialogs);
    // The qualified name calls the inherited implementation directly. An unqualified call would
    // come back to this override and recurse without end.
    GenerationWindows::runThumbnailPass(pass, album, dialogs);
}
const std::atomic<bool>* UiDialogs::cancelToken() const {
    // Null means there is no token to watch, so callers have to test the pointer before reading
    // it.
    return generation_ ? generation_->cancelToken() : nullptr;
}
void UiDialogs::runLayoutEditor(LayoutEditor& editor) {
    if (generation_) return generation_->runLayoutEditor(editor);
    confirm_.runLayoutEditor(editor);
}

} // namespace pictora::ui
