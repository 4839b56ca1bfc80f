// Privacy before publishing: GPS positions and serial numbers found in crafted pictures of every kind,
// and copies that keep only what is known to be safe, checked as exiftool reads them.
#include "imaging/jpegsegments.h"
#include "imaging/photometadata.h"
#include "imaging/privacy.h"
#include "imaging/webpreader.h"
#include "support/container_fixtures.h"
#include "support/exif_fixtures.h"
#include "support/heic_metadata_fixtures.h"
#include "support/picturefixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace pictora;
using namespace pictora::test;

namespace {

constexpr ExifByteOrder Intel = EXIF_BYTE_ORDER_INTEL;
constexpr ExifByteOrder Motorola = EXIF_BYTE_ORDER_MOTOROLA;
constexpr auto CameraSerialNumberTag = static_cast<ExifTag>(0xC62F);

ExifField Ascii(ExifIfd ifd, ExifTag tag, const char* text) {
    return {ifd, tag, EXIF_FORMAT_ASCII, AsciiValue(text)};
}

// What every photo here carries: a copy keeps the orientation and the description, and loses the rest.
std::vector<ExifField> CameraFields(ExifByteOrder order) {
    return {Ascii(EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, "Harbour seen from the pier"),
            Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "Canon"),
            Ascii(EXIF_IFD_0, EXIF_TAG_MODEL, "Canon EOS 5D"),
            {EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, ShortValue(6, order)},
            Ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2019:05:04 10:11:12")};
}

QByteArray Latitude(ExifByteOrder order) {
    return RationalValue({{41, 1}, {2450, 100}, {0, 1}}, order);
}

std::vector<ExifField> GpsFields(ExifByteOrder order) {
    return {
        Ascii(EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), "N"),
        {EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), EXIF_FORMAT_RATIONAL, Latitude(order)},
        Ascii(EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), "E"),
        {EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), EXIF_FORMAT_RATIONAL,
         RationalValue({{2, 1}, {1020, 100}, {0, 1}}, order)},
        {EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE), EXIF_FORMAT_RATIONAL,
         RationalValue({{123, 1}}, order)}};
}

ExifField BodySerial() {
    return Ascii(EXIF_IFD_EXIF, EXIF_TAG_BODY_SERIAL_NUMBER, "BODY0123456789");
}
ExifField LensSerial() {
    return Ascii(EXIF_IFD_EXIF, EXIF_TAG_LENS_SERIAL_NUMBER, "LENS98765432");
}
ExifField CameraSerial() {
    return Ascii(EXIF_IFD_0, CameraSerialNumberTag, "CAMSER424242");
}

// A Canon maker note: one directory whose only field, 0x000C, is the body's serial number.
ExifField CanonMakerNote() {
    return {EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE, EXIF_FORMAT_UNDEFINED,
            QByteArray("\x01\x00"
                       "\x0C\x00\x04\x00\x01\x00\x00\x00\x78\x56\x34\x12"
                       "\x00\x00\x00\x00",
                       18)};
}

// The texts of every private value here: none of them may be left anywhere in a copy.
const char* const Secrets[] = {"BODY0123456789", "LENS98765432",    "CAMSER424242", "AUXBODY5551",
                               "EXLENS7771",     "AUXLENS5552",     "EXBODY7772",   "41,24.5N",
                               "2,10.2E",        "\x78\x56\x34\x12"};

const QByteArray XmpDescription =
    "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour at dawn</rdf:li></rdf:Alt>"
    "</dc:description>\n";
const QByteArray XmpPositionAttributes = "\n    exif:GPSLatitude=\"41,24.5N\" exif:GPSLongitude='2,10.2E'";
const QByteArray XmpPositionElements = "   <exif:GPSLatitude>41,24.5N</exif:GPSLatitude>\n"
                                       "   <exif:GPSAltitude>123/1</exif:GPSAltitude>\n"
                                       "   <exif:GPSLongitude>2,10.2E</exif:GPSLongitude>\n";
const QByteArray XmpSerialAttributes =
    " aux:SerialNumber=\"AUXBODY5551\"\n    exifEX:LensSerialNumber=\"EXLENS7771\"";
const QByteArray XmpSerialElements = "   <aux:LensSerialNumber>AUXLENS5552</aux:LensSerialNumber>\n"
                                     "   <exifEX:BodySerialNumber>EXBODY7772</exifEX:BodySerialNumber>\n";

const QByteArray ExifThumbnail = WriteJpeg(Filled(8, 6, Qt::darkYellow));

// A real sRGB profile in its APP2 segment: kept byte for byte.
QByteArray IccBody() {
    return QByteArray("ICC_PROFILE\0\x01\x01", 14) + QColorSpace(QColorSpace::SRgb).iccProfile();
}

struct Photo {
    Photo(std::vector<ExifField> exif = {}, ExifByteOrder order = Intel, bool xmp = false,
          QByteArray xmpAttributes = {}, QByteArray xmpElements = {})
        : exif(std::move(exif)), order(order), xmp(xmp), xmpAttributes(std::move(xmpAttributes)),
          xmpElements(std::move(xmpElements)) {}

    std::vector<ExifField> exif;
    ExifByteOrder order;
    bool xmp; // a packet with XmpDescription and these
    QByteArray xmpAttributes, xmpElements;
};

QByteArray Build(const Photo& p) {
    QByteArray jpeg = WithSegment(
        JpegWithExif(p.exif, p.order, p.exif.empty() ? QByteArray() : ExifThumbnail), 0xE2, IccBody());
    if (p.xmp) jpeg = WithXmp(jpeg, XmpPacket(p.xmpAttributes, XmpDescription + p.xmpElements));
    return WithSegment(jpeg, 0xFE, "made by the privacy test");
}

