#include "information_box.h"

#include <QMessageBox>

namespace pictora::ui {

void ShowInformationBox(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QString(), text);
}

void ShowHelpBox(QWidget* parent, const QStringList& lines) {
    QMessageBox::information(parent, QStringLiteral("Help"), lines.join(QLatin1Char('\n')));
}

} // namespace pictora::ui
