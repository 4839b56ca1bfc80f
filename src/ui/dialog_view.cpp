/*
 * Gives the dialogs their common window frame, accept keys and modal run, and keeps a stack of
 * those now running. run adds a view before its event loop starts and removes it afterwards, so
 * topmost finds the innermost one.
 */
#include "dialog_view.h"

#include "accessibility.h"

#include <QLabel>

#include <vector>

namespace pictora::ui {
namespace {
// The dialogs open inside one another (the border dialog inside the index page design dialog).
std::vector<DialogView*>& OpenViews() {
    static std::vector<DialogView*> views;
    return views;
}
} // namespace

DialogView::DialogView(QWidget* parent, bool closeButton) : QDialog(parent) {
    // CustomizeWindowHint drops the default title bar buttons, so the close button appears only
    // when asked for.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeButton) flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    AcceptWithKeys(this);
}

DialogView::~DialogView() {
    // Covers a view destroyed while still listed; after a finished run it finds nothing.
    std::erase(OpenViews(), this);
}

int DialogView::run() {
    OpenViews().push_back(this);
    const int result = exec();
    std::erase(OpenViews(), this);
    return result;
}

DialogView* DialogView::topmost() {
    return OpenViews().empty() ? nullptr : OpenViews().back();
}

QLabel* HeadingLabel(const QString& text, QWidget* parent, double scale) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * scale);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

} // namespace pictora::ui
