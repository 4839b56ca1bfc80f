// Turning the text of an edit box into a number, as every dialog with a number box does.
#pragma once

#include <QString>

#include <cstdint>

namespace pictora {

// The text as a 32-bit integer (blanks around it allowed); throws pictora::Error with the
// conversion's own wording, in the interface language lang, when the text is not one.
int32_t StrToInt(const QString& text, int lang);

// A typed double quote or apostrophe becomes an asterisk: headers and comments never hold them.
QChar FilterQuoteKey(QChar key);

} // namespace pictora
