#include "appearance/insert_text_dialog.h"

#include "model/texts.h"

namespace pictora {

QString CopyrightLine(int year, const QString& linkKind, const QString& link, const QString& name) {
    return QStringLiteral("<center><br>Copyright &copy; ") + QString::number(year) + QStringLiteral(" ") +
           QStringLiteral("<a href=\"") + linkKind + link + QStringLiteral("\">") + name +
           QStringLiteral("</A> All rights reserved.") + QStringLiteral("</center>");
}

InsertTextDialog::InsertTextDialog(Album& album) : a_(album) {}

QString InsertTextDialog::caption() const {
    return Msg(Message::InsertTextsCommand, a_.Lang);
}

QStringList InsertTextDialog::linkKinds() {
    return {QStringLiteral("mailto:"), QStringLiteral("http://")};
}

// Both line break styles end up as a line feed: "a\r\nb\r\n" splits into a, b and an empty piece,
// which is dropped. A lone line break yields one blank line.
QStringList InsertTextDialog::memoLines(const QString& text) {
    if (text.isEmpty()) return {};
    QString t = text;
    t.remove(QLatin1Char('\r'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

void InsertTextDialog::selectLinkKind(int index) {
    const QStringList kinds = linkKinds();
    linkKind = (index >= 0 && index < kinds.size()) ? kinds[index] : QString();
}

void InsertTextDialog::Ok(int year) {
    a_.InsertTopBefore = checkBox2.checked;
    a_.InsertTopAfter = checkBox3.checked;
    a_.InsertBottom = checkBox1.checked;
    a_.TopInsertText = memo1;
    a_.BottomInsertText = memo2;
    a_.CopyrightHtml = checkBox4.checked ? CopyrightLine(year, linkKind, edit2, edit1) : QString();
}

} // namespace pictora
