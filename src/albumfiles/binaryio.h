// The field encoding shared by album and template files: little-endian int32 numbers, one-byte
// flags, and texts as an int32 byte count followed by the Windows-1251 bytes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace pictora {

// Raised by the reader when a field runs past the end of the data.
class TruncatedFile : public std::runtime_error {
public:
    TruncatedFile() : std::runtime_error("truncated file") {}
};

class FieldWriter {
public:
    void Int(int32_t v);
    void Flag(bool v) { bytes_.append(static_cast<char>(v ? 1 : 0)); }
    void Colour(int32_t v) { Int(v); }
    void Raw(const QByteArray& b) { bytes_.append(b); }
    const QByteArray& bytes() const { return bytes_; }

    friend void WriteText(FieldWriter& w, const QString& text);

private:
    QByteArray bytes_;
};

class FieldReader {
public:
    explicit FieldReader(const QByteArray& bytes) : bytes_(bytes) {}
    int32_t Int();
    bool Flag();
    int32_t Colour() { return Int(); }
    // The next n bytes as they are.
    QByteArray Raw(qsizetype n);
    qsizetype remaining() const { return bytes_.size() - pos_; }

    friend QString ReadText(FieldReader& r);

private:
    void need(qsizetype n) const {
        if (n < 0 || n > remaining()) throw TruncatedFile();
    }
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

// One text field: the byte count, then the bytes (no terminator).
void WriteText(FieldWriter& w, const QString& text);
// One text field; a count of zero or below reads as an empty text and consumes only the count.
QString ReadText(FieldReader& r);

} // namespace pictora