std::vector<ExifField> Join(std::vector<std::vector<ExifField>> parts) {
    std::vector<ExifField> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The picture data: everything from the start-of-scan marker on.
QByteArray PictureData(const QByteArray& jpeg) {
    const qsizetype at = WalkJpegSegments(jpeg, [](const JpegSegment&) { return true; });
    return at > 0 ? jpeg.mid(at) : QByteArray();
}

// exiftool's reading of the files, each as "group:tag" → value, keyed by path. exiftool is part of the
// test set-up (scripts/install-deps.sh --tests): without it the test fails rather than proving nothing.
std::map<QString, QJsonObject> ExiftoolRead(const QStringList& paths) {
    std::map<QString, QJsonObject> tags;
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    EXPECT_FALSE(exiftool.isEmpty()) << "exiftool is missing: install libimage-exiftool-perl";
    if (exiftool.isEmpty()) return tags;
    QProcess p;
    p.start(exiftool, QStringList{QStringLiteral("-j"), QStringLiteral("-ee"), QStringLiteral("-a"),
                                  QStringLiteral("-G1")} +
                          paths);
    EXPECT_TRUE(p.waitForFinished(60000));
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    EXPECT_TRUE(doc.isArray()) << p.readAllStandardError().constData();
    for (const QJsonValue v : doc.array()) {
        const QJsonObject o = v.toObject();
        tags[o.value(QStringLiteral("SourceFile")).toString()] = o;
    }
    return tags;
}

// exiftool's reading of originals and their copies, given as original, copy, original, copy...: each
// pair in order, an empty reading for a file it did not read.
std::vector<std::pair<QJsonObject, QJsonObject>> ExiftoolPairs(const QStringList& paths) {
    const std::map<QString, QJsonObject> read = ExiftoolRead(paths);
    const auto of = [&](const QString& path) { return read.count(path) ? read.at(path) : QJsonObject(); };
    std::vector<std::pair<QJsonObject, QJsonObject>> pairs;
    for (qsizetype i = 0; i + 1 < paths.size(); i += 2)
        pairs.emplace_back(of(paths[i]), of(paths[i + 1]));
    return pairs;
}

std::string Text(const QJsonValue& v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

bool IsPrivateTag(const QString& key) {
    return key.contains(QLatin1String("GPS")) || key.contains(QLatin1String("SerialNumber"));
}

// What exiftool may still show in a copy: the fields kept on purpose, and what it tells of the file and
// its picture data (sizes, coding, the colour profile's own header).
bool IsAllowedTag(const QString& key) {
    static const QStringList kept = {"IFD0:Orientation",
                                     "IFD0:ImageDescription",
                                     "IFD0:XResolution",
                                     "IFD0:YResolution",
                                     "IFD0:ResolutionUnit",
                                     "IFD0:YCbCrPositioning",
                                     "IFD0:Artist",
                                     "IFD0:Copyright",
                                     "ExifIFD:ExifVersion",
                                     "ExifIFD:ColorSpace",
                                     "ExifIFD:ExifImageWidth",
                                     "ExifIFD:ExifImageHeight",
                                     "ExifIFD:ComponentsConfiguration",
                                     "ExifIFD:FlashpixVersion",
                                     "ExifIFD:UserComment",
                                     "InteropIFD:InteropIndex",
                                     "InteropIFD:InteropVersion",
                                     "XMP-x:XMPToolkit",
                                     "XMP-dc:Title",
                                     "XMP-dc:Description",
                                     "XMP-dc:Creator",
                                     "XMP-dc:Rights",
                                     "XMP-tiff:Orientation",
                                     "XMP-iptcCore:AltTextAccessibility",
                                     "XMP-iptcCore:ExtDescrAccessibility",
                                     "PNG:Title",
                                     "PNG:Author",
                                     "PNG:Description",
                                     "PNG:Copyright"};
    if (kept.contains(key)) return true;
    for (const char* metadata : {"IFD", "ExifIFD", "GPS", "Interop", "XMP", "MakerNotes", "Canon", "MPF",
                                 "MPImage", "IPTC", "Photoshop", "Comment"})
        if (key.startsWith(QLatin1String(metadata))) return false;
    if (key.startsWith(QLatin1String("ICC"))) return true; // the profile's own description of itself
    // Elsewhere (the PNG, GIF, RIFF and file groups) only names that tell nothing of a place or device.
    for (const char* telling : {"GPS", "Serial", "Make", "Model", "Latitude", "Longitude", "Comment",
                                "DateTime", "Thumbnail", "MPImage", "Software", "Warning"})
        if (key.contains(QLatin1String(telling))) return false;
    return true;
}

// Tags that describe the file rather than its metadata, or are computed from others.
bool IsFileOrDerivedTag(const QString& key) {
    if (key == QLatin1String("SourceFile")) return true;
    for (const char* group : {"System:", "File:", "ExifTool:", "Composite:"})
        if (key.startsWith(QLatin1String(group))) return true;
    return false;
}

// exiftool's reading of an original and of its copy: the original shows what the marks say, so the
// copy's silence means something; the copy holds only allowed tags, and those read as they did.
// With whole, the metadata goes whole (it is nobody's), so nothing need read as it did.
void ExpectOnlySafeTagsLeft(const QJsonObject& before, const QJsonObject& after, bool location, bool serial,
                            bool whole = false) {
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(after.isEmpty());
    const QStringList beforeKeys = before.keys();
    const auto seen = [&](const char* name) {
        return std::any_of(beforeKeys.begin(), beforeKeys.end(), [&](const QString& k) {
            return k.contains(QLatin1String(name), Qt::CaseInsensitive);
        });
    };
    if (location) {
        EXPECT_TRUE(seen("Latitude"));
    }
    if (serial) {
        EXPECT_TRUE(seen("SerialNumber"));
    }
    for (const QString& key : after.keys()) {
        if (IsFileOrDerivedTag(key) && !IsPrivateTag(key)) continue;
        EXPECT_TRUE(IsAllowedTag(key)) << key.toStdString() << " = " << Text(after.value(key));
    }
    EXPECT_FALSE(after.contains(QStringLiteral("ExifTool:Error")));
    for (const QString& key : beforeKeys) {
        if (whole || !IsAllowedTag(key) || IsFileOrDerivedTag(key) || key.startsWith(QLatin1String("PNG:")) ||
            key.startsWith(QLatin1String("RIFF:")))
            continue;
        EXPECT_EQ(Text(after.value(key)), Text(before.value(key))) << key.toStdString();
    }
}

} // namespace

TEST(Privacy, FindsAndStripsPositionsAndSerialNumbers) {
    const struct {
        const char* what;
        Photo photo;
        bool location, serial;
        bool unchanged; // nothing to remove: the copy is the file
    } cases[] = {
        {"nothing private", {CameraFields(Intel), Intel, true}, false, false, false},
        {"no metadata at all", {}, false, false, true},
        {"EXIF position", {Join({CameraFields(Intel), GpsFields(Intel)})}, true, false, false},
        {"EXIF position and serials, Motorola order",
         {Join({CameraFields(Motorola), GpsFields(Motorola), {BodySerial(), LensSerial(), CameraSerial()}}),
          Motorola},
         true,
         true,
         false},
        {"body serial alone", {Join({CameraFields(Intel), {BodySerial()}})}, false, true, false},
        {"lens serial alone", {Join({CameraFields(Motorola), {LensSerial()}}), Motorola}, false, true, false},
        {"older camera serial alone", {Join({CameraFields(Intel), {CameraSerial()}})}, false, true, false},
        {"GPS block without a position (removed all the same)",
         {Join({CameraFields(Intel), {GpsFields(Intel).back()}})},
         false,
         false,
         false},
        {"serial in a Canon maker note",
         {Join({CameraFields(Intel), {CanonMakerNote()}})},
         false,
         true,
         false},
        {"XMP position as attributes",
         {CameraFields(Intel), Intel, true, XmpPositionAttributes},
         true,
         false,
         false},
        {"XMP position as elements",
         {CameraFields(Intel), Intel, true, {}, XmpPositionElements},
         true,
         false,
         false},
        {"XMP position under prefixes of its own",
         {CameraFields(Intel), Intel, true,
          "\n    xmlns:e=\"http://ns.adobe.com/exif/1.0/\" e:GPSLongitude=\"2,10.2E\"",
          "   <g:GPSLatitude xmlns:g=\"http://ns.adobe.com/exif/1.0/\">41,24.5N</g:GPSLatitude>\n"},
         true,
         false,
         false},
        {"XMP serials, attributes and elements",
         {CameraFields(Intel), Intel, true, XmpSerialAttributes, XmpSerialElements},
         false,
         true,
         false},
        {"everything, EXIF and XMP",
         {Join({CameraFields(Intel), GpsFields(Intel), {BodySerial(), LensSerial(), CanonMakerNote()}}),
          Intel, true, XmpPositionAttributes + XmpSerialAttributes, XmpPositionElements + XmpSerialElements},
         true,
         true,
         false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    std::vector<QByteArray> originals, copies;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const QByteArray jpeg =
            c.photo.exif.empty() && !c.photo.xmp ? WriteJpeg(Filled(16, 12, Qt::darkCyan)) : Build(c.photo);
        const QString original = dir.filePath(QStringLiteral("%1.jpg").arg(i));
        WriteBytes(original, jpeg);
        const PrivacyMarks marks = ReadPrivacyMarks(original);
        EXPECT_EQ(marks.location, c.location);
        EXPECT_EQ(marks.serial, c.serial);
        EXPECT_EQ(marks.any(), c.location || c.serial);

        const std::optional<QByteArray> copy = StripPrivacy(jpeg);
        ASSERT_TRUE(copy.has_value());
        EXPECT_FALSE(PrivacyMarksOf(*copy).any());
        EXPECT_EQ(*copy == jpeg, c.unchanged);
        EXPECT_LE(copy->size(), jpeg.size());
        EXPECT_FALSE(PictureData(jpeg).isEmpty());
        EXPECT_EQ(PictureData(*copy), PictureData(jpeg));
        for (const char* secret : Secrets)
            EXPECT_FALSE(copy->contains(secret)) << secret;
        EXPECT_FALSE(copy->contains(Latitude(Intel)));
        EXPECT_FALSE(copy->contains(Latitude(Motorola)));
        if (!c.photo.exif.empty()) {
            // The thumbnail may show what the photo was cropped to hide; comments may say anything.
            EXPECT_FALSE(copy->contains(ExifThumbnail));
            EXPECT_TRUE(copy->contains(IccBody()));
            EXPECT_FALSE(copy->contains("made by the privacy test"));
            EXPECT_FALSE(copy->contains("Canon EOS 5D"));
        }
        const QString stripped = dir.filePath(QStringLiteral("%1-stripped.jpg").arg(i));
        WriteBytes(stripped, *copy);
        paths << original << stripped;
    }

    const auto read = ExiftoolPairs(paths);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const QJsonObject& after = read[i].second;
        ExpectOnlySafeTagsLeft(read[i].first, after, c.location, c.serial);
        if (!c.photo.exif.empty()) {
            for (const char* key :
                 {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "IFD1:ThumbnailImage"})
                EXPECT_FALSE(after.contains(QLatin1String(key))) << key;
            EXPECT_EQ(after.value(QStringLiteral("IFD0:ImageDescription")).toString(),
                      QStringLiteral("Harbour seen from the pier"));
            EXPECT_EQ(after.value(QStringLiteral("IFD0:Orientation")).toString(),
                      QStringLiteral("Rotate 90 CW"));
            EXPECT_TRUE(after.contains(QStringLiteral("ICC_Profile:ProfileDescription")));
        }
        if (c.photo.xmp) {
            EXPECT_EQ(after.value(QStringLiteral("XMP-dc:Description")).toString(),
                      QStringLiteral("Harbour at dawn"));
        }
    }
}

namespace {

// Where the TIFF data of the first EXIF segment starts in the file.
qsizetype TiffStart(const QByteArray& jpeg) {
    const qsizetype at = jpeg.indexOf(QByteArray("Exif\0\0", 6));
    return at < 0 ? -1 : at + 6;
}

// The file offset of the Intel-order entry with this tag and format.
qsizetype EntryAt(const QByteArray& jpeg, quint16 tag, ExifFormat format) {
    const char pattern[] = {static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8),
                            static_cast<char>(format), 0};
    return jpeg.indexOf(QByteArray(pattern, 4), TiffStart(jpeg));
}

void PutLong(QByteArray& bytes, qsizetype at, quint32 value) {
    exif_set_long(reinterpret_cast<unsigned char*>(bytes.data()) + at, EXIF_BYTE_ORDER_INTEL, value);
}

QByteArray Everything(ExifByteOrder order) {
    return Build({Join({CameraFields(order), GpsFields(order), {BodySerial(), LensSerial(), CameraSerial()}}),
                  order, true, XmpPositionAttributes + XmpSerialAttributes,
                  XmpPositionElements + XmpSerialElements});
}

} // namespace

