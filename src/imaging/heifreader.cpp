#include "imaging/heifreader.h"

#include "imaging/colourprofile.h"
#include "imaging/filebytes.h"
#include "imaging/heifcontext.h"
#include "imaging/memorybudget.h"
#include "imaging/picturelimits.h"
#include "imaging/rendering.h"
#include "imaging/resampler.h"

#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pictora {
namespace {

// The largest block a codec codes a picture in: its coded size is a whole number of them.
constexpr int CodedBlock = 128;

// No real colour profile comes near this; a larger one is ignored.
constexpr std::size_t MaxHeifProfileBytes = std::size_t{4} << 20;

// At most this many embedded thumbnails are looked at (files carry one).
constexpr int MaxThumbnailsLookedAt = 8;

// A failure libheif gave, with its reason.
ThumbnailPicture Failed(const heif_error& e) {
    return DecodeFailed(HeifErrorNumber(e), HeifErrorDetail(e));
}

// What libheif reads the file from: an open file, read where libheif asks, or bytes in memory.
struct Source {
    int fd = -1;
    const char* data = nullptr;
    std::int64_t size = 0;
    std::int64_t position = 0;
};

std::int64_t Position(void* source) {
    return static_cast<Source*>(source)->position;
}

int Read(void* out, std::size_t size, void* source) {
    auto* s = static_cast<Source*>(source);
    if (s->position < 0 || static_cast<std::uint64_t>(s->size - s->position) < size) return -1;
    if (s->data) {
        if (size > 0) std::memcpy(out, s->data + s->position, size);
    } else {
        auto* to = static_cast<char*>(out);
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::pread(s->fd, to + done, size - done,
                                        static_cast<off_t>(s->position) + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return -1; // the file ends before what it told
            done += static_cast<std::size_t>(got);
        }
    }
    s->position += static_cast<std::int64_t>(size);
    return 0;
}

int Seek(std::int64_t position, void* source) {
    auto* s = static_cast<Source*>(source);
    if (position < 0 || position > s->size) return -1;
    s->position = position;
    return 0;
}

heif_reader_grow_status WaitForSize(std::int64_t target, void* source) {
    return target <= static_cast<Source*>(source)->size ? heif_reader_grow_status_size_reached
                                                        : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader SourceReader{1, Position, Read, Seek, WaitForSize};

QSize SizeOf(const heif_image_handle* h) {
    return {heif_image_handle_get_width(h), heif_image_handle_get_height(h)};
}

bool HasColour(const heif_image_handle* h) {
    return heif_image_handle_get_color_profile_type(h) != heif_color_profile_type_not_present;
}

// The image's colour: its ICC profile when it has one (also beside nclx, as libheif reports it),
// else what its nclx code points name.
PictureColour ColourOf(const heif_image_handle* h) {
    PictureColour colour;
    const std::size_t iccBytes = heif_image_handle_get_raw_color_profile_size(h);
    if (iccBytes > 0 && iccBytes <= MaxHeifProfileBytes) {
        colour.icc.resize(static_cast<qsizetype>(iccBytes));
        if (HeifOk(heif_image_handle_get_raw_color_profile(h, colour.icc.data()))) return colour;
        colour.icc.clear();
    }
    heif_color_profile_nclx* raw = nullptr;
    const heif_error e = heif_image_handle_get_nclx_color_profile(h, &raw);
    const HeifPtr<heif_color_profile_nclx> nclx(raw);
    if (HeifOk(e) && nclx) colour = CodedColour(nclx->color_primaries, nclx->transfer_characteristics);
    return colour;
}

// Whether a w x h picture and a tw x th one have the same proportions, within the pixel that the
// smaller one's sides were rounded to.
bool SameProportions(QSize picture, QSize thumb) {
    const std::int64_t w = picture.width(), h = picture.height();
    const std::int64_t cross = std::int64_t{thumb.width()} * h - std::int64_t{thumb.height()} * w;
    return std::abs(cross) <= w + h;
}

// The smallest embedded thumbnail that covers size and shows the primary's picture the same way up
// (libheif turns a thumbnail by its own properties, which need not be the primary's); none when there
// is none. id is set to its item's.
HeifPtr<const heif_image_handle> CoveringThumbnail(const heif_image_handle* primary, ThumbSize size,
                                                   heif_item_id& id) {
    const QSize picture = SizeOf(primary);
    heif_item_id ids[MaxThumbnailsLookedAt] = {};
    const int count = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, MaxThumbnailsLookedAt);
    HeifPtr<const heif_image_handle> best;
    for (int i = 0; i < std::min(count, MaxThumbnailsLookedAt); ++i) {
        heif_image_handle* raw = nullptr;
        const heif_error e = heif_image_handle_get_thumbnail(primary, ids[i], &raw);
        HeifPtr<const heif_image_handle> thumb(raw);
        if (!HeifOk(e) || !thumb) continue;
        const QSize t = SizeOf(thumb.get());
        if (t.width() < size.width || t.height() < size.height || !WithinPixelLimit(t) ||
            !SameProportions(picture, t))
            continue;
        if (!best || PixelBytes(t, 1) < PixelBytes(SizeOf(best.get()), 1)) {
            best = std::move(thumb);
            id = ids[i];
        }
    }
    return best;
}

// What libheif takes to decode an image of that size, generously: the codec's picture and libheif's
// copy of its planes (4:2:0, at two bytes a sample beyond 8 bits), the alpha plane likewise, the
// rotated planes, the interleaved result, and the codec's own state with the coded data.
std::size_t DecodeBytes(QSize size, bool alpha, int lumaBits) {
    const std::size_t sampleBytes = lumaBits > 8 ? 2 : 1;
    const std::size_t pixels = PixelBytes(size, 1);
    const std::size_t planes = pixels * sampleBytes * (alpha ? 5 : 3) / 2;
    return planes * 3 + pixels * (alpha ? 4 : 3) + (std::size_t{16} << 20);
}

// ---- Turning an image the way its properties say, where libheif cannot (it mirrors 8-bit pictures
// only, so a 10-bit photo taken with a front camera would not decode at all)

// One step of an image's geometry, in the order its properties list them.
struct Turn {
    enum Kind { Rotate, Mirror, Other } kind;
    int value = 0; // Rotate: quarter turns anticlockwise; Mirror: the axis (0 vertical, 1 horizontal)
};

// The meta box of a file is a few kilobytes; a grid's many tiles take it to some hundreds.
constexpr std::int64_t MaxMetaBoxBytes = std::int64_t{16} << 20;

quint32 BigEndian(QByteArrayView b, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// Calls f(type, body) for each box in bytes while it returns true; false when a box runs past the end.
template <class F> bool ForEachBox(QByteArrayView bytes, F f) {
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = BigEndian(bytes, at, 4);
        qsizetype header = 8;
        if (size == 1) {
            if (at + 16 > bytes.size()) return false;
            size = (std::uint64_t{BigEndian(bytes, at + 8, 4)} << 32) | BigEndian(bytes, at + 12, 4);
            header = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(bytes.size() - at);
        }
        if (size < static_cast<std::uint64_t>(header) || size > static_cast<std::uint64_t>(bytes.size() - at))
            return false;
        if (!f(bytes.sliced(at + 4, 4), bytes.sliced(at + header, static_cast<qsizetype>(size) - header)))
            return true;
        at += static_cast<qsizetype>(size);
    }
    return true;
}

// count bytes of the source at offset, its reading position left where libheif had it.
std::optional<QByteArray> ReadAt(Source& s, std::int64_t offset, std::int64_t count) {
    if (offset < 0 || count < 0 || offset > s.size || count > s.size - offset) return std::nullopt;
    const std::int64_t kept = s.position;
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    s.position = offset;
    const bool ok = Read(bytes.data(), static_cast<std::size_t>(count), &s) == 0;
    s.position = kept;
    if (!ok) return std::nullopt;
    return bytes;
}

// The body of the file's top-level meta box (after its version and flags).
std::optional<QByteArray> ReadMetaBox(Source& s) {
    for (std::int64_t at = 0; at + 8 <= s.size;) {
        const std::optional<QByteArray> head = ReadAt(s, at, 8);
        if (!head) return std::nullopt;
        const std::int64_t size = BigEndian(*head, 0, 4);
        if (size < 8) return std::nullopt; // 64-bit and to-the-end sizes are for the coded data
        if (head->sliced(4) == QByteArrayView("meta")) {
            if (size < 12 || size > MaxMetaBoxBytes) return std::nullopt;
            return ReadAt(s, at + 12, size - 12);
        }
        at += size;
    }
    return std::nullopt;
}

// The steps of the item's geometry, from the meta box's property associations; nothing when they
// cannot be read.
std::optional<std::vector<Turn>> TurnsOf(QByteArrayView meta, heif_item_id item) {
    std::vector<std::pair<QByteArrayView, QByteArrayView>> properties; // ipco's boxes, from 1 on
    std::vector<int> associated;
    bool good = true;
    // The associations of one item: its id, then its property numbers (the top bit says essential).
    const auto readAssociations = [&](QByteArrayView b) {
        if (b.size() < 8) return false;
        const int version = static_cast<std::uint8_t>(b[0]);
        const int each = (BigEndian(b, 1, 3) & 1) ? 2 : 1;
        const int idBytes = version < 1 ? 2 : 4;
        const quint32 entries = BigEndian(b, 4, 4);
        qsizetype at = 8;
        for (quint32 e = 0; e < entries; ++e) {
            if (at + idBytes + 1 > b.size()) return false;
            const quint32 id = BigEndian(b, at, idBytes);
            const int count = static_cast<std::uint8_t>(b[at + idBytes]);
            at += idBytes + 1;
            if (at + qsizetype{count} * each > b.size()) return false;
            for (int i = 0; i < count; ++i, at += each)
                if (id == item)
                    associated.push_back(
                        static_cast<int>(BigEndian(b, at, each) & (each == 2 ? 0x7fff : 0x7f)));
        }
        return true;
    };
    good = ForEachBox(meta,
                      [&](QByteArrayView type, QByteArrayView body) {
                          if (type != QByteArrayView("iprp")) return true;
                          good = ForEachBox(body,
                                            [&](QByteArrayView t, QByteArrayView b) {
                                                if (t == QByteArrayView("ipco"))
                                                    good = good && ForEachBox(b, [&](QByteArrayView pt,
                                                                                     QByteArrayView pb) {
                                                               properties.emplace_back(pt, pb);
                                                               return true;
                                                           });
                                                else if (t == QByteArrayView("ipma"))
                                                    good = good && readAssociations(b);
                                                return good;
                                            }) &&
                                 good;
                          return false;
                      }) &&
           good;
    if (!good) return std::nullopt;
    std::vector<Turn> turns;
    for (const int index : associated) {
        if (index < 1 || index > static_cast<int>(properties.size())) continue;
        const auto& [type, body] = properties[static_cast<std::size_t>(index - 1)];
        if (type == QByteArrayView("irot") && !body.isEmpty())
            turns.push_back({Turn::Rotate, static_cast<std::uint8_t>(body[0]) & 3});
        else if (type == QByteArrayView("imir") && !body.isEmpty())
            turns.push_back({Turn::Mirror, static_cast<std::uint8_t>(body[0]) & 1});
        else if (type == QByteArrayView("clap"))
            turns.push_back({Turn::Other, 0});
    }
    return turns;
}

// The picture turned step by step as its properties say; null when a step is one not made here.
QImage Turned(QImage picture, const std::vector<Turn>& turns) {
    for (const Turn& t : turns) {
        if (t.kind == Turn::Other) return {};
        if (t.kind == Turn::Rotate && t.value != 0)
            picture = picture.transformed(QTransform().rotate(-90.0 * t.value));
        else if (t.kind == Turn::Mirror)
            picture = picture.mirrored(t.value == 1, t.value == 0);
        if (picture.isNull()) return {};
    }
    return picture;
}

// One row of interleaved RGBA as RGB laid on white; rgb may be rgba itself (each pixel is read before
// its RGB is written, never beyond its own four bytes).
void RowOnWhite(const std::uint8_t* rgba, std::uint8_t* rgb, int width, bool premultiplied) {
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const int a = rgba[3];
        for (int k = 0; k < 3; ++k) {
            const int v = premultiplied ? rgba[k] + (255 - a) : (rgba[k] * a + 255 * (255 - a) + 127) / 255;
            rgb[k] = static_cast<std::uint8_t>(std::min(v, 255));
        }
    }
}

