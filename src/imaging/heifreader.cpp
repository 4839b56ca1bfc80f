#include "imaging/heifreader.h"

#include "imaging/colourprofile.h"
#include "imaging/filebytes.h"
#include "imaging/memorybudget.h"
#include "imaging/picturelimits.h"
#include "imaging/rendering.h"
#include "imaging/resampler.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace pictora {
namespace {

// libheif's own bound on either side of an image (its default, kept explicitly) while the file is
// read; decoding then keeps to the size the image declares.
constexpr int MaxHeifSide = 32768;

// The largest block a codec codes a picture in: its coded size is a whole number of them.
constexpr int CodedBlock = 128;

// No real colour profile comes near this; a larger one is ignored.
constexpr std::size_t MaxHeifProfileBytes = std::size_t{4} << 20;

// At most this many embedded thumbnails are looked at (files carry one).
constexpr int MaxThumbnailsLookedAt = 8;

struct HeifDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(const heif_image* i) const { heif_image_release(i); }
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
template <class T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

bool Ok(const heif_error& e) {
    return e.code == heif_error_Ok;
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
        if (Ok(heif_image_handle_get_raw_color_profile(h, colour.icc.data()))) return colour;
        colour.icc.clear();
    }
    heif_color_profile_nclx* raw = nullptr;
    const heif_error e = heif_image_handle_get_nclx_color_profile(h, &raw);
    const HeifPtr<heif_color_profile_nclx> nclx(raw);
    if (Ok(e) && nclx) colour = CodedColour(nclx->color_primaries, nclx->transfer_characteristics);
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
// is none.
HeifPtr<const heif_image_handle> CoveringThumbnail(const heif_image_handle* primary, ThumbSize size) {
    const QSize picture = SizeOf(primary);
    heif_item_id ids[MaxThumbnailsLookedAt] = {};
    const int count = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, MaxThumbnailsLookedAt);
    HeifPtr<const heif_image_handle> best;
    for (int i = 0; i < std::min(count, MaxThumbnailsLookedAt); ++i) {
        heif_image_handle* raw = nullptr;
        const heif_error e = heif_image_handle_get_thumbnail(primary, ids[i], &raw);
        HeifPtr<const heif_image_handle> thumb(raw);
        if (!Ok(e) || !thumb) continue;
        const QSize t = SizeOf(thumb.get());
        if (t.width() < size.width || t.height() < size.height || !WithinPixelLimit(t) ||
            !SameProportions(picture, t))
            continue;
        if (!best || PixelBytes(t, 1) < PixelBytes(SizeOf(best.get()), 1)) best = std::move(thumb);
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

} // namespace

void InitHeif() {
    // libheif sets itself up on first use, which the pass's threads would otherwise race to do.
    static std::once_flag initialised;
    std::call_once(initialised, [] { heif_init(nullptr); });
}

namespace {

ThumbnailPicture Decode(Source& source, int box, MemoryBudget* budget, int copyLong) {
    box = std::max(box, 1);
    if (source.size > MaxHeifFileBytes) return {};
    InitHeif();
    const HeifPtr<heif_context> context(heif_context_alloc());
    if (!context) return {};
    heif_context_set_maximum_image_size_limit(context.get(), MaxHeifSide);
    // The pass already decodes one picture on every core; grid tiles are decoded where they are asked.
    heif_context_set_max_decoding_threads(context.get(), 0);
    if (!Ok(heif_context_read_from_reader(context.get(), &SourceReader, &source, nullptr))) return {};
    heif_image_handle* rawPrimary = nullptr;
    const heif_error e = heif_context_get_primary_image_handle(context.get(), &rawPrimary);
    const HeifPtr<const heif_image_handle> primary(rawPrimary);
    if (!Ok(e) || !primary) return {};

    // The size the file declares, rotation applied, before anything is decoded.
    const QSize picture = SizeOf(primary.get());
    if (picture.width() <= 0 || picture.height() <= 0 || !WithinPixelLimit(picture)) return {};
    const ThumbSize thumb = ThumbnailSize(picture.width(), picture.height(), box);
    // A picture too small to show is still decoded, to tell it from a broken file.
    const ThumbSize target = thumb.isEmpty() ? ThumbSize{1, 1} : thumb;
    const ThumbSize copy =
        thumb.isEmpty() ? ThumbSize{} : CopySize(picture.width(), picture.height(), copyLong);
    HeifPtr<const heif_image_handle> embedded;
    if (copy.isEmpty()) embedded = CoveringThumbnail(primary.get(), target);
    const heif_image_handle* image = embedded ? embedded.get() : primary.get();
    const QSize decoded = SizeOf(image);

    // A thumbnail image has no colour of its own as a rule: it is the primary's.
    const PictureColour colour = ColourOf(HasColour(image) ? image : primary.get());
    const bool alpha = heif_image_handle_has_alpha_channel(image) != 0;
    // A copy at the picture's own size is the decoded picture itself, handed over without a copy.
    const bool wholeCopy = copy.width == picture.width() && copy.height == picture.height();
    const std::size_t need =
        DecodeBytes(decoded, alpha, heif_image_handle_get_luma_bits_per_pixel(image)) +
        Resampler::WorkingBytes(decoded.width(), decoded.height(), target.height) +
        PixelBytes(QSize(target.width, target.height), 3) +
        (copy.isEmpty() || wholeCopy ? 0 : CopyBytes(picture, copyLong)) +
        static_cast<std::size_t>(colour.icc.size()) +
        (embedded ? 0 : static_cast<std::size_t>(source.size)); // the coded data, at most
    const std::optional<MemoryBudget::Lease> lease = Reserve(budget, need);
    if (!lease) return {};
    // What a grid image is put together into comes from its grid description, not from the size it
    // declares: libheif's bound on its sides then keeps that to the size checked above. The codec's
    // picture is coded in whole blocks (HEVC's are up to 64 pixels, AV1's 128), which the bound must
    // let through.
    const int longSide = std::max(decoded.width(), decoded.height());
    heif_context_set_maximum_image_size_limit(context.get(),
                                              (longSide + CodedBlock - 1) / CodedBlock * CodedBlock + 1);

    const HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    if (!options) return {};
    options->convert_hdr_to_8bit = 1; // 10- and 12-bit pictures come out as 8 bits a sample
    heif_image* rawImage = nullptr;
    const heif_error decodeError =
        heif_decode_image(image, &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    HeifPtr<heif_image> pixels(rawImage);
    if (!Ok(decodeError) || !pixels) return {};
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(pixels.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(pixels.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(pixels.get(), heif_channel_interleaved);
    // What was reserved holds only for the size declared.
    if (!plane || width != decoded.width() || height != decoded.height() || stride < width * (alpha ? 4 : 3))
        return {};

    Resampler scaler(width, height, target.width, target.height);
    if (!scaler.isValid()) return {};
    std::optional<Resampler> copier;
    if (!copy.isEmpty() && !wholeCopy) {
        copier.emplace(width, height, copy.width, copy.height);
        if (!copier->isValid()) return {};
    }
    const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(pixels.get());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (alpha) RowOnWhite(row, row, width, premultiplied); // RGB from the row's start on
        scaler.pushRow(row);
        if (copier) copier->pushRow(row);
    }

    ThumbnailPicture out;
    if (thumb.isEmpty()) {
        out.status = ThumbnailStatus::TooSmall;
        return out;
    }
    if (copier) out.copy = copier->takeResult();
    if (wholeCopy) {
        // The picture keeps libheif's buffer, released with the last QImage that shares it.
        out.copy = QImage(
            plane, width, height, stride, QImage::Format_RGB888,
            [](void* held) { heif_image_release(static_cast<heif_image*>(held)); }, pixels.release());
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

} // namespace

ThumbnailPicture DecodeHeifThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong) {
    const UniqueFd fd = OpenPictureFile(path);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return {};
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