// What cannot be rewritten safely is refused, so the caller never sends it as if it had been cleaned.
TEST(Privacy, RefusesWhatItCannotRewriteSafely) {
    const QByteArray gps = JpegWithExif(Join({CameraFields(Intel), GpsFields(Intel)}));
    const QByteArray serial = JpegWithExif(Join({CameraFields(Intel), {BodySerial()}}));
    QByteArray farDirectory = gps;
    PutLong(farDirectory, TiffStart(gps) + 4, 0xFFF0);
    QByteArray loop = gps; // the EXIF directory is IFD0 again
    PutLong(loop, EntryAt(gps, EXIF_TAG_EXIF_IFD_POINTER, EXIF_FORMAT_LONG) + 8, 8);
    QByteArray overlapping = serial; // the serial number's value is where the kept description is
    PutLong(overlapping, EntryAt(serial, EXIF_TAG_BODY_SERIAL_NUMBER, EXIF_FORMAT_ASCII) + 8,
            exif_get_long(reinterpret_cast<const unsigned char*>(serial.constData()) +
                              EntryAt(serial, EXIF_TAG_IMAGE_DESCRIPTION, EXIF_FORMAT_ASCII) + 8,
                          EXIF_BYTE_ORDER_INTEL));
    // A short serial number whose value is the TIFF header: wiping it would leave a block no reader
    // takes for EXIF (in Motorola order the first directory's offset survives it).
    QByteArray overHeader = JpegWithExif(
        Join({CameraFields(Motorola), {Ascii(EXIF_IFD_EXIF, EXIF_TAG_LENS_SERIAL_NUMBER, "LENS1")}}),
        Motorola);
    overHeader.replace(overHeader.indexOf(QByteArray("\xA4\x35\0\x02\0\0\0\x06", 8)) + 8, 4,
                       QByteArray(4, '\0'));
    const QByteArray plain = WriteJpeg(Filled(16, 12, Qt::gray));
    const qsizetype pictureStart = gps.size() - PictureData(gps).size();
    const struct {
        const char* what;
        QByteArray bytes;
        bool location, serial;
    } cases[] = {
        {"empty", {}, false, false},
        {"no picture of a kind it knows", "<svg xmlns='http://www.w3.org/2000/svg'/>", false, false},
        {"EXIF whose first directory lies outside it", farDirectory, false, false},
        {"EXIF directories in a loop", loop, true, false},
        {"a serial number stored over the description", overlapping, false, true},
        {"a serial number stored over the TIFF header", overHeader, false, true},
        {"cut inside the EXIF segment", gps.left(TiffStart(gps) + 20), false, false},
        {"ends before the picture data", gps.left(pictureStart), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PrivacyMarks marks = PrivacyMarksOf(c.bytes);
        EXPECT_EQ(marks.location, c.location);
        EXPECT_EQ(marks.serial, c.serial);
        EXPECT_FALSE(StripPrivacy(c.bytes).has_value());
    }
    // What it cannot read, or read only in pieces, is not known to be safe: it goes whole.
    const struct {
        const char* what;
        QByteArray bytes;
        bool location;
    } dropped[] = {
        {"extended XMP with a position",
         WithSegment(plain, 0xE1,
                     QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + QByteArray(40, 'A') +
                         "<exif:GPSLatitude>41,24.5N</exif:GPSLatitude>"),
         true},
        {"XMP that is not well-formed, with a position",
         WithXmp(plain, XmpPacket(XmpPositionAttributes, "<dc:title>unclosed")), true},
        {"XMP that is not well-formed, nothing private seen",
         WithXmp(plain, XmpPacket({}, "<dc:title>unclosed")), false},
    };
    for (const auto& c : dropped) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrivacyMarksOf(c.bytes).location, c.location);
        EXPECT_EQ(StripPrivacy(c.bytes), plain);
    }
}

