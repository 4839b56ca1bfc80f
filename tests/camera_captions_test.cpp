// Captions from the photo: EXIF descriptions, user comments and dates read from crafted JPEGs, and the
// auto-fill step that turns them into comments.
#include "creation/auto_fill_dialog.h"
#include "creation/camera_caption.h"
#include "creation/layout_editor.h"
#include "html/index_page.h"
#include "imaging/thumbnail.h"
#include "model/names.h"
#include "support/album_builder.h"
#include "support/exif_fixtures.h"
#include "support/heic_metadata_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pictora;
using namespace pictora::test;

namespace {

// Checks the text a photo offers as its comment at three levels: bytes, file and album. Small
// helpers describe single EXIF tags, and the fixtures turn them into JPEG or HEIF data.
// ReadPhotoCaption takes description, alt text and date out of that data, and CameraCaption makes
// one line of them in the album's language, 0 for Russian and 1 for English. The CaptionFill tests
// put four pictures in a temporary folder and construct a LayoutEditor, which fills empty comments
// as it is built, so options and ImageKinds must be set before it.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// An EXIF user comment starts with an eight-byte character code. The length is given outright
// because the codes contain zero bytes: without it "ASCII\0\0\0" would end after five bytes and
// the text would start inside the code.
QByteArray UserComment(const char code[8], const QByteArray& text) {
    return QByteArray(code, 8) + text;
}

// Writes each UTF-16 unit as two bytes and adds no byte-order mark. П is U+041F, so it becomes 04
// 1F when bigEndian is set and 1F 04 otherwise.
QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray out;
    for (QChar ch : text) {
        const char hi = static_cast<char>(ch.unicode() >> 8), lo = static_cast<char>(ch.unicode() & 0xFF);
        // The braces pick the constructor that takes a count and a character, so this is one byte
        // followed by the other half, not a byte of value 1.
        out += bigEndian ? QByteArray{1, hi} + lo : QByteArray{1, lo} + hi;
    }
    return out;
}

// Takes raw bytes rather than a string, so that callers can hand over text that is not valid
// UTF-8; they wrap it in AsciiValue themselves, unlike with Make, Taken and Changed.
ExifField Description(const QByteArray& v) {
    return {EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, EXIF_FORMAT_ASCII, v};
}
// The format is UNDEFINED, not ASCII, because the value is the code from UserComment followed by
// text in whatever encoding that code names.
ExifField Comment(const QByteArray& v) {
    return {EXIF_IFD_EXIF, EXIF_TAG_USER_COMMENT, EXIF_FORMAT_UNDEFINED, v};
}
ExifField Make(const char* v) {
    return {EXIF_IFD_0, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, AsciiValue(v)};
}
ExifField Taken(const char* v) {
    return {EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_FORMAT_ASCII, AsciiValue(v)};
}
ExifField Changed(const char* v) {
    return {EXIF_IFD_0, EXIF_TAG_DATE_TIME, EXIF_FORMAT_ASCII, AsciiValue(v)};
}

} // namespace

