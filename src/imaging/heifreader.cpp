#include "imaging/heifreader.h"

namespace pictora {

ThumbnailPicture DecodeHeifThumbnail(const QString&, int, MemoryBudget*, int) {
    return {}; // not read yet
}

} // namespace pictora
