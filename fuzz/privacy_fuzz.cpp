// Feeds arbitrary bytes to the privacy reader and to the writer of copies without GPS positions and
// serial numbers (libexif, the in-place EXIF edit, the XMP cut, HEIF items through libheif). They must
// never crash; a copy must carry no marks, be no larger than the input (a HEIF copy exactly as large),
// keep a JPEG's picture data byte for byte, and come out of a second stripping unchanged.
#include "imaging/jpegsegments.h"
#include "imaging/photometadata.h"
#include "imaging/privacy.h"

#include <cstdint>
#include <cstdlib>

using namespace pictora;

namespace {

QByteArrayView PictureData(const QByteArray& jpeg) {
    const qsizetype at = WalkJpegSegments(jpeg, [](const JpegSegment&) { return true; });
    return at > 0 && at <= jpeg.size() ? QByteArrayView(jpeg).sliced(at) : QByteArrayView();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)PrivacyMarksOf(bytes);
    const std::optional<QByteArray> copy = StripPrivacy(bytes);
    if (!copy) return 0;
    if (copy->size() > bytes.size() || PrivacyMarksOf(*copy).any()) std::abort();
    if (IsHeifData(bytes)) {
        if (copy->size() != bytes.size()) std::abort();
    } else if (PictureData(*copy) != PictureData(bytes) || PictureData(bytes).isEmpty()) {
        std::abort();
    }
    const std::optional<QByteArray> again = StripPrivacy(*copy);
    if (!again || *again != *copy) std::abort();
    return 0;
}
