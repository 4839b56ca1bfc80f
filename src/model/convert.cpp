/*
 * Reads number boxes and screens typed keys; both functions are stateless.
 */
#include "model/convert.h"

#include "model/error.h"
#include "model/texts.h"

namespace pictora {

int32_t StrToInt(const QString& text, int lang) {
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok, 10);
    // The message quotes the text as typed, blanks included; empty text fails too.
    if (!ok) throw Error(Msg(NotAnInteger, lang).arg(text));
    return v;
}

QChar FilterQuoteKey(QChar key) {
    return (key == QLatin1Char('"') || key == QLatin1Char('\'')) ? QLatin1Char('*') : key;
}

} // namespace pictora