// What the file's primary image is to be made into.
struct Wanted {
    QSize picture;    // the primary's size, rotation applied
    ThumbSize thumb;  // empty: too small to show
    ThumbSize target; // what is made of it even then, to tell it from a broken file
    ThumbSize copy;   // empty: no copy
    int copyLong = 0;
    std::int64_t fileBytes = 0;
};

// A full-size copy handed over as libheif's own buffer, with its share of the budget: the memory stays
// reserved until the last QImage that shares it is gone.
struct HeldCopy {
    HeifPtr<heif_image> pixels;
    QImage turned;
    MemoryBudget::Lease lease;
};

// Decodes image (the primary, or an embedded thumbnail of it) and makes the thumbnail and the copy.
ThumbnailPicture DecodeImage(HeifContext& context, Source& source, const heif_image_handle* image,
                             heif_item_id id, const heif_image_handle* primary, const Wanted& w,
                             MemoryBudget* budget) {
    const bool embedded = image != primary;
    const QSize decoded = SizeOf(image);
    if (decoded.width() <= 0 || decoded.height() <= 0 || !WithinPixelLimit(decoded))
        return DecodeFailed(PictureTooLarge);
    // A thumbnail image has no colour of its own as a rule: it is the primary's.
    const PictureColour colour = ColourOf(HasColour(image) ? image : primary);
    const bool alpha = heif_image_handle_has_alpha_channel(image) != 0;
    // A copy at the picture's own size is the decoded picture itself, handed over without a copy.
    const bool wholeCopy = w.copy.width == w.picture.width() && w.copy.height == w.picture.height();
    const std::size_t kept = wholeCopy ? PixelBytes(decoded, alpha ? 4 : 3) : 0;
    const std::size_t need =
        DecodeBytes(decoded, alpha, heif_image_handle_get_luma_bits_per_pixel(image)) +
        Resampler::WorkingBytes(decoded.width(), decoded.height(), w.target.height) +
        PixelBytes(QSize(w.target.width, w.target.height), 3) +
        (w.copy.isEmpty() || wholeCopy ? 0 : CopyBytes(w.picture, w.copyLong)) +
        static_cast<std::size_t>(colour.icc.size()) +
        (embedded ? 0 : static_cast<std::size_t>(w.fileBytes)); // the coded data, at most
    std::optional<MemoryBudget::Lease> lease = Reserve(budget, need);
    if (!lease) return DecodeFailed(PictureTooLarge);
    // What a grid image is put together into comes from its grid description, not from the size it
    // declares: libheif's bound on its sides then keeps that to the size checked above. The codec's
    // picture is coded in whole blocks (HEVC's are up to 64 pixels, AV1's 128), which the bound must
    // let through.
    const int longSide = std::max(decoded.width(), decoded.height());
    context.limitSide((longSide + CodedBlock - 1) / CodedBlock * CodedBlock + 1);

    const HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    if (!options) return DecodeFailed(ENOMEM);
    options->convert_hdr_to_8bit = 1; // 10- and 12-bit pictures come out as 8 bits a sample
    const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    heif_image* rawImage = nullptr;
    heif_error decodeError = heif_decode_image(image, &rawImage, heif_colorspace_RGB, chroma, options.get());
    HeifPtr<heif_image> pixels(rawImage);
    QImage turned; // the picture turned here, where libheif could not turn it
    if (decodeError.code == heif_error_Unsupported_feature) {
        // libheif mirrors 8-bit pictures only: the others are decoded as stored and turned at 8 bits.
        const std::optional<QByteArray> meta = ReadMetaBox(source);
        const std::optional<std::vector<Turn>> turns = meta ? TurnsOf(*meta, id) : std::nullopt;
        if (turns && !turns->empty()) {
            options->ignore_transformations = 1;
            rawImage = nullptr;
            const heif_error plain =
                heif_decode_image(image, &rawImage, heif_colorspace_RGB, chroma, options.get());
            pixels.reset(rawImage);
            int stride = 0;
            std::uint8_t* plane =
                pixels ? heif_image_get_plane(pixels.get(), heif_channel_interleaved, &stride) : nullptr;
            if (HeifOk(plain) && plane) {
                turned = Turned(QImage(plane, heif_image_get_width(pixels.get(), heif_channel_interleaved),
                                       heif_image_get_height(pixels.get(), heif_channel_interleaved), stride,
                                       alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888),
                                *turns);
                pixels.reset();
                if (!turned.isNull()) decodeError = plain;
            }
        }
    }
    if (!HeifOk(decodeError)) return Failed(decodeError);
    if (!pixels && turned.isNull()) return {};
    int stride = static_cast<int>(turned.bytesPerLine());
    std::uint8_t* plane = turned.isNull()
                              ? heif_image_get_plane(pixels.get(), heif_channel_interleaved, &stride)
                              : turned.bits();
    const int width =
        turned.isNull() ? heif_image_get_width(pixels.get(), heif_channel_interleaved) : turned.width();
    const int height =
        turned.isNull() ? heif_image_get_height(pixels.get(), heif_channel_interleaved) : turned.height();
    // What was reserved holds only for the size declared.
    if (!plane || width != decoded.width() || height != decoded.height() || stride < width * (alpha ? 4 : 3))
        return {};

    Resampler scaler(width, height, w.target.width, w.target.height);
    if (!scaler.isValid()) return DecodeFailed(ENOMEM);
    std::optional<Resampler> copier;
    if (!w.copy.isEmpty() && !wholeCopy) {
        copier.emplace(width, height, w.copy.width, w.copy.height);
        if (!copier->isValid()) return DecodeFailed(ENOMEM);
    }
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(image);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (alpha) RowOnWhite(row, row, width, premultiplied); // RGB from the row's start on
        scaler.pushRow(row);
        if (copier) copier->pushRow(row);
    }

    ThumbnailPicture out;
    if (w.thumb.isEmpty()) {
        out.status = ThumbnailStatus::TooSmall;
        return out;
    }
    if (copier) out.copy = copier->takeResult();
    if (wholeCopy) {
        auto* held = new HeldCopy{std::move(pixels), std::move(turned), lease->split(kept)};
        out.copy = QImage(
            plane, width, height, stride, QImage::Format_RGB888,
            [](void* h) { delete static_cast<HeldCopy*>(h); }, held);
    }
    pixels.reset();
    // Converted once resampled, like a JPEG: white (where transparent) stays white.
    const SrgbConversion toSrgb = SrgbConversion::For(colour, PixelLayout::Rgb);
    out.image = scaler.takeResult();
    toSrgb.convertInPlace(out.image);
    toSrgb.convertInPlace(out.copy);
    out.status = ThumbnailStatus::Made;
    return out;
}

