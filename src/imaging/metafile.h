// Windows metafiles (WMF and EMF) drawn by the program's own record player.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace pictora {

// Draws a WMF or EMF file at its natural size at 96 dpi on white. Returns a null image when the
// data is not a metafile, or its natural size is beyond the reader's limit.
QImage RenderMetafile(const QByteArray& data);

// A metafile drawn for a thumbnail: its natural size, and the drawing on white at a smaller size of
// the same proportions (null when the data is not a metafile within the reader's limit).
struct MetafileDrawing {
    QSize natural;
    QImage picture;
};

// Draws the metafile at `scale` times the size of its thumbnail for box (ThumbnailSize), never beyond
// its natural size: the player's transform is scaled, so memory and time follow the thumbnail, not the
// drawing's natural size. No picture when the thumbnail would be empty.
MetafileDrawing RenderMetafileForThumbnail(const QByteArray& data, int box, int scale);

} // namespace pictora
