// The program's own album options, kept in one tagged block after the last documented field of an album
// file or a template. A reader that knows only the documented fields stops before the block, so a file
// with it still opens there as the same album; an album with every option off gets no block at all.
//
// Block:  "PXOP"  int32 body length  body
// Body:   records, each: 4-byte ASCII key  int32 value length  value
// Keys:   "WEBS" int32 long side of web-sized copies in px (0 = none)
//         "HDPI" "FITP" "CCAP" one byte 0 or 1: thumbnails for 2x screens, pages that fit a phone,
//         captions from the photo
//         "VIEW" one byte 1: the viewer for keyboards and phones (written only when on)
//         "SURL" the album's web address in UTF-8 (written only when set)
//         "NEWF" "MODP" "DZIP" one byte 1: newer formats, pages for today's browsers, the download-all
//         ZIP (each written only when on)
//         "NOOR" one byte 1: the original pictures left out (written only when on)
// Records of unknown keys are skipped by their length, so later options can be added without a new
// version; bytes after the block are left alone for the same reason.
#pragma once

#include "albumfiles/binaryio.h"
#include "model/album.h"

namespace pictora {

// Appends the block when an option is on; writes nothing otherwise.
void WriteOptionsBlock(FieldWriter& w, const AlbumOptions& options);
// Reads the block from what follows the documented fields. No block, a block that is not ours, or a
// damaged one gives every option off: the album itself was read whole before.
AlbumOptions ReadOptionsBlock(FieldReader& r);
// A web size as the album keeps it: 0 (off) or within AlbumOptions::MinWebSize..MaxWebSize.
int32_t SaneWebSize(int64_t pixels);

} // namespace pictora
