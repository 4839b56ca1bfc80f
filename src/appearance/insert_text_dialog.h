// TForm11: HTML put into every page (top and bottom texts) and the copyright line.
#pragma once

#include "appearance/check_box.h"
#include "model/album.h"

#include <QStringList>

namespace pictora {

// The copyright line as the dialog makes it.
QString CopyrightLine(int year, const QString& linkKind, const QString& link, const QString& name);

class InsertTextDialog {
public:
    explicit InsertTextDialog(Album& album);

    QString caption() const;
    static QStringList linkKinds(); // "mailto:", "http://"
    // The lines of a text box's text, one for one: none for an empty box, and a last line break
    // starts no further line.
    static QStringList memoLines(const QString& text);

    // The dialog always opens blank; it never shows the album's current texts.
    QStringList memo1;                             // top text
    QStringList memo2;                             // bottom text
    CheckBoxState checkBox1;                       // bottom
    CheckBoxState checkBox2;                       // top, before the header
    CheckBoxState checkBox3;                       // top, after the header
    CheckBoxState checkBox4;                       // copyright
    QString edit1;                                 // name
    QString edit2;                                 // link text
    QString linkKind = QStringLiteral("mailto: "); // ComboBox1's text

    // The link kind list's selection changed: its text becomes the selected item, or empty.
    void selectLinkKind(int index);
    // OK: replaces all six settings; the copyright line carries the given year.
    void Ok(int year);

private:
    Album& a_;
};

} // namespace pictora
