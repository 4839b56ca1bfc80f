// One picture file made into one thumbnail: read, scaled onto white, encoded as JPEG.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>

#include "model/album.h"
#include "model/safefile.h"

namespace pictora {

class MemoryBudget;

// Bumped whenever a change to the readers, the resampling or the encoder changes the thumbnails made,
// so thumbnails kept from an earlier run are made again.
inline constexpr int ThumbnailMakerVersion = 4;

// Picture kinds, the position of the file's pattern in the thumbnail pass. The kinds from KindHeic on
// are pictures only in albums that take the newer formats.
enum PictureKind {
    KindJpg = 1,
    KindJpeg,
    KindBmp,
    KindIco,
    KindGif,
    KindEmf,
    KindWmf,
    KindHeic,
    KindHeif,
    KindAvif,
    KindWebp,
    KindPng,
    // Video clips, items only in albums that take videos: their poster is the picture.
    KindMp4,
    KindM4v,
    KindMov,
    KindWebm,
    KindMkv,
    KindAvi,
    KindMts,
    KindM2ts,
    Kind3gp,
    KindWmv,
    KindMpg,
};
inline constexpr int LastClassicKind = KindWmf;
inline constexpr int LastKind = KindPng;
inline constexpr int FirstVideoKind = KindMp4;
inline constexpr int LastVideoKind = KindMpg;

inline constexpr bool IsVideoKind(int kind) {
    return kind >= FirstVideoKind && kind <= LastVideoKind;
}

// The copyLong that asks for a copy at the picture's own size.
inline constexpr int FullSizeCopy = 0x7fffffff;

struct ThumbSize {
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const ThumbSize&) const = default;
};

// The thumbnail size of a w x h picture in a square box: the longer side is brought to box, the other
// in proportion, each truncated; a picture smaller than the box keeps its size. The ratio is held in
// double precision. A side may come out 0 (the picture is then too small to show).
ThumbSize ThumbnailSize(int w, int h, int box);

// The side of the square a page's thumbnails must fit: the cell width less 10 pixels, and at least 1
// pixel even in cells of 10 pixels or less.
int ThumbnailBox(const TPg& page);

// The box the thumbnail files of a page with that box are made for: twice as large when the album
// makes thumbnails for screens of twice the density (pages still show them at box).
int ThumbnailFileBox(const Album& album, int box);

enum class ThumbnailStatus {
    Made,         // the thumbnail is ready
    TooSmall,     // the picture reads fine but a side of its thumbnail would be 0 pixels
    DecodeFailed, // the file is not a readable picture of its kind, or is beyond the readers' bounds
};

// Why a picture could not be read: an error number as FileErrorReason reads them (errno, FileNotOurs,
// PictureTooLarge...) and, where the library gave them, its own words (libheif's message, libpng's,
// the name of libwebp's status).
struct DecodeFailure {
    int error = FileNotOurs;
    QString detail;
};

// The upright thumbnail picture (Format_RGB888) of the file for box (at least 1).
struct ThumbnailPicture {
    ThumbnailStatus status = ThumbnailStatus::DecodeFailed;
    QImage image;
    QImage copy;           // the web-sized copy, when one was asked for and the picture is larger
    DecodeFailure failure; // when DecodeFailed
};

struct Thumbnail {
    ThumbnailStatus status = ThumbnailStatus::DecodeFailed;
    int width = 0;
    int height = 0;
    QByteArray jpeg;       // the encoded thumbnail when Made
    DecodeFailure failure; // when DecodeFailed
};

// A picture that could not be read, and why.
ThumbnailPicture DecodeFailed(int error, const QString& detail = {});

// What an exception thrown while a picture was made says of it: out of memory, or an unexpected
// failure with the exception's own words where it has any.
DecodeFailure FailureOf(std::exception_ptr exception);

// What the pass says of a picture that could not be read, message 106 first as it always was:
// "<name>: File error! (<reason>: <the library's words>)".
QString DecodeFailureText(const QString& name, const DecodeFailure& failure, int lang);

// Reads the picture file of the given kind and scales it for box: JPEG through libjpeg with DCT scaling
// and its EXIF orientation applied, BMP, ICO (first image) and GIF (first frame) through Qt's readers,
// EMF and WMF through the metafile player at eight times the thumbnail's size, HEIF and AVIF through
// libheif, WebP through libwebp, PNG through libpng. Transparent parts come
// out white. Safe to call from several threads at once. With a budget, the memory the picture needs
// is taken from it first (waiting while others hold it); a picture that needs more than one picture
// may (PictureMemoryCap), or a GIF, BMP or icon beyond MaxRasterPixels, fails to decode.
// With copyLong above 0, a picture of a kind with copies larger than copyLong on its long side also
// gives a copy of it brought to copyLong by the same rule, from the same decoding (FullSizeCopy: a
// HEIF picture's copy at its own size).
ThumbnailPicture RenderThumbnail(const QString& path, int kind, int box, MemoryBudget* budget = nullptr,
                                 int copyLong = 0);

// Whether pictures of the kind get web-sized copies: photographs and bitmaps; not icons, not
// animations, not drawings.
bool KindHasWebCopies(int kind);

// The JPEG encoding of a rendered thumbnail (the copy is left out).
Thumbnail EncodeThumbnail(const ThumbnailPicture& picture);

// RenderThumbnail, then the JPEG encoding of the result.
Thumbnail MakeThumbnail(const QString& path, int kind, int box, MemoryBudget* budget = nullptr);

// How finely a JPEG stores colour against brightness.
enum class ChromaSampling {
    Full, // 4:4:4: what every good thumbnailer writes at quality 90; a small picture's colour edges
          // are a large part of it
    Half, // 4:2:0, libjpeg's default: a third smaller, fine for photographs seen at screen size
};

// Encodes a picture as JPEG through libjpeg: quality 90 (or the one given), baseline, 24-bit colour,
// colour at full resolution unless asked otherwise. Empty when encoding failed.
QByteArray EncodeJpeg(const QImage& image, int quality = 90, ChromaSampling chroma = ChromaSampling::Full);

} // namespace pictora
