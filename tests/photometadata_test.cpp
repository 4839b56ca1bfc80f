// The photo metadata readers: EXIF and XMP taken from HEIF and AVIF files (items made through libheif's
// own encoders), the EXIF item's offset field, and what a damaged or cut file gives.
#include "creation/camera_caption.h"
#include "imaging/jpegsegments.h"
#include "imaging/photometadata.h"
#include "support/exif_fixtures.h"
#include "support/heic_metadata_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pictora;
using namespace pictora::test;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

ExifField Description(const char* v) {
    return {EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, EXIF_FORMAT_ASCII, AsciiValue(v)};
}
ExifField Taken(const char* v) {
    return {EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_FORMAT_ASCII, AsciiValue(v)};
}

// Intel order is the default; the Motorola case passes its own, so that both byte orders are read.
QByteArray ExifItem(const std::vector<ExifField>& fields, ExifByteOrder order = EXIF_BYTE_ORDER_INTEL) {
    return HeifExifItem(ExifBlock(fields, order));
}

// An EXIF item whose offset field says the TIFF header lies past the item's end.
QByteArray ExifItemPointingPastItsEnd() {
    QByteArray item = ExifItem({Description("Never read")});
    // The item opens with a big-endian 32-bit offset. A first byte of 0x7F makes it at least
    // 2,130,706,432, far past the item's end, while the EXIF block behind it stays whole.
    item[0] = '\x7F';
    return item;
}

} // namespace

TEST(HeifCaption, DescriptionDateAndTheirOrder) {
    // The rows show which source wins: the XMP description, then ImageDescription, then the date
    // taken. Only the date reads differently in the two languages.
    const struct {
        const char* what;
        HeifMetadata metadata;
        heif_compression_format format;
        const char* english;
        const char* russian;
    } cases[] = {
        {"XMP description in Russian",
         {ExifItem({Description("From EXIF")}), XmpWithDescription({{"x-default", "Гавань на рассвете"}})},
         heif_compression_HEVC,
         "Гавань на рассвете",
         "Гавань на рассвете"},
        {"ImageDescription",
         {ExifItem({Description("Sunset at Yalta")}), {}},
         heif_compression_HEVC,
         "Sunset at Yalta",
         "Sunset at Yalta"},
        {"ImageDescription, Motorola order",
         {ExifItem({Description("Harbour")}, EXIF_BYTE_ORDER_MOTOROLA), {}},
         heif_compression_HEVC,
         "Harbour",
         "Harbour"},
        {"the date taken",
         {ExifItem({Taken("2003:07:14 21:04:00")}), {}},
         heif_compression_HEVC,
         "14 July 2003",
         "14 июля 2003"},
        {"XMP alone", {{}, XmpWithDescription({{"de", "Hafen"}})}, heif_compression_HEVC, "Hafen", "Hafen"},
        {"no metadata", {}, heif_compression_HEVC, "", ""},
        {"offset past the item's end: the EXIF is not read",
         {ExifItemPointingPastItsEnd(), {}},
         heif_compression_HEVC,
         "",
         ""},
        {"damaged EXIF beside good XMP",
         {ExifItemPointingPastItsEnd(), XmpWithDescription({{"x-default", "Still here"}})},
         heif_compression_HEVC,
         "Still here",
         "Still here"},
        {"AVIF",
         {ExifItem({Taken("2021:02:03 10:00:00")}), XmpWithDescription({{"x-default", "Снег"}})},
         heif_compression_AV1,
         "Снег",
         "Снег"},
    };
    for (const auto& c : cases) {
        const QByteArray file = HeifWithMetadata(c.metadata, c.format);
        // Checked first, so that a fixture that is not HEIF is not mistaken for a reader that
        // finds no caption.
        ASSERT_TRUE(IsHeifData(file)) << c.what;
        const PhotoCaption caption = ReadPhotoCaption(file);
        // The second argument picks the language of the date: 1 gives English, 0 Russian.
        EXPECT_EQ(CameraCaption(caption, 1), U(c.english)) << c.what;
        EXPECT_EQ(CameraCaption(caption, 0), U(c.russian)) << c.what;
    }
}

TEST(HeifCaption, AltTextAndTheDateBesideTheDescription) {
    const QByteArray file = HeifWithMetadata(
        {ExifItem({Taken("2003:07:14 21:04:00")}), XmpWithAltText({{"x-default", "Two boats"}})});
    const PhotoCaption caption = ReadPhotoCaption(file);
    // The test passes only the alt text and the date; this description comes with the XMP that
    // XmpWithAltText builds.
    EXPECT_EQ(caption.description, "Harbour");
    EXPECT_EQ(caption.altText, "Two boats");
    // The date is kept even though a description is there, and its time of day is dropped.
    EXPECT_EQ(caption.taken, QDate(2003, 7, 14));
}

