// DialogView: the frame every settings dialog of the album shares — modal, centred on its parent, shows
// its logic object's fields and hands every button and key to that logic.
#pragma once

#include <QDialog>

class QLabel;

namespace pictora::ui {

class DialogView : public QDialog {
public:
    // closeButton: whether the title bar offers a close button at all.
    DialogView(QWidget* parent, bool closeButton);
    ~DialogView() override;

    // Shows the dialog modally until its logic lets it close. While it runs it is the topmost open
    // dialog, which a question asked by its logic refreshes first.
    int run();
    static DialogView* topmost();

    // Shows the logic object's fields again (they may have changed under the view).
    virtual void refresh() {}

protected:
    // Hands what the controls show to the logic object.
    virtual void push() {}
    // One event for the logic: the controls' values first, the step, then the logic's values shown.
    template <class Step> void forward(Step step) {
        push();
        step();
        refresh();
    }

    // Esc and the window manager's close: what the dialog's own Cancel or Exit means. A dialog
    // without one stays open; a closed window never acts as OK.
    virtual void escape() {}
    void reject() override { escape(); }
    // Closes the dialog once its logic has closed it.
    void leave() { QDialog::done(QDialog::Accepted); }
};

// A label in a larger, bold font (the dialogs' headings), in the theme's own text colour.
QLabel* HeadingLabel(const QString& text, QWidget* parent, double scale = 1.4);

} // namespace pictora::ui