// A position or serial number is found under any vocabulary's name (a drone maker's, a phone's), and
// every property outside the few kept ones goes, whatever it is called.
TEST(Privacy, FindsPositionsUnderAnyNameAndKeepsOnlyTheAllowedProperties) {
    const QByteArray jpeg =
        WithXmp(JpegWithExif(CameraFields(Intel)),
                XmpPacket(" xmlns:my=\"http://example.org/my/\" my:SerialNumber=\"mine\"",
                          XmpDescription + "   <my:GPSLatitude>kept</my:GPSLatitude>\n"
                                           "   <exif:UserComment>GPS and SerialNumber</exif:UserComment>\n"));
    const PrivacyMarks marks = PrivacyMarksOf(jpeg);
    EXPECT_TRUE(marks.location);
    EXPECT_TRUE(marks.serial);
    const std::optional<QByteArray> copy = StripPrivacy(jpeg);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(PrivacyMarksOf(*copy).any());
    for (const char* gone : {"my:GPSLatitude", "my:SerialNumber", "exif:UserComment"})
        EXPECT_FALSE(copy->contains(gone)) << gone;
    EXPECT_TRUE(copy->contains(XmpDescription.trimmed()));
    // Inside a kept property, only RDF's own structure: anything else takes the property with it.
    const QByteArray hidden = WithXmp(
        WriteJpeg(Filled(16, 12, Qt::gray)),
        XmpPacket({},
                  "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Pier</rdf:li></rdf:Alt></dc:title>\n"
                  "   <dc:rights><rdf:Description exif:GPSLatitude=\"41,24.5N\"/></dc:rights>\n"));
    EXPECT_TRUE(PrivacyMarksOf(hidden).location);
    const std::optional<QByteArray> clean = StripPrivacy(hidden);
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->contains("<dc:title>"));
    EXPECT_FALSE(clean->contains("dc:rights"));
    EXPECT_FALSE(PrivacyMarksOf(*clean).any());
}

