// What a window needs beyond its captions to be used without a mouse or without sight: names for the
// controls no label names, and one key that accepts a dialog wherever its focus is. Header-only, so
// that the upload library's dialog keeps the same rules without linking the program's windows.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace pictora::ui {

// Names a control for screen readers where no label is its buddy. An editable combo box's text field
// is a control of its own to a reader, so it gets the same name.
inline void SetAccessibleName(QWidget* control, const QString& name) {
    control->setAccessibleName(name);
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

// Presses the dialog's default button, as Return does.
inline void PressDefaultButton(QDialog* dialog) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->window() == dialog && b->isDefault() && b->isVisible() && b->isEnabled()) {
            b->click();
            return;
        }
}

// An editable combo box keeps Return for itself; in a dialog it ends the entry as in a line edit and
// accepts the dialog. Watches the dialog until it is first shown, then the combo boxes it then holds.
class ReturnInComboBoxes : public QObject {
public:
    explicit ReturnInComboBoxes(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_) {
            if (event->type() == QEvent::Show && !watching_) {
                watching_ = true;
                for (QComboBox* combo : dialog_->findChildren<QComboBox*>())
                    if (combo->isEditable()) combo->installEventFilter(this);
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto* combo = qobject_cast<QComboBox*>(watched);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !combo ||
            combo->view()->isVisible())
            return false;
        PressDefaultButton(dialog_);
        return true;
    }

private:
    QDialog* dialog_;
    bool watching_ = false;
};

// The keys that accept a dialog: Return wherever it does not start a new line (editable combo boxes
// included), and Ctrl+Return (or Ctrl+Enter) from anywhere, also from a multi-line text.
inline void AcceptWithKeys(QDialog* dialog) {
    new ReturnInComboBoxes(dialog);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, dialog);
        QObject::connect(shortcut, &QShortcut::activated, dialog, [dialog] { PressDefaultButton(dialog); });
    }
}

} // namespace pictora::ui