// The table fixes the order of sources: description, user comment, date taken, date of the file. A
// source that is blank, unreadable or impossible gives way to the next, so the zero date falls
// back to 2 January 2010, while month 13 with nothing behind it gives an empty caption. A
// description in capitals that contains the maker's name counts as the camera's own; mixed case,
// or capitals without that name, stays a caption.
TEST(CameraCaption, DescriptionCommentOrDateTaken) {
    const struct {
        const char* what;
        std::vector<ExifField> fields;
        ExifByteOrder order;
        const char* english;
    } cases[] = {
        {"description first",
         {Description(AsciiValue("Sunset at Yalta")), Comment(UserComment("ASCII\0\0\0", "x")),
          Taken("2003:07:14 21:04:00")},
         EXIF_BYTE_ORDER_INTEL,
         "Sunset at Yalta"},
        {"blank description, ASCII comment",
         {Description(AsciiValue("   ")), Comment(UserComment("ASCII\0\0\0", "Beach\0\0"))},
         EXIF_BYTE_ORDER_INTEL,
         "Beach"},
        {"Unicode comment, Intel order",
         {Comment(UserComment("UNICODE\0", Utf16(U("Пляж №5"), false)))},
         EXIF_BYTE_ORDER_INTEL,
         "Пляж №5"},
        {"Unicode comment, Motorola order",
         {Comment(UserComment("UNICODE\0", Utf16(U("Горы"), true)))},
         EXIF_BYTE_ORDER_MOTOROLA,
         "Горы"},
        {"byte-order mark decides",
         {Comment(UserComment("UNICODE\0", QByteArray("\xFE\xFF", 2) + Utf16(U("Ёлка"), true)))},
         EXIF_BYTE_ORDER_INTEL,
         "Ёлка"},
        {"undefined code read as text",
         {Comment(UserComment("\0\0\0\0\0\0\0\0", "Lake"))},
         EXIF_BYTE_ORDER_INTEL,
         "Lake"},
        {"JIS not read, date instead",
         {Comment(UserComment("JIS\0\0\0\0\0", "\x1b$B")), Taken("2003:07:14 21:04:00")},
         EXIF_BYTE_ORDER_INTEL,
         "14 July 2003"},
        {"blank comment of spaces",
         {Comment(UserComment("ASCII\0\0\0", "        ")), Taken("2003:07:14 21:04:00")},
         EXIF_BYTE_ORDER_INTEL,
         "14 July 2003"},
        {"UTF-8 description",
         {Description(AsciiValue("Caf\xC3\xA9 \xD0\xB2 \xD0\x9F\xD0\xB0\xD1\x80\xD0\xB8\xD0\xB6\xD0\xB5"))},
         EXIF_BYTE_ORDER_INTEL,
         "Café в Париже"},
        {"other bytes one by one", {Description(AsciiValue("Caf\xE9"))}, EXIF_BYTE_ORDER_INTEL, "Café"},
        {"line breaks and tabs become blanks",
         {Description(AsciiValue("  Two\r\nlines\tand a tab "))},
         EXIF_BYTE_ORDER_INTEL,
         "Two lines and a tab"},
        {"the camera's own name is no caption",
         {Make("OLYMPUS IMAGING CORP."), Description(AsciiValue("OLYMPUS DIGITAL CAMERA         ")),
          Taken("2003:07:14 21:04:00")},
         EXIF_BYTE_ORDER_INTEL,
         "14 July 2003"},
        {"SONY DSC neither",
         {Make("SONY"), Description(AsciiValue("SONY DSC")), Comment(UserComment("ASCII\0\0\0", "Party"))},
         EXIF_BYTE_ORDER_INTEL,
         "Party"},
        {"a caption naming the maker is the photographer's",
         {Make("SONY"), Description(AsciiValue("Sony office, Tokyo"))},
         EXIF_BYTE_ORDER_INTEL,
         "Sony office, Tokyo"},
        {"capitals without the maker's name stay",
         {Make("Canon"), Description(AsciiValue("NEW YEAR"))},
         EXIF_BYTE_ORDER_INTEL,
         "NEW YEAR"},
        {"date taken",
         {Taken("2003:07:14 21:04:00"), Changed("2010:01:02 00:00:00")},
         EXIF_BYTE_ORDER_MOTOROLA,
         "14 July 2003"},
        {"else date of the file", {Changed("2010:01:02 10:00:00")}, EXIF_BYTE_ORDER_INTEL, "2 January 2010"},
        {"zero date is no date",
         {Taken("0000:00:00 00:00:00"), Changed("2010:01:02 10:00:00")},
         EXIF_BYTE_ORDER_INTEL,
         "2 January 2010"},
        {"impossible date is no date", {Taken("2003:13:45 00:00:00")}, EXIF_BYTE_ORDER_INTEL, ""},
        {"blank date", {Taken("                   ")}, EXIF_BYTE_ORDER_INTEL, ""},
        {"no EXIF at all", {}, EXIF_BYTE_ORDER_INTEL, ""},
    };
    for (const auto& c : cases) {
        const PhotoCaption caption = ReadPhotoCaption(JpegWithExif(c.fields, c.order));
        // Both sides are decoded text, so a wrong byte order or a wrong fallback encoding shows up
        // as different letters, and the case's label says which one failed.
        EXPECT_EQ(CameraCaption(caption, 1), U(c.english)) << c.what;
    }
}