// Cut anywhere or damaged anywhere, a file gives no copy or a copy without marks, never more bytes.
TEST(Privacy, DamagedDataNeverLeavesAnythingPrivate) {
    for (ExifByteOrder order : {Intel, Motorola}) {
        const QByteArray whole = Everything(order);
        const QByteArray picture = PictureData(whole);
        for (qsizetype n = 0; n <= whole.size(); ++n) {
            const QByteArray cut = whole.left(n);
            (void)PrivacyMarksOf(cut);
            const std::optional<QByteArray> copy = StripPrivacy(cut);
            if (!copy) continue;
            ASSERT_FALSE(PrivacyMarksOf(*copy).any()) << n;
            ASSERT_LE(copy->size(), n);
            ASSERT_TRUE(picture.startsWith(PictureData(*copy))) << n;
        }
        const qsizetype metadataEnd = whole.size() - picture.size();
        for (qsizetype i = 2; i < metadataEnd; i += 3) {
            QByteArray flipped = whole;
            flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
            (void)PrivacyMarksOf(flipped);
            const std::optional<QByteArray> copy = StripPrivacy(flipped);
            if (!copy) continue;
            ASSERT_FALSE(PrivacyMarksOf(*copy).any()) << i;
            ASSERT_LE(copy->size(), flipped.size());
        }
    }
}

// Files: only their metadata segments are read, as far as 128 KiB; anything else gives no marks.
TEST(Privacy, ReadsTheMetadataOfFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray gps = JpegWithExif(Join({CameraFields(Intel), GpsFields(Intel)}));
    const auto comments = [](QByteArray jpeg, int count) {
        for (int k = 0; k < count; ++k)
            jpeg = WithSegment(jpeg, 0xFE, QByteArray(60000, 'c'));
        return jpeg;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        bool location;
    } cases[] = {
        {"GPS after 60 KB of comments", comments(gps, 1), true},
        {"GPS beyond 128 KiB is not read", comments(gps, 3), false},
        {"a picture without metadata", WriteJpeg(Filled(16, 12, Qt::gray)), false},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadPrivacyMarks(path).location, c.location) << c.what;
    }
    EXPECT_FALSE(ReadPrivacyMarks(dir.filePath(QStringLiteral("missing.jpg"))).any());
    EXPECT_FALSE(ReadPrivacyMarks(dir.path()).any());
}

// ---- HEIF photos: their EXIF and XMP items are read and cleaned where they lie in the file.

namespace {

struct HeifPhoto {
    std::vector<ExifField> exif;
    ExifByteOrder order = Intel;
    bool xmp = false; // a packet with XmpDescription and these
    QByteArray xmpAttributes = {}, xmpElements = {};
    heif_compression_format format = heif_compression_HEVC;
    bool thumbnailToo = false; // the thumbnail image carries the same items
};

QByteArray BuildHeif(const HeifPhoto& p) {
    HeifMetadata m;
    if (!p.exif.empty()) m.exifItem = HeifExifItem(ExifBlock(p.exif, p.order, ExifThumbnail));
    if (p.xmp) m.xmp = XmpPacket(p.xmpAttributes, XmpDescription + p.xmpElements);
    return HeifWithMetadata(m, p.format, {}, p.thumbnailToo);
}

// Whether every byte in which the copy differs lies inside one of the original's metadata items.
bool OnlyItemsChanged(const QByteArray& original, const QByteArray& copy) {
    const std::optional<std::vector<HeifMetadataItem>> items = HeifMetadataItems(original, true);
    if (!items || copy.size() != original.size()) return false;
    std::vector<bool> inItem(static_cast<std::size_t>(original.size()), false);
    for (const HeifMetadataItem& item : *items)
        for (qsizetype at = original.indexOf(item.bytes); at >= 0; at = original.indexOf(item.bytes, at + 1))
            std::fill_n(inItem.begin() + at, item.bytes.size(), true);
    for (qsizetype i = 0; i < original.size(); ++i)
        if (original[i] != copy[i] && !inItem[static_cast<std::size_t>(i)]) return false;
    return true;
}

} // namespace