ThumbnailPicture Decode(Source& source, int box, MemoryBudget* budget, int copyLong) {
    if (source.size > MaxHeifFileBytes) return DecodeFailed(EFBIG);
    HeifContext context;
    if (!context) return DecodeFailed(ENOMEM);
    if (const heif_error e = context.read(SourceReader, &source); !HeifOk(e)) return Failed(e);
    heif_image_handle* rawPrimary = nullptr;
    const heif_error e = heif_context_get_primary_image_handle(context.get(), &rawPrimary);
    const HeifPtr<const heif_image_handle> primary(rawPrimary);
    if (!HeifOk(e)) return Failed(e);
    if (!primary) return {};

    // The size the file declares, rotation applied, before anything is decoded.
    Wanted w;
    w.picture = SizeOf(primary.get());
    if (w.picture.width() <= 0 || w.picture.height() <= 0) return {};
    if (!WithinPixelLimit(w.picture)) return DecodeFailed(PictureTooLarge);
    w.thumb = ThumbnailSize(w.picture.width(), w.picture.height(), std::max(box, 1));
    w.target = w.thumb.isEmpty() ? ThumbSize{1, 1} : w.thumb;
    w.copy = w.thumb.isEmpty() ? ThumbSize{} : CopySize(w.picture.width(), w.picture.height(), copyLong);
    w.copyLong = copyLong;
    w.fileBytes = source.size;
    if (w.copy.isEmpty()) {
        heif_item_id thumbId = 0;
        if (const HeifPtr<const heif_image_handle> thumb =
                CoveringThumbnail(primary.get(), w.target, thumbId)) {
            ThumbnailPicture t = DecodeImage(context, source, thumb.get(), thumbId, primary.get(), w, budget);
            // A thumbnail that turns out other than it says (or broken) leaves the primary to show.
            if (t.status != ThumbnailStatus::DecodeFailed) return t;
        }
    }
    heif_item_id primaryId = 0;
    heif_context_get_primary_image_ID(context.get(), &primaryId);
    return DecodeImage(context, source, primary.get(), primaryId, primary.get(), w, budget);
}

} // namespace

ThumbnailPicture DecodeHeifThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong) {
    int error = 0;
    const UniqueFd fd = OpenPictureFile(path, &error);
    if (!fd.valid()) return DecodeFailed(error);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return DecodeFailed(errno);
    Source source;
    source.fd = fd.get();
    source.size = static_cast<std::int64_t>(st.st_size);
    return Decode(source, box, budget, copyLong);
}

ThumbnailPicture DecodeHeifThumbnail(const QByteArray& data, int box, MemoryBudget* budget, int copyLong) {
    Source source;
    source.data = data.constData();
    source.size = data.size();
    return Decode(source, box, budget, copyLong);
}

} // namespace pictora
