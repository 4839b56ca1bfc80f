// A small JSON writer that keeps keys in the order they are written (the model's order).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace pictora::cli {

class JsonWriter {
public:
    JsonWriter& beginObject(const QString& key = {});
    JsonWriter& endObject();
    JsonWriter& beginArray(const QString& key = {});
    JsonWriter& endArray();
    JsonWriter& value(const QString& key, const QString& v);
    JsonWriter& value(const QString& key, long long v);
    JsonWriter& value(const QString& key, int v) { return value(key, static_cast<long long>(v)); }
    JsonWriter& value(const QString& key, bool v);
    JsonWriter& value(const QString& key, const QStringList& lines);
    JsonWriter& number(long long v); // an element of the open array
    // The document, indented by two blanks a level.
    QString text() const { return out_ + QLatin1Char('\n'); }

private:
    void item(const QString& key);
    static QString quote(const QString& s);
    QString out_;
    std::vector<bool> first_;   // per open level: nothing written in it yet
    std::vector<bool> compact_; // per open level: an array of numbers on one line
};

} // namespace pictora::cli