TEST(Privacy, HeifPhotosAreCleanedInPlace) {
    const struct {
        const char* what;
        HeifPhoto photo;
        bool location, serial;
    } cases[] = {
        {"nothing private", {CameraFields(Intel), Intel, true}, false, false},
        {"EXIF position and body serial",
         {Join({CameraFields(Intel), GpsFields(Intel), {BodySerial()}})},
         true,
         true},
        {"everything, EXIF in Motorola order and XMP",
         {Join({CameraFields(Motorola),
                GpsFields(Motorola),
                {LensSerial(), CameraSerial(), CanonMakerNote()}}),
          Motorola, true, XmpPositionAttributes + XmpSerialAttributes,
          XmpPositionElements + XmpSerialElements},
         true,
         true},
        {"XMP serials alone", {{}, Intel, true, XmpSerialAttributes, XmpSerialElements}, false, true},
        {"the thumbnail's own items too",
         {Join({CameraFields(Intel), GpsFields(Intel)}),
          Intel,
          true,
          XmpPositionAttributes,
          {},
          heif_compression_HEVC,
          true},
         true,
         false},
        {"AVIF",
         {Join({CameraFields(Intel), GpsFields(Intel)}), Intel, false, {}, {}, heif_compression_AV1},
         true,
         false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const QByteArray heif = BuildHeif(c.photo);
        const QString original = dir.filePath(QStringLiteral("%1.heic").arg(i));
        WriteBytes(original, heif);
        const PrivacyMarks marks = ReadPrivacyMarks(original);
        EXPECT_EQ(marks.location, c.location);
        EXPECT_EQ(marks.serial, c.serial);

        const std::optional<QByteArray> copy = StripPrivacy(heif);
        ASSERT_TRUE(copy.has_value());
        EXPECT_FALSE(PrivacyMarksOf(*copy).any());
        EXPECT_EQ(copy->size(), heif.size());
        EXPECT_TRUE(OnlyItemsChanged(heif, *copy));
        EXPECT_EQ(StripPrivacy(*copy), *copy); // nothing left to take out
        const QImage before = DecodeHeifPrimary(heif);
        ASSERT_FALSE(before.isNull());
        EXPECT_EQ(DecodeHeifPrimary(*copy), before);
        for (const char* secret : Secrets)
            EXPECT_FALSE(copy->contains(secret)) << secret;
        EXPECT_FALSE(copy->contains(Latitude(c.photo.order)));
        if (!c.photo.exif.empty()) {
            EXPECT_FALSE(copy->contains(ExifThumbnail));
        }
        const QString stripped = dir.filePath(QStringLiteral("%1-stripped.heic").arg(i));
        WriteBytes(stripped, *copy);
        paths << original << stripped;
    }

    const auto read = ExiftoolPairs(paths);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const QJsonObject& after = read[i].second;
        ExpectOnlySafeTagsLeft(read[i].first, after, c.location, c.serial);
        if (!c.photo.exif.empty()) {
            EXPECT_EQ(after.value(QStringLiteral("IFD0:ImageDescription")).toString(),
                      QStringLiteral("Harbour seen from the pier"));
            EXPECT_FALSE(after.contains(QStringLiteral("IFD0:Make")));
            EXPECT_FALSE(after.contains(QStringLiteral("IFD1:ThumbnailImage")));
        }
        if (c.photo.xmp) {
            EXPECT_EQ(after.value(QStringLiteral("XMP-dc:Description")).toString(),
                      QStringLiteral("Harbour at dawn"));
        }
    }
}

// A HEIC whose metadata another tool wrote (exiftool puts its items and boxes where it likes, and pads
// its XMP) is found out and cleaned as well.
TEST(Privacy, HeifMetadataWrittenByExiftool) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("phone.heic"));
    WriteBytes(path, HeifWithMetadata({}));
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    ASSERT_FALSE(exiftool.isEmpty()) << "exiftool is missing: install libimage-exiftool-perl";
    QProcess p;
    p.start(exiftool,
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Apple"),
             QStringLiteral("-GPSLatitude=41.4"), QStringLiteral("-GPSLatitudeRef=N"),
             QStringLiteral("-SerialNumber=BODY0123456789"), QStringLiteral("-XMP-dc:Description=Harbour"),
             QStringLiteral("-XMP-exif:GPSLongitude=2,10.2E"), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray heif = f.readAll();
    const PrivacyMarks marks = ReadPrivacyMarks(path);
    EXPECT_TRUE(marks.location);
    EXPECT_TRUE(marks.serial);
    const std::optional<QByteArray> copy = StripPrivacy(heif);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), heif.size());
    EXPECT_TRUE(OnlyItemsChanged(heif, *copy));
    const QString stripped = dir.filePath(QStringLiteral("stripped.heic"));
    WriteBytes(stripped, *copy);
    const auto read = ExiftoolPairs({path, stripped});
    const QJsonObject& after = read[0].second;
    ExpectOnlySafeTagsLeft(read[0].first, after, true, true);
    EXPECT_EQ(after.value(QStringLiteral("XMP-dc:Description")).toString(), QStringLiteral("Harbour"));
    EXPECT_EQ(DecodeHeifPrimary(*copy), DecodeHeifPrimary(heif));
}

