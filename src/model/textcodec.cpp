#include "model/textcodec.h"

#include <QList>

#include <array>

namespace pictora {
namespace {

// Unicode code points of the bytes 0x80..0xBF. 0x98 is unassigned in the code page; it maps to
// U+0098 so that any byte survives a read and a write unchanged.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201a, 0x0453, 0x201e, 0x2026, 0x2020, 0x2021, 0x20ac, 0x2030, 0x0409, 0x2039, 0x040a,
    0x040c, 0x040b, 0x040f, 0x0452, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203a, 0x045a, 0x045c, 0x045b, 0x045f, 0x00a0, 0x040e, 0x045e, 0x0408, 0x00a4, 0x0490, 0x00a6,
    0x00a7, 0x0401, 0x00a9, 0x0404, 0x00ab, 0x00ac, 0x00ad, 0x00ae, 0x0407, 0x00b0, 0x00b1, 0x0406, 0x0456,
    0x0491, 0x00b5, 0x00b6, 0x00b7, 0x0451, 0x2116, 0x0454, 0x00bb, 0x0458, 0x0405, 0x0455, 0x0457};

char16_t ByteToUnicode(unsigned char b) {
    if (b < 0x80) return b;
    if (b < 0xC0) return kHigh[b - 0x80];
    return static_cast<char16_t>(0x0410 + (b - 0xC0));
}

// The byte for a code point, or -1 when the code page lacks it.
int UnicodeToByte(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

} // namespace

bool InWindows1251(char32_t codePoint) {
    return UnicodeToByte(codePoint) >= 0;
}

QByteArray EncodeText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (char32_t cp : text.toUcs4()) {
        const int b = UnicodeToByte(cp);
        if (b >= 0)
            out.append(static_cast<char>(b));
        else
            out.append("&#" + QByteArray::number(static_cast<quint32>(cp)) + ';');
    }
    return out;
}

QString DecodeWindows1251Plain(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(ByteToUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QString DecodeText(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '&' && i + 3 < n && bytes[i + 1] == '#') {
            // &#digits; naming a character outside the code page, a valid scalar value
            qsizetype j = i + 2;
            char32_t cp = 0;
            bool valid = true;
            while (j < n && bytes[j] >= '0' && bytes[j] <= '9' && j - i < 10) {
                cp = cp * 10 + static_cast<char32_t>(bytes[j] - '0');
                ++j;
            }
            if (j == i + 2 || j >= n || bytes[j] != ';') valid = false;
            if (valid && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || InWindows1251(cp)))
                valid = false;
            // A reference is only ever written in the shortest form, without leading zeros.
            if (valid && bytes[i + 2] == '0') valid = false;
            if (valid) {
                const char32_t one[1] = {cp};
                out.append(QString::fromUcs4(one, 1));
                i = j;
                continue;
            }
        }
        out.append(QChar(ByteToUnicode(b)));
    }
    return out;
}

} // namespace pictora
