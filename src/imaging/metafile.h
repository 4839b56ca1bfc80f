// Windows metafiles (WMF and EMF) drawn by the program's own record player.
#pragma once

#include <QByteArray>
#include <QImage>

namespace pictora {

// Draws a WMF or EMF file at its natural size at 96 dpi on white. Returns a null image when the
// data is not a metafile, or its natural size is beyond the reader's limit.
QImage RenderMetafile(const QByteArray& data);

} // namespace pictora
