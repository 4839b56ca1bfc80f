/*
 * Packs the album's options into one tagged block and unpacks it again. Writing collects the
 * records in a writer of its own, because their total length stands before them. Reading cuts the
 * body out by that length and hands it to ReadBody, which walks it record by record; a flaw in its
 * structure gives up the whole body, so options are never half taken over.
 */
#include "albumfiles/optionsblock.h"

#include "model/names.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace pictora {
namespace {

const QByteArray Magic("PXOP");
const QByteArray WebSizeKey("WEBS");
const QByteArray HiDpiKey("HDPI");
const QByteArray FitPhonesKey("FITP");
const QByteArray CameraCaptionsKey("CCAP");
const QByteArray StripLocationKey("STRL");
const QByteArray ViewerKey("VIEW");
const QByteArray SiteUrlKey("SURL");
const QByteArray NewerFormatsKey("NEWF");
const QByteArray ModernPagesKey("MODP");
const QByteArray DownloadZipKey("DZIP");
const QByteArray NoOriginalsKey("NOOR");
const QByteArray VideosKey("VIDS");

// The key must be exactly 4 bytes, as the reader takes that many. A flag makes 9 bytes, 4 key, 4
// length and 1 value; the web size makes 12.
void Record(FieldWriter& body, const QByteArray& key, const QByteArray& value) {
    body.Raw(key);
    body.Int(static_cast<int32_t>(value.size()));
    body.Raw(value);
}

QByteArray IntValue(int32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray FlagValue(bool v) {
    return QByteArray(1, v ? '\1' : '\0');
}

// A byte other than 0 or 1 counts as damage, not as true, unlike in FieldReader::Flag.
std::optional<bool> ReadFlag(const QByteArray& value) {
    if (value.size() != 1 || (value[0] != 0 && value[0] != 1)) return std::nullopt;
    return value[0] == 1;
}

// Starts from default options, so an absent key leaves its default; a key that comes twice counts
// with its last value.
std::optional<AlbumOptions> ReadBody(const QByteArray& body) {
    FieldReader r(body);
    AlbumOptions o;
    while (r.remaining() > 0) {
        // A record needs at least 8 bytes for key and length; 1 to 7 left over mean a damaged
        // body.
        if (r.remaining() < 8) return std::nullopt;
        const QByteArray key = r.Raw(4);
        const int32_t length = r.Int();
        if (length < 0 || length > r.remaining()) return std::nullopt;
        const QByteArray value = r.Raw(length);
        if (key == WebSizeKey) {
            if (value.size() != 4) return std::nullopt;
            o.WebSize = SaneWebSize(qFromLittleEndian<int32_t>(value.constData()));
        } else if (key == HiDpiKey || key == FitPhonesKey || key == CameraCaptionsKey || key == ViewerKey ||
                   key == StripLocationKey || key == NewerFormatsKey || key == ModernPagesKey ||
                   key == DownloadZipKey || key == NoOriginalsKey || key == VideosKey) {
            // The chain below ends in CameraCaptions without a test: a key let in by the condition
            // above but left out of the chain would set that option.
            const std::optional<bool> flag = ReadFlag(value);
            if (!flag) return std::nullopt;
            (key == HiDpiKey           ? o.HiDpi
             : key == FitPhonesKey     ? o.FitPhones
             : key == ViewerKey        ? o.Viewer
             : key == StripLocationKey ? o.StripLocation
             : key == NewerFormatsKey  ? o.NewerFormats
             : key == ModernPagesKey   ? o.ModernPages
             : key == DownloadZipKey   ? o.DownloadZip
             : key == NoOriginalsKey   ? o.NoOriginals
             : key == VideosKey        ? o.Videos
                                       : o.CameraCaptions) = *flag;
        } else if (key == SiteUrlKey) {
            // An address that would not do in a page is dropped, the rest of the block still counts.
            o.SiteUrl = CheckedSiteUrl(QString::fromUtf8(value));
        }
        // Any other key belongs to a later version of the program: skipped.
    }
    return o;
}

} // namespace

int32_t SaneWebSize(int64_t pixels) {
    // The 64-bit parameter lets the clamp happen before narrowing, so a huge number becomes
    // MaxWebSize instead of wrapping around.
    if (pixels <= 0) return 0;
    return static_cast<int32_t>(
        std::clamp<int64_t>(pixels, AlbumOptions::MinWebSize, AlbumOptions::MaxWebSize));
}

void WriteOptionsBlock(FieldWriter& w, const AlbumOptions& o) {
    if (!o.anyOn()) return;
    FieldWriter body;
    // These four go into every block, zero values included: 12 + 3 * 9 = 39 bytes of body, 47 with
    // the magic and the length.
    Record(body, WebSizeKey, IntValue(o.WebSize));
    Record(body, HiDpiKey, FlagValue(o.HiDpi));
    Record(body, FitPhonesKey, FlagValue(o.FitPhones));
    Record(body, CameraCaptionsKey, FlagValue(o.CameraCaptions));
    // Newer records only when they say something, so a block without them stays as it was written.
    if (o.StripLocation) Record(body, StripLocationKey, FlagValue(true));
    if (o.Viewer) Record(body, ViewerKey, FlagValue(true));
    if (!o.SiteUrl.isEmpty()) Record(body, SiteUrlKey, o.SiteUrl.toUtf8());
    if (o.NewerFormats) Record(body, NewerFormatsKey, FlagValue(true));
    if (o.ModernPages) Record(body, ModernPagesKey, FlagValue(true));
    if (o.DownloadZip) Record(body, DownloadZipKey, FlagValue(true));
    if (o.NoOriginals) Record(body, NoOriginalsKey, FlagValue(true));
    if (o.Videos) Record(body, VideosKey, FlagValue(true));
    w.Raw(Magic);
    w.Int(static_cast<int32_t>(body.bytes().size()));
    w.Raw(body.bytes());
}

AlbumOptions ReadOptionsBlock(FieldReader& r) {
    try {
        // The size test also covers a file that ends with its documented fields, where 0 bytes
        // remain.
        if (r.remaining() < 8 || r.Raw(4) != Magic) return {};
        const int32_t length = r.Int();
        if (length < 0 || length > r.remaining()) return {};
        return ReadBody(r.Raw(length)).value_or(AlbumOptions{});
    } catch (const TruncatedFile&) {
        return {};
    }
}

} // namespace pictora