// A HEIF item that cannot be found whole, once per item holding it, or read as EXIF is not edited: the
// photo gets no copy, so it is never sent as if it had been cleaned.
TEST(Privacy, HeifItemsThatCannotBeEditedInPlaceAreRefused) {
    const HeifPhoto gps{Join({CameraFields(Intel), GpsFields(Intel), {BodySerial()}})};
    const QByteArray heif = BuildHeif(gps);
    const std::optional<std::vector<HeifMetadataItem>> items = HeifMetadataItems(heif, true);
    ASSERT_TRUE(items && items->size() == 1);
    // A copy of the item's bytes in a box of its own after the others: which one libheif reads is not
    // known from its bytes.
    QByteArray decoy = heif;
    const qsizetype boxSize = 8 + (*items)[0].bytes.size();
    decoy += QByteArray(1, '\0') + char(boxSize >> 16) + char((boxSize >> 8) & 0xFF) + char(boxSize & 0xFF);
    decoy += "free" + (*items)[0].bytes;
    ASSERT_TRUE(PrivacyMarksOf(decoy).location);
    EXPECT_FALSE(StripPrivacy(decoy));

    QByteArray pastTheEnd = heif;
    const qsizetype at = heif.indexOf((*items)[0].bytes);
    ASSERT_GE(at, 0);
    pastTheEnd[at] = '\x7F'; // the offset of the TIFF header
    EXPECT_FALSE(StripPrivacy(pastTheEnd));

    // Cut or damaged anywhere: no copy, or a copy of the same size without marks.
    for (qsizetype n = 0; n <= heif.size(); n += 7) {
        const QByteArray cut = heif.left(n);
        (void)PrivacyMarksOf(cut);
        const std::optional<QByteArray> copy = StripPrivacy(cut);
        if (!copy) continue;
        ASSERT_FALSE(PrivacyMarksOf(*copy).any()) << n;
        ASSERT_EQ(copy->size(), n);
    }
    for (qsizetype i = 0; i < heif.size(); i += 11) {
        QByteArray flipped = heif;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
        const std::optional<QByteArray> copy = StripPrivacy(flipped);
        if (!copy) continue;
        ASSERT_FALSE(PrivacyMarksOf(*copy).any()) << i;
        ASSERT_EQ(copy->size(), flipped.size());
    }
}

TEST(Privacy, WhichFilesMayCarryMarks) {
    for (const char* name : {"a.jpg", "b.JPEG", "c.heic", "d.HEIF", "e.avif", "dir/f.HeIc", "g.png", "h.WebP",
                             "i.gif", "j.bmp", "k.ico"})
        EXPECT_TRUE(MayCarryPrivacyMarks(QString::fromUtf8(name))) << name;
    for (const char* name : {"c.htm", "heic", "d.heic.txt", "e.css"})
        EXPECT_FALSE(MayCarryPrivacyMarks(QString::fromUtf8(name))) << name;
}

// ---- Every kind of picture a page can link: a table of hostile files, each cleaned to what is safe.

