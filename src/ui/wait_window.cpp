#include "wait_window.h"

#include "model/texts.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pictora::ui {

TForm8::TForm8(int scanTotal, int lang, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(Msg(WaitTitle, lang));
    // Nothing else may be used while the pass owns the album.
    setWindowModality(Qt::ApplicationModal);

    label1_ = new QLabel(Msg(Message::MakingThumbnails, lang), this);
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setWordWrap(true);
    QFont bold = label1_->font();
    bold.setBold(true);
    label1_->setFont(bold);

    progressBar1_ = new QProgressBar(this);
    progressBar1_->setRange(0, std::max(scanTotal - 1, 0));
    progressBar1_->setValue(0);
    progressBar1_->setMinimumWidth(320);

    cancel_ = new QPushButton(Msg(Message::CancelButton, lang), this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    connect(cancel_, &QPushButton::clicked, this, [this] { requestCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_);
    layout->addWidget(progressBar1_);
    layout->addWidget(buttons);
    setFixedSize(sizeHint());
}

void TForm8::setPosition(int position) {
    progressBar1_->setValue(std::clamp(position, progressBar1_->minimum(), progressBar1_->maximum()));
}

void TForm8::requestCancel() {
    if (cancelled_) return;
    cancelled_ = true;
    // The picture in progress is finished first; the button shows that the request was taken.
    cancel_->setEnabled(false);
    if (onCancel_) onCancel_();
}

void TForm8::reject() {
    requestCancel();
}

void TForm8::closeEvent(QCloseEvent* event) {
    // Only the run closes the window; the window manager's close asks for a stop like Cancel.
    if (!event->spontaneous()) return QDialog::closeEvent(event);
    event->ignore();
    requestCancel();
}

} // namespace pictora::ui
