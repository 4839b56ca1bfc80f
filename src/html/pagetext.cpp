/*
 * Turns album values into pieces of page text and writes finished pages to disk. The escaping
 * functions each suit one place, such as an address, a script string, an attribute or a style
 * sheet, and cannot stand in for one another. The Add functions append to a list of lines that the
 * caller owns, and AddValue splits values holding line breaks so that one entry stays one line.
 * WritePageFile takes the finished list, joins and encodes it in memory and only then touches the
 * file.
 */
#include "html/pagetext.h"

#include "model/error.h"
#include "model/safefile.h"
#include "model/textcodec.h"
#include "model/texts.h"

#include <QRegularExpression>

namespace pictora {

// The cast to unsigned keeps a minus sign out of the page: 0x88 gives 000088, and -1 gives
// FFFFFFFF.
QString Hex6(int32_t colour) {
    // At least six digits; a value beyond 24 bits keeps its extra digits rather than being cut.
    return QStringLiteral("%1").arg(static_cast<uint32_t>(colour), 6, 16, QLatin1Char('0')).toUpper();
}

namespace {

// The percent sign is in the set because a name is taken literally: a file called a%20b must be
// addressed as a%2520b, or the browser would look for a name with a blank. Code units above 0x7F
// are never selected.
bool NeedsPercent(char16_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case ' ':
    case '"':
    case '#':
    case '%':
    case '&':
    case '\'':
    case '<':
    case '>':
    case '?':
    case '\\':
    case ':':
        return true;
    default:
        return false;
    }
}

// Two digits are enough because the callers pass only code units up to 0x7F; a tab becomes 09.
QString HexByte(char16_t c) {
    return QStringLiteral("%1").arg(static_cast<unsigned>(c), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString AddressOfName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar ch : name) {
        if (NeedsPercent(ch.unicode()))
            out += QLatin1Char('%') + HexByte(ch.unicode());
        else
            out += ch;
    }
    return out;
}

// The result is decoded twice, first as an attribute and then as a script string. An apostrophe
// would end the attribute, so it becomes a reference; a double quote would end only the script
// string, so a backslash does. The caller adds the surrounding quotes.
QString ScriptStringInAttribute(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == '&')
            out += QStringLiteral("&amp;");
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == '"')
            out += QStringLiteral("\\\"");
        else if (c == '\'')
            out += QStringLiteral("&#39;");
        else if (c < 0x20 || c == 0x7F)
            out += QStringLiteral("\\x") + HexByte(c);
        else
            out += ch;
    }
    return out;
}

// Works on UTF-16 units, so a character beyond U+FFFF becomes two escapes that the script reads as
// one surrogate pair. The surrounding quotes are part of the result.
QString ScriptString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == '"' || c == '\\')
            out += QLatin1Char('\\') + ch;
        else if (c >= 0x20 && c < 0x7F && c != '<')
            out += ch;
        else
            out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('"');
}

QString EscapedForAttribute(const QString& text) {
    QString out = text;
    // The ampersand goes first; later it would also change the references made by the next
    // replacements.
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // Trims the ends and turns each run of white space, line breaks included, into one blank.
    return out.simplified();
}

QString FontNameInPage(const QString& face) {
    QString out;
    out.reserve(face.size());
    for (QChar ch : face) {
        const char16_t c = ch.unicode();
        const bool ends =
            c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || QStringView(u"\"'<>{};\\`").contains(ch);
        if (!ends) out += ch;
    }
    return out;
}

QString NameAsComment(const QString& fileName) {
    QString out = fileName;
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

QString CharsetMetaLine() {
    return QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">");
}

QStringList PhoneFitLines(QChar quote) {
    const auto quoted = [quote](const char* s) {
        return QString::fromLatin1(s).replace(QLatin1Char('"'), quote);
    };
    // The fixed widths of tables and pictures stay as designed on a desktop; a screen no wider than a
    // tablet's (1024 px) caps them, and lets long words break, so nothing runs past its edge.
    return {quoted("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            quoted("<style type=\"text/css\">"),
            QStringLiteral("@media (max-width: 1024px) {"),
            QStringLiteral("body {overflow-wrap: anywhere}"),
            QStringLiteral("table, select {max-width: 100%}"),
            QStringLiteral("img {max-width: 100%; height: auto}"),
            QStringLiteral("}"),
            QStringLiteral("</style>")};
}

QString FooterLine(int lang) {
    return QStringLiteral("Page created by <a href=\"") + MakerSiteAddress() + Msg(Message::MakerPage, lang) +
           QStringLiteral("\"><b>Pictora</b></a>");
}

QString BodyTag(bool imageSet, const QString& image, bool colourSet, int32_t colour, QChar quote) {
    QString body = QStringLiteral("<BODY");
    if (imageSet) body += QStringLiteral(" BackGround=") + quote + AddressOfName(image) + quote;
    if (colourSet) body += QStringLiteral(" BgColor= #") + Hex6(colour);
    return body + QLatin1Char('>');
}

void AddCentered(QStringList& lines, const QStringList& text) {
    lines << QStringLiteral("<center>");
    AddValue(lines, text);
    lines << QStringLiteral("</center>");
}

void AddFooterAndCopyright(QStringList& lines, int lang, const QString& copyright) {
    lines << QStringLiteral("<br><br>") << QStringLiteral("<center>") << FooterLine(lang)
          << QStringLiteral("</center>");
    AddValue(lines, copyright);
}

void AddValue(QStringList& lines, const QString& value) {
    // The pair CR LF comes first in the pattern, so it counts as one break and leaves no empty
    // line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    lines += value.split(breaks);
}

void AddValue(QStringList& lines, const QStringList& value) {
    // An empty list joins to an empty text and so still adds one empty line.
    AddValue(lines, value.join(QLatin1Char('\n')));
}

void WritePageFile(const QString& path, const QStringList& lines, int lang, PageCharset charset) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = charset == PageCharset::Utf8 ? text.toUtf8() : EncodeText(text);
    if (const int error = WriteFileReplacing(path, bytes))
        throw Error(FileErrorText(Message::WriteFailed, path, error, lang));
}

} // namespace pictora
