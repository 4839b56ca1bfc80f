// Feeds arbitrary bytes to the Motion Photo and Live Photo readers: the XMP directory and its lengths,
// the ftyp check, Apple's maker note and the QuickTime box walk down to the metadata keys. It must never
// crash, a clip it finds must lie within the data and open with an ftyp box, and an identifier must be
// one that two files could share.
#include "imaging/motionphoto.h"

#include <cstdint>
#include <cstdlib>

using namespace pictora;

namespace {
void CheckIdentifier(const QString& id) {
    if (id.isEmpty()) return;
    if (id.size() < 8 || id.size() > 128 || id != id.toUpper()) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<ByteRange> clip = MotionPhotoClip(bytes)) {
        if (clip->offset <= 0 || clip->length <= 0 || clip->end() > bytes.size()) std::abort();
        if (!OpensWithFtyp(QByteArrayView(bytes).sliced(clip->offset), clip->length)) std::abort();
    }
    // The data as an XMP packet on its own, claimed for files of a few sizes.
    for (const qint64 fileSize : {qint64{1}, qint64{4096}, qint64{1} << 40}) {
        const std::optional<ByteRange> claimed = ClaimedMotionClip(bytes, fileSize);
        if (claimed && (claimed->offset <= 0 || claimed->length <= 0 || claimed->end() > fileSize))
            std::abort();
    }
    CheckIdentifier(StillContentIdentifier(PhotoMetadataOf(bytes)));
    CheckIdentifier(MovieContentIdentifier(bytes));
    return 0;
}
