/*
 * Builds JSON text piece by piece in one string. Each begin call pushes a level onto two parallel
 * stacks and each end call pops it, so calls must pair up. Before anything is written, item() adds
 * the comma, line break and indent that the level's state asks for.
 */
#include "json.h"

namespace pictora::cli {

QString JsonWriter::quote(const QString& s) {
    QString q = QStringLiteral("\"");
    for (QChar ch : s) {
        switch (ch.unicode()) {
        case '"':
            q += QStringLiteral("\\\"");
            break;
        case '\\':
            q += QStringLiteral("\\\\");
            break;
        case '\n':
            q += QStringLiteral("\\n");
            break;
        case '\r':
            q += QStringLiteral("\\r");
            break;
        case '\t':
            q += QStringLiteral("\\t");
            break;
        default:
            if (ch.unicode() < 0x20)
                q += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                q += ch;
        }
    }
    return q + QLatin1Char('"');
}

void JsonWriter::item(const QString& key) {
    // With no level open, as for the outermost object, no separator is written.
    if (!first_.empty()) {
        if (!first_.back()) out_ += QLatin1Char(',');
        first_.back() = false;
        if (compact_.back()) {
            // A blank follows only a comma, so the first number sits right after the bracket: [1,
            // 2].
            if (out_.back() == QLatin1Char(',')) out_ += QLatin1Char(' ');
        } else {
            out_ += QLatin1Char('\n') + QString(static_cast<qsizetype>(2 * first_.size()), QLatin1Char(' '));
        }
    }
    if (!key.isEmpty()) out_ += quote(key) + QStringLiteral(": ");
}

JsonWriter& JsonWriter::beginObject(const QString& key) {
    item(key);
    out_ += QLatin1Char('{');
    first_.push_back(true);
    compact_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    const bool empty = first_.back();
    first_.pop_back();
    compact_.pop_back();
    // The level is already popped, so the bracket lines up with the line that opened it. An empty
    // object stays {}.
    if (!empty)
        out_ += QLatin1Char('\n') + QString(static_cast<qsizetype>(2 * first_.size()), QLatin1Char(' '));
    out_ += QLatin1Char('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray(const QString& key) {
    item(key);
    out_ += QLatin1Char('[');
    first_.push_back(true);
    compact_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    const bool empty = first_.back();
    const bool compact = compact_.back();
    first_.pop_back();
    compact_.pop_back();
    if (!empty && !compact)
        out_ += QLatin1Char('\n') + QString(static_cast<qsizetype>(2 * first_.size()), QLatin1Char(' '));
    out_ += QLatin1Char(']');
    return *this;
}

JsonWriter& JsonWriter::value(const QString& key, const QString& v) {
    item(key);
    out_ += quote(v);
    return *this;
}

JsonWriter& JsonWriter::value(const QString& key, long long v) {
    item(key);
    out_ += QString::number(v);
    return *this;
}

JsonWriter& JsonWriter::value(const QString& key, bool v) {
    item(key);
    out_ += v ? QStringLiteral("true") : QStringLiteral("false");
    return *this;
}

JsonWriter& JsonWriter::value(const QString& key, const QStringList& lines) {
    beginArray(key);
    for (const QString& line : lines)
        value(QString(), line);
    return endArray();
}

JsonWriter& JsonWriter::number(long long v) {
    // Numbers in an array stay on one line: a row of cells reads as a row.
    if (first_.back()) compact_.back() = true;
    item(QString());
    out_ += QString::number(v);
    return *this;
}

} // namespace pictora::cli
