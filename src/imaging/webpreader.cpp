#include "imaging/webpreader.h"

namespace pictora {

ThumbnailPicture DecodeWebpThumbnail(const QString&, int, MemoryBudget*, int) {
    return {}; // not read yet
}

} // namespace pictora
