// The information box (program description, licence, author credit, dialog help) and the help box.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace pictora::ui {

// TForm12: text above the program's web address; returns when the user has closed it.
void ShowInformationBox(QWidget* parent, const QString& text);

// TForm14: the multi-line help titled "Help".
void ShowHelpBox(QWidget* parent, const QStringList& lines);

} // namespace pictora::ui
