#include "ui_dialogs.h"

#include "creation/layout_editor.h"
#include "model/texts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

namespace pictora::ui {

UiDialogs::UiDialogs(Album& album, QWidget* parent) : album_(album), parent_(parent), confirm_(*this) {}

UiDialogs::~UiDialogs() = default;

bool UiDialogs::askYesNo(int, const QString& text) {
    return QMessageBox::question(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

Answer UiDialogs::askYesNoCancel(int, const QString& text) {
    switch (QMessageBox::question(parent_, QString(), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

void UiDialogs::showError(const QString& text) {
    QMessageBox::critical(parent_, QString(), text);
}

void UiDialogs::showMessage(const QString& text) {
    QMessageBox::information(parent_, QString(), text);
}

std::optional<QString> UiDialogs::chooseSaveFile(FileKind) {
    const QString f = QFileDialog::getSaveFileName(parent_);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<QString> UiDialogs::chooseOpenFile(FileKind) {
    const QString f = QFileDialog::getOpenFileName(parent_);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<FontChoice> UiDialogs::chooseFont(const FontChoice&) {
    return std::nullopt;
}

std::optional<int32_t> UiDialogs::chooseColor() {
    const QColor c = QColorDialog::getColor(Qt::white, parent_);
    if (!c.isValid()) return std::nullopt;
    return static_cast<int32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

void UiDialogs::progress(int, int) {}

void UiDialogs::runFolderDialog(FolderDialog& d) {
    if (!d.Ok()) d.Cancel();
}
void UiDialogs::runPageCountDialog(PageCountDialog& d) {
    if (!d.Ok()) d.Exit();
}
void UiDialogs::runAutoFillDialog(AutoFillDialog& d) {
    d.Ok();
}
void UiDialogs::runTableSizeDialog(TableSizeDialog& d) {
    for (int i = 0; i < 2 && !d.closed(); ++i)
        d.Ok();
}
void UiDialogs::runHeaderDialog(HeaderDialog& d) {
    d.Ok();
}
void UiDialogs::runIndexDesignDialog(IndexDesignDialog& d) {
    d.Ok();
}
void UiDialogs::runPictureDesignDialog(PictureDesignDialog& d) {
    d.Ok();
}
void UiDialogs::runInsertTextDialog(InsertTextDialog& d) {
    d.Ok(currentYear());
}
void UiDialogs::runMovePagesDialog(MovePagesDialog& d) {
    d.Cancel();
}

void UiDialogs::closeMainWindow() {
    if (parent_) parent_->close();
}

int UiDialogs::screenDpi() const {
    const QScreen* s = parent_ ? parent_->screen() : nullptr;
    return s ? qRound(s->logicalDotsPerInch()) : 96;
}

void UiDialogs::openWait() {
    if (generation_) generation_->openWait();
}
void UiDialogs::closeWait() {
    if (generation_) generation_->closeWait();
}
void UiDialogs::runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& dialogs) {
    if (generation_) return generation_->runThumbnailPass(pass, album, dialogs);
    GenerationWindows::runThumbnailPass(pass, album, dialogs);
}
const std::atomic<bool>* UiDialogs::cancelToken() const {
    return generation_ ? generation_->cancelToken() : nullptr;
}
void UiDialogs::runLayoutEditor(LayoutEditor& editor) {
    if (generation_) return generation_->runLayoutEditor(editor);
    confirm_.runLayoutEditor(editor);
}

} // namespace pictora::ui
