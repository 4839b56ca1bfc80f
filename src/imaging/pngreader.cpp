#include "imaging/pngreader.h"

namespace pictora {

ThumbnailPicture DecodePngThumbnail(const QString&, int, MemoryBudget*, int) {
    return {}; // not read yet
}

} // namespace pictora
