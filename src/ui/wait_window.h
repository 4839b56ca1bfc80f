// TForm8: the wait window shown while a page's thumbnails are made, with its progress bar and Cancel.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pictora::ui {

class TForm8 : public QDialog {
public:
    // The bar runs from 0 to scanTotal - 1 (the folder's directory entries). lang: 0 Russian, 1 English.
    TForm8(int scanTotal, int lang, QWidget* parent = nullptr);

    // Called once when the user asks to stop (the Cancel button or Esc).
    void setCancelHandler(std::function<void()> handler) { onCancel_ = std::move(handler); }
    void setPosition(int position);
    bool cancelRequested() const { return cancelled_; }

    QLabel* label1() const { return label1_; }
    QProgressBar* progressBar1() const { return progressBar1_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Esc means Cancel; the window itself is closed by the run, never by the user.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void requestCancel();

    QLabel* label1_;
    QProgressBar* progressBar1_;
    QPushButton* cancel_;
    std::function<void()> onCancel_;
    bool cancelled_ = false;
};

} // namespace pictora::ui
