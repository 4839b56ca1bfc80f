// Feeds arbitrary bytes to the JPEG thumbnail decoder. It must never crash, never end the process
// through libjpeg, and whatever it accepts must be a thumbnail that fits its box.
#include "imaging/jpegcodec.h"

#include <cstdint>
#include <cstdlib>

using namespace pictora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int box : {1, 150}) {
        const ThumbnailPicture t = DecodeJpegThumbnail(bytes, box);
        if (t.status == ThumbnailStatus::Made) {
            if (t.image.isNull() || t.image.width() > box || t.image.height() > box) std::abort();
            if (EncodeJpeg(t.image).isEmpty()) std::abort();
        } else if (!t.image.isNull()) {
            std::abort();
        }
    }
    return 0;
}
