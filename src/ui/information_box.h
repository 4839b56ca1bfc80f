// The information box (program description, licence, author credit, dialog help) and the help box.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

namespace pictora::ui {

// The address the information box shows and opens: the maker's page vuvudaz.htm.
QString SiteAddress();

// TForm12: a text above the program's web address and an OK button.
class TForm12 : public QDialog {
    Q_OBJECT
public:
    explicit TForm12(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    void StaticText1Click();
    QLabel* label1_;
};

// TForm14: the multi-line help titled "Help".
class TForm14 : public QDialog {
    Q_OBJECT
public:
    explicit TForm14(QWidget* parent = nullptr);
    void setLines(const QStringList& lines);
    QStringList lines() const;

private:
    QPlainTextEdit* memo1_;
};

// Shows TForm12 with the text modally; returns when the user has closed it.
void ShowInformationBox(QWidget* parent, const QString& text);

// Shows TForm14 with the lines modally.
void ShowHelpBox(QWidget* parent, const QStringList& lines);

} // namespace pictora::ui
