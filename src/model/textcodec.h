// The byte form of texts in album files and generated pages: Windows-1251, with a decimal HTML
// character reference (&#N;) for every character that code page cannot hold.
#pragma once

#include <QByteArray>
#include <QString>

namespace pictora {

// Unicode text to Windows-1251 bytes; characters outside the code page become &#N; (N the code point).
QByteArray EncodeText(const QString& text);

// The exact inverse of EncodeText: bytes to Unicode, and each &#N; turned back into its character
// only when that character is outside Windows-1251 (a reference the user typed for a character the
// code page holds, such as "&#65;", stays as it was typed).
QString DecodeText(const QByteArray& bytes);

// Windows-1251 bytes to Unicode, byte for byte, with no character references (text drawn by
// metafiles in the Cyrillic character set).
QString DecodeWindows1251Plain(const QByteArray& bytes);

// Whether Windows-1251 holds the character (by Unicode code point).
bool InWindows1251(char32_t codePoint);

} // namespace pictora
