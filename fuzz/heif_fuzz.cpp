// Feeds arbitrary bytes to the HEIF and AVIF thumbnail reader: libheif's box parsing, the embedded
// thumbnail choice, the size checks and the colour handling. It must never crash, and whatever it
// accepts must be a thumbnail that fits its box (and a copy within the size asked).
#include "imaging/heifreader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace pictora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    struct Ask {
        int box, copyLong;
    };
    for (const Ask ask : {Ask{1, 0}, Ask{150, 0}, Ask{64, 256}}) {
        const ThumbnailPicture t = DecodeHeifThumbnail(bytes, ask.box, nullptr, ask.copyLong);
        if (t.status == ThumbnailStatus::Made) {
            if (t.image.isNull() || t.image.width() > ask.box || t.image.height() > ask.box) std::abort();
            if (!t.copy.isNull() && std::max(t.copy.width(), t.copy.height()) > ask.copyLong) std::abort();
        } else if (!t.image.isNull() || !t.copy.isNull()) {
            std::abort();
        }
    }
    return 0;
}
