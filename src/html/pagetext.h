// Pieces shared by the index and picture page writers: value forms, safe addresses, the file form.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace pictora {

// A colour 0xRRGGBB as six upper-case hexadecimal digits.
QString Hex6(int32_t colour);

// A file name used as an address (href, src, BackGround, docopen's first argument): blanks, quotes,
// "#", "%", "&", apostrophes, "<", ">", "?", backslashes, colons and control characters become "%HH", so
// that a picture named "Mom's day #2.jpg" is reached as a file and not cut at a quote or a fragment.
// Every other character, Cyrillic included, stays as it is.
QString AddressOfName(const QString& name);

// A text passed as a double-quoted script string inside an attribute in apostrophes (docopen's second
// argument). The attribute is decoded before the script runs, so "&" is escaped first.
QString ScriptStringInAttribute(const QString& text);

// A text as a double-quoted script string of ASCII characters only; "<" is escaped too, so that no
// string can end the script element it stands in.
QString ScriptString(const QString& text);

// Plain text in a double-quoted attribute: what could end it or start markup becomes a reference.
QString EscapedForAttribute(const QString& text);

// A font name as it goes into a page's style sheet and into the docopen script. A name comes from
// the font dialog, an album file or a template; characters that could end the quoted name, the rule,
// the script string or the element (quotes, "<", ">", "{", "}", ";", backslash, line breaks and other
// control characters) are left out, so no name can put a script into the page.
QString FontNameInPage(const QString& face);

// A picture's file name used as its comment: "<" and ">" become "&lt;" and "&gt;", so a page shows
// the name instead of reading it as markup. Comments the author types stay the author's HTML.
QString NameAsComment(const QString& fileName);

// The character set declaration that follows "<HEAD>": without it a page with few Cyrillic letters is
// read as windows-1252 and its texts and Cyrillic links break.
QString CharsetMetaLine();

// The head lines of a page that fits a phone: the viewport line and a style that, below desktop widths
// only, lets tables, pictures and long words shrink to the screen. Attribute values stand between quote
// characters (an apostrophe inside a script string).
QStringList PhoneFitLines(QChar quote);

// The footer line that links to the maker's site.
QString FooterLine(int lang);

// "<BODY", the background picture (its address between quote characters) when set, the background
// colour when set, ">".
QString BodyTag(bool imageSet, const QString& image, bool colourSet, int32_t colour, QChar quote);

// Adds "<center>", the text as lines, "</center>".
void AddCentered(QStringList& lines, const QStringList& text);

// Adds the end of a page: a gap, the centred footer and the copyright line (an empty line if none).
void AddFooterAndCopyright(QStringList& lines, int lang, const QString& copyright);

// Adds a value as lines: a value holding line breaks becomes several lines, an empty one an empty line.
void AddValue(QStringList& lines, const QString& value);
void AddValue(QStringList& lines, const QStringList& value);

// The bytes of a page: Windows-1251 (the classic pages) or UTF-8 (pages for today's browsers).
enum class PageCharset { Windows1251, Utf8 };

// Writes the lines (CR LF after every line, the last one too) in that character set to path, replacing
// any regular file or symbolic link of that name. Throws Error (message 58, the path and the reason)
// when the file cannot be written.
void WritePageFile(const QString& path, const QStringList& lines, int lang,
                   PageCharset charset = PageCharset::Windows1251);

} // namespace pictora
