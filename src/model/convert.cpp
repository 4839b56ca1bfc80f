#include "model/convert.h"

#include "model/error.h"

namespace pictora {

int32_t StrToInt(const QString& text) {
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok, 10);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

QChar FilterQuoteKey(QChar key) {
    return (key == QLatin1Char('"') || key == QLatin1Char('\'')) ? QLatin1Char('*') : key;
}

} // namespace pictora
