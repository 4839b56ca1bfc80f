#include "imaging/metafile.h"

namespace pictora {

QImage RenderMetafile(const QByteArray& data) {
    (void)data;
    return QImage(); // no metafile player yet: every metafile is a decode failure
}

} // namespace pictora
