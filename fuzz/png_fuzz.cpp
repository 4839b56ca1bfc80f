// Feeds arbitrary bytes to the PNG thumbnail reader (every colour type and depth, interlaced, colour
// chunks). It must never crash, never end the process through libpng, and whatever it accepts must be
// a thumbnail that fits its box, with a copy of its size. Every chunk's CRC is made right before the
// reader sees the bytes: otherwise nearly every mutation ends at the first CRC check, and the chunk
// handling and the decoding behind it are never reached (the unit tests cover bad CRCs).
// libpng is the system's, not instrumented: the fuzzer is guided by our side of the reader, and
// AddressSanitizer sees libpng's heap misuse through its allocator, not every overrun inside it.
#include "imaging/memorybudget.h"
#include "imaging/pngreader.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

using namespace pictora;

namespace {

std::uint32_t At(const QByteArray& b, qsizetype i) {
    return (std::uint32_t{static_cast<std::uint8_t>(b[i])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(b[i + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(b[i + 2])} << 8) | static_cast<std::uint8_t>(b[i + 3]);
}

void FixCrcs(QByteArray& b) {
    for (qsizetype at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = At(b, at);
        if (length > static_cast<std::uint32_t>(b.size() - at - 12)) return;
        const qsizetype end = at + 8 + static_cast<qsizetype>(length);
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(b.constData() + at + 4), static_cast<uInt>(length + 4));
        for (int k = 0; k < 4; ++k)
            b[end + k] = static_cast<char>(crc >> (24 - 8 * k));
        at = end + 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FixCrcs(bytes);
    MemoryBudget budget(std::size_t{64} << 20);
    for (const auto& [box, copyLong] : {std::pair{1, 0}, {150, 300}}) {
        const ThumbnailPicture t = DecodePngThumbnail(bytes, box, &budget, copyLong);
        if (t.status == ThumbnailStatus::Made) {
            if (t.image.isNull() || t.image.width() > box || t.image.height() > box) std::abort();
            if (!t.copy.isNull() && (t.copy.width() > copyLong || t.copy.height() > copyLong)) std::abort();
        } else if (!t.image.isNull()) {
            std::abort();
        }
    }
    if (budget.held() != 0) std::abort();
    return 0;
}
