// Feeds arbitrary bytes to the photo caption reader (a JPEG's segments or a HEIF file's items through
// libheif, EXIF through libexif, XMP through Qt's XML reader). It must never crash, and whatever it
// reads must be one line of text and a day that has a name.
#include "creation/camera_caption.h"

#include <cstdint>
#include <cstdlib>

using namespace pictora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PhotoCaption c = ReadPhotoCaption(bytes);
    if (c.description != c.description.simplified()) std::abort();
    for (int lang : {0, 1})
        if (c.taken.isValid() && DateTakenText(c.taken, lang).isEmpty()) std::abort();
    return 0;
}
