/*
 * Turns numbers, flags and texts into bytes and back; the reader moves one position forward
 * through the data, and need() throws before a field that would run past the end is touched.
 */
#include "albumfiles/binaryio.h"

#include "model/textcodec.h"

#include <QtEndian>

namespace pictora {

void FieldWriter::Int(int32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    bytes_.append(b, 4);
}

int32_t FieldReader::Int() {
    need(4);
    const auto v = qFromLittleEndian<int32_t>(bytes_.constData() + pos_);
    pos_ += 4;
    return v;
}

bool FieldReader::Flag() {
    need(1);
    return bytes_[pos_++] != 0;
}

QByteArray FieldReader::Raw(qsizetype n) {
    need(n);
    const QByteArray b = bytes_.mid(pos_, n);
    pos_ += n;
    return b;
}

void WriteText(FieldWriter& w, const QString& text) {
    const QByteArray encoded = EncodeText(text);
    w.Int(static_cast<int32_t>(encoded.size()));
    w.bytes_.append(encoded);
}

QString ReadText(FieldReader& r) {
    const int32_t len = r.Int();
    if (len <= 0) return QString();
    // mid() would quietly return fewer bytes at the end of the data, so the count is checked
    // first.
    r.need(len);
    const QString text = DecodeText(r.bytes_.mid(r.pos_, len));
    r.pos_ += len;
    return text;
}

} // namespace pictora