namespace {

// Where a drone keeps its position: a namespace of its maker's own, its own spelling.
const QByteArray DroneXmp =
    XmpPacket(" xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\"\n"
              "    drone-dji:GpsLatitude=\"41.408123\" drone-dji:GpsLongtitude=\"2.174567\"\n"
              "    drone-dji:AbsoluteAltitude=\"+123.40\"",
              XmpDescription);

QByteArray GpsExif() {
    return ExifBlock(Join({CameraFields(Intel), GpsFields(Intel), {BodySerial()}}));
}

QByteArray IconOf(const QByteArray& png, int side) {
    QByteArray ico("\0\0\1\0\1\0", 6);
    ico += static_cast<char>(side);
    ico += static_cast<char>(side);
    ico += QByteArray("\0\0\1\0\x20\0", 6);
    const auto little = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    return ico + little(static_cast<quint32>(png.size())) + little(22) + png;
}

QImage Decoded(const QByteArray& bytes) {
    if (bytes.startsWith("RIFF")) return DecodeWebpThumbnail(bytes, 4096).image;
    if (bytes.mid(4, 4) == "ftyp") return DecodeHeifPrimary(bytes);
    return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(Privacy, EveryKindOfPictureKeepsOnlyWhatIsSafe) {
    QImage picture = Quadrants(24, 16, Qt::red, Qt::green, Qt::blue, Qt::yellow);
    picture.setColorSpace(QColorSpace::SRgb);
    const QByteArray jpeg = WriteJpeg(picture);
    const QByteArray gpsJpeg = JpegWithExif(Join({CameraFields(Intel), GpsFields(Intel), {BodySerial()}}));
    QByteArray oddHeader = GpsExif();
    oddHeader[5] = '\xFF'; // "Exif\0" and then not the zero readers do not insist on
    const QByteArray png =
        PngWithChunks(picture, {{"eXIf", GpsExif().mid(6)},
                                {"iTXt", PngXmpText(DroneXmp)},
                                {"tEXt", QByteArray("Comment\0Shot at 41.408N 2.174E", 30)},
                                {"tEXt", QByteArray("Title\0Pier", 10)}});
    const struct {
        const char* what;
        QByteArray bytes;
        bool location, serial;
        const char* kept;         // a tag exiftool must still read in the copy
        bool exiftoolSees = true; // exiftool reads the marks of the original too
        bool whole = false;       // the metadata goes whole: it belongs to no picture shown
    } cases[] = {
        {"PNG: eXIf, XMP and text chunks", png, true, true, "PNG:Title"},
        {"WebP: EXIF and XMP chunks", WebPWithMetadata(picture, GpsExif(), DroneXmp), true, true,
         "IFD0:Orientation"},
        {"GIF: XMP application block and a comment",
         GifWithMetadata(WriteGif({picture}), "Shot at 41.408N 2.174E", DroneXmp), true, false,
         "XMP-dc:Description"},
        {"JPEG: a drone's XMP", WithXmp(jpeg, DroneXmp), true, false, "XMP-dc:Description"},
        {"JPEG: a second picture (MPF) with GPS", JpegWithSecondPicture(jpeg, gpsJpeg), true, true,
         "File:ImageWidth", true, true},
        {"JPEG: EXIF whose header ends in 0xFF", WithSegment(jpeg, 0xE1, oddHeader), true, true,
         "IFD0:Orientation"},
        {"HEIF: an EXIF item no image links to",
         HeifWithOrphanedMetadata(HeifWithMetadata({HeifExifItem(GpsExif()), {}})), true, true,
         "File:FileType", true, true},
        {"icon: a PNG image with eXIf", IconOf(PngWithChunks(picture, {{"eXIf", GpsExif().mid(6)}}), 24),
         true, true, "File:FileType", false},
        {"BMP: nothing to remove",
         [&] {
             QByteArray bmp;
             QBuffer buffer(&bmp);
             buffer.open(QIODevice::WriteOnly);
             picture.save(&buffer, "bmp");
             return bmp;
         }(),
         false, false, "File:ImageWidth"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const QString original = dir.filePath(QStringLiteral("%1.pic").arg(i));
        WriteBytes(original, c.bytes);
        const PrivacyMarks marks = ReadPrivacyMarks(original);
        EXPECT_EQ(marks.location, c.location);
        EXPECT_EQ(marks.serial, c.serial);
        const std::optional<QByteArray> copy = StripPrivacy(c.bytes);
        ASSERT_TRUE(copy.has_value());
        EXPECT_FALSE(PrivacyMarksOf(*copy).any());
        EXPECT_EQ(StripPrivacy(*copy), *copy); // nothing left to take out
        for (const char* secret : {"BODY0123456789", "41.408", "2.174", "41,24.5N"})
            EXPECT_FALSE(copy->contains(secret)) << secret;
        EXPECT_FALSE(copy->contains(Latitude(Intel)));
        const QImage before = Decoded(c.bytes);
        ASSERT_FALSE(before.isNull());
        EXPECT_EQ(Decoded(*copy), before);
        const QString stripped = dir.filePath(QStringLiteral("%1-stripped.pic").arg(i));
        WriteBytes(stripped, *copy);
        paths << original << stripped;
    }
    const auto read = ExiftoolPairs(paths);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const QJsonObject& after = read[i].second;
        ExpectOnlySafeTagsLeft(read[i].first, after, c.location && c.exiftoolSees, c.serial && c.exiftoolSees,
                               c.whole);
        EXPECT_TRUE(after.contains(QLatin1String(c.kept))) << c.kept;
    }
}

// The containers' own bookkeeping stays right: WebP's sizes and flags, PNG's CRCs, GIF's blocks.
TEST(Privacy, ContainersStayWellFormed) {
    const QImage picture = Filled(10, 8, Qt::darkGreen);
    const QByteArray webp = WebPWithMetadata(picture, GpsExif(), DroneXmp);
    const std::optional<QByteArray> clean = StripPrivacy(webp);
    ASSERT_TRUE(clean);
    const auto little = [&](qsizetype at) {
        return quint32(quint8((*clean)[at])) | quint32(quint8((*clean)[at + 1])) << 8 |
               quint32(quint8((*clean)[at + 2])) << 16 | quint32(quint8((*clean)[at + 3])) << 24;
    };
    EXPECT_EQ(little(4), quint32(clean->size() - 8));
    EXPECT_EQ(clean->mid(12, 4), "VP8X");
    EXPECT_EQ((*clean)[20] & 0x0C, 0x0C); // the EXIF (orientation, description) and XMP (description) stay
    // An XMP chunk with nothing allowed in it goes, and its flag with it.
    const std::optional<QByteArray> noXmp =
        StripPrivacy(WebPWithMetadata(picture, GpsExif(), XmpPacket(" exif:GPSLatitude=\"41,24.5N\"", {})));
    ASSERT_TRUE(noXmp);
    EXPECT_FALSE(noXmp->contains("XMP "));
    EXPECT_EQ((*noXmp)[20] & 0x0C, 0x08);

    // Uncleanable: a chunk a decoder must understand that this does not know, a PNG or GIF cut short,
    // and data of no kind it knows.
    const QByteArray png = PngWithChunks(picture, {{"ZZZZ", "41.408N"}});
    const QByteArray gif = GifWithMetadata(WriteGif({picture}), {}, DroneXmp);
    for (const QByteArray& bad : {png, png.left(png.size() - 12), gif.left(gif.size() - 1),
                                  QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")})
        EXPECT_FALSE(StripPrivacy(bad)) << bad.left(8).toHex().constData();
}

// Cut anywhere or damaged anywhere, a picture of any kind gives no copy or a copy without marks.
TEST(Privacy, DamagedContainersNeverLeaveAnythingPrivate) {
    const QImage picture = Filled(6, 4, Qt::darkRed);
    const QByteArray wholes[] = {
        PngWithChunks(picture, {{"eXIf", GpsExif().mid(6)}, {"iTXt", PngXmpText(DroneXmp)}}),
        WebPWithMetadata(picture, GpsExif(), DroneXmp),
        GifWithMetadata(WriteGif({picture}), "41.408N", DroneXmp),
        IconOf(PngWithChunks(picture, {{"eXIf", GpsExif().mid(6)}}), 6),
        JpegWithSecondPicture(WriteJpeg(picture), JpegWithExif(GpsFields(Intel))),
        HeifWithOrphanedMetadata(HeifWithMetadata({HeifExifItem(GpsExif()), DroneXmp})),
    };
    for (const QByteArray& whole : wholes) {
        SCOPED_TRACE(whole.left(4).toHex().toStdString());
        const qsizetype step = std::max<qsizetype>(1, whole.size() / 600);
        for (qsizetype n = 0; n <= whole.size(); n += step) {
            const QByteArray cut = whole.left(n);
            (void)PrivacyMarksOf(cut);
            if (const std::optional<QByteArray> copy = StripPrivacy(cut)) {
                ASSERT_FALSE(PrivacyMarksOf(*copy).any()) << n;
            }
        }
        for (qsizetype i = 0; i < whole.size(); i += step) {
            QByteArray flipped = whole;
            flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
            (void)PrivacyMarksOf(flipped);
            if (const std::optional<QByteArray> copy = StripPrivacy(flipped)) {
                ASSERT_FALSE(PrivacyMarksOf(*copy).any()) << i;
            }
        }
    }
}