// The items are found wherever the file keeps them; the primary image's come first, and only they give
// the caption.
TEST(HeifMetadata, ItemsOfThePrimaryImageAndOfTheOthers) {
    const QByteArray exif = ExifItem({Description("Primary")});
    const QByteArray xmp = XmpWithDescription({{"x-default", "Primary XMP"}});
    // The last argument gives the thumbnail an EXIF and an XMP item of its own, with the same
    // bytes as those of the primary image.
    const QByteArray file = HeifWithMetadata({exif, xmp}, heif_compression_HEVC, {}, true);

    const auto primary = HeifMetadataItems(file, false);
    ASSERT_TRUE(primary);
    ASSERT_EQ(primary->size(), 2u);
    EXPECT_EQ((*primary)[0].type, HeifMetadataItem::Exif);
    EXPECT_EQ((*primary)[0].bytes, exif);
    EXPECT_EQ((*primary)[1].type, HeifMetadataItem::Xmp);
    EXPECT_EQ((*primary)[1].bytes, xmp);

    const auto every = HeifMetadataItems(file, true);
    ASSERT_TRUE(every);
    ASSERT_EQ(every->size(), 4u); // the thumbnail's own two
    // The bytes are equal, so only the id proves that this is the thumbnail's item and not the
    // primary one listed twice.
    EXPECT_NE((*every)[2].id, (*primary)[0].id);
    EXPECT_EQ((*every)[2].bytes, exif);

    // Data that is not HEIF gives no value at all, which is not the same as an empty list.
    EXPECT_FALSE(HeifMetadataItems(JpegWithExif({}), true));
    // A lone ftyp box: its size field, 0x10, covers all 16 bytes and no other box follows. The
    // literal is split because the f of ftyp is a hex digit and would be read as part of \x10.
    EXPECT_FALSE(HeifMetadataItems(QByteArray("\0\0\0\x10"
                                              "ftypheic\0\0\0\0",
                                              16),
                                   true));
}

TEST(HeifMetadata, WhereTheTiffDataOfAnExifItemStarts) {
    // The smallest TIFF header, 8 bytes: Intel order, the number 42, and 8 as the offset of the
    // first directory. The length is given because the literal holds zero bytes.
    const QByteArray tiff("II*\0\x08\0\0\0", 8);
    const struct {
        const char* what;
        QByteArray item;
        qsizetype start;
    } cases[] = {
        {"offset 0", QByteArray("\0\0\0\0", 4) + tiff, 4},
        {"past the Exif name", QByteArray("\0\0\0\6Exif\0\0", 10) + tiff, 10},
        {"TIFF header cut", QByteArray("\0\0\0\0", 4) + tiff.left(7), -1},
        {"past the end", QByteArray("\0\0\x01\0", 4) + tiff, -1},
        {"largest offset", QByteArray("\xFF\xFF\xFF\xFF", 4) + tiff, -1},
        {"no offset field", QByteArray("\0\0\0", 3), -1},
    };
    // The start is 4, the size of the offset field, plus the offset: 0 gives 4 and 6 gives 10. All
    // 8 header bytes must fit after it, else the result is -1. The largest offset guards the sum:
    // in 32 bits, 4 + 0xFFFFFFFF would wrap round to 3 and look valid.
    for (const auto& c : cases)
        EXPECT_EQ(HeifExifTiffStart(c.item), c.start) << c.what;
}

// Cut anywhere or with bytes changed, a HEIF file gives its caption or none, never another one.
TEST(HeifCaption, DamagedFilesGiveNoGarbage) {
    // EXIF and XMP carry the same description, so whichever survives a cut, the only right answers
    // are Sunset and nothing.
    const QByteArray whole =
        HeifWithMetadata({ExifItem({Description("Sunset"), Taken("2003:07:14 21:04:00")}),
                          XmpWithDescription({{"x-default", "Sunset"}})});
    for (qsizetype n = 0; n < whole.size(); n += 13) {
        const PhotoCaption c = ReadPhotoCaption(whole.left(n));
        ASSERT_TRUE(c.description.isEmpty() || c.description == "Sunset") << n;
        // The date is checked apart from the description, since a cut may lose one and leave the
        // other.
        ASSERT_TRUE(!c.taken.isValid() || c.taken == QDate(2003, 7, 14)) << n;
    }
    QByteArray flipped = whole;
    // Starting at 8 leaves the size and type of the first box as they were. The changes pile up,
    // as flipped is not restored between reads, so later rounds read ever more damaged data.
    for (qsizetype i = 8; i < flipped.size(); i += 29) {
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
        (void)ReadPhotoCaption(flipped); // must neither crash nor read past the data
    }
}

// A file is told by its content, not its name: a HEIC saved as .jpg still gives its caption, and the
// metadata far into a large file is read.
TEST(HeifCaption, FilesOnDisk) {
    QTemporaryDir dir;
    const QByteArray heic = HeifWithMetadata({ExifItem({Description("On disk")}), {}});
    const struct {
        const char* name;
        QByteArray bytes;
        const char* english;
    } cases[] = {
        {"photo.heic", heic, "On disk"},
        {"renamed.jpg", heic, "On disk"},
        {"jpeg.heic", JpegWithExif({Description("A JPEG")}), "A JPEG"},
        {"empty.heic", QByteArray(), ""},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed before the reading, so that buffered bytes are on disk when the file is opened
        // again by name.
        f.close();
        EXPECT_EQ(CameraCaptionOfFile(f.fileName(), 1), U(c.english)) << c.name;
    }
    // A missing file gives no caption object, whereas the empty file above gives an empty text.
    EXPECT_FALSE(PhotoCaptionOfFile(dir.filePath("missing.heic")));
}

TEST(ExifLoading, OnlyAnExifBlockIsRead) {
    const QByteArray block = ExifBlock({Description("Block")});
    const ExifDataPtr good = LoadExif(block);
    ASSERT_TRUE(good);
    // libexif returns null for a tag that the directory does not hold, so this tells a block that
    // was read from one that was not.
    EXPECT_TRUE(exif_content_get_entry(good->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_DESCRIPTION));
    // libexif would search a whole JPEG for its block: the callers hand it the block itself.
    for (const QByteArray& other : {JpegWithExif({Description("Block")}), block.mid(6), QByteArray()}) {
        const ExifDataPtr none = LoadExif(other);
        // LoadExif returns a usable object even for refused data; it is just left without entries,
        // so the line below may look into its directories.
        ASSERT_TRUE(none);
        EXPECT_FALSE(exif_content_get_entry(none->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_DESCRIPTION));
    }
}