TEST(CameraCaption, XmpDescriptionComesFirst) {
    // Holds both a description and a date, so a fallback from XMP has to land on "From EXIF" and
    // not on the date.
    const QByteArray exif =
        JpegWithExif({Description(AsciiValue("From EXIF")), Taken("2003:07:14 21:04:00")});
    // An x-default entry wins even when it is not the first, and XML entities come out decoded.
    // The last case keeps 120 bytes, which end inside a segment that declares more; the result
    // must be empty, not a piece of the packet.
    const struct {
        const char* what;
        QByteArray jpeg;
        const char* english;
    } cases[] = {
        {"default language entry",
         WithXmp(exif,
                 XmpWithDescription({{"de", "Hafen"}, {"x-default", "Гавань на рассвете &amp; туман"}})),
         "Гавань на рассвете & туман"},
        {"else the first entry", WithXmp(exif, XmpWithDescription({{"de", "Hafen"}, {"fr", "Port"}})),
         "Hafen"},
        {"blank XMP leaves EXIF", WithXmp(exif, XmpWithDescription({{"x-default", "  "}})), "From EXIF"},
        {"XMP without EXIF", WithXmp(JpegWithExif({}), XmpWithDescription({{"x-default", "Only XMP"}})),
         "Only XMP"},
        {"broken XML leaves EXIF", WithXmp(exif, "<x:xmpmeta><dc:description><rdf:li>"), "From EXIF"},
        {"segment longer than the data", WithXmp(exif, XmpWithDescription({{"x-default", "Cut"}})).left(120),
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraCaption(ReadPhotoCaption(c.jpeg), 1), U(c.english)) << c.what;
}

// A file is read as far as its metadata segments go, up to 128 KiB, however long they are.
TEST(CameraCaption, FileIsReadAsFarAsItsMetadataGoes) {
    // The same JPEG without added metadata. The lambdas below compare sizes with it to find how
    // many bytes a fixture inserted.
    const QByteArray plain = JpegWithExif({});
    // The segments a JPEG would hold right after its start of image.
    const auto comment = [](int size) {
        QByteArray com("\xFF\xFE", 2);
        com += static_cast<char>((size + 2) >> 8);
        com += static_cast<char>((size + 2) & 0xFF);
        return com + QByteArray(size, 'c');
    };
    const auto exif = [&](const std::vector<ExifField>& fields) {
        const QByteArray withExif = JpegWithExif(fields);
        // Cuts out just the inserted segment: it starts after the two-byte start of image and is
        // as long as the growth over plain. This holds as long as the fixture inserts right there
        // and leaves the rest unchanged.
        return withExif.mid(2, withExif.size() - plain.size());
    };
    const auto xmp = [&](const char* text) {
        const QByteArray withXmp = WithXmp(plain, XmpWithDescription({{"x-default", text}}));
        return withXmp.mid(2, withXmp.size() - plain.size());
    };
    // Filler segments take size + 4 bytes. In the third case the EXIF therefore starts at 2 +
    // 65004 + 65004 + 2004 = 132014, past the limit of 131072. Three segments are needed because
    // one cannot hold that much. In the first case the EXIF comment is 30000 spaces, so it moves
    // the XMP further in without being a caption itself.
    const struct {
        const char* what;
        QByteArray segments;
        const char* english;
    } cases[] = {
        {"XMP after 70 KB of other metadata",
         comment(40000) + exif({Comment(UserComment("ASCII\0\0\0", QByteArray(30000, ' ')))}) + xmp("Far in"),
         "Far in"},
        {"EXIF after 20 KB", comment(20000) + exif({Taken("2003:07:14 21:04:00")}), "14 July 2003"},
        {"beyond 128 KiB is not read",
         comment(65000) + comment(65000) + comment(2000) + exif({Description(AsciiValue("Too far"))}), ""},
        {"no metadata", QByteArray(), ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile f(path);
        // The cases share one path, so Truncate is needed to keep the tail of a longer earlier
        // file out of the next one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plain.left(2) + c.segments + plain.mid(2));
        // Closing writes out the buffered bytes before CameraCaptionOfFile opens the same path.
        f.close();
        EXPECT_EQ(CameraCaptionOfFile(path, 1), U(c.english)) << c.what;
    }
    EXPECT_EQ(CameraCaptionOfFile(dir.filePath(QStringLiteral("missing.jpg")), 1), QString());
}

TEST(CameraCaption, DateInTheAlbumsLanguage) {
    // Month names in the form Russian uses after a day number, indexed from 0 while QDate counts
    // months from 1.
    const char* russian[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                             "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(DateTakenText(QDate(2003, m, 14), 0), U("14 ") + U(russian[m - 1]) + U(" 2003"));
    EXPECT_EQ(DateTakenText(QDate(2003, 7, 14), 1), U("14 July 2003"));
    EXPECT_EQ(DateTakenText(QDate(1999, 12, 1), 1), U("1 December 1999"));
    const PhotoCaption dated = ReadPhotoCaption(JpegWithExif({Taken("2003:07:14 21:04:00")}));
    // The language is applied when the text is made, not when the photo is read, so one
    // PhotoCaption can serve either language.
    EXPECT_EQ(CameraCaption(dated, 0), U("14 июля 2003"));
}

// Whatever the bytes, reading gives a caption or none: cut EXIF, damaged offsets, other files.
TEST(CameraCaption, DamagedDataGivesNoGarbage) {
    const QByteArray whole =
        WithXmp(JpegWithExif({Description(AsciiValue("Sunset")), Taken("2003:07:14 21:04:00")}),
                XmpWithDescription({{"x-default", "Sunset"}}));
    // Tries each length short of the whole. A cut may lose the description or the date, but must
    // not shorten or alter them: "Sun" would fail. EXIF and XMP carry the same text, so it does
    // not matter which of them survives.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const PhotoCaption c = ReadPhotoCaption(whole.left(n));
        ASSERT_TRUE(c.description.isEmpty() || c.description == U("Sunset")) << n;
        ASSERT_TRUE(!c.taken.isValid() || c.taken == QDate(2003, 7, 14)) << n;
    }
    QByteArray flipped = whole;
    // The damage adds up: each round flips one more byte and reads again, at offsets 4, 11, 18 and
    // so on, at most 100 rounds. The first four bytes stay intact, so the data still begins as a
    // JPEG and the reader goes on into the damaged segments.
    for (qsizetype i = 4; i < 700 && i < flipped.size(); i += 7) {
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
        (void)ReadPhotoCaption(flipped); // must neither crash nor read past the data
    }
    EXPECT_EQ(CameraCaption(ReadPhotoCaption(QByteArray("BM\0\0\0\0", 6)), 1), QString());
}

namespace {

// A one-page English album of four JPEGs on disk: a described one, a dated one, one without EXIF and
// one whose comment the user already wrote.
class CaptionFill : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        StartAlbum(a, dir.path(), 1, {MakePage(2, 2, 200, "Page")});
        // One entry per picture in order: entry 0 belongs to p1.jpg, and the empty third one gives
        // a JPEG without EXIF.
        const std::vector<std::vector<ExifField>> exif = {{Description(AsciiValue("<b>Sea</b> & sky"))},
                                                          {Taken("2003:07:14 21:04:00")},
                                                          {},
                                                          {Description(AsciiValue("Not me"))}};
        a.ImageCount = 4;
        for (int k = 1; k <= 4; ++k) {
            const QString name = QStringLiteral("p%1.jpg").arg(k);
            // Names and comments are indexed from 0 but kinds from 1: picture 1 is ImageNames[0],
            // Comments[0] and ImageKinds[1]. Tests that change one picture must keep to this.
            a.ImageNames[static_cast<std::size_t>(k - 1)] = name;
            a.ImageKinds[static_cast<std::size_t>(k)] = 1;
            QFile f(JoinPath(a.ImageDir, name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(JpegWithExif(exif[static_cast<std::size_t>(k - 1)]));
            // Leaves an empty file at the thumbnail's path; the temporary QFile closes it at the
            // end of the statement.
            QFile(ThumbFileName(a, 1, k)).open(QIODevice::WriteOnly);
        }
        // Picture 4 also has the description "Not me", so a fill that overwrote typed comments
        // would be noticed.
        a.Comments[3] = U("typed by the user");
        a.CurPage = 1;
        a.LoadCurrentSettings(a.Pages[1]);
    }
    // Gives the comments of pictures 1 to ImageCount in picture order, so that a test can compare
    // the whole album at once.
    QStringList comments() const {
        QStringList c;
        for (int k = 1; k <= a.ImageCount; ++k)
            c << a.Comments[static_cast<std::size_t>(k - 1)];
        return c;
    }
    QTemporaryDir dir;
    Album a;
};

} // namespace

TEST_F(CaptionFill, EditorFillsEmptyCommentsFromThePhotos) {
    // The photo's caption goes before the file name, which fills in where the photo has none:
    // p3.jpg gets its name if names is set and stays empty otherwise. Angle brackets from the
    // photo arrive as entities, while a lone & is kept.
    const struct {
        bool camera;
        bool names;
        int lang;
        QStringList want;
    } cases[] = {
        {true, false, 1, {"&lt;b&gt;Sea&lt;/b&gt; & sky", "14 July 2003", "", "typed by the user"}},
        {true, true, 0, {"&lt;b&gt;Sea&lt;/b&gt; & sky", U("14 июля 2003"), "p3.jpg", "typed by the user"}},
        {false, true, 1, {"p1.jpg", "p2.jpg", "p3.jpg", "typed by the user"}},
        {false, false, 1, {"", "", "", "typed by the user"}},
    };
    for (const auto& c : cases) {
        // Undoes the previous case's fill, since a comment that is no longer empty would be left
        // alone. Picture 4 keeps its typed text throughout.
        for (int k = 1; k <= 3; ++k)
            a.Comments[static_cast<std::size_t>(k - 1)].clear();
        a.Options.CameraCaptions = c.camera;
        a.NamesAsComments = c.names;
        a.Lang = static_cast<uint8_t>(c.lang);
        LayoutEditor editor(a);
        EXPECT_EQ(comments(), c.want) << c.camera << c.names;
    }
}

TEST_F(CaptionFill, PicturesOtherThanJpegAreNotRead) {
    a.ImageKinds[1] = 3; // p1.jpg taken for a BMP: its bytes are not asked for a caption
    a.Options.CameraCaptions = true;
    LayoutEditor editor(a);
    EXPECT_EQ(comments(), (QStringList{"", "14 July 2003", "", "typed by the user"}));
}

// An album that takes the newer formats: its HEIC, HEIF and AVIF photos give their captions and alt
// texts as JPEGs do; a WebP or PNG is not read.
TEST_F(CaptionFill, HeifPhotosGiveTheirCaptions) {
    // The first picture has an XMP description and an EXIF date, the second just the date, and the
    // third no EXIF but a packet with alt text. That packet also holds the description "Harbour",
    // which becomes the third comment.
    const struct {
        const char* name;
        int kind;
        heif_compression_format format;
    } pictures[] = {
        {"p1.heic", KindHeic, heif_compression_HEVC},
        {"p2.avif", KindAvif, heif_compression_AV1},
        {"p3.heif", KindHeif, heif_compression_HEVC},
    };
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        const auto& p = pictures[i];
        const QByteArray exif = HeifExifItem(ExifBlock({Taken("2003:07:14 21:04:00")}));
        const QByteArray xmp = i == 0   ? XmpWithDescription({{"x-default", "Ёлка"}})
                               : i == 2 ? XmpWithAltText({{"x-default", "Boats"}})
                                        : "";
        QFile f(JoinPath(a.ImageDir, p.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(HeifWithMetadata({i == 2 ? QByteArray() : exif, xmp}, p.format));
        f.close();
        a.ImageNames[i] = p.name;
        a.ImageKinds[i + 1] = p.kind;
    }
    // Without its typed comment, picture 4 would show "Not me" if its file were read: the renamed
    // file still holds the JPEG with that description.
    a.Comments[3].clear();
    a.ImageNames[3] = QStringLiteral("p4.webp");
    a.ImageKinds[4] = KindWebp;
    QFile(JoinPath(a.ImageDir, "p4.jpg")).rename(JoinPath(a.ImageDir, "p4.webp"));
    a.Options.NewerFormats = true;
    a.Options.CameraCaptions = true;
    {
        LayoutEditor editor(a);
        EXPECT_EQ(comments(), (QStringList{U("Ёлка"), "14 July 2003", "Harbour", ""}));
    }
    ReadPhotoAltTexts(a);
    // The map has an entry for each picture, empty where no alt text was found and also for the
    // WebP that is not read.
    EXPECT_EQ(a.PhotoAltTexts, (std::map<QString, QString>{
                                   {"p1.heic", ""}, {"p2.avif", ""}, {"p3.heif", "Boats"}, {"p4.webp", ""}}));
}

TEST(AutoFillDialog, CaptionsFromThePhotoIsTheAlbumsOption) {
    Album a;
    a.Lang = 1;
    a.Options.CameraCaptions = true; // from the options dialog or the command line: offered as it is
    AutoFillDialog d(a);
    EXPECT_TRUE(d.checkBox3.checked);
    EXPECT_EQ(d.cameraCaption(), U("Captions from the photo"));
    // Changing the box does not touch the album by itself; Ok copies its state into the option.
    d.checkBox3.checked = false;
    d.Ok();
    EXPECT_FALSE(a.Options.CameraCaptions);

    a.Lang = 0;
    AutoFillDialog ru(a);
    EXPECT_FALSE(ru.checkBox3.checked);
    EXPECT_EQ(ru.cameraCaption(), U("Подписи из фотографий"));
    ru.checkBox3.checked = true;
    ru.Cancel();
    EXPECT_FALSE(a.Options.CameraCaptions); // Cancel leaves it
    ru.Ok();
    EXPECT_TRUE(a.Options.CameraCaptions);
}

// The IPTC "Alt Text (Accessibility)" is read beside the description, never taken for it.
TEST(CameraCaption, IptcAltTextIsReadBesideTheDescription) {
    // Has no EXIF, so "Harbour" in the checks below can only come from the XMP packet, which
    // carries it beside the alt text in each case, even with no alt text entries.
    const QByteArray jpeg = JpegWithExif({});
    // Alt text follows the same rule as the description: x-default first, else the first entry,
    // and blank counts as none. A property in another namespace is ignored.
    const struct {
        const char* what;
        QByteArray packet;
        QString alt;
    } cases[] = {
        {"the default language's",
         XmpWithAltText({{"de", "Zwei Boote"}, {"x-default", "Two boats &amp; a pier"}}),
         "Two boats & a pier"},
        {"else the first", XmpWithAltText({{"ru", "Две лодки"}, {"en", "Two boats"}}), U("Две лодки")},
        {"blank", XmpWithAltText({{"x-default", " \n "}}), ""},
        {"none", XmpWithAltText({}), ""},
        {"another namespace's", XmpWithAltText({{"x-default", "Not IPTC"}}, "http://example.org/ns/"), ""},
    };
    for (const auto& c : cases) {
        const PhotoCaption caption = ReadPhotoCaption(WithXmp(jpeg, c.packet));
        EXPECT_EQ(caption.altText, c.alt) << c.what;
        EXPECT_EQ(caption.description, "Harbour") << c.what;
    }
    EXPECT_EQ(ReadPhotoCaption(jpeg).altText, QString());
}

// A run with the viewer reads each JPEG's alt text once, whatever page shows it; other pictures are not
// read, and the index page uses the alt text where the comment is empty.
TEST_F(CaptionFill, AltTextsOfTheRunAndOnTheIndexPage) {
    // Opening for writing empties the fixture's p3.jpg, which is then replaced by one with alt
    // text. The quotation marks in it test the escaping on the page.
    QFile f(JoinPath(a.ImageDir, "p3.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(WithXmp(JpegWithExif({}), XmpWithAltText({{"x-default", "Two \"boats\""}})));
    f.close();
    a.ImageKinds[1] = 3; // p1.jpg taken for a BMP: not read
    // An entry already in the map counts as read. The p2.jpg on disk has no alt text, so reading
    // it again would replace this value with an empty one.
    a.PhotoAltTexts["p2.jpg"] = "read before";
    ReadPhotoAltTexts(a);
    EXPECT_EQ(a.PhotoAltTexts,
              (std::map<QString, QString>{
                  {"p1.jpg", ""}, {"p2.jpg", "read before"}, {"p3.jpg", "Two \"boats\""}, {"p4.jpg", ""}}));

    a.Options.Viewer = true;
    // Cells hold picture numbers counted from 1: 3 is p3.jpg, with alt text and an empty comment,
    // and 4 is p4.jpg, with a typed comment and no alt text. Each therefore shows one of the two
    // sources.
    a.EditCells(1, 1) = 3;
    a.EditCells(1, 2) = 4;
    const QString page = IndexPageLines(a).join('\n');
    EXPECT_TRUE(page.contains("alt=\"Two &quot;boats&quot;\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("alt=\"typed by the user\""));
}
